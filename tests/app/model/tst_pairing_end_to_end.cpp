// Two computers pair on a real room: one starts a board, the other takes its invite through a
// link, leaves, comes back with a code; a computer set up afresh takes the same place; a link
// to another couple's board waits for a yes; the partner is let go. The board's link brings each
// of the partner's computers in turn, and a used code is no longer shared.

#include "server/RoomTestSupport.h"
#include "fakes/app/ModelHarness.h"
#include "app/services/LocalBoard.h"
#include "core/sync/QtWebSocketTransport.h"

#include <QFile>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

std::unique_ptr<ModelHarness> memberModel(const RoomFixture &room, const QString &name)
{
    auto h = std::make_unique<ModelHarness>();
    h->settings->setValue("serverURL", room.url().toString());
    h->socketTransport = std::make_shared<QtWebSocketTransport>();
    h->build();
    h->model().setMyDisplayName(name);
    return h;
}

// Runs a model task against the real room: real network, virtual time standing still.
template <typename T>
T await(QCoro::Task<T> task)
{
    auto result = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> r) -> QCoro::Task<void> { *r = co_await t; }(std::move(task), result);
    if (!waitUntil([&] { return result->has_value(); }, 15000))
        qFatal("a pairing task did not end");
    return std::move(**result);
}

void await(QCoro::Task<void> task)
{
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
        co_await t;
        *d = true;
    }(std::move(task), done);
    if (!waitUntil([&] { return *done; }, 15000))
        qFatal("a pairing task did not end");
}

QString nameOf(const AppModel &m, PartnerID slot)
{
    const auto it = m.partnerNames().find(slot);
    return it == m.partnerNames().end() ? QString() : it->second;
}

QSet<QUuid> itemIds(const Board &board)
{
    QSet<QUuid> ids;
    for (const BoardItem &item : board.items)
        ids.insert(item.id);
    return ids;
}

} // namespace

class TestPairingEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void twoComputersPairLeaveComeBackAndMove()
    {
        RoomFixture room;
        auto a = memberModel(room, QStringLiteral("Ada"));
        auto b = memberModel(room, QStringLiteral("Bo"));
        AppModel &A = a->model();
        AppModel &B = b->model();

        // A starts a board.
        await(A.startOurBoard());
        QCOMPARE(A.pairing(), PairingPhase::idle());
        QVERIFY(A.token());
        QVERIFY(A.boardLink());
        QCOMPARE(A.onboarding(), std::optional(OnboardingStep::bringThemOver));
        const QString coupleId = A.token()->coupleId();

        // B, unpaired, takes A's invite from a link.
        B.handleDeepLink(QStringLiteral("plinket://join-invite?i=") + A.boardLink()->inviteId);
        QVERIFY(!B.pendingLink());
        QVERIFY(waitUntil([&] { return B.token() && B.pairing() == PairingPhase::idle(); }, 10000));
        QCOMPARE(B.token()->coupleId(), coupleId);
        QVERIFY(B.token()->partner() == PartnerID::b);
        QCOMPARE(B.onboarding(), std::optional(OnboardingStep::welcome));
        QVERIFY(waitUntil([&] { return nameOf(A, PartnerID::b) == "Bo" && nameOf(B, PartnerID::a) == "Ada"; }, 10000));

        // B leaves.
        await(B.leaveBoard());
        QVERIFY(!b->secrets->items.contains("joinToken"));
        QVERIFY(!b->settings->contains("pairedCoupleId"));
        QVERIFY(!B.token());
        QCOMPARE(itemIds(B.board()), itemIds(LocalBoard::starter(b->now())));
        QVERIFY(B.comeBackLink());

        // B comes back with a code A minted, typed with a space.
        const std::optional<ShareCode> code = await(A.mintShareCode());
        QVERIFY(code);
        QVERIFY(await(B.join(JoinDoor::code(code->code.left(3) + " " + code->code.mid(3)), std::nullopt, false)));
        QCOMPARE(B.arrival()->status, PairingClient::Joined::Status::rejoined);
        QCOMPARE(B.token()->coupleId(), coupleId);
        QVERIFY(waitUntil([&] { return B.connection() == SyncClient::ConnectionState::connected(); }, 10000));

        // B's computer set up afresh claims another code: both places are taken, so it is asked.
        auto fresh = memberModel(room, QStringLiteral("Bo"));
        AppModel &F = fresh->model();
        const std::optional<ShareCode> second = await(A.mintShareCode());
        QVERIFY(second);
        QVERIFY(!await(F.join(JoinDoor::code(second->code), std::nullopt, false)));
        QCOMPARE(F.pairing().kind, PairingPhase::Kind::choosing);
        QCOMPARE(F.pairing().people->names, (std::map<PartnerID, QString>{{PartnerID::a, "Ada"}, {PartnerID::b, "Bo"}}));
        QVERIFY(await(F.join(*F.pairing().door, PartnerID::b, false)));
        QVERIFY(F.token()->partner() == PartnerID::b);
        // The old B's token is refused now.
        QVERIFY(waitUntil([&] { return B.connectionRejected(); }, 15000));
        QCOMPARE(B.comeBackLink(), B.boardLink());

        // The old B, still paired, opens a code link of another couple.
        const Member other = room.createCouple(QStringLiteral("device-x"), QStringLiteral("Xe"));
        const HttpResult made = room.http().post(QStringLiteral("/couples/") + other.coupleId + QStringLiteral("/codes"),
                                                 Json::object(), other.token);
        const QString otherCode = QString::fromStdString(made.json().at("code").get<std::string>());
        const QString link = QStringLiteral("plinket://join?code=") + otherCode;
        B.handleDeepLink(link);
        QVERIFY(B.pendingLink());
        B.dismissPendingLink();
        waitUntil([] { return false; }, 200);
        QCOMPARE(B.token()->coupleId(), coupleId);
        QCOMPARE(B.pairing(), PairingPhase::idle());

        B.handleDeepLink(link);
        B.confirmPendingLink();
        // It joins the other board with the very code: so it was never claimed before.
        QVERIFY(waitUntil([&] { return B.token() && B.token()->coupleId() == other.coupleId; }, 10000));
        QVERIFY(waitUntil([&] { return B.pairing() == PairingPhase::idle(); }, 5000));
        B.waitForSnapshots();
        QVERIFY(QFile::exists(B.paths().boardSnapshot(coupleId)));
        QVERIFY(QFile::exists(B.paths().boardSnapshot(other.coupleId)));

        // A lets the partner's computers go.
        await(A.releasePartner());
        QCOMPARE(A.presence().paired, std::set{PartnerID::a});
    }

    // The board's one link, as A's board page offers it "for a new computer of theirs", brings each
    // of B's computers in turn, as often as they like: B's second computer takes B's place, the
    // first (told it was taken off the board) comes back with the same link without being asked
    // about another board, and after disconnecting pastes it again. A's code, once B used it, is
    // no longer in what A copies.
    void theBoardLinkBringsEachComputerOfThePartner()
    {
        RoomFixture room;
        auto a = memberModel(room, QStringLiteral("Ada"));
        auto b1 = memberModel(room, QStringLiteral("Bo"));
        auto b2 = memberModel(room, QStringLiteral("Bo"));
        AppModel &A = a->model();
        AppModel &B1 = b1->model();
        AppModel &B2 = b2->model();
        await(A.startOurBoard());
        const QString coupleId = A.token()->coupleId();
        const QString link = A.shareURL()->toString();
        QVERIFY(waitUntil([&] { return A.connection() == SyncClient::ConnectionState::connected(); }, 10000));

        // B's first computer comes by a code; the room tells A it was used, so it is not shared again.
        const std::optional<ShareCode> code = await(A.mintShareCode());
        QVERIFY(code);
        QVERIFY(A.shareMessage(A.liveShareCode()).contains(code->code.left(3) + " " + code->code.mid(3)));
        QVERIFY(await(B1.join(JoinDoor::code(code->code), std::nullopt, false)));
        QVERIFY(waitUntil([&] { return !A.liveShareCode(); }, 10000));
        QVERIFY(!A.shareMessage(A.liveShareCode()).contains(QStringLiteral("or type")));
        QCOMPARE(A.shareMessage(A.liveShareCode()), QStringLiteral("our board \U0001F48C\n") + link);
        QVERIFY(waitUntil([&] { return B1.connection() == SyncClient::ConnectionState::connected(); }, 10000));

        // B's second computer opens the link: whose computer is it? B's.
        B2.handleUniversalLink(link);
        QVERIFY(waitUntil([&] { return B2.pairing().kind == PairingPhase::Kind::choosing; }, 10000));
        QVERIFY(await(B2.join(*B2.pairing().door, PartnerID::b, false)));
        QCOMPARE(B2.token()->coupleId(), coupleId);
        QVERIFY(B2.token()->partner() == PartnerID::b);
        QVERIFY(waitUntil([&] { return B1.connectionRejected(); }, 15000));

        // The first computer taps the same link: its own board, so no question, and it comes back.
        B1.handleUniversalLink(link);
        QVERIFY(waitUntil([&] { return B1.pairing().kind == PairingPhase::Kind::choosing; }, 10000));
        QVERIFY(!B1.pendingLink());
        QVERIFY(await(B1.join(*B1.pairing().door, PartnerID::b, false)));
        QCOMPARE(B1.arrival()->status, PairingClient::Joined::Status::rejoined);
        QCOMPARE(B1.token()->coupleId(), coupleId);
        QVERIFY(!B1.connectionRejected());
        QVERIFY(waitUntil([&] { return B1.connection() == SyncClient::ConnectionState::connected(); }, 10000));
        QVERIFY(waitUntil([&] { return B2.connectionRejected(); }, 15000));

        // Disconnected, it pastes the link on the join screen and is back in its place.
        await(B1.leaveBoard());
        QVERIFY(!B1.token());
        QVERIFY(await(B1.join(JoinDoor::link(A.boardLink()->inviteId), std::nullopt, false)));
        QCOMPARE(B1.token()->coupleId(), coupleId);
        QVERIFY(B1.token()->partner() == PartnerID::b);
        QCOMPARE(B1.pairing(), PairingPhase::idle());

        // A link of another board still asks first.
        const Member other = room.createCouple(QStringLiteral("device-x"), QStringLiteral("Xe"));
        B1.handleDeepLink(QStringLiteral("plinket://join-invite?i=") + other.inviteId);
        QVERIFY(waitUntil([&] { return B1.pendingLink().has_value(); }, 10000));
        B1.dismissPendingLink();
        QCOMPARE(B1.token()->coupleId(), coupleId);
    }
};

QTEST_MAIN(TestPairingEndToEnd)
#include "tst_pairing_end_to_end.moc"
