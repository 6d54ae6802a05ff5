#pragma once

// The connection of one paired couple to its room: one WebSocket kept open (reconnecting with a
// growing delay, also when nothing has come from the room for two heartbeat intervals), every
// outgoing batch written to the durable outbox before it is sent, every pending batch sent again
// on each new connection, presence forwarded while connected, the couple's board snapshot over
// HTTP, and every message from the room handed on in order.
//
// Threads: a SyncClient lives on the thread that made it (the main thread) and every call is made
// there. Its operations are coroutines that run one step at a time on that thread's event loop;
// at each co_await another operation may run, exactly as between the awaits of an actor.
// Outbox files are written and deleted on the outbox's worker thread, never on this one: send()
// awaits the write (one small flushed file per batch) and only then puts the batch on the wire;
// an acknowledgement forgets its batch at once and leaves the file's deletion to the worker.
//
// Messages from the room: nextMessage() gives them one at a time in arrival order (the queue is
// unbounded, for one consumer) and gives nothing once shutdown() has ended the queue:
//     client->connect();
//     while (auto message = co_await client->nextMessage())
//         handle(*message);
//
// Lifetime: made with create() and held by shared pointer; its running coroutines hold it too, so
// dropping the last outside pointer does not stop it: call shutdown() (or disconnect()).
//
// Logs (category "com.vellumworks.plinket.sync") carry the host, attempt numbers, error kinds and
// message type names; never the token or a payload.

#include "core/sync/CoupleEndpoints.h"
#include "core/sync/CoupleToken.h"
#include "core/sync/DurableOutbox.h"
#include "core/sync/Messages.h"
#include "core/sync/ReconnectBackoff.h"
#include "core/sync/Sleeping.h"
#include "core/sync/WebSocketTransport.h"

#include <QObject>
#include <QUrl>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace plinket {

// A server URL the couple token may not go to: http or ws to a host other than this computer, or
// no https/wss address with a host at all.
class InsecureServerError : public std::runtime_error {
public:
    explicit InsecureServerError(const QUrl &serverURL);
};

class SyncClient final : public QObject, public std::enable_shared_from_this<SyncClient> {
    Q_OBJECT
    struct Passkey {};

public:
    struct Configuration {
        // Seconds between heartbeat frames; 0 or less sends none. The room answers each one, so a
        // connection on which nothing arrives for two intervals is taken for dead and dropped.
        double heartbeatInterval = 30;
        ReconnectBackoff backoff{1, 2, 60};
        bool retransmitOnConnect = true; // send every pending batch again when a connection opens

        bool operator==(const Configuration &) const = default;
    };

    struct ConnectionState {
        enum class Kind { idle, connecting, connected, waiting, stopped, rejected };
        Kind kind = Kind::idle;
        // Only for waiting: attempts counted since the last reset, and the seconds until the next.
        std::int64_t attempt = 0;
        double delay = 0;

        static ConnectionState idle() { return {Kind::idle}; }
        static ConnectionState connecting() { return {Kind::connecting}; }
        static ConnectionState connected() { return {Kind::connected}; }
        static ConnectionState waiting(std::int64_t attempt, double delay) { return {Kind::waiting, attempt, delay}; }
        static ConnectionState stopped() { return {Kind::stopped}; }
        static ConnectionState rejected() { return {Kind::rejected}; }

        bool operator==(const ConnectionState &) const = default;
    };

    struct SendOutcome {
        // transmitted: stored and taken by the open connection; queued: stored, sent later.
        enum class Kind { transmitted, queued };
        Kind kind = Kind::queued;
        OutboxBatch batch; // as stored, with its sequence number

        bool operator==(const SendOutcome &) const = default;
    };

    static inline const QString heartbeatFrame = QStringLiteral("hb");
    static inline const QString heartbeatAck = QStringLiteral("hb-ack");
    static inline const QByteArray deviceIdHeader = QByteArrayLiteral("x-plk-device");
    // The message added to the queue when the room refuses the token.
    static inline const QString tokenReplacedMessage = QStringLiteral("this computer's token was replaced");

    // <data folder>/Plinket/outbox/<coupleId>; touches no file.
    static QString defaultOutboxDirectory(const QString &coupleId);

    // Refuses (throws InsecureServerError) every URL but https or wss with a host, and http or ws
    // to this computer (127.0.0.0/8, ::1, "localhost").
    static void checkServerURL(const QUrl &serverURL);

    // The application's client: parses the token (PlinketCoreError::invalidToken), checks the
    // server URL, then opens the couple's outbox in its default folder (its error is thrown).
    // Nothing is created on disk when the token or the URL is refused. `network` serves
    // snapshot(); when null the client makes its own.
    static std::shared_ptr<SyncClient> create(const QUrl &serverURL, const QString &token, const std::optional<QString> &deviceId,
                                              QNetworkAccessManager *network);
    // Everything given. Checks the server URL like the other.
    static std::shared_ptr<SyncClient> create(const QUrl &serverURL, const CoupleToken &token, const std::optional<QString> &deviceId,
                                              QNetworkAccessManager *network, std::shared_ptr<WebSocketTransport> transport,
                                              std::shared_ptr<DurableOutbox> outbox, const Configuration &configuration,
                                              std::shared_ptr<Sleeping> sleeper);

