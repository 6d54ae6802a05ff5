// Pairing under attack: a flood of wrong join codes, a claim that names a place it may not take,
// and client addresses behind a trusted proxy.

#include "RoomTestSupport.h"

#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

QString str(const Json &j, const char *key)
{
    return j.contains(key) && j[key].is_string() ? QString::fromStdString(j[key].get<std::string>()) : QString();
}

QByteArray claimBody(const QString &deviceId, const QString &as = {})
{
    Json body{{"v", 2}, {"deviceId", deviceId.toStdString()}};
    if (!as.isEmpty())
        body["as"] = as.toStdString();
    return QByteArray::fromStdString(Wire::dump(body));
}

QString mintCode(RoomFixture &room, const Member &member)
{
    return str(room.http().post(QStringLiteral("/couples/") + member.coupleId + QStringLiteral("/codes"), Json::object(), member.token).json(),
               "code");
}

QString codeClaimPath(const QString &code)
{
    return QStringLiteral("/codes/") + code + QStringLiteral("/claim");
}

} // namespace

class TestRoomGuardPairing : public QObject {
    Q_OBJECT
private slots:
    // Ten addresses guess ten times each: a person with a real code from another address still
    // joins, the guessers are held to a few tries an hour, and a new guesser gets only those.
    void aFloodOfWrongCodesLocksOutNobodyElse()
    {
        RoomFixture room;
        const quint16 port = room.server().port();
        HealthyCouple healthy(room);
        const Member a = room.createCouple(QStringLiteral("device-a"));
        const QString code = mintCode(room, a);
        const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
        for (int address = 1; address <= 10; ++address)
            for (int i = 0; i < 10; ++i)
                QCOMPARE(rawRequest(port, "POST", codeClaimPath(wrong), claimBody(QStringLiteral("x")),
                                    QStringLiteral("127.0.1.%1").arg(address))
                             .status,
                         404);
        const HttpResult joined = rawRequest(port, "POST", codeClaimPath(code), claimBody(QStringLiteral("device-b")),
                                             QStringLiteral("127.0.2.1"));
        QCOMPARE(joined.status, 200);
        QCOMPARE(str(Wire::parse(joined.body.toStdString()), "status"), QStringLiteral("joined"));

        QCOMPARE(rawRequest(port, "POST", codeClaimPath(wrong), claimBody(QStringLiteral("x")), QStringLiteral("127.0.1.1")).status, 429);
        const QString newcomer = QStringLiteral("127.0.3.1");
        for (int i = 0; i < 3; ++i)
            QCOMPARE(rawRequest(port, "POST", codeClaimPath(wrong), claimBody(QStringLiteral("x")), newcomer).status, 404);
        QCOMPARE(rawRequest(port, "POST", codeClaimPath(wrong), claimBody(QStringLiteral("x")), newcomer).status, 429);
        QVERIFY(healthy.sendsAndIsAcknowledged());
    }

    // While a place is free, a claim fills it whatever "as" says: a link or a code never takes the
    // place of the person who holds one.
    void asCountsOnlyWhenBothPlacesAreTaken_data()
    {
        QTest::addColumn<QString>("door");
        QTest::addColumn<bool>("creatorLeft");
        QTest::newRow("code naming the creator's place") << "code" << false;
        QTest::newRow("link naming the creator's place") << "link" << false;
        QTest::newRow("link naming the partner's place while the creator's is free") << "link" << true;
    }
    void asCountsOnlyWhenBothPlacesAreTaken()
    {
        QFETCH(QString, door);
        QFETCH(bool, creatorLeft);
        RoomFixture room;
        const Member creator = room.createCouple(QStringLiteral("device-a"), QStringLiteral("Ada"));
        Member holder = creator;
        QString freePlace = QStringLiteral("b");
        QString named = QStringLiteral("a");
        if (creatorLeft) {
            holder = memberFrom(room.claimInvite(creator.inviteId, QStringLiteral("device-b")));
            QCOMPARE(room.http().send("DELETE", QStringLiteral("/couples/") + creator.coupleId + QStringLiteral("/devices/self"),
                                      {}, creator.token).status,
                     200);
            freePlace = QStringLiteral("a");
            named = QStringLiteral("b");
        }
        HttpResult claimed;
        if (door == u"code") {
            claimed = room.http().send("POST", codeClaimPath(mintCode(room, holder)), claimBody(QStringLiteral("stranger"), named));
        } else {
            const HttpResult link = room.http().post(QStringLiteral("/couples/") + holder.coupleId + QStringLiteral("/links"),
                                                     Json::object(), holder.token);
            claimed = room.claimInvite(str(link.json()["link"], "id"), QStringLiteral("stranger"), {}, named);
        }
        const QString snapshot = QStringLiteral("/couples/") + holder.coupleId + QStringLiteral("/snapshot");
        QCOMPARE(claimed.status, 200);
        QCOMPARE(str(claimed.json(), "slot"), freePlace);
        QCOMPARE(str(claimed.json(), "status"), QStringLiteral("joined"));
        QCOMPARE(room.http().get(snapshot, holder.token).status, 200);
        QCOMPARE(room.http().get(snapshot, memberFrom(claimed).token).status, 200);
    }

    // Only the trusted proxy names the client, by the last X-Forwarded-For entry; from anyone
    // else the header counts for nothing.
    void aTrustedProxyNamesItsClients()
    {
        RoomFixture room([](RoomConfig &c) {
            c.trustedProxy = QHostAddress(QStringLiteral("127.0.0.1"));
            c.couplesPerHour = 2;
        });
        const quint16 port = room.server().port();
        const QByteArray body = R"({"deviceId":"d"})";
        const auto create = [&](const QString &source, const QByteArray &forwarded) {
            return rawRequest(port, "POST", QStringLiteral("/couples"), body, source, {{"X-Forwarded-For", forwarded}}).status;
        };
        QCOMPARE(create(QStringLiteral("127.0.0.1"), "203.0.113.9"), 201);
        QCOMPARE(create(QStringLiteral("127.0.0.1"), "203.0.113.9"), 201);
        QCOMPARE(create(QStringLiteral("127.0.0.1"), "203.0.113.9"), 429);
        // What the client wrote before the proxy's own entry proves nothing.
        QCOMPARE(create(QStringLiteral("127.0.0.1"), "203.0.113.9, 198.51.100.7"), 201);
        QCOMPARE(create(QStringLiteral("127.0.0.1"), "198.51.100.7, 203.0.113.9"), 429);
        // Not the proxy: its own address counts, whatever it forwards.
        QCOMPARE(create(QStringLiteral("127.0.0.9"), "198.51.100.1"), 201);
        QCOMPARE(create(QStringLiteral("127.0.0.9"), "198.51.100.2"), 201);
        QCOMPARE(create(QStringLiteral("127.0.0.9"), "198.51.100.3"), 429);
    }
};

QTEST_GUILESS_MAIN(TestRoomGuardPairing)
#include "tst_room_guard_pairing.moc"
