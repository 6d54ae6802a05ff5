// Two app models on one real room: edits travel, survive a restart while the room is away, and
// notes come down on both sides by themselves.

#include "server/RoomTestSupport.h"
#include "fakes/app/ModelHarness.h"
#include "support/BoardSamples.h"
#include "core/sync/QtWebSocketTransport.h"

#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// The real transport, counting the "ops" messages sent and received through it.
class CountingTransport final : public WebSocketTransport {
public:
    int opsSent = 0;
    int opsReceived = 0;

    QCoro::Task<std::shared_ptr<WebSocketConnection>> connect(QNetworkRequest request) override
    {
        auto inner = co_await m_inner.connect(std::move(request));
        co_return std::make_shared<Connection>(std::move(inner), &opsSent, &opsReceived);
    }

private:
    class Connection final : public WebSocketConnection {
    public:
        Connection(std::shared_ptr<WebSocketConnection> inner, int *sent, int *received)
            : m_inner(std::move(inner)), m_sent(sent), m_received(received)
        {
        }
        QCoro::Task<bool> opened() override { co_return co_await m_inner->opened(); }
        QCoro::Task<void> send(WebSocketFrame frame) override
        {
            *m_sent += isOps(frame);
            co_await m_inner->send(std::move(frame));
        }
        QCoro::Task<WebSocketFrame> receive() override
        {
            WebSocketFrame frame = co_await m_inner->receive();
            *m_received += isOps(frame);
            co_return frame;
        }
        void close() override { m_inner->close(); }

    private:
        static int isOps(const WebSocketFrame &frame)
        {
            const auto text = frame.textValue();
            return text && text->contains(QLatin1String("\"type\":\"ops\"")) ? 1 : 0;
        }
        std::shared_ptr<WebSocketConnection> m_inner;
        int *m_sent;
        int *m_received;
    };

    QtWebSocketTransport m_inner;
};

// A model of one member, talking to the room over a real WebSocket; its waits run on virtual time.
std::unique_ptr<ModelHarness> memberModel(const RoomFixture &room, const QString &root = {})
{
    auto h = std::make_unique<ModelHarness>(root);
    h->settings->setValue("serverURL", room.url().toString());
    h->socketTransport = std::make_shared<CountingTransport>();
    return h;
}

bool connected(AppModel &m)
{
    return waitUntil([&] { return m.connection() == SyncClient::ConnectionState::connected() && m.presence().online.size() == 2; }, 5000);
}

BoardItem pinnedNote(int n, std::optional<Date> expiresAt, const Date &at)
{
    BoardItem item = sampleItem(sampleNote(expiresAt), uuidNumber(n));
    item.center = QPointF(400 + n, 300);
    item.updatedAt = at;
    return item;
}

} // namespace

class TestAppModelRoom : public QObject {
    Q_OBJECT

private slots:
    void editsTravelAndSurviveARestart();
    void aNoteNearExpiryComesDownOnBothSides();
};

