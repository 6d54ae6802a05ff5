/*
 * Drives SyncClient through connecting, sending, receiving, heartbeats, failures and shutdown
 * without a network or real waiting. Harness puts the client over a fake transport, a sleeper on
 * virtual time and an outbox in a temporary folder, and a consumer coroutine reads the delivered
 * messages. A test injects frames or failures, lets the event loop settle or advances the time,
 * and then compares the recorded states, log lines, messages and transport events. After each test
 * cleanup() shuts the client down and fails if a task, a sleep or the client itself is left over.
 */
#include "ConnectionStatePrinting.h"
#include "SyncLogCapture.h"
#include "fakes/FakeSleeper.h"
#include "fakes/FakeWebSocketTransport.h"
#include "fakes/SampleOps.h"
#include "fakes/TaskRunning.h"
#include "support/TestSupport.h"
#include "core/sync/PlinketCoreError.h"
#include "core/sync/QtWebSocketTransport.h"
#include "core/sync/SyncClient.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace plinket;
using namespace plinket::test;
using State = SyncClient::ConnectionState;

namespace {

// The second part, c1, comes back in the path of the upgrade request.
// logsCarryNoTokenAndNoPayload() searches the log lines for pieces of this text.
const QString tokenText = QStringLiteral("pk1.c1.a.s3cret");
const QUrl serverURL(QStringLiteral("http://127.0.0.1:8787"));

QString ackJson(const QUuid &id)
{
    // QUuid writes braces around the identifier by default, and the message carries it bare.
    return QStringLiteral("{\"v\":1,\"type\":\"ack\",\"batchId\":\"%1\"}").arg(id.toString(QUuid::WithoutBraces));
}

const QString welcomeJson = QStringLiteral(
    "{\"v\":1,\"type\":\"welcome\",\"partner\":\"a\",\"board\":{\"v\":1,\"background\":\"butter\",\"updatedAt\":1700000000000,"
    "\"items\":[]},\"roster\":[\"a\",\"b\"]}");
const QString rosterJson = QStringLiteral("{\"v\":1,\"type\":\"roster\",\"online\":[\"a\"]}");

// The client under test over a fake transport, a virtual-time sleeper and an outbox in a
// temporary folder, with every state change, sync log line and delivered message recorded.
class Harness {
public:
    explicit Harness(const SyncClient::Configuration &configuration = {}, std::optional<QString> deviceId = QStringLiteral("device-1"),
                     bool consumeMessages = true)
    {
        // Events are stamped with virtual time, so a heartbeat after half a minute reads "@30 c1
        // send hb" however fast the test runs.
        log->clock = [sleeper = sleeper.get()] { return sleeper->now(); };
        // Captures this, as the signal handler below does, so a harness must not move. The tests
        // hold it through a unique_ptr.
        log->describe = [this](const WebSocketFrame &frame) { return describe(frame); };
        outbox = std::make_shared<DurableOutbox>(dir.path() + "/outbox");
        client = SyncClient::create(serverURL, CoupleToken(tokenText), deviceId, nullptr, transport, outbox, configuration, sleeper);
        QObject::connect(client.get(), &SyncClient::connectionStateChanged, [this](const State &s) { states.append(s); });
        // One global pointer names the list that receives the sync log lines, so the harness
        // created last gets them.
        syncLogLines() = &logLines;
        if (consumeMessages)
            startConsuming();
    }
    ~Harness()
    {
        // useHarness() builds the new harness before the old one is destroyed. By then the pointer
        // may already name the new list, and clearing it without this check would cut off the new
        // harness.
        if (syncLogLines() == &logLines)
            syncLogLines() = nullptr;
    }

    // Gives a batch identifier a name for the event log.
    QUuid batch(const QString &name)
    {
        // Entering the name before the batch is sent lets describe() log "ops A" where the frame
        // carries a random identifier. An identifier without a name shows as "?".
        const QUuid id = QUuid::createUuid();
        labels.insert(id, name);
        return id;
    }
    // Writes to the outbox directly, past the client, which puts batches in place before a
    // connection exists.
    OutboxBatch store(const QString &name) { return runTask(outbox->append(sampleOps(2), batch(name), Date(1700000000))); }

    std::shared_ptr<FakeWebSocketConnection> open()
    {
        // connect() only starts the work; the connection is there to be fetched after the event
        // loop has settled.
        client->connect();
        settleEvents();
        return transport->lastConnection();
    }

    // Reads the client's messages until its queue ends.
    void startConsuming() { consume(client); }

    // Shuts the client down and reports whether everything it ran has ended and let it go.
    bool finishesCleanly()
    {
        // The order matters. shutdown() ends the message queue, settling lets the consumer finish
        // and drop its reference, and only then is the harness's own reference released, so that
        // the weak pointer shows whether anything else still holds the client. The harness has no
        // client afterwards.
        client->shutdown();
        settleEvents();
        std::weak_ptr<SyncClient> weak = client;
        client.reset();
        settleEvents();
        if (!ended || !weak.expired() || sleeper->pendingCount() != 0)
            qWarning("left over: consumer ended %d, client gone %d, sleeps %d", ended, weak.expired(), sleeper->pendingCount());
        return ended && weak.expired() && sleeper->pendingCount() == 0;
    }

    // Declared first and so destroyed last, which keeps the folder in place until the outbox is
    // gone.
    QTemporaryDir dir;
    std::shared_ptr<FakeEventLog> log = std::make_shared<FakeEventLog>();
    std::shared_ptr<FakeSleeper> sleeper = std::make_shared<FakeSleeper>();
    // Its initializer uses the event log, so the log has to be declared above it.
    std::shared_ptr<FakeWebSocketTransport> transport = std::make_shared<FakeWebSocketTransport>(log);
    std::shared_ptr<DurableOutbox> outbox;
    std::shared_ptr<SyncClient> client;