    SyncClient(Passkey, const QUrl &serverURL, const CoupleToken &token, const std::optional<QString> &deviceId,
               QNetworkAccessManager *network, std::shared_ptr<WebSocketTransport> transport, std::shared_ptr<DurableOutbox> outbox,
               const Configuration &configuration, std::shared_ptr<Sleeping> sleeper);
    ~SyncClient() override;

    const CoupleToken &token() const { return m_token; }
    const CoupleEndpoints &endpoints() const { return m_endpoints; }
    const std::optional<QString> &deviceId() const { return m_deviceId; }
    ConnectionState connectionState() const { return m_state; }
    bool isConnected() const { return m_state.kind == ConnectionState::Kind::connected; }

    // Starts the connection loop from the event loop, unless one is held: a second call is
    // ignored, and so is every call after the room refused the token, until disconnect().
    void connect();
    // Stops the loop at once and closes the connection (code 1001); state stopped. Keeps the
    // message queue open, the outbox and the backoff as they are.
    void disconnect();
    // disconnect(), then ends the message queue: what is queued is still handed out, later
    // messages are dropped.
    void shutdown();

    // Stores the batch (its failure is thrown: nothing stored, nothing sent), awaiting the outbox's
    // worker, then sends it when a connection is open. Batches go on disk and on the wire in the
    // order of the send() calls, even when sends overlap. A failed send is not an error: the
    // outcome is queued.
    QCoro::Task<SendOutcome> send(std::vector<Op> ops, QUuid batchId);
    // Sends presence only while a connection is open; never stored; failures are dropped.
    QCoro::Task<void> sendPresence(std::optional<NowPlaying> nowPlaying, std::optional<Here> here, Activity activity);
    // The unacknowledged batches in sending order, those being stored included.
    QCoro::Task<std::vector<OutboxBatch>> pending();
    QCoro::Task<qsizetype> pendingCount();
    // GET couples/<id>/snapshot with the token (60 s time-out). A status outside 2xx throws
    // badServerResponse(status); a network failure throws NetworkError; a body that is no board
    // throws WireError. Independent of the WebSocket.
    QCoro::Task<Board> snapshot();

    // The next message from the room; nothing once the queue has ended.
    QCoro::Task<std::optional<ServerMessage>> nextMessage();

signals:
    void connectionStateChanged(const plinket::SyncClient::ConnectionState &state);

private:
    struct Run {
        CancelSource cancel;
    };
    struct Silence;

    QCoro::Task<void> runLoop(std::shared_ptr<Run> run);
    QCoro::Task<void> receiveLoop(std::shared_ptr<WebSocketConnection> connection, CancelToken cancel,
                                  std::shared_ptr<Silence> silence);
    QCoro::Task<void> retransmitPending(std::shared_ptr<WebSocketConnection> connection);
    QCoro::Task<void> transmit(OutboxBatch batch, std::shared_ptr<WebSocketConnection> connection);
    void startHeartbeat(const std::shared_ptr<WebSocketConnection> &connection);
    static QCoro::Task<void> watchSilence(std::shared_ptr<Sleeping> sleeper, double seconds,
                                          std::shared_ptr<WebSocketConnection> connection, std::shared_ptr<Silence> silence);
    void stopHeartbeat();
    void closeConnection(const std::shared_ptr<WebSocketConnection> &connection);
    void setState(const ConnectionState &state);
    void enqueue(ServerMessage message);
    QNetworkRequest upgradeRequest() const;

    const CoupleToken m_token;
    const CoupleEndpoints m_endpoints;
    const std::optional<QString> m_deviceId;
    QNetworkAccessManager *m_network;
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    const std::shared_ptr<WebSocketTransport> m_transport;
    const std::shared_ptr<DurableOutbox> m_outbox;
    const Configuration m_configuration;
    const std::shared_ptr<Sleeping> m_sleeper;

    std::shared_ptr<WebSocketConnection> m_connection;
    std::shared_ptr<Run> m_run;
    std::shared_ptr<CancelSource> m_heartbeat;
    std::shared_ptr<Silence> m_silence; // the open connection's, while it has a heartbeat
    ReconnectBackoff m_backoff;
    // This outage was logged at warning already; the first frame of a connection ends it.
    bool m_outageLogged = false;
    ConnectionState m_state;

    std::deque<ServerMessage> m_messages;
    bool m_messagesEnded = false;
    WaitQueue m_messagesChanged;
};

QDebug operator<<(QDebug d, const SyncClient::ConnectionState &state);
QDebug operator<<(QDebug d, const SyncClient::SendOutcome &outcome);

} // namespace plinket

Q_DECLARE_METATYPE(plinket::SyncClient::ConnectionState)
