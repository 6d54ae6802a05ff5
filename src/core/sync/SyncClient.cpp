#include "core/sync/SyncClient.h"

#include "core/sync/PlinketCoreError.h"
#include "core/sync/QtWebSocketTransport.h"
#include "core/sync/TokenSafety.h"

#include <QAbstractSocket>
#include <QDir>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <typeinfo>

namespace plinket {

namespace {

Q_LOGGING_CATEGORY(lcSync, "com.vellumworks.plinket.sync")

constexpr int requestTimeoutMs = 60000;

// What the log may say about a failure: the error's kind and status, never a token or payload.
QByteArray describeFailure(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PlinketCoreError &e) {
        switch (e.kind()) {
        case PlinketCoreError::Kind::badServerResponse: return "badServerResponse(status: " + QByteArray::number(e.status()) + ")";
        case PlinketCoreError::Kind::transportClosed: return "transportClosed";
        case PlinketCoreError::Kind::unauthorized: return "unauthorized";
        case PlinketCoreError::Kind::notConnected: return "notConnected";
        default: return "PlinketCoreError";
        }
    } catch (const NetworkError &e) {
        return "network error " + QByteArray::number(e.code()) + ": " + e.description().toUtf8();
    } catch (const std::exception &e) {
        return QByteArray("error: ") + typeid(e).name();
    } catch (...) {
        return "unknown error";
    }
}

template <typename Kind>
bool isCoreError(const std::exception_ptr &failure, Kind kind)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PlinketCoreError &e) {
        return e.kind() == kind;
    } catch (...) {
        return false;
    }
}

// Sends "hb" every `interval` seconds until cancelled or a send fails. Holds only its own copies,
// never the client.
QCoro::Task<void> heartbeatLoop(std::shared_ptr<Sleeping> sleeper, double interval, std::shared_ptr<WebSocketConnection> connection,
                                std::shared_ptr<CancelSource> stop)
{
    const CancelToken cancel = stop->token();
    for (;;) {
        if (cancel.isCancelled())
            co_return;
        bool slept = true;
        try {
            co_await sleeper->sleep(interval, cancel);
        } catch (...) {
            slept = false;
        }
        if (!slept || cancel.isCancelled())
            co_return;
        bool sent = true;
        try {
            co_await connection->send(WebSocketFrame::text(SyncClient::heartbeatFrame));
        } catch (...) {
            sent = false;
        }
        if (!sent)
            co_return;
    }
}

// Forgets an acknowledged batch; the outbox deletes its file on its worker, and the message loop
// does not wait for that.
QCoro::Task<void> forgetAcknowledged(std::shared_ptr<DurableOutbox> outbox, QUuid batchId)
{
    try {
        QCoro::Task<void> forgotten = outbox->markAcked(batchId);
        co_await forgotten;
    } catch (...) {
        // The file is loaded and sent again at the next launch; the room tolerates that.
    }
}

} // namespace

// A connection that says nothing may still look open: a frozen room, or a link that a sleep or a
// change of network left dead, fails no receive for as long as the system's TCP holds on.
struct SyncClient::Silence {
    CancelSource wait;    // the current wait; each frame cancels it and the next one begins
    bool stopped = false; // the connection ended for another reason
    bool ended = false;   // the wait ran out and the connection was closed for it

    void heard() { wait.cancel(); }
    void stop()
    {
        stopped = true;
        wait.cancel();
    }
};

InsecureServerError::InsecureServerError(const QUrl &serverURL)
    : std::runtime_error(("The room server " + serverURL.host(QUrl::FullyEncoded).toStdString()
                          + " must be reached over https: plain http would carry the couple token in the clear."))
{
}

QString SyncClient::defaultOutboxDirectory(const QString &coupleId)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/Plinket/outbox/") + coupleId;
}

void SyncClient::checkServerURL(const QUrl &serverURL)
{
    if (!mayCarryToken(serverURL))
        throw InsecureServerError(serverURL);
}

std::shared_ptr<SyncClient> SyncClient::create(const QUrl &serverURL, const QString &token, const std::optional<QString> &deviceId,
                                               QNetworkAccessManager *network)
{
    const CoupleToken parsed(token);
    checkServerURL(serverURL);
    auto outbox = std::make_shared<DurableOutbox>(defaultOutboxDirectory(parsed.coupleId()));
    return create(serverURL, parsed, deviceId, network, std::make_shared<QtWebSocketTransport>(), std::move(outbox), Configuration{},
                  std::make_shared<SystemSleeper>());
}

