// The pairing API of plinket-room as the apps use it: creating a couple, invite links, join codes,
// names, leaving, letting the partner go, the handoff question, and every error code.

#include "RoomSecrets.h"
#include "RoomTestSupport.h"

#include <QRegularExpression>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// Gives a null string when the field is missing or isn't text, so a bad answer fails the test's
// comparison instead of throwing. The test with contains has to come first: on a const Json,
// reading a missing key with [] is not allowed. A null QString equals an empty one, so a
// comparison with QString() passes for a missing field as well as for "".
QString str(const Json &j, const char *key)
{
    return j.contains(key) && j[key].is_string() ? QString::fromStdString(j[key].get<std::string>()) : QString();
}

// The code goes into the path as it is, which lets a test send something that is no code at all,
// such as "12ab". Claiming takes no token: the computer that joins has none yet.
QString codeClaimPath(const QString &code)
{
    return QStringLiteral("/codes/") + code + QStringLiteral("/claim");
}

// A fresh join code of the member's couple.
QString mintCode(RoomFixture &room, const Member &member, const Json &body = Json::object())
{
    // The status isn't checked here. If the room refuses, str returns an empty code and the test
    // fails later, at the claim.
    const HttpResult made = room.http().post(QStringLiteral("/couples/") + member.coupleId + QStringLiteral("/codes"),
                                             body, member.token);
    return str(made.json(), "code");
}

// The body of a claim by code; claims by link go through RoomFixture::claimInvite instead. It
// carries neither a name nor a choice of person, so what the room answers depends on the code and
// the device id alone.
Json joinBody(const QString &deviceId)
{
    return Json{{"v", 2}, {"deviceId", deviceId.toStdString()}};
}

} // namespace

// Each test, and each row of a data-driven one, builds its own RoomFixture, so couples, codes, the
// clock and the count of wrong tries don't leak from one to the next. The usual course is to act
// over HTTP, check the status and the error code, and then ask for the snapshot with the tokens
// involved: 200 shows that a token still opens the board, 401 that it has ended. Time is moved
// with room.clock().advance(), not by waiting.
class TestRoomPairing : public QObject {
    Q_OBJECT
private slots:
    void createCoupleIssuesTokenAndInvite()
    {
        RoomFixture room;
        // The name is untidy on purpose: spaces around it, accents and capitals. The invite
        // identifier below must start with "zoe-angstrom": trimmed, accents dropped, in lower
        // case, with a hyphen for the inner space.
        const HttpResult created = room.http().post(QStringLiteral("/couples"),
                                                    Json{{"deviceId", "dev-1"}, {"name", "  Zoë Ångström "}});
        QCOMPARE(created.status, 201);
        const Json j = created.json();
        const QString coupleId = str(j, "coupleId");
        QVERIFY(QRegularExpression(QStringLiteral("^[a-z0-9-]+$")).match(coupleId).hasMatch());
        // A token has four parts between dots: "pk1", the couple, the place (a for whoever creates
        // the couple) and a secret of 32 characters. The check above, that a couple's identifier
        // holds no dot, is what makes splitting a token at its dots unambiguous; other tests here
        // cut tokens up that way.
        QVERIFY(QRegularExpression(QStringLiteral("^pk1\\.") + QRegularExpression::escape(coupleId)
                                   + QStringLiteral("\\.a\\.[a-z0-9]{32}$"))
                    .match(str(j, "token"))
                    .hasMatch());
        const Json invite = j["invite"];
        QVERIFY(QRegularExpression(QStringLiteral("^zoe-angstrom~[a-z0-9]{16}$")).match(str(invite, "id")).hasMatch());
        // The readable name stands in the link twice, in the path and at the start of the
        // identifier. The invite is looked up by the value of i, which holds the whole identifier,
        // name included.
        QCOMPARE(str(invite, "url"), room.url().toString() + QStringLiteral("/for/zoe-angstrom?i=") + str(invite, "id"));
        QVERIFY(invite["expiresAt"].is_number_integer());
        QVERIFY(invite["expiresAt"].get<std::int64_t>() > room.clock().now());

        // Two couples never share a token or an invite.
        const Member other = room.createCouple(QStringLiteral("dev-2"));
        QVERIFY(other.token != str(j, "token"));
        // This couple was created without a name, and its identifier starts with "someone" in
        // place of one.
        QVERIFY(other.inviteId.startsWith(QStringLiteral("someone~")));
    }