    QList<State> states;
    QStringList logLines;
    QStringList received;          // case names, in arrival order
    std::vector<ServerMessage> messages;
    QList<qsizetype> pendingAtReceipt; // the pending count as each message arrived
    // Set when nextMessage() has returned its empty result. A harness built without a consumer
    // must call startConsuming() before its test ends, or finishesCleanly() reports a leftover.
    bool ended = false;
    QHash<QUuid, QString> labels;

private:
    QString describe(const WebSocketFrame &frame) const
    {
        const auto text = frame.textValue();
        if (!text)
            return QStringLiteral("data");
        // Text that is not JSON, such as "hb", makes the parser throw and is logged as it stands.
        // Other frames are logged by their type, and ops also with the name of the batch.
        try {
            const Json json = Wire::parse(text->toStdString());
            const std::string type = json.at("type").get<std::string>();
            if (type == "ops") {
                const QUuid id = *Wire::parseUuid(json.at("batchId").get<std::string>());
                return QStringLiteral("ops ") + labels.value(id, QStringLiteral("?"));
            }
            return QString::fromStdString(type);
        } catch (...) {
            return *text;
        }
    }

    // Takes the client by value, so the waiting coroutine keeps it alive. This is why
    // finishesCleanly() has to end the queue before the client can go away.
    QCoro::Task<void> consume(std::shared_ptr<SyncClient> reader)
    {
        while (auto message = co_await reader->nextMessage()) {
            received.append(message->caseName());
            messages.push_back(*message);
            // Asked while the message is in hand, to show what the outbox held at the time the
            // message was handed over.
            pendingAtReceipt.append(co_await reader->pendingCount());
        }
        ended = true;
    }
};

} // namespace

class TestSyncClient : public QObject {
    Q_OBJECT

    QTemporaryDir m_dataHome;
    std::unique_ptr<Harness> m_h;

    void useHarness(const SyncClient::Configuration &configuration, std::optional<QString> deviceId = QStringLiteral("device-1"),
                    bool consumeMessages = true)
    {
        // The verdict on the old harness is checked last. QVERIFY returns on failure, and an early
        // return would leave m_h without a client for the test and for cleanup().
        const bool clean = m_h->finishesCleanly();
        m_h = std::make_unique<Harness>(configuration, deviceId, consumeMessages);
        QVERIFY(clean);
    }

private slots:
    void initTestCase()
    {
        // The default outbox folder goes below a data folder of this test's own.
        qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
        installSyncLogCapture();
    }

    void cleanupTestCase() { removeSyncLogCapture(); }

    // Runs before each test function and each data row, so every row starts with a fresh client,
    // outbox and virtual clock.
    void init() { m_h = std::make_unique<Harness>(); }

    void cleanup()
    {
        // The harness is destroyed before the verdict is checked, so a failure does not carry it
        // over into the next test.
        const bool clean = m_h->finishesCleanly();
        m_h.reset();
        QVERIFY2(clean, "the client or one of its tasks outlived shutdown()");
    }

    // ---- Creation

    void refusedTokenCreatesNoFolder()
    {
        const QString outboxRoot = m_dataHome.path() + "/Plinket/outbox";
        // Removes what another test may have left, as the check below is that the folder does not
        // exist.
        QDir(outboxRoot).removeRecursively();
        try {
            SyncClient::create(serverURL, QStringLiteral("pk1.c9.x.secret"), std::nullopt, nullptr);
            QFAIL("a token with the slot x was accepted");
        } catch (const PlinketCoreError &e) {
            QCOMPARE(e.kind(), PlinketCoreError::Kind::invalidToken);
        }
        // The token is judged before the outbox is opened, so a refused one leaves nothing on
        // disk.
        QVERIFY(!QDir(outboxRoot).exists());

        // Spaces and line breaks around a token are tolerated, as they easily come along when one
        // is pasted. The couple identifier c9 then names the folder below the outbox root.
        auto client = SyncClient::create(serverURL, QStringLiteral("  pk1.c9.b.secret\n"), std::nullopt, nullptr);
        QCOMPARE(client->token().coupleId(), QString("c9"));
        QVERIFY(QDir(outboxRoot + "/c9").exists());
        QCOMPARE(client->connectionState(), State::idle());
        QVERIFY(!client->isConnected());
    }