std::shared_ptr<SyncClient> SyncClient::create(const QUrl &serverURL, const CoupleToken &token, const std::optional<QString> &deviceId,
                                               QNetworkAccessManager *network, std::shared_ptr<WebSocketTransport> transport,
                                               std::shared_ptr<DurableOutbox> outbox, const Configuration &configuration,
                                               std::shared_ptr<Sleeping> sleeper)
{
    checkServerURL(serverURL);
    return std::make_shared<SyncClient>(Passkey{}, serverURL, token, deviceId, network, std::move(transport), std::move(outbox),
                                        configuration, std::move(sleeper));
}

SyncClient::SyncClient(Passkey, const QUrl &serverURL, const CoupleToken &token, const std::optional<QString> &deviceId,
                       QNetworkAccessManager *network, std::shared_ptr<WebSocketTransport> transport, std::shared_ptr<DurableOutbox> outbox,
                       const Configuration &configuration, std::shared_ptr<Sleeping> sleeper)
    : m_token(token)
    , m_endpoints{serverURL, token.coupleId()}
    , m_deviceId(deviceId)
    , m_network(network)
    , m_transport(std::move(transport))
    , m_outbox(std::move(outbox))
    , m_configuration(configuration)
    , m_sleeper(std::move(sleeper))
    , m_backoff(configuration.backoff)
{
}

SyncClient::~SyncClient()
{
    // Only reached when no loop runs (a running loop holds the client); whatever is left goes.
    stopHeartbeat();
    if (m_connection)
        m_connection->close();
}

void SyncClient::setState(const ConnectionState &state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit connectionStateChanged(state);
}

void SyncClient::connect()
{
    if (m_run)
        return;
    setState(ConnectionState::connecting());
    m_outageLogged = false;
    auto run = std::make_shared<Run>();
    m_run = run;
    // Started from the event loop, like a new task; a client that is gone by then starts nothing.
    QTimer::singleShot(0, this, [weak = weak_from_this(), run] {
        if (auto self = weak.lock())
            self->runLoop(run);
    });
}

void SyncClient::disconnect()
{
    if (m_run) {
        m_run->cancel.cancel();
        m_run.reset();
    }
    stopHeartbeat();
    if (m_connection) {
        m_connection->close();
        m_connection.reset();
    }
    setState(ConnectionState::stopped());
}

void SyncClient::shutdown()
{
    disconnect();
    m_messagesEnded = true;
    m_messagesChanged.notifyAll();
}

void SyncClient::enqueue(ServerMessage message)
{
    if (m_messagesEnded)
        return;
    m_messages.push_back(std::move(message));
    m_messagesChanged.notifyAll();
}

QCoro::Task<std::optional<ServerMessage>> SyncClient::nextMessage()
{
    const auto self = shared_from_this();
    while (m_messages.empty() && !m_messagesEnded)
        co_await m_messagesChanged.wait();
    if (m_messages.empty())
        co_return std::nullopt;
    ServerMessage message = std::move(m_messages.front());
    m_messages.pop_front();
    co_return message;
}

QNetworkRequest SyncClient::upgradeRequest() const
{
    QNetworkRequest request(m_endpoints.webSocket());
    request.setTransferTimeout(requestTimeoutMs);
    request.setRawHeader("Authorization", m_token.authorizationHeaderValue().toUtf8());
    if (m_deviceId)
        request.setRawHeader(deviceIdHeader, m_deviceId->toUtf8());
    return request;
}

void SyncClient::startHeartbeat(const std::shared_ptr<WebSocketConnection> &connection)
{
    stopHeartbeat();
    if (!(m_configuration.heartbeatInterval > 0))
        return;
    m_heartbeat = std::make_shared<CancelSource>();
    heartbeatLoop(m_sleeper, m_configuration.heartbeatInterval, connection, m_heartbeat);
    // The room answers every "hb": two intervals without a frame leave an answer out.
    m_silence = std::make_shared<Silence>();
    watchSilence(m_sleeper, 2 * m_configuration.heartbeatInterval, connection, m_silence);
}

void SyncClient::stopHeartbeat()
{
    if (m_heartbeat) {
        m_heartbeat->cancel();
        m_heartbeat.reset();
    }
    if (m_silence) {
        m_silence->stop();
        m_silence.reset();
    }
}

QCoro::Task<void> SyncClient::watchSilence(std::shared_ptr<Sleeping> sleeper, double seconds,
                                           std::shared_ptr<WebSocketConnection> connection, std::shared_ptr<Silence> silence)
{
    while (!silence->stopped) {
        silence->wait = CancelSource();
        try {
            co_await sleeper->sleep(seconds, silence->wait.token());
        } catch (...) {
        }
        // A frame, or the connection's end, cancels the wait: also one that ran out just then.
        if (!silence->wait.isCancelled()) {
            // The receive waiting on it fails, and the loop goes on as after any lost connection.
            silence->ended = true;
            connection->close();
            co_return;
        }
    }
}

void SyncClient::closeConnection(const std::shared_ptr<WebSocketConnection> &connection)
{
    connection->close();
    if (m_connection == connection)
        m_connection.reset();
}