    void tokensAreStoredOnlyAsDigests()
    {
        RoomFixture room;
        const Member a = room.createCouple(QStringLiteral("dev-1"), QStringLiteral("Ada"));
        // A second storage is opened on the data folder of the running room, to read the couple's
        // row as it was written, not as the API presents it.
        const auto storage = RoomServer::openStorage([&] {
            RoomConfig c;
            c.dataDir = room.dataDir();
            return c;
        }());
        const auto couple = storage->couple(a.coupleId);
        QVERIFY(couple);
        QCOMPARE(*couple->a.tokenHash, RoomSecrets::digest(a.token));
        QByteArray bytes;
        // SQLite in write-ahead mode may still hold fresh rows in the -wal file, so searching the
        // main file alone could miss them. If there is no such file, it is skipped.
        for (const char *file : {"/room.sqlite", "/room.sqlite-wal"}) {
            QFile db(room.dataDir() + QLatin1StringView(file));
            if (db.open(QIODevice::ReadOnly))
                bytes += db.readAll();
        }
        // This is the control for the three checks below: without it they would also pass on files
        // that could not be read, or that don't hold the couple yet.
        QVERIFY(bytes.contains(a.coupleId.toUtf8()));
        QVERIFY(!bytes.contains(a.token.toUtf8()));
        // Section 3 counts from zero, so it is the fourth part, the bare secret: "pk1.c.a.s" gives
        // "s". The check above would miss a secret stored apart from its prefix.
        QVERIFY(!bytes.contains(a.token.section(u'.', 3).toUtf8()));
        QVERIFY(!bytes.contains(a.inviteId.toUtf8()));
    }