void TestAppModelRoom::editsTravelAndSurviveARestart()
{
    RoomFixture room;
    const auto [memberA, memberB] = room.pairedCouple();
    auto a = memberModel(room);
    auto b = memberModel(room);
    a->build();
    b->build();
    a->restoreWith(memberA.token);
    b->restoreWith(memberB.token);
    QVERIFY(connected(a->model()));
    QVERIFY(connected(b->model()));
    QCOMPARE(toString(a->model().mySlot()), toString(PartnerID::a));
    QCOMPARE(b->model().partnerNames().at(PartnerID::a), QString("Ada"));

    // An edit on A shows on B, marked there only.
    a->model().editor()->stageUpsert(pinnedNote(1, std::nullopt, a->now()), UndoBarrier::push);
    a->runAdvancing(a->model().sendDraft());
    QVERIFY(waitUntil([&] { return b->model().board().item(uuidNumber(1)) != nullptr; }, 5000));
    QCOMPARE(b->model().arriving(), QSet<QUuid>{uuidNumber(1)});
    QVERIFY(a->model().arriving().isEmpty());
    QVERIFY(waitUntil([&] { return a->model().pendingBatches() == 0; }, 5000));

    // The room goes away; A sends anyway and is closed down.
    room.stop();
    QVERIFY(waitUntil([&] { return !a->model().syncClient()->isConnected(); }, 5000));
    a->model().editor()->stageBackground(BackgroundID::lilac);
    a->runAdvancing(a->model().sendDraft());
    QVERIFY(a->model().lastSendQueued());
    const QString rootA = a->root;
    a->destroyModel();

    // A comes back on the same folder, settings and secret store; then the room returns.
    a->build();
    a->restoreWith(memberA.token);
    QCOMPARE(toString(a->model().board().background), toString(BackgroundID::lilac));
    room.start();
    for (int i = 0; i < 8 && a->model().connection() != SyncClient::ConnectionState::connected(); ++i) {
        a->advance(60);
        b->advance(60);
        waitUntil([&] { return a->model().connection() == SyncClient::ConnectionState::connected(); }, 300);
    }
    QVERIFY(connected(a->model()));
    // The welcome came before the room had the batch again: A still shows its edit.
    QCOMPARE(toString(a->model().board().background), toString(BackgroundID::lilac));
    QVERIFY(waitUntil([&] { return a->model().pendingBatches() == 0; }, 5000));
    QVERIFY(waitUntil([&] { return b->model().board().background == BackgroundID::lilac; }, 5000));
    // B got the note as a batch, and the background change at most once more (as a batch, or in
    // the room's board when B itself reconnected after A): never twice.
    auto *countB = static_cast<CountingTransport *>(b->socketTransport.get());
    QVERIFY(!waitUntil([&] { return countB->opsReceived > 2; }, 200));
    QVERIFY(countB->opsReceived >= 1);
    // Both show the same items; the stamp of a background change is each computer's own.
    QCOMPARE(a->model().board().items, b->model().board().items);
}

void TestAppModelRoom::aNoteNearExpiryComesDownOnBothSides()
{
    RoomFixture room;
    const auto [memberA, memberB] = room.pairedCouple();
    auto a = memberModel(room);
    auto b = memberModel(room);
    a->build();
    b->build();
    a->restoreWith(memberA.token);
    b->restoreWith(memberB.token);
    QVERIFY(connected(a->model()));
    QVERIFY(connected(b->model()));

    a->model().editor()->stageUpsert(pinnedNote(2, a->now() + 40, a->now()), UndoBarrier::push);
    a->runAdvancing(a->model().sendDraft());
    QVERIFY(waitUntil([&] { return b->model().board().item(uuidNumber(2)) != nullptr; }, 5000));
    QVERIFY(waitUntil([&] { return a->model().pendingBatches() == 0; }, 5000));
    auto *countA = static_cast<CountingTransport *>(a->socketTransport.get());
    auto *countB = static_cast<CountingTransport *>(b->socketTransport.get());
    const int sentByA = countA->opsSent;
    QCOMPARE(countB->opsSent, 0);

    a->advance(40);
    b->advance(40);
    QCOMPARE(a->model().falling(), QSet<QUuid>{uuidNumber(2)});
    QCOMPARE(b->model().falling(), QSet<QUuid>{uuidNumber(2)});
    a->advance(0.85);
    b->advance(0.85);
    QVERIFY(!a->model().board().item(uuidNumber(2)));
    QVERIFY(!b->model().board().item(uuidNumber(2)));
    QCOMPARE(countA->opsSent, sentByA);
    QCOMPARE(countB->opsSent, 0);
    QCOMPARE(a->model().pendingBatches(), 0);
    QCOMPARE(b->model().pendingBatches(), 0);
}

QTEST_MAIN(TestAppModelRoom)
#include "tst_appmodel_room.moc"
