/*
 * Turns QWebSocket's signals into awaitable calls. The handlers record flags, the first error and
 * incoming frames, then wake m_changed; opened(), send() and receive() loop over that state and
 * suspend while it is undecided. end() marks the connection finished once, and from then on
 * failure() derives the exception from what was recorded. connect() does not wait for the
 * handshake, so its outcome shows up in opened() or in a later send() or receive().
 */
#include "core/sync/QtWebSocketTransport.h"

#include "core/sync/PlinketCoreError.h"
#include "core/sync/Sleeping.h"

#include <QRegularExpression>
#include <QTimer>
#include <QWebSocket>

#include <deque>

namespace plinket {

std::optional<int> refusedHandshakeStatus(const QString &socketErrorText)
{
    // Qt's text: "QWebSocketPrivate::processHandshake: Unhandled http status code: 401 (Unauthorized)."
    static const QRegularExpression pattern(QStringLiteral("Unhandled http status code: (\\d{3})\\b"));
    // The text above yields 401. The wording belongs to Qt: if it no longer matches, failure()
    // reports a refused handshake as a plain NetworkError.
    const auto match = pattern.match(socketErrorText);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

namespace {

// One socket together with the coroutines waiting on it. Instances must be owned by a shared_ptr,
// because the coroutines call shared_from_this().
class QtWebSocketConnection final : public WebSocketConnection, public std::enable_shared_from_this<QtWebSocketConnection> {
public:
    explicit QtWebSocketConnection(const QNetworkRequest &request);
    ~QtWebSocketConnection() override;

    QCoro::Task<bool> opened() override;
    QCoro::Task<void> send(WebSocketFrame frame) override;
    QCoro::Task<WebSocketFrame> receive() override;
    void close() override;

private:
    void end();
    std::exception_ptr failure() const;

    // Receives every signal of the socket, so that dropping it cuts them all at once.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    std::unique_ptr<QWebSocket> m_socket = std::make_unique<QWebSocket>();
    QTimer m_openTimer;
    bool m_opened = false;
    // Set by end() and never cleared; waits stop and failure() becomes meaningful.
    bool m_ended = false;
    bool m_timedOut = false;
    // close() was called before the connection had ended, so an error raised by aborting the
    // handshake is reported as transportClosed.
    bool m_closedHere = false;
    int m_errorCode = -1;
    QString m_errorText;
    std::deque<WebSocketFrame> m_incoming;
    WaitQueue m_changed;
};

QtWebSocketConnection::QtWebSocketConnection(const QNetworkRequest &request)
{
    QWebSocket *socket = m_socket.get();
    // One large frame or many small ones can exceed the size, so both limits are set, and before
    // open() lets data in.
    socket->setMaxAllowedIncomingMessageSize(QtWebSocketTransport::maxIncomingMessageSize);
    socket->setMaxAllowedIncomingFrameSize(QtWebSocketTransport::maxIncomingMessageSize);

    // Handlers only record and wake: the socket emits some signals from inside close() and
    // open(), and waiting coroutines must never run inside them.
    QObject::connect(socket, &QWebSocket::connected, m_context.get(), [this] {
        m_opened = true;
        m_openTimer.stop();
        m_changed.notifyAll();
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, m_context.get(), [this](const QString &text) {
        m_incoming.push_back(WebSocketFrame::text(text));
        m_changed.notifyAll();
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, m_context.get(), [this](const QByteArray &bytes) {
        m_incoming.push_back(WebSocketFrame::data(bytes));
        m_changed.notifyAll();
    });
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), m_context.get(),
                     [this](QAbstractSocket::SocketError code) {
                         // The first error names the cause; later ones (the peer closing) do not.
                         if (m_errorCode < 0) {
                             m_errorCode = code;
                             m_errorText = m_socket->errorString();
                         }
                         end();
                     });
    QObject::connect(socket, &QWebSocket::disconnected, m_context.get(), [this] { end(); });

    m_openTimer.setSingleShot(true);
    QObject::connect(&m_openTimer, &QTimer::timeout, m_context.get(), [this] {
        if (m_opened)
            return;
        // Set before abort(), which may emit signals at once that reach end(); failure() tests
        // this flag ahead of any recorded error.
        m_timedOut = true;
        m_socket->abort();
        end();
    });
    if (request.transferTimeout() > 0)
        m_openTimer.start(request.transferTimeout());

    // Opening comes last because it can emit signals at once, and the handlers and the timer must
    // be in place by then.
    socket->open(request);
}

QtWebSocketConnection::~QtWebSocketConnection()
{
    // Members are destroyed in reverse order, so m_socket would go before m_context and its last
    // signals could reach a half-destroyed object. Dropping the context first disconnects the
    // handlers before close() or abort() runs.
    m_context.reset();
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        // A close frame can be sent only after the handshake; before that the socket is just
        // dropped.
        if (m_opened)
            m_socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        else
            m_socket->abort();
    }
}

void QtWebSocketConnection::end()
{
    // One failure can bring both error and disconnected, and close() calls this as well; only the
    // first call counts.
    if (m_ended)
        return;
    m_ended = true;
    m_openTimer.stop();
    m_changed.notifyAll();
}

std::exception_ptr QtWebSocketConnection::failure() const
{
    // Once the socket has opened, only the close code matters, and recorded errors are ignored.
    // Otherwise the order below decides: time-out, HTTP refusal, closing from this side, then the
    // first socket error.
    if (m_opened) {
        if (m_socket->closeCode() == QWebSocketProtocol::CloseCodePolicyViolated)
            return std::make_exception_ptr(PlinketCoreError::unauthorized());
        return std::make_exception_ptr(PlinketCoreError::transportClosed());
    }
    if (m_timedOut)
        return std::make_exception_ptr(NetworkError(QAbstractSocket::SocketTimeoutError, QStringLiteral("The connection timed out.")));
    if (const auto status = refusedHandshakeStatus(m_errorText)) {
        if (*status == 401 || *status == 403)
            return std::make_exception_ptr(PlinketCoreError::unauthorized());
        return std::make_exception_ptr(PlinketCoreError::badServerResponse(*status));
    }
    // A negative code means that the socket ended without reporting an error.
    if (m_closedHere || m_errorCode < 0)
        return std::make_exception_ptr(PlinketCoreError::transportClosed());
    return std::make_exception_ptr(NetworkError(m_errorCode, m_errorText));
}

QCoro::Task<bool> QtWebSocketConnection::opened()
{
    // The coroutine itself holds only a raw this pointer. This reference keeps the object alive
    // across co_await, even if the caller drops its own; send() and receive() do the same.
    const auto keepAlive = shared_from_this();
    // m_changed also wakes for incoming frames, so the condition is tested again after each
    // wake-up.
    while (!m_opened && !m_ended)
        co_await m_changed.wait();
    // Stays true for a socket that opened and has ended since.
    co_return m_opened;
}

QCoro::Task<void> QtWebSocketConnection::send(WebSocketFrame frame)
{
    const auto keepAlive = shared_from_this();
    // QWebSocket drops a message sent before the handshake has finished.
    while (!m_opened && !m_ended)
        co_await m_changed.wait();
    if (m_ended)
        std::rethrow_exception(failure());
    const QByteArray bytes = frame.payload();
    const qint64 written = frame.kind() == WebSocketFrame::Kind::text ? m_socket->sendTextMessage(*frame.textValue())
                                                                      : m_socket->sendBinaryMessage(bytes);
    // Qt returns the number of bytes sent, so a text frame is compared by its UTF-8 length, not
    // its characters: "é" counts as 2.
    if (written != bytes.size())
        throw NetworkError(QAbstractSocket::OperationError, QStringLiteral("The message could not be sent."));
}

QCoro::Task<WebSocketFrame> QtWebSocketConnection::receive()
{
    const auto keepAlive = shared_from_this();
    for (;;) {
        // The queue is checked before m_ended, so frames that arrived before the end are not lost:
        // with two waiting, two calls return them and the third throws.
        if (!m_incoming.empty()) {
            WebSocketFrame frame = std::move(m_incoming.front());
            m_incoming.pop_front();
            co_return frame;
        }
        if (m_ended)
            std::rethrow_exception(failure());
        co_await m_changed.wait();
    }
}

void QtWebSocketConnection::close()
{
    // Closing after the connection has ended must not change the cause that failure() reports.
    if (!m_ended)
        m_closedHere = true;
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        if (m_opened)
            m_socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        else
            m_socket->abort();
    }
    // The disconnected signal may come only after the closing handshake; ending here wakes the
    // waiting coroutines without it.
    end();
}

} // namespace

QCoro::Task<std::shared_ptr<WebSocketConnection>> QtWebSocketTransport::connect(QNetworkRequest request)
{
    // Creating the object through make_shared is what makes shared_from_this() usable in its
    // coroutines.
    co_return std::make_shared<QtWebSocketConnection>(request);
}

} // namespace plinket