    // Each row is a method and the rest of an address below /couples/<id>/. The code, the picture
    // and the coordinates in them need not exist, since the test only tells 401 from everything
    // else. An endpoint added for couples is covered here only once it has a row.
    void everyCoupleEndpointChecksTheToken_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("tail");
        QTest::newRow("mint link") << QByteArray("POST") << QStringLiteral("links");
        QTest::newRow("reset links") << QByteArray("DELETE") << QStringLiteral("links");
        QTest::newRow("code") << QByteArray("POST") << QStringLiteral("codes");
        QTest::newRow("code state") << QByteArray("GET") << QStringLiteral("codes/123456");
        QTest::newRow("name") << QByteArray("PUT") << QStringLiteral("names/self");
        QTest::newRow("leave") << QByteArray("DELETE") << QStringLiteral("devices/self");
        QTest::newRow("release partner") << QByteArray("DELETE") << QStringLiteral("partner");
        QTest::newRow("snapshot") << QByteArray("GET") << QStringLiteral("snapshot");
        QTest::newRow("weather") << QByteArray("GET") << QStringLiteral("weather?lat=1&lon=2");
        QTest::newRow("window key") << QByteArray("GET") << QStringLiteral("window-key");
        QTest::newRow("calendar") << QByteArray("POST") << QStringLiteral("calendar/connect");
        QTest::newRow("media get") << QByteArray("GET") << QStringLiteral("media/7d444840-9dc0-11d1-b245-5ffdce74fad2");
        QTest::newRow("media put") << QByteArray("PUT") << QStringLiteral("media/7d444840-9dc0-11d1-b245-5ffdce74fad2");
    }
    void everyCoupleEndpointChecksTheToken()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, tail);
        RoomFixture room;
        const Member a = room.createCouple(QStringLiteral("dev-a"));
        const Member stranger = room.createCouple(QStringLiteral("dev-x"));
        const QString path = QStringLiteral("/couples/") + a.coupleId + u'/' + tail;
        // Keeps everything up to and including the last dot and adds 32 times "x". The result has
        // the right shape, couple and place, so only the comparison of the secret can refuse it.
        const QString wrongSecret = a.token.left(a.token.lastIndexOf(u'.') + 1) + QString(32, u'x');
        // The secret is right but is presented for place b, which nobody has taken, so there is no
        // stored digest to match. The replacement works on a copy, and as a couple's identifier
        // has no dots, ".a." can only match the place.
        const QString otherSlot = QString(a.token).replace(QStringLiteral(".a."), QStringLiteral(".b."));
        const QList<QPair<QString, QString>> refused = {
            {QStringLiteral("no token"), QString()},
            {QStringLiteral("wrong secret"), wrongSecret},
            {QStringLiteral("the other, empty place"), otherSlot},
            {QStringLiteral("another couple's token"), stranger.token},
            {QStringLiteral("not a token"), QStringLiteral("pk1..a.x")},
        };
        // The five cases must look alike to the caller, in status and in code, so that an answer
        // doesn't tell whether the couple exists, the place is empty or the secret is wrong.
        for (const auto &[why, token] : refused) {
            const HttpResult r = room.http().send(method, path, QByteArray("{}"), token);
            QVERIFY2(r.status == 401, qPrintable(why + QStringLiteral(": ") + QString::number(r.status)));
            QCOMPARE(r.code(), QStringLiteral("unauthorized"));
        }
        // A lower-case scheme word is still a bearer token.
        const HttpResult accepted = room.http().send(method, path, QByteArray("{}"), {},
                                                     {{"authorization", "bearer " + a.token.toUtf8()}});
        // Only 401 is ruled out, because past the token check some rows may well fail for other
        // reasons, such as a code that doesn't exist. This request comes last for the sake of the
        // "leave" row, where it ends the token.
        QVERIFY2(accepted.status != 401, accepted.body.constData());
    }

    // One link, claimed four times, with four outcomes: the free place gives "joined"; the same
    // device with its current token gives "already"; the same device without a token gives
    // "rejoined" and a new token; an unknown device, with both places taken, gets 409 and has to
    // say who it is.
    void joiningByLink()
    {
        RoomFixture room;
        const Member a = room.createCouple(QStringLiteral("device-a"), QStringLiteral("Ada"));
        const HttpResult joined = room.claimInvite(a.inviteId, QStringLiteral("device-b"), QStringLiteral("Bo"));
        QCOMPARE(joined.status, 200);
        const Json j = joined.json();
        QCOMPARE(str(j, "status"), QStringLiteral("joined"));
        QCOMPARE(str(j, "slot"), QStringLiteral("b"));
        QCOMPARE(str(j, "coupleId"), a.coupleId);
        QCOMPARE(str(j, "partnerName"), QStringLiteral("Ada"));
        const Member b = memberFrom(joined);
        QVERIFY(b.token.startsWith(QStringLiteral("pk1.") + a.coupleId + QStringLiteral(".b.")));
        QCOMPARE(room.http().get(QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/snapshot"), b.token).status,
                 200);

        // The same computer asking again with its current token changes nothing.
        const HttpResult again = room.claimInvite(a.inviteId, QStringLiteral("device-b"), {}, {}, b.token);
        QCOMPARE(again.status, 200);
        QCOMPARE(str(again.json(), "status"), QStringLiteral("already"));
        // The token comes back unchanged. A new one here would sign the computer out of whatever
        // it still does with the old one.
        QCOMPARE(str(again.json(), "token"), b.token);

        // The same computer without its token (say it lost it) gets a new one; the old one ends.
        const HttpResult back = room.claimInvite(a.inviteId, QStringLiteral("device-b"));
        // The device id alone is enough to be recognised, so the answer is not the question of who
        // it is, although both places are taken.
        QCOMPARE(str(back.json(), "status"), QStringLiteral("rejoined"));
        QCOMPARE(str(back.json(), "slot"), QStringLiteral("b"));
        QCOMPARE(room.http().get(QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/snapshot"), b.token).status,
                 401);

        // The link stays the couple's: a computer new to the board is asked whose it is.
        const HttpResult another = room.claimInvite(a.inviteId, QStringLiteral("device-c"));
        QCOMPARE(another.status, 409);
        QCOMPARE(another.code(), QStringLiteral("choose_person"));
    }

    // The couple's one link, as the board page offers it, for each computer of the partner in
    // turn: the second computer takes the place, the first one takes it back with the same link,
    // and so on; each time the other computer's token ends.
    void theLinkBringsEachComputerOfThePartnerAsOftenAsAsked()
    {
        RoomFixture room;
        const Member a = room.createCouple(QStringLiteral("device-a"), QStringLiteral("Ada"));
        // Bo's first computer came by a code, so the link itself has never been claimed.
        const QString code = mintCode(room, a);
        const Member first = memberFrom(room.http().post(codeClaimPath(code), joinBody(QStringLiteral("bo-1"))));
        QCOMPARE(first.slot, QStringLiteral("b"));
        const QString snapshot = QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/snapshot");

        // The token that opens place b at the moment. Each turn checks that the new one works and
        // this one no longer does, and then moves on to the new one.
        QString current = first.token;
        // bo-1 comes up again after bo-2 has taken its place, and is asked like a stranger. So a
        // place knows only its latest computer: having held it earlier doesn't count.
        for (const QString device : {QStringLiteral("bo-2"), QStringLiteral("bo-1"), QStringLiteral("bo-2")}) {
            // Without a choice the claim is only a question. The token in use must survive it, and
            // ends with the claim that names "b".
            const HttpResult ask = room.claimInvite(a.inviteId, device);
            QCOMPARE(ask.status, 409);
            QCOMPARE(ask.code(), QStringLiteral("choose_person"));
            const HttpResult chosen = room.claimInvite(a.inviteId, device, {}, QStringLiteral("b"));
            QCOMPARE(chosen.status, 200);
            QCOMPARE(str(chosen.json(), "status"), QStringLiteral("rejoined"));
            QCOMPARE(str(chosen.json(), "coupleId"), a.coupleId);
            const Member now = memberFrom(chosen);
            QCOMPARE(now.slot, QStringLiteral("b"));
            QCOMPARE(room.http().get(snapshot, now.token).status, 200);
            QCOMPARE(room.http().get(snapshot, current).status, 401);
            current = now.token;
        }
        // Three changes on place b have left the token of place a alone.
        QCOMPARE(room.http().get(snapshot, a.token).status, 200);
    }

    // Which board a link belongs to, before anything is claimed: so a computer on that board is not
    // asked whether it wants to move to it.
    void aLinkTellsItsBoard()
    {
        RoomFixture room;
        const Member a = room.createCouple(QStringLiteral("device-a"), QStringLiteral("Ada"));
        const HttpResult board = room.http().get(QStringLiteral("/invites/") + a.inviteId);
        QCOMPARE(board.status, 200);
        QCOMPARE(str(board.json(), "coupleId"), a.coupleId);
        // Asking claims nothing: the link still gives the free place.
        QCOMPARE(str(room.claimInvite(a.inviteId, QStringLiteral("device-b")).json(), "status"), QStringLiteral("joined"));

        // This identifier has the right form but was not issued; the one further down doesn't even
        // have the form. Both give the same error code.
        const HttpResult unknown = room.http().get(QStringLiteral("/invites/someone~aaaaaaaaaaaaaaaa"));
        QCOMPARE(unknown.status, 404);
        QCOMPARE(unknown.code(), QStringLiteral("invite_not_found"));
        QCOMPARE(room.http().get(QStringLiteral("/invites/Not-An-Invite")).code(), QStringLiteral("invite_not_found"));
        // The address is known and only the method is wrong, hence 405 and not 404.
        QCOMPARE(room.http().send("POST", QStringLiteral("/invites/") + a.inviteId, QByteArray("{}")).status, 405);
        QCOMPARE(room.http().send("DELETE", QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/links"), {}, a.token).status,
                 200);
        // A link that was replaced is still known to the room, so it answers 410, where one that
        // was not issued answers 404. An app can then tell someone with an old link to ask for a
        // new one.
        const HttpResult replaced = room.http().get(QStringLiteral("/invites/") + a.inviteId);
        QCOMPARE(replaced.status, 410);
        QCOMPARE(replaced.code(), QStringLiteral("invite_expired"));
    }

    // A couple's join code as it stands, for them alone: live until it is claimed or times out.
    void aCodeCanBeAskedAfter()
    {
        RoomFixture room;
        const Member a = room.createCouple(QStringLiteral("device-a"), QStringLiteral("Ada"));
        const Member other = room.createCouple(QStringLiteral("device-x"), QStringLiteral("Xe"));
        const QString code = mintCode(room, a);
        const QString path = QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/codes/") + code;

        const HttpResult live = room.http().get(path, a.token);
        QCOMPARE(live.status, 200);
        QCOMPARE(str(live.json(), "code"), code);
        QCOMPARE(str(live.json(), "slot"), QStringLiteral("b"));
        QVERIFY(live.json()["expiresAt"].get<std::int64_t>() > room.clock().now());
        // Only the couple may ask, and another couple's code is none of theirs.
        QCOMPARE(room.http().get(path).status, 401);
        // A valid token of another couple counts as no token for this address. Below, the same
        // stranger asks under its own couple and gets 404, the answer for a code that doesn't
        // exist, so it doesn't learn that the code is live elsewhere.
        QCOMPARE(room.http().get(path, other.token).status, 401);
        const HttpResult theirs = room.http().get(QStringLiteral("/couples/") + other.coupleId + QStringLiteral("/codes/") + code,
                                                  other.token);
        QCOMPARE(theirs.status, 404);
        QCOMPARE(theirs.code(), QStringLiteral("code_not_found"));
        QCOMPARE(room.http().get(QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/codes/12345x"), a.token).code(),
                 QStringLiteral("code_not_found"));

        // The claim needs no token, but it changes what the couple sees: the same address now
        // answers 410 with code_used, and not 404.
        QCOMPARE(room.http().post(codeClaimPath(code), joinBody(QStringLiteral("device-b"))).status, 200);
        const HttpResult used = room.http().get(path, a.token);
        QCOMPARE(used.status, 410);
        QCOMPARE(used.code(), QStringLiteral("code_used"));

        // A second code is needed, as the first would go on answering code_used. It can be made
        // although both places are now taken. The clock then moves by exactly the code's lifetime,
        // 600,000 ms: at the very moment of expiresAt a code is already dead.
        const QString later = mintCode(room, a);
        room.clock().advance(10 * 60 * 1000);
        const HttpResult timedOut =
            room.http().get(QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/codes/") + later, a.token);
        QCOMPARE(timedOut.status, 410);
        QCOMPARE(timedOut.code(), QStringLiteral("code_expired"));
    }

    void bothPlacesTakenAsksWhichPerson()
    {
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        // The request gives no name, so the link takes the stored one and starts with "ada~". The
        // answer holds the invite under "link", where creating a couple puts it under "invite".
        const HttpResult link = room.http().post(QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/links"),
                                                 Json::object(), a.token);
        QCOMPARE(link.status, 200);
        const QString fresh = str(link.json()["link"], "id");
        QVERIFY(fresh.startsWith(QStringLiteral("ada~")));

        const HttpResult ask = room.claimInvite(fresh, QStringLiteral("new-laptop"));
        QCOMPARE(ask.status, 409);
        QCOMPARE(ask.code(), QStringLiteral("choose_person"));
        // The 409 carries what is needed to put the question: both names, and the place to offer
        // first, which is b for this link made by a.
        const Json names = ask.json()["names"];
        QCOMPARE(str(names, "a"), QStringLiteral("Ada"));
        QCOMPARE(str(names, "b"), QStringLiteral("Bo"));
        QCOMPARE(str(ask.json(), "suggested"), QStringLiteral("b"));

        const HttpResult chosen = room.claimInvite(fresh, QStringLiteral("new-laptop"), {}, QStringLiteral("b"));
        QCOMPARE(chosen.status, 200);
        QCOMPARE(str(chosen.json(), "status"), QStringLiteral("rejoined"));
        QCOMPARE(str(chosen.json(), "partnerName"), QStringLiteral("Ada"));
        const QString snapshot = QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/snapshot");
        // Only the place that was chosen changes hands: the earlier token of b ends, while a's
        // goes on working.
        QCOMPARE(room.http().get(snapshot, b.token).status, 401);
        QCOMPARE(room.http().get(snapshot, memberFrom(chosen).token).status, 200);
        QCOMPARE(room.http().get(snapshot, a.token).status, 200);
    }

    void inviteErrors()
    {
        RoomFixture room;
        const Member a = room.createCouple(QStringLiteral("device-a"));
        // Unknown and malformed identifiers share one error code, so a caller needs no case of its
        // own for a mistyped link.
        const HttpResult unknown = room.claimInvite(QStringLiteral("someone~aaaaaaaaaaaaaaaa"), QStringLiteral("d"));
        QCOMPARE(unknown.status, 404);
        QCOMPARE(unknown.code(), QStringLiteral("invite_not_found"));
        const HttpResult malformed = room.claimInvite(QStringLiteral("Not-An-Invite"), QStringLiteral("d"));
        QCOMPARE(malformed.code(), QStringLiteral("invite_not_found"));

        const QString links = QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/links");
        QCOMPARE(room.http().send("DELETE", links, {}, a.token).status, 200);
        const HttpResult replaced = room.claimInvite(a.inviteId, QStringLiteral("device-b"));
        QCOMPARE(replaced.status, 410);
        QCOMPARE(replaced.code(), QStringLiteral("invite_expired"));

        // A new link is made first, because the one above has already ended by being replaced and
        // would prove nothing about age. The LL matters: 366 days are 31,622,400,000 ms, far more
        // than a 32-bit int holds.
        const QString fresh = str(room.http().post(links, Json{{"name", "Ada"}}, a.token).json()["link"], "id");
        room.clock().advance(366LL * 24 * 3600 * 1000);
        QCOMPARE(room.claimInvite(fresh, QStringLiteral("device-b")).code(), QStringLiteral("invite_expired"));
    }

    // The last three rows are valid JSON objects with a single fault each, so every one tests a
    // different check: the choice of person, the type of the name, the length of the device id.
    void malformedBodiesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not json") << QByteArray("{nope");
        QTest::newRow("not an object") << QByteArray("[1]");
        QTest::newRow("slot c") << QByteArray(R"({"deviceId":"d","as":"c"})");
        QTest::newRow("name not text") << QByteArray(R"({"deviceId":"d","name":5})");
        QTest::newRow("huge device id") << QByteArray(R"({"deviceId":")" + QByteArray(500, 'x') + R"("})");
    }
    void malformedBodiesAreRefused()
    {
        QFETCH(QByteArray, body);
        RoomFixture room;
        // The invite is live and its place free, so a 400 can only be about the body. With a dead
        // link the test could pass or fail for the wrong reason.
        const Member a = room.createCouple(QStringLiteral("device-a"));
        const HttpResult r = room.http().send("POST", QStringLiteral("/invites/") + a.inviteId + QStringLiteral("/claim"), body);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.code(), QStringLiteral("bad_request"));
    }

    void joiningByCode()
    {
        RoomFixture room;
        const Member a = room.createCouple(QStringLiteral("device-a"), QStringLiteral("Ada"));
        // The name sent along replaces the one the couple was created with: whoever joins by this
        // code is told "Ada L" as the partner's name, not "Ada".
        const HttpResult made = room.http().post(QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/codes"),
                                                 Json{{"name", "Ada L"}}, a.token);
        QCOMPARE(made.status, 200);
        const QString code = str(made.json(), "code");
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(code).hasMatch());
        // The equality is exact because the room and the test read the same clock, which stands
        // still between the two calls.
        QCOMPARE(made.json()["expiresAt"].get<std::int64_t>(), room.clock().now() + 600'000);
        QCOMPARE(str(made.json(), "slot"), QStringLiteral("b"));

        const HttpResult joined = room.http().post(codeClaimPath(code), joinBody(QStringLiteral("device-b")));
        QCOMPARE(joined.status, 200);
        QCOMPARE(str(joined.json(), "status"), QStringLiteral("joined"));
        QCOMPARE(str(joined.json(), "slot"), QStringLiteral("b"));
        QCOMPARE(str(joined.json(), "partnerName"), QStringLiteral("Ada L"));

        // Both places are taken by now, but a used code is refused outright. Unlike the link, it
        // doesn't lead to the question of which person this is.
        const HttpResult reused = room.http().post(codeClaimPath(code), joinBody(QStringLiteral("device-c")));
        QCOMPARE(reused.status, 410);
        QCOMPARE(reused.code(), QStringLiteral("code_used"));
    }

    // Tries both sides of the limit. At 599,999 ms the first code still works, which also shows
    // that making a second one doesn't end it; 1 ms later the second has expired. One code could
    // not serve for both, as after the claim it would answer code_used.
    void codeLivesTenMinutes()
    {
        RoomFixture room;
        const Member a = room.createCouple(QStringLiteral("device-a"));
        const QString early = mintCode(room, a);
        const QString late = mintCode(room, a);
        room.clock().advance(600'000 - 1);
        QCOMPARE(str(room.http().post(codeClaimPath(early), joinBody(QStringLiteral("b"))).json(), "status"),
                 QStringLiteral("joined"));
        room.clock().advance(1);
        const HttpResult expired = room.http().post(codeClaimPath(late), joinBody(QStringLiteral("c")));
        QCOMPARE(expired.status, 410);
        QCOMPARE(expired.code(), QStringLiteral("code_expired"));
    }

    void wrongCodesAreRateLimitedPerAddress()
    {
        RoomFixture room;
        const Member a = room.createCouple(QStringLiteral("device-a"));
        const QString code = mintCode(room, a);
        // A code is six random digits and could happen to be 000000; then 111111 is used, so that
        // this one is wrong in any case.
        const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
        // Ten misses get the ordinary 404. The fourth, "12ab", is no code at all and is answered
        // like the others, so malformed tries are among the ten that lead to the limit.
        for (int i = 0; i < 10; ++i) {
            const HttpResult miss = room.http().post(codeClaimPath(i == 3 ? QStringLiteral("12ab") : wrong),
                                                     joinBody(QStringLiteral("x")));
            QCOMPARE(miss.status, 404);
            QCOMPARE(miss.code(), QStringLiteral("code_not_found"));
        }
        // Even the right code is refused now; otherwise someone guessing could go on and still
        // notice a hit. The refusal doesn't use the code up: after a minute, well within its ten,
        // it still joins.
        const HttpResult limited = room.http().post(codeClaimPath(code), joinBody(QStringLiteral("device-b")));
        QCOMPARE(limited.status, 429);
        QCOMPARE(limited.code(), QStringLiteral("rate_limited"));
        room.clock().advance(60'000);
        QCOMPARE(str(room.http().post(codeClaimPath(code), joinBody(QStringLiteral("device-b"))).json(), "status"),
                 QStringLiteral("joined"));
    }

    void namesAreNormalisedAndShared()
    {
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        const QString names = QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/names/self");
        const QString long45 = QString(45, u'n');
        // The name is two spaces, 45 times "n" and a line break, and 40 letters must remain. That
        // fixes the order: spaces go first, then the text is cut to 40. Cutting first would leave
        // 38.
        QCOMPARE(room.http().send("PUT", names, QByteArray::fromStdString(Wire::dump(Json{{"name", ("  " + long45 + "\n").toStdString()}})), a.token).status,
                 200);
        // The other member's claim serves to read the name: with its current token it changes
        // nothing, and the answer includes partnerName.
        const HttpResult again = room.claimInvite(a.inviteId, QStringLiteral("device-b"), {}, {}, b.token);
        QCOMPARE(str(again.json(), "partnerName"), QString(40, u'n'));

        // An empty name clears it; a request without "name" is refused.
        QCOMPARE(room.http().send("PUT", names, QByteArray(R"({"name":""})"), a.token).status, 200);
        QCOMPARE(str(room.claimInvite(a.inviteId, QStringLiteral("device-b"), {}, {}, b.token).json(), "partnerName"),
                 QString());
        QCOMPARE(room.http().send("PUT", names, QByteArray("{}"), a.token).status, 400);
    }

    void leavingAndComingBack()
    {
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        const QString base = QStringLiteral("/couples/") + a.coupleId;
        // A member can end only its own place this way, which is why the address says "self" and
        // the token decides whose it is.
        QCOMPARE(room.http().send("DELETE", base + QStringLiteral("/devices/self"), {}, b.token).status, 200);
        QCOMPARE(room.http().get(base + QStringLiteral("/snapshot"), b.token).status, 401);

        // The computer that left comes back through the couple's (used) link.
        const HttpResult back = room.claimInvite(a.inviteId, QStringLiteral("device-b"), QStringLiteral("Bo"));
        QCOMPARE(back.status, 200);
        // "rejoined", not "joined": after leaving, the place still knows its computer. Being let
        // go by the partner, in the next test, wipes that, and the same device counts as new.
        QCOMPARE(str(back.json(), "status"), QStringLiteral("rejoined"));
        QCOMPARE(str(back.json(), "slot"), QStringLiteral("b"));
    }

    void lettingThePartnerGo()
    {
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        const QString base = QStringLiteral("/couples/") + a.coupleId;
        // Here a acts on the other place: b's token ends without b asking, and a's own stays good,
        // as the later requests with it need.
        QCOMPARE(room.http().send("DELETE", base + QStringLiteral("/partner"), {}, a.token).status, 200);
        QCOMPARE(room.http().get(base + QStringLiteral("/snapshot"), b.token).status, 401);
        QCOMPARE(room.http().get(base + QStringLiteral("/snapshot"), a.token).status, 200);
        // The couple's link still brings them back, into the free place, as a computer new to it.
        const HttpResult back = room.claimInvite(a.inviteId, QStringLiteral("device-b"));
        QCOMPARE(back.status, 200);
        QCOMPARE(str(back.json(), "status"), QStringLiteral("joined"));
        QCOMPARE(str(back.json(), "slot"), QStringLiteral("b"));
        QCOMPARE(room.http().get(base + QStringLiteral("/snapshot"), memberFrom(back).token).status, 200);

        // Let go again, a fresh code does too.
        QCOMPARE(room.http().send("DELETE", base + QStringLiteral("/partner"), {}, a.token).status, 200);
        const QString code = mintCode(room, a);
        const HttpResult joined = room.http().post(codeClaimPath(code), joinBody(QStringLiteral("device-c")));
        QCOMPARE(str(joined.json(), "status"), QStringLiteral("joined"));
        QCOMPARE(str(joined.json(), "slot"), QStringLiteral("b"));
    }

    void handoffAnswersAnOpenedInviteOnce()
    {
        RoomFixture room;
        const Member a = room.createCouple(QStringLiteral("device-a"), QStringLiteral("Ada"));
        // Nobody has opened an invite page yet, so there is nothing to hand over. Without this
        // check, the 404 after the first handoff would say less.
        QCOMPARE(room.http().post(QStringLiteral("/handoff"), Json::object()).code(), QStringLiteral("not_found"));

        const HttpResult page = room.http().get(QStringLiteral("/for/ada?i=") + a.inviteId);
        QCOMPARE(page.status, 200);
        QVERIFY(page.contentType.startsWith("text/html"));
        QVERIFY(page.body.contains("plinket://join-invite?i=" + a.inviteId.toUtf8()));

        const HttpResult handoff = room.http().send("POST", QStringLiteral("/handoff"));
        QCOMPARE(handoff.status, 200);
        QCOMPARE(str(handoff.json(), "inviteId"), a.inviteId);
        // The first answer used the entry up, so a later start of the app isn't sent to the same
        // invite again.
        const HttpResult twice = room.http().send("POST", QStringLiteral("/handoff"));
        QCOMPARE(twice.status, 404);
        QCOMPARE(twice.code(), QStringLiteral("not_found"));

        // Opened more than ten minutes ago: nothing.
        QCOMPARE(room.http().get(QStringLiteral("/for/?i=") + a.inviteId).status, 200);
        // One millisecond past ten minutes. The page had to be opened again just before, or the
        // 404 would merely repeat that the earlier handoff was used. That address has no name in
        // its path, which does no harm: only i counts.
        room.clock().advance(600'001);
        QCOMPARE(room.http().send("POST", QStringLiteral("/handoff")).status, 404);
    }

    void invitePagesOfDeadLinks_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        // An empty query stands for the couple's own invite, whose identifier isn't known until
        // the test has created the couple. The other rows bring their own and replace nothing.
        QTest::newRow("replaced") << true << QString() << 410;
        QTest::newRow("unknown") << false << QStringLiteral("someone~0000000000000000") << 404;
        QTest::newRow("markup in the identifier") << false << QStringLiteral("%3Cscript%3E") << 404;
    }
    void invitePagesOfDeadLinks()
    {
        QFETCH(bool, replace);
        QFETCH(QString, query);
        QFETCH(int, status);
        RoomFixture room;
        const Member a = room.createCouple(QStringLiteral("device-a"));
        if (replace)
            room.http().send("DELETE", QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/links"), {}, a.token);
        const HttpResult page = room.http().get(QStringLiteral("/for/x?i=") + (query.isEmpty() ? a.inviteId : query));
        QCOMPARE(page.status, status);
        // A dead link must not offer to open the app, nor repeat markup from the address:
        // %3Cscript%3E decodes to <script>, which may not appear in the page as it is. The last
        // check shows that opening such a page leaves nothing to hand over.
        QVERIFY(!page.body.contains("plinket://"));
        QVERIFY(!page.body.contains("<script>"));
        QCOMPARE(room.http().send("POST", QStringLiteral("/handoff")).status, 404);
    }

    void unknownAddressesAndMethods()
    {
        RoomFixture room;
        QCOMPARE(room.http().get(QStringLiteral("/nothing")).status, 404);
        // Both addresses exist but take POST only, so they answer 405; the one above doesn't exist
        // and gets 404.
        QCOMPARE(room.http().get(QStringLiteral("/couples")).status, 405);
        QCOMPARE(room.http().get(QStringLiteral("/handoff")).status, 405);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. As the class with Q_OBJECT is
// defined in a .cpp file, its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestRoomPairing)
#include "tst_room_pairing.moc"