QCoro::Task<void> SyncClient::runLoop(std::shared_ptr<Run> run)
{
    const auto self = shared_from_this();
    const CancelToken cancel = run->cancel.token();
    const QUrl url = m_endpoints.webSocket();
    const QByteArray host = url.host(QUrl::FullyEncoded).isEmpty() ? QByteArray("?") : url.host(QUrl::FullyEncoded).toUtf8();

    // A cancelled run was stopped by disconnect(), which already closed the connection and set
    // the state; a newer run may own the client's fields by now, so a cancelled run only closes
    // its own connection and ends, without a log line.
    while (!cancel.isCancelled()) {
        setState(ConnectionState::connecting());
        qCInfo(lcSync, "connecting attempt %lld to %s", static_cast<long long>(m_backoff.attempt + 1), host.constData());

        std::shared_ptr<WebSocketConnection> connection;
        std::exception_ptr failure;
        try {
            connection = co_await m_transport->connect(upgradeRequest());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!connection && !failure)
            failure = std::make_exception_ptr(PlinketCoreError::transportClosed());
        if (cancel.isCancelled()) {
            if (connection)
                connection->close();
            break;
        }

        bool opened = false;
        if (connection) {
            m_connection = connection;
            setState(ConnectionState::connected());
            startHeartbeat(connection);
            const std::shared_ptr<Silence> silence = m_silence;
            // The transport hands the connection over before the room has answered the upgrade.
            opened = co_await connection->opened();
            if (opened && !cancel.isCancelled())
                qCInfo(lcSync, "connected");
            if (opened && m_configuration.retransmitOnConnect)
                co_await retransmitPending(connection);
            try {
                co_await receiveLoop(connection, cancel, silence);
            } catch (...) {
                failure = std::current_exception();
            }
            if (cancel.isCancelled())
                break; // disconnect() has closed it
            if (silence && silence->ended && isCoreError(failure, PlinketCoreError::Kind::transportClosed))
                failure = std::make_exception_ptr(
                    NetworkError(QAbstractSocket::SocketTimeoutError,
                                 QStringLiteral("nothing heard from the room for %1 s").arg(2 * m_configuration.heartbeatInterval)));
        }

        if (isCoreError(failure, PlinketCoreError::Kind::unauthorized)) {
            qCCritical(lcSync, "the room refused this token; not reconnecting");
            stopHeartbeat();
            if (connection)
                closeConnection(connection);
            setState(ConnectionState::rejected());
            enqueue(ServerMessage::Error{ServerErrorCode::unauthorized(), tokenReplacedMessage});
            // The run stays held: connect() does nothing until disconnect().
            co_return;
        }
        const double delay = m_backoff.nextDelay();
        // An outage is one warning (a person may want to know the room is away), the attempts
        // that follow it are info; only what needs a person is critical.
        const QByteArray why = describeFailure(failure);
        if (m_outageLogged)
            qCInfo(lcSync, "still cannot reach the room (%s); trying again in %g s", why.constData(), delay);
        else if (opened)
            qCWarning(lcSync, "lost the connection to the room (%s); reconnecting in %g s", why.constData(), delay);
        else
            qCWarning(lcSync, "cannot reach the room (%s); trying again in %g s", why.constData(), delay);
        m_outageLogged = true;

        stopHeartbeat();
        if (connection)
            closeConnection(connection);

        setState(ConnectionState::waiting(m_backoff.attempt, delay));
        bool slept = true;
        try {
            co_await m_sleeper->sleep(delay, cancel);
        } catch (...) {
            slept = false;
        }
        if (!slept)
            break;
    }
    if (m_run == run && m_state.kind != ConnectionState::Kind::rejected)
        setState(ConnectionState::stopped());
}

QCoro::Task<void> SyncClient::receiveLoop(std::shared_ptr<WebSocketConnection> connection, CancelToken cancel,
                                          std::shared_ptr<Silence> silence)
{
    bool firstFrame = true;
    while (!cancel.isCancelled()) {
        const WebSocketFrame frame = co_await connection->receive();
        if (silence)
            silence->heard(); // any frame is life, a heartbeat's answer too
        if (firstFrame) {
            firstFrame = false;
            m_backoff.reset();
            m_outageLogged = false;
        }
        if (const auto text = frame.textValue(); text && (*text == heartbeatAck || *text == heartbeatFrame))
            continue;
        std::optional<ServerMessage> message;
        try {
            const QByteArray bytes = frame.payload();
            message = ServerMessage::fromJson(Wire::parse(std::string_view(bytes.constData(), size_t(bytes.size()))));
        } catch (...) {
            continue; // not a message of this protocol version: dropped without a word
        }
        if (const auto *ack = message->as<ServerMessage::Ack>())
            forgetAcknowledged(m_outbox, ack->batchId);
        qCDebug(lcSync, "received %s", qPrintable(message->caseName()));
        enqueue(std::move(*message));
    }
}