    void plainTextServerMustBeThisComputer_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https anywhere") << "https://room.example.com" << true;
        QTest::newRow("wss anywhere") << "wss://room.example.com" << true;
        QTest::newRow("http elsewhere") << "http://room.example.com" << false;
        QTest::newRow("HTTP in capitals elsewhere") << "HTTP://ROOM.EXAMPLE.COM" << false;
        // An address in a private network is still another computer, so plain text is refused
        // there too.
        QTest::newRow("ws elsewhere") << "ws://192.168.1.20:8787" << false;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8787" << true;
        // The whole 127/8 block is loopback, not just its first address.
        QTest::newRow("http to elsewhere in 127/8") << "http://127.20.0.1" << true;
        QTest::newRow("http to ::1") << "http://[::1]:8787" << true;
        QTest::newRow("http to localhost") << "http://LocalHost:8787" << true;
        // Guards against a check that only looks at how the host name begins.
        QTest::newRow("localhost as a subdomain") << "http://localhost.example.com" << false;
        QTest::newRow("no web address") << "file:///srv/room" << false;
        QTest::newRow("https without a host") << "https:///room" << false;
    }
    void plainTextServerMustBeThisComputer()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        const QString outboxRoot = m_dataHome.path() + "/Plinket/outbox";
        QDir(outboxRoot).removeRecursively();
        bool created = true;
        try {
            // Only InsecureServerError is caught, so the file address and the https address
            // without a host must be refused with that same error. Another exception would fail
            // the test.
            SyncClient::create(QUrl(url), tokenText, std::nullopt, nullptr);
        } catch (const InsecureServerError &) {
            created = false;
        }
        QCOMPARE(created, accepted);
        // The folder exists exactly when the address was accepted, so the address check must come
        // before anything is written.
        QCOMPARE(QDir(outboxRoot).exists(), accepted);
    }

    void newClientCountsTheBatchesOnDisk()
    {
        m_h->store("A");
        m_h->store("B");
        // A second outbox on the same folder stands for a restart: it has to find the two batches
        // from their files, as it shares no memory with the first.
        auto outbox = std::make_shared<DurableOutbox>(m_h->outbox->directory());
        auto client = SyncClient::create(serverURL, CoupleToken(tokenText), std::nullopt, nullptr, m_h->transport, outbox, {}, m_h->sleeper);
        QCOMPARE(runTask(client->pendingCount()), qsizetype(2));
        QCOMPARE(runTask(client->pending()), outbox->pending());
    }

    // ---- Sending

    void sendWithoutConnectionIsQueued()
    {
        m_h->store("A");
        const auto outcome = runTask(m_h->client->send(sampleOps(3), m_h->batch("B")));
        QCOMPARE(outcome.kind, SyncClient::SendOutcome::Kind::queued);
        // A was stored as number 0, so B gets 1. The file name checked below is built from that
        // number and the batch identifier.
        QCOMPARE(outcome.batch.sequence, qint64(1));
        QCOMPARE(outcome.batch.ops.size(), size_t(3));
        QVERIFY(QFile::exists(m_h->outbox->directory() + "/" + DurableOutbox::fileName(1, outcome.batch.batchId)));
        QCOMPARE(runTask(m_h->client->pendingCount()), qsizetype(2));
        // Sending alone does not open a connection; that takes connect().
        QVERIFY(m_h->transport->requests().isEmpty());
    }

    void sendThatCannotBeStoredThrowsAndSendsNothing()
    {
        // The connection is open on purpose: a batch goes to the outbox before it goes to the
        // socket, so one that can't be stored must not be sent even when it could be.
        auto connection = m_h->open();
        QVERIFY_THROWS_EXCEPTION(WireError, runTask(m_h->client->send({unwritableOp()}, m_h->batch("A"))));
        QCOMPARE(runTask(m_h->client->pendingCount()), qsizetype(0));
        QVERIFY(connection->sent().isEmpty());
    }

    void sendOnOpenConnection()
    {
        auto connection = m_h->open();
        const auto transmitted = runTask(m_h->client->send(sampleOps(1), m_h->batch("A")));
        QCOMPARE(transmitted.kind, SyncClient::SendOutcome::Kind::transmitted);
        // Sends are counted from zero. A was number 0, so the failure begins with number 1, which
        // is B.
        connection->failSendsFrom(1);
        const auto failed = runTask(m_h->client->send(sampleOps(1), m_h->batch("B")));
        // A failed send is no error for the caller, because the batch is already in the outbox and
        // waits for the next connection.
        QCOMPARE(failed.kind, SyncClient::SendOutcome::Kind::queued);
        QCOMPARE(m_h->log->events().mid(1), QStringList({"@0 c1 send ops A", "@0 c1 send failed ops B"}));
        // Both stay until the room acknowledges them.
        QCOMPARE(runTask(m_h->client->pendingCount()), qsizetype(2));
        // Parsing and writing the sent text again gives both sides the same form, so the
        // comparison is about content.
        const Json sent = Wire::parse(connection->sentTexts().first().toStdString());
        QCOMPARE(Wire::dump(sent), Wire::encode(transmitted.batch.message()));
    }

    void presenceOnlyWhileConnected()
    {
        // Unlike a batch, presence is not stored. Without a connection it is dropped, and the
        // presence sent after open() is the only one on the wire.
        runTask(m_h->client->sendPresence(std::nullopt, std::nullopt, Activity::editing));
        QVERIFY(m_h->transport->requests().isEmpty());
        auto connection = m_h->open();
        runTask(m_h->client->sendPresence(std::nullopt, std::nullopt, Activity::editing));
        QCOMPARE(connection->sentTexts(),
                 QStringList({"{\"v\":1,\"type\":\"presence\",\"nowPlaying\":null,\"here\":null,\"activity\":\"editing\"}"}));
        // The presence above was send number 0, so the next one fails; it must neither throw nor
        // end up in the outbox.
        connection->failSendsFrom(1);
        runTask(m_h->client->sendPresence(std::nullopt, std::nullopt, Activity::idle)); // dropped silently
        QCOMPARE(runTask(m_h->client->pendingCount()), qsizetype(0));
    }

    // ---- Connecting

    void upgradeRequestCarriesTokenAndDevice_data()
    {
        QTest::addColumn<bool>("hasDevice");
        QTest::addColumn<QString>("device");
        QTest::newRow("device identifier") << true << "device-1";
        QTest::newRow("empty identifier is still sent") << true << "";
        QTest::newRow("no identifier, no header") << false << "";
    }
    void upgradeRequestCarriesTokenAndDevice()
    {
        QFETCH(bool, hasDevice);
        QFETCH(QString, device);
        // The device identifier is fixed when the client is created, so each row needs a new
        // harness.
        useHarness({}, hasDevice ? std::optional<QString>(device) : std::nullopt);
        m_h->open();
        QCOMPARE(m_h->transport->requests().size(), 1);
        const QNetworkRequest request = m_h->transport->requests().first();
        QCOMPARE(request.url(), QUrl("ws://127.0.0.1:8787/couples/c1/ws"));
        QCOMPARE(request.transferTimeout(), 60000);
        QCOMPARE(request.rawHeader("Authorization"), QByteArray("Bearer pk1.c1.a.s3cret"));
        // rawHeader() returns an empty value both for a missing header and for an empty one, so
        // hasRawHeader() has to tell the second row from the third.
        QCOMPARE(request.hasRawHeader("x-plk-device"), hasDevice);
        QCOMPARE(request.rawHeader("x-plk-device"), device.toUtf8());
    }

    void connectingRetransmitsEveryPendingBatchInOrder()
    {
        m_h->store("A");
        m_h->store("B");
        m_h->store("C");
        auto connection = m_h->open();
        QCOMPARE(m_h->states, QList<State>({State::connecting(), State::connected()}));
        // Retransmission is finished and the client is already waiting for frames; the one does
        // not hold up the other.
        QVERIFY(connection->isReceiving());
        QCOMPARE(m_h->log->events(), QStringList({"@0 connect ws://127.0.0.1:8787/couples/c1/ws", "@0 c1 send ops A",
                                                  "@0 c1 send ops B", "@0 c1 send ops C"}));
        QCOMPARE(filtered(m_h->logLines, "info"), QStringList({"info: connecting attempt 1 to 127.0.0.1", "info: connected"}));
    }

    void everyNewConnectionSendsWhatIsStillPending()
    {
        const auto a = m_h->store("A");
        auto first = m_h->open();
        QCOMPARE(runTask(m_h->client->send(sampleOps(1), m_h->batch("B"))).kind, SyncClient::SendOutcome::Kind::transmitted);
        // The acknowledgement is delivered before the failure, so A has left the outbox when the
        // connection ends and must not appear on the second one.
        first->deliverText(ackJson(a.batchId));
        first->fail(PlinketCoreError::transportClosed());
        settleEvents();
        // Sent while waiting: stored, not lost.
        QCOMPARE(runTask(m_h->client->send(sampleOps(1), m_h->batch("C"))).kind, SyncClient::SendOutcome::Kind::queued);
        // The first wait lasts 1 s, so the new connection is opened at virtual time 1.
        QVERIFY(m_h->sleeper->advanceToNextDeadline());
        // B was taken by the old connection but never acknowledged: it goes again, before C.
        QCOMPARE(filtered(m_h->log->events(), " c2 "), QStringList({"@1 c2 send ops B", "@1 c2 send ops C"}));
        QCOMPARE(runTask(m_h->client->pendingCount()), qsizetype(2));
    }

    void retransmissionStopsAtTheFirstFailedSend()
    {
        m_h->store("A");
        m_h->store("B");
        m_h->store("C");
        // Built by hand and queued beforehand, because retransmission starts during open(), too
        // early for a test to set up the failure on the connection it returns.
        auto connection = std::make_shared<FakeWebSocketConnection>(m_h->log, "c1");
        connection->failSendsFrom(1);
        m_h->transport->queueConnection(connection);
        m_h->open();
        QCOMPARE(m_h->log->events().mid(1), QStringList({"@0 c1 send ops A", "@0 c1 send failed ops B"}));
        // The receive loop still runs.
        connection->deliverText(rosterJson);
        settleEvents();
        QCOMPARE(m_h->received, QStringList({"roster"}));
        // All three are still pending: A was sent but not acknowledged, B failed and C was not
        // tried, which keeps the order for the next connection.
        QCOMPARE(runTask(m_h->client->pendingCount()), qsizetype(3));
    }

    void withoutRetransmissionPendingBatchesWait()
    {
        SyncClient::Configuration configuration;
        configuration.retransmitOnConnect = false;
        useHarness(configuration);
        // Stored before connecting, so it would be sent by open() if the option were still on.
        m_h->store("A");
        auto connection = m_h->open();
        QVERIFY(connection->isReceiving());
        QVERIFY(connection->sent().isEmpty());
    }

    void secondConnectIsIgnored()
    {
        m_h->client->connect();
        // The second call comes before the event loop has run, so the client must remember at once
        // that it is connecting. One request is the proof.
        m_h->client->connect();
        settleEvents();
        QCOMPARE(m_h->transport->requests().size(), 1);
        m_h->client->disconnect();
        // Again without a turn of the event loop in between: the new run has to start although the
        // old one may not have wound up yet, which makes two requests in all.
        m_h->client->connect();
        settleEvents();
        QCOMPARE(m_h->transport->requests().size(), 2);
    }

    // ---- Receiving

    void everyMessageTypeIsHandedOn_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QString>("caseName");
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QTest::newRow("welcome") << welcomeJson << false << "welcome";
        QTest::newRow("roster") << rosterJson << false << "roster";
        QTest::newRow("ops") << QString("{\"type\":\"ops\",\"batchId\":\"%1\",\"author\":\"b\",\"ops\":[]}").arg(id) << false << "ops";
        QTest::newRow("ack") << ackJson(QUuid::createUuid()) << false << "ack";
        QTest::newRow("presence") << QString("{\"type\":\"presence\",\"from\":\"b\",\"activity\":\"idle\"}") << false << "presence";
        QTest::newRow("calendar") << QString("{\"type\":\"calendar\",\"slot\":\"b\",\"status\":\"pending\"}") << false << "calendar";
        QTest::newRow("thread") << QString("{\"type\":\"thread\",\"threadTiedAt\":1700000000000}") << false << "thread";
        QTest::newRow("error") << QString("{\"type\":\"error\",\"code\":\"limit_exceeded\",\"message\":\"full\"}") << false << "error";
        QTest::newRow("welcome in a binary frame") << welcomeJson << true << "welcome";
    }
    void everyMessageTypeIsHandedOn()
    {
        QFETCH(QString, json);
        QFETCH(bool, binary);
        QFETCH(QString, caseName);
        auto connection = m_h->open();
        // The binary row carries the same JSON as UTF-8 bytes, and it must decode to the same
        // message.
        connection->deliver(binary ? WebSocketFrame::data(json.toUtf8()) : WebSocketFrame::text(json));
        settleEvents();
        QCOMPARE(m_h->received, QStringList({caseName}));
        QCOMPARE(m_h->messages.front(), ServerMessage::fromJson(Wire::parse(json.toStdString())));
        // The log line names the type and nothing of the content.
        QCOMPARE(filtered(m_h->logLines, "received"), QStringList({"debug: received " + caseName}));
        QVERIFY(connection->isReceiving());
    }

    void heartbeatAndUndecodableFramesAreDropped()
    {
        auto connection = m_h->open();
        connection->deliverText("hb");
        connection->deliverText("hb-ack");
        // Heartbeat texts match exactly. With a trailing space this is not one of them, and as it
        // is not JSON either, it is dropped as undecodable.
        connection->deliverText("hb ");
        connection->deliverText("{\"type\":\"welcome\"");
        // Type names are case-sensitive, so "Roster" counts as unknown.
        connection->deliverText("{\"type\":\"Roster\",\"online\":[]}");
        connection->deliver(WebSocketFrame::data(QByteArray("\xff\xfe{}", 4)));
        // A good frame comes last to show that none of the six before it stopped the receive loop.
        connection->deliverText(rosterJson);
        settleEvents();
        QCOMPARE(m_h->received, QStringList({"roster"}));
        QCOMPARE(filtered(m_h->logLines, "debug"), QStringList({"debug: received roster"}));
        // The client never answers a heartbeat.
        QVERIFY(connection->sent().isEmpty());
    }

    void acknowledgedBatchLeavesTheOutboxBeforeTheAckArrives()
    {
        const auto a = m_h->store("A");
        const auto b = m_h->store("B");
        auto connection = m_h->open();
        connection->deliverText(ackJson(a.batchId));
        connection->deliverText(ackJson(QUuid::createUuid())); // unknown: handed on, changes nothing
        settleEvents();
        QCOMPARE(m_h->received, QStringList({"ack", "ack"}));
        // Two batches were stored. The first 1 shows that A was already gone when its
        // acknowledgement was read, the second that an unknown identifier removed nothing.
        QCOMPARE(m_h->pendingAtReceipt, QList<qsizetype>({1, 1}));
        QCOMPARE(runTask(m_h->client->pending()), std::vector<OutboxBatch>{b});
        // The file goes on the outbox's worker.
        QTRY_VERIFY(!QFile::exists(m_h->outbox->directory() + "/" + DurableOutbox::fileName(a.sequence, a.batchId)));
    }

    // ---- Heartbeat

    void heartbeatEveryInterval()
    {
        auto connection = m_h->open();
        // Without the answers the connection would be dropped after 60 s of silence, just when the
        // second heartbeat is due.
        connection->answerHeartbeats();
        // Half a second short of the interval nothing may have been sent; the next half second
        // brings the time to 30.
        m_h->sleeper->advance(29.5);
        QVERIFY(connection->sent().isEmpty());
        m_h->sleeper->advance(0.5);
        m_h->sleeper->advance(30);
        QCOMPARE(m_h->log->events().mid(1), QStringList({"@30 c1 send hb", "@60 c1 send hb"}));
        // The client never passes the answers on.
        QVERIFY(m_h->received.isEmpty());
        QCOMPARE(m_h->client->connectionState(), State::connected());
    }

    void heartbeatOfZeroSendsNothing()
    {
        SyncClient::Configuration configuration;
        configuration.heartbeatInterval = 0;
        useHarness(configuration);
        auto connection = m_h->open();
        // No sleep is pending at all, so an interval of zero starts neither a heartbeat nor a
        // watch for silence.
        QCOMPARE(m_h->sleeper->pendingCount(), 0);
        m_h->sleeper->advance(600);
        QVERIFY(connection->sent().isEmpty());
    }

    void failedHeartbeatEndsTheHeartbeatSilently()
    {
        auto connection = m_h->open();
        connection->failSendsFrom(0);
        // Stops at 59, one second before the silence limit. The failed heartbeat at 30 changed
        // neither the state nor did it lead to a second try.
        m_h->sleeper->advance(59);
        QCOMPARE(m_h->log->events().mid(1), QStringList({"@30 c1 send failed hb"}));
        QCOMPARE(m_h->client->connectionState(), State::connected());
        // Nothing comes back either: the silence ends the connection.
        m_h->sleeper->advance(1);
        // At 60, two intervals without a frame are over and the client closes the connection
        // itself. The state that follows holds the attempt number, 1, and the delay in seconds,
        // also 1.
        QCOMPARE(m_h->log->events().mid(1, 2), QStringList({"@30 c1 send failed hb", "@60 c1 close 1001"}));
        QCOMPARE(m_h->client->connectionState(), State::waiting(1, 1));
    }

    // The room answers every heartbeat, so two intervals without any frame mean a dead link (a
    // frozen room, a sleep, a change of network) however open the socket looks.
    void silenceEndsTheConnection_data()
    {
        QTest::addColumn<int>("heartbeatsAnswered"); // negative: every one
        QTest::addColumn<double>("messageAt");       // negative: none
        QTest::addColumn<double>("droppedAt");       // negative: never within ten minutes
        QTest::newRow("every heartbeat answered") << -1 << -1.0 << -1.0;
        QTest::newRow("nothing ever arrives") << 0 << -1.0 << 60.0;
        // The limit counts from the last frame received: the answer comes at 30, and 60 s later it
        // is 90.
        QTest::newRow("one heartbeat answered, then nothing") << 1 << -1.0 << 90.0;
        // The roster message at 50 moves the limit from 60 to 110, although no heartbeat was
        // answered.
        QTest::newRow("a message counts like an answer") << 0 << 50.0 << 110.0;
    }
    void silenceEndsTheConnection()
    {
        QFETCH(int, heartbeatsAnswered);
        QFETCH(double, messageAt);
        QFETCH(double, droppedAt);
        auto connection = m_h->open();
        connection->answerHeartbeats(heartbeatsAnswered);
        if (messageAt >= 0) {
            m_h->sleeper->advance(messageAt);
            connection->deliverText(rosterJson);
            settleEvents();
        }
        if (droppedAt < 0) {
            m_h->sleeper->advance(600);
            QCOMPARE(m_h->client->connectionState(), State::connected());
            QCOMPARE(m_h->transport->connections().size(), size_t(1));
            // Ten minutes at one heartbeat every 30 s make 20.
            QCOMPARE(connection->sentTexts().size(), 20);
            QCOMPARE(connection->closeCount(), 0);
            return;
        }
        // advance() takes a duration, not a time, so the time already spent is subtracted. In the
        // last row this is 110 - 0.5 - 50 = 59.5 s, which ends at 109.5; the half second below
        // then hits the limit exactly.
        m_h->sleeper->advance(droppedAt - 0.5 - m_h->sleeper->now());
        QCOMPARE(m_h->client->connectionState(), State::connected());
        QCOMPARE(connection->closeCount(), 0);
        m_h->sleeper->advance(0.5);
        QVERIFY(connection->isClosed());
        QCOMPARE(m_h->client->connectionState(), State::waiting(1, 1));
        QCOMPARE(filtered(m_h->logLines, "the room"),
                 QStringList({QStringLiteral("warning: lost the connection to the room (network error %1: nothing heard from the room "
                                             "for 60 s); reconnecting in 1 s")
                                  .arg(QAbstractSocket::SocketTimeoutError)}));
        // The usual way back: the heartbeat stops, and after the wait a new connection.
        QCOMPARE(m_h->sleeper->pendingCount(), 1);
        m_h->sleeper->advance(1);
        QCOMPARE(m_h->transport->connections().size(), size_t(2));
        QCOMPARE(m_h->client->connectionState(), State::connected());
    }

    void aSilentConnectionIsLeftAndItsBatchesGoAgain()
    {
        auto first = m_h->open();
        // This frame at time 0 starts the count of silence and also clears the backoff.
        first->deliverText(welcomeJson);
        settleEvents();
        m_h->sleeper->advance(10);
        // Taken by the socket, never acknowledged: the room does not answer.
        QCOMPARE(runTask(m_h->client->send(sampleOps(1), m_h->batch("A"))).kind, SyncClient::SendOutcome::Kind::transmitted);
        // Only incoming frames count as a sign of life. Sending A at 10 does not move the limit,
        // so it is reached here, at 60.
        m_h->sleeper->advance(50);
        QCOMPARE(m_h->client->connectionState(), State::waiting(1, 1));
        // Sent while waiting: stored for the next connection.
        QCOMPARE(runTask(m_h->client->send(sampleOps(1), m_h->batch("B"))).kind, SyncClient::SendOutcome::Kind::queued);
        QCOMPARE(runTask(m_h->client->pendingCount()), qsizetype(2));
        // The wait of 1 s ends at 61. The second connection sends A again, and B after it.
        m_h->sleeper->advance(1);
        // A second silent connection: dropped again, with the next delay longer, for it brought nothing.
        m_h->sleeper->advance(60);
        // Each is closed by the silence, then (to no effect) by the loop as it ends the connection.
        QCOMPARE(m_h->log->events().mid(1),
                 QStringList({"@10 c1 send ops A", "@30 c1 send hb", "@60 c1 close 1001", "@60 c1 close 1001",
                              "@61 connect ws://127.0.0.1:8787/couples/c1/ws", "@61 c2 send ops A", "@61 c2 send ops B", "@91 c2 send hb",
                              "@121 c2 close 1001", "@121 c2 close 1001"}));
        // The second wait is attempt 2 with 2 s, because the second connection received no frame
        // that could have reset the backoff.
        QCOMPARE(m_h->states, QList<State>({State::connecting(), State::connected(), State::waiting(1, 1), State::connecting(),
                                            State::connected(), State::waiting(2, 2)}));
        QCOMPARE(m_h->received, QStringList({"welcome"}));
        QCOMPARE(runTask(m_h->client->pendingCount()), qsizetype(2));
    }

    // ---- Failures and backoff

    void unreachableServerBacksOffUpToAMinute()
    {
        // connect() uses up the first failure and the eight deadlines below the others, which
        // gives nine attempts and nine waits.
        for (int i = 0; i < 9; ++i)
            m_h->transport->queueFailureOf(NetworkError(QAbstractSocket::ConnectionRefusedError, "Connection refused"));
        m_h->client->connect();
        settleEvents();
        for (int i = 0; i < 8; ++i)
            QVERIFY(m_h->sleeper->advanceToNextDeadline());
        QCOMPARE(m_h->sleeper->requests(), QList<double>({1, 2, 4, 8, 16, 32, 60, 60, 60}));
        QList<State> waits;
        for (const State &s : m_h->states) {
            if (s.kind == State::Kind::waiting)
                waits.append(s);
        }
        QCOMPARE(waits.mid(0, 4), QList<State>({State::waiting(1, 1), State::waiting(2, 2), State::waiting(3, 4), State::waiting(4, 8)}));
        // The delay has stopped at the cap while the attempt number keeps counting.
        QCOMPARE(waits.last(), State::waiting(9, 60));
        const QStringList attempts = filtered(m_h->logLines, "connecting attempt");
        QCOMPARE(attempts.mid(0, 3), QStringList({"info: connecting attempt 1 to 127.0.0.1", "info: connecting attempt 2 to 127.0.0.1",
                                                  "info: connecting attempt 3 to 127.0.0.1"}));
        // One warning for the outage, with the next delay; the attempts after it are info.
        const QString refused = QStringLiteral("network error %1: Connection refused").arg(QAbstractSocket::ConnectionRefusedError);
        QCOMPARE(filtered(m_h->logLines, "reach the room").mid(0, 3),
                 QStringList({"warning: cannot reach the room (" + refused + "); trying again in 1 s",
                              "info: still cannot reach the room (" + refused + "); trying again in 2 s",
                              "info: still cannot reach the room (" + refused + "); trying again in 4 s"}));
        QCOMPARE(filtered(m_h->logLines, "warning").size(), 1);
        QVERIFY(filtered(m_h->logLines, "critical").isEmpty());
        // An attempt that fails in the transport must not be logged as connected.
        QVERIFY(filtered(m_h->logLines, "connected").isEmpty());
    }

    void firstFrameResetsTheBackoff()
    {
        auto first = m_h->open();
        first->deliverText(welcomeJson);
        // The frame and the failure are queued together, so the client has to handle the frame
        // first and count this connection as one that worked.
        first->fail(PlinketCoreError::transportClosed());
        settleEvents();
        QCOMPARE(m_h->client->connectionState(), State::waiting(1, 1));
        QVERIFY(m_h->sleeper->advanceToNextDeadline());
        // Drops before any frame: the delays keep growing.
        m_h->transport->lastConnection()->fail(PlinketCoreError::badServerResponse(502));
        settleEvents();
        // This connection failed before a frame arrived, so the count goes on and the delay
        // doubles to 2 s.
        QCOMPARE(m_h->client->connectionState(), State::waiting(2, 2));
        QVERIFY(m_h->sleeper->advanceToNextDeadline());
        // Any frame counts, a heartbeat answer too.
        auto third = m_h->transport->lastConnection();
        third->deliverText("hb-ack");
        third->fail(PlinketCoreError::transportClosed());
        settleEvents();
        // Back to attempt 1 and 1 s: one heartbeat answer was enough to clear a count of two.
        // Without the reset this would be attempt 3 with 4 s.
        QCOMPARE(m_h->client->connectionState(), State::waiting(1, 1));
        QCOMPARE(m_h->transport->connections().size(), size_t(3));
        // The wording and level depend on whether a frame had arrived. Losing a working connection
        // is a new outage and a warning, and a drop before any frame belongs to the outage already
        // reported.
        QCOMPARE(filtered(m_h->logLines, "the room"),
                 QStringList({"warning: lost the connection to the room (transportClosed); reconnecting in 1 s",
                              "info: still cannot reach the room (badServerResponse(status: 502)); trying again in 2 s",
                              "warning: lost the connection to the room (transportClosed); reconnecting in 1 s"}));
        // Each ended connection was closed and its heartbeat stopped.
        QCOMPARE(first->closeCount(), 1);
        QCOMPARE(m_h->sleeper->pendingCount(), 1); // only the wait before the next attempt
    }

    void refusedTokenStopsForGood_data()
    {
        QTest::addColumn<bool>("welcomeFirst");
        QTest::addColumn<bool>("refusedOnConnect");
        QTest::newRow("upgrade refused") << false << false;
        QTest::newRow("closed with 1008 after a welcome") << true << false;
        QTest::newRow("transport refuses at once") << false << true;
    }
    void refusedTokenStopsForGood()
    {
        QFETCH(bool, welcomeFirst);
        QFETCH(bool, refusedOnConnect);
        if (refusedOnConnect) {
            // Here the transport itself throws, so no connection exists. In the other rows there
            // is one, and its receive() reports the refusal.
            m_h->transport->queueFailureOf(PlinketCoreError::unauthorized());
            m_h->open();
        } else {
            auto connection = m_h->open();
            if (welcomeFirst)
                connection->deliverText(welcomeJson);
            connection->fail(PlinketCoreError::unauthorized());
            settleEvents();
            QCOMPARE(connection->closeCount(), 1);
        }
        // A refused upgrade still passes through connected, because the transport returns a
        // connection before the server's answer is known. Only a transport that throws at once
        // skips that state.
        const QList<State> expected = refusedOnConnect ? QList<State>{State::connecting(), State::rejected()}
                                                       : QList<State>{State::connecting(), State::connected(), State::rejected()};
        QCOMPARE(m_h->states, expected);
        QStringList expectedMessages = welcomeFirst ? QStringList{"welcome", "error"} : QStringList{"error"};
        QCOMPARE(m_h->received, expectedMessages);
        // No such frame was delivered by the test: the client makes this error message itself,
        // after whatever the room had sent, so that the reader of the queue learns of the refusal.
        const auto *error = m_h->messages.back().as<ServerMessage::Error>();
        QVERIFY(error);
        QCOMPARE(error->code, ServerErrorCode::unauthorized());
        QCOMPARE(error->message, QString("this computer's token was replaced"));
        QCOMPARE(filtered(m_h->logLines, "refused"), QStringList({"critical: the room refused this token; not reconnecting"}));

        // No further attempt, whatever the time; connect() does nothing until disconnect().
        m_h->sleeper->advance(3600);
        // The hour before this call found no wait to end, and the call itself is ignored in the
        // rejected state, so the count stays at one request.
        m_h->client->connect();
        settleEvents();
        QCOMPARE(m_h->transport->requests().size(), 1);
        QCOMPARE(m_h->sleeper->pendingCount(), 0);
        // Moves the client from rejected to stopped, and from there connect() works again.
        m_h->client->disconnect();
        QCOMPARE(m_h->client->connectionState(), State::stopped());
        m_h->client->connect();
        settleEvents();
        QCOMPARE(m_h->transport->requests().size(), 2);
    }

    // ---- Stopping

    void disconnectWhileConnected()
    {
        auto connection = m_h->open();
        m_h->client->disconnect();
        // Checked before the event loop has run: disconnect() changes the state and closes the
        // connection within the call.
        QCOMPARE(m_h->client->connectionState(), State::stopped());
        QCOMPARE(connection->closeCount(), 1);
        settleEvents();
        // Far longer than any backoff delay, so a reconnect left scheduled would show as a second
        // request.
        m_h->sleeper->advance(600);
        QCOMPARE(m_h->transport->requests().size(), 1);
        QCOMPARE(m_h->client->connectionState(), State::stopped());
        // An end that the caller asked for is not an outage, so no lost connection is logged.
        QVERIFY(filtered(m_h->logLines, "connection ").isEmpty());
        QVERIFY(filtered(m_h->logLines, "the room").isEmpty());
        QVERIFY(!m_h->client->isConnected());
    }

    void disconnectDuringTheWaitKeepsTheBackoff()
    {
        m_h->transport->queueFailureOf(NetworkError(QAbstractSocket::HostNotFoundError, "Host not found"));
        m_h->transport->queueFailureOf(NetworkError(QAbstractSocket::HostNotFoundError, "Host not found"));
        m_h->client->connect();
        settleEvents();
        // Ends the first wait of 1 s and lets the second attempt fail, which leaves the client
        // waiting 2 s as attempt 2.
        QVERIFY(m_h->sleeper->advanceToNextDeadline());
        QCOMPARE(m_h->client->connectionState(), State::waiting(2, 2));
        m_h->client->disconnect();
        settleEvents();
        QCOMPARE(m_h->client->connectionState(), State::stopped());
        // The wait is cancelled and not just ignored when it ends, so no sleep is left behind.
        QCOMPARE(m_h->sleeper->pendingCount(), 0);
        m_h->sleeper->advance(600);
        QCOMPARE(m_h->transport->requests().size(), 2);
        // A later connect continues the count.
        m_h->client->connect();
        settleEvents();
        QCOMPARE(filtered(m_h->logLines, "connecting attempt").last(), QString("info: connecting attempt 3 to 127.0.0.1"));
    }

    void shutdownEndsTheMessageQueue()
    {
        // Without a consumer the delivered messages stay in the client's queue, which is what this
        // test needs.
        useHarness({}, QStringLiteral("device-1"), false);
        auto connection = m_h->open();
        connection->deliverText(rosterJson);
        connection->deliverText(welcomeJson);
        settleEvents();
        // Shut down before anyone has read: what is queued is still handed out, then the end.
        m_h->client->shutdown();
        // Reading starts after the shutdown. It is also needed for cleanup(), which expects the
        // consumer to have seen the end of the queue.
        m_h->startConsuming();
        settleEvents();
        QCOMPARE(m_h->received, QStringList({"roster", "welcome"}));
        QVERIFY(m_h->ended);
        QCOMPARE(m_h->client->connectionState(), State::stopped());
        QCOMPARE(connection->closeCount(), 1);
    }

    // ---- Logs

    void logsCarryNoTokenAndNoPayload()
    {
        m_h->store("A");
        auto connection = m_h->open();
        // The marker text sits in two fields that come from the room, here and in the presence
        // below, so a log line that quoted a payload would be found.
        connection->deliverText("{\"type\":\"error\",\"code\":\"bad_message\",\"message\":\"TOP-SECRET-TEXT\"}");
        connection->deliverText("{\"type\":\"presence\",\"from\":\"b\",\"activity\":\"idle\",\"nowPlaying\":\"TOP-SECRET-TEXT\"}");
        connection->fail(NetworkError(QAbstractSocket::RemoteHostClosedError, "The remote host closed the connection"));
        settleEvents();
        // Brings up a second connection, so that the lines for a lost connection, a reconnect and
        // a refused token are all among those searched.
        m_h->sleeper->advanceToNextDeadline();
        m_h->transport->lastConnection()->fail(PlinketCoreError::unauthorized());
        settleEvents();
        // Makes sure there is something to search; with an empty list the loop below would pass
        // without checking anything.
        QVERIFY(m_h->logLines.size() >= 6);
        for (const QString &line : std::as_const(m_h->logLines)) {
            QVERIFY2(!line.contains("s3cret") && !line.contains("pk1.") && !line.contains("TOP-SECRET") && !line.contains("Bearer"),
                     qPrintable(line));
        }
    }
};

QTEST_GUILESS_MAIN(TestSyncClient)
#include "tst_syncclient.moc"