QCoro::Task<void> SyncClient::retransmitPending(std::shared_ptr<WebSocketConnection> connection)
{
    // Only batches already on disk: one still being written goes out from its own send().
    for (const OutboxBatch &batch : m_outbox->stored()) {
        bool sent = true;
        try {
            co_await transmit(batch, connection);
        } catch (...) {
            sent = false;
        }
        if (!sent)
            co_return; // the rest stay in the outbox for the next connection
    }
}

QCoro::Task<void> SyncClient::transmit(OutboxBatch batch, std::shared_ptr<WebSocketConnection> connection)
{
    const std::string bytes = Wire::encode(batch.message());
    const auto text = strictUtf8(QByteArray::fromStdString(bytes));
    if (!text)
        throw PlinketCoreError::transportClosed();
    co_await connection->send(WebSocketFrame::text(*text));
}

QCoro::Task<SyncClient::SendOutcome> SyncClient::send(std::vector<Op> ops, QUuid batchId)
{
    const auto self = shared_from_this();
    // On the wire only once it is on disk. Appends resume in the order they were made, so batches
    // of overlapping sends reach the connection in the order of their send() calls.
    QCoro::Task<OutboxBatch> store = m_outbox->append(OutboxBatch{batchId, std::move(ops), Wire::truncatedToMilliseconds(Date::now()), 0});
    const OutboxBatch stored = co_await store;
    const auto connection = m_connection;
    if (!connection)
        co_return SendOutcome{SendOutcome::Kind::queued, stored};
    bool sent = true;
    try {
        co_await transmit(stored, connection);
    } catch (...) {
        sent = false;
    }
    co_return SendOutcome{sent ? SendOutcome::Kind::transmitted : SendOutcome::Kind::queued, stored};
}

QCoro::Task<void> SyncClient::sendPresence(std::optional<NowPlaying> nowPlaying, std::optional<Here> here, Activity activity)
{
    const auto self = shared_from_this();
    const auto connection = m_connection;
    if (!connection)
        co_return;
    std::optional<QString> text;
    try {
        text = strictUtf8(QByteArray::fromStdString(Wire::encode(ClientMessage::presence(std::move(nowPlaying), std::move(here), activity))));
    } catch (...) {
        co_return;
    }
    if (!text)
        co_return;
    try {
        co_await connection->send(WebSocketFrame::text(*text));
    } catch (...) {
        // Presence is a passing state; the next update replaces it.
    }
}

QCoro::Task<std::vector<OutboxBatch>> SyncClient::pending()
{
    co_return m_outbox->pending();
}

QCoro::Task<qsizetype> SyncClient::pendingCount()
{
    co_return m_outbox->count();
}

QCoro::Task<Board> SyncClient::snapshot()
{
    const auto self = shared_from_this();
    if (!m_network) {
        m_ownNetwork = std::make_unique<QNetworkAccessManager>();
        m_network = m_ownNetwork.get();
    }
    QNetworkRequest request(m_endpoints.snapshot());
    request.setTransferTimeout(requestTimeoutMs);
    request.setRawHeader("Authorization", m_token.authorizationHeaderValue().toUtf8());
    // The token is for the room alone: a redirect elsewhere is an answer, not a new request.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(m_network->get(request), [](QNetworkReply *r) { r->deleteLater(); });
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        throw PlinketCoreError::badServerResponse(status.toInt());
    if (reply->error() != QNetworkReply::NoError)
        throw NetworkError(reply->error(), reply->errorString());
    const QByteArray body = reply->readAll();
    co_return Board::fromJson(Wire::parse(std::string_view(body.constData(), size_t(body.size()))));
}

QDebug operator<<(QDebug d, const SyncClient::ConnectionState &state)
{
    QDebugStateSaver saver(d);
    using Kind = SyncClient::ConnectionState::Kind;
    switch (state.kind) {
    case Kind::idle: d.nospace() << "idle"; break;
    case Kind::connecting: d.nospace() << "connecting"; break;
    case Kind::connected: d.nospace() << "connected"; break;
    case Kind::waiting: d.nospace() << "waiting(attempt: " << state.attempt << ", delay: " << state.delay << ")"; break;
    case Kind::stopped: d.nospace() << "stopped"; break;
    case Kind::rejected: d.nospace() << "rejected"; break;
    }
    return d;
}

QDebug operator<<(QDebug d, const SyncClient::SendOutcome &outcome)
{
    QDebugStateSaver saver(d);
    d.nospace() << (outcome.kind == SyncClient::SendOutcome::Kind::transmitted ? "transmitted(" : "queued(") << outcome.batch << ")";
    return d;
}

} // namespace plinket
