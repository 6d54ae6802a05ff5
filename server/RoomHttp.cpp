/*
 * Accepts connections for the room, counts them per address and checks the framing of each request
 * before the HTTP server parses it. An accepted descriptor is counted first, then wrapped in a
 * socket with a guard as its child, which peeks at the bytes without consuming them. Once the
 * first head is complete, the guard either passes the connection to the upgrade handler or hands
 * it to the server's pending connections, and it goes on checking the later requests of the
 * latter. The guard gives the counted place back when it is destroyed with its socket.
 */
#include "RoomHttp.h"

#include "RoomRateLimiter.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QSslSocket>
#include <QTcpSocket>
#include <QScopeGuard>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace plinket {

Q_LOGGING_CATEGORY(lcHttp, "com.vellumworks.plinket.room.http")

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 426: return "Upgrade Required";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 507: return "Insufficient Storage";
    default: return "Status";
    }
}

} // namespace

HttpReply HttpReply::json(int status, const Json &body)
{
    return HttpReply{status, "application/json", QByteArray::fromStdString(Wire::dump(body)), {}};
}

HttpReply HttpReply::error(int status, const char *code, const QString &message, const Json &extra)
{
    Json body = Json::object();
    body["code"] = code;
    body["message"] = message.toStdString();
    // Copied last, so a member of extra called code or message replaces the one set above.
    if (extra.is_object())
        for (const auto &[key, value] : extra.items())
            body[key] = value;
    return json(status, body);
}

void writeReply(QTcpSocket *socket, const HttpReply &reply, bool close)
{
    // The reply is dropped without a word when the peer has already gone, so callers need not
    // check the state themselves.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray out;
    out.reserve(256 + reply.body.size());
    out += "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    out += reply.body;
    socket->write(out);
    // disconnectFromHost waits until the written bytes have gone out, so the reply is not cut off
    // as it would be by abort.
    if (close)
        socket->disconnectFromHost();
}

namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;

// Compares the whole value of an Upgrade header, ignoring case. A header that lists several
// protocols therefore does not match, and such a request takes the ordinary HTTP way.
bool asksForWebSocket(const QByteArray &head)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "upgrade"
            && line.mid(colon + 1).trimmed().toLower() == "websocket")
            return true;
    }
    return false;
}

} // namespace

// Without a configured address nobody is exempt. The tolerant comparison lets an IPv4 address
// match its IPv6-mapped form, which is how a dual-stack listener reports IPv4 peers. open() and
// closed() must both ask this, or the counts would drift.
bool ConnectionCounter::isExempt(const QHostAddress &peer) const
{
    return !m_exempt.isNull() && peer.isEqual(m_exempt, QHostAddress::TolerantConversion);
}

bool ConnectionCounter::open(const QHostAddress &peer)
{
    if (isExempt(peer))
        return true;
    const QString key = addressKey(peer);
    QMutexLocker lock(&m_mutex);
    int &count = m_open[key];
    // With a limit of 64, the 64th connection finds 63 and is counted; the 65th finds 64 and is
    // turned away.
    if (count < m_perAddress) {
        ++count;
        return true;
    }
    // refused() locks the same mutex, which is not recursive, so holding it here would deadlock.
    lock.unlock();
    refused("an address has its limit of open connections");
    return false;
}

// Undoes one successful open(), and must be called once for each. The entry goes away with the
// last connection, so addresses that have left take up no memory.
void ConnectionCounter::closed(const QHostAddress &peer)
{
    if (isExempt(peer))
        return;
    const QString key = addressKey(peer);
    QMutexLocker lock(&m_mutex);
    const auto it = m_open.find(key);
    if (it != m_open.end() && --*it <= 0)
        m_open.erase(it);
}

// An exempt peer is not counted by open(), so it reads as 0 here however many connections it
// holds.
int ConnectionCounter::openOf(const QHostAddress &peer) const
{
    QMutexLocker lock(&m_mutex);
    return m_open.value(addressKey(peer));
}

void ConnectionCounter::refused(const char *why)
{
    QMutexLocker lock(&m_mutex);
    ++m_refusedSinceLog;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // m_lastLog starts at 0, so the first refusal is logged at once. Later ones within 60 seconds
    // only add to the number, and the next line names the reason of the refusal that triggers it.
    if (now - m_lastLog < 60'000)
        return;
    qCWarning(lcHttp).nospace() << "refused " << m_refusedSinceLog << " connection(s) in the last minute: " << why;
    m_lastLog = now;
    m_refusedSinceLog = 0;
}

// Asks the system directly and gives a null address when it cannot tell, for example because the
// peer has already disconnected.
QHostAddress peerOf(qintptr handle)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getpeername(int(handle), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return {};
    return QHostAddress(reinterpret_cast<const sockaddr *>(&address));
}

// The socket is the parent, so guard and timers die with it. The peer address is copied now
// because a disconnected socket no longer reports it, and the destructor needs it to give back the
// right count.
RequestGuard::RequestGuard(GuardedTcpServer *server, QTcpSocket *socket, const HttpLimits &limits,
                           std::shared_ptr<ConnectionCounter> counter, UpgradeHandler upgrades)
    : QObject(socket)
    , m_server(server)
    , m_socket(socket)
    , m_limits(limits)
    , m_counter(std::move(counter))
    , m_upgrades(std::move(upgrades))
    , m_peer(socket->peerAddress())
    , m_idle(new QTimer(this))
    , m_deadline(new QTimer(this))
{
    m_idle->setSingleShot(true);
    m_idle->setInterval(m_limits.idleTimeout);
    // An idle connection is closed in the orderly way, so replies still being written go out. The
    // deadline below aborts instead, because a peer that is slow to send its request could also
    // draw out an orderly close.
    connect(m_idle, &QTimer::timeout, m_socket, &QTcpSocket::disconnectFromHost);
    m_deadline->setSingleShot(true);
    m_deadline->setInterval(m_limits.requestDeadline);
    connect(m_deadline, &QTimer::timeout, m_socket, &QTcpSocket::abort);
    connect(m_socket, &QTcpSocket::readyRead, this, &RequestGuard::onReadyRead);
    m_idle->start();
    // The first request's time runs from the connection (a TLS handshake included).
    m_deadline->start();
}

RequestGuard::~RequestGuard()
{
    // The guard lives as long as its socket, a WebSocket's included (it only stops watching).
    if (m_counter)
        m_counter->closed(m_peer);
}

void RequestGuard::attach(GuardedTcpServer *server, QTcpSocket *socket, const HttpLimits &limits,
                          std::shared_ptr<ConnectionCounter> counter, UpgradeHandler upgrades)
{
    new RequestGuard(server, socket, limits, std::move(counter), std::move(upgrades));
}

// Stops the timers and the reading but leaves the guard alive as the socket's child, so the
// connection stays counted against its address until the socket itself is destroyed.
void RequestGuard::release(QTcpSocket *socket)
{
    if (auto *guard = socket->findChild<RequestGuard *>(QString(), Qt::FindDirectChildrenOnly)) {
        guard->m_idle->stop();
        guard->m_deadline->stop();
        guard->m_released = true;
        disconnect(socket, nullptr, guard, nullptr);
    }
}

// Walks the header lines after the request line and returns the first reason against them.
// contentLength is set only when all lines pass and a length was given; otherwise it stays 0,
// which means no body.
QByteArray RequestGuard::headProblem(const QByteArray &head, qint64 &contentLength)
{
    contentLength = 0;
    std::optional<QByteArray> length;
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (line.startsWith(' ') || line.startsWith('\t'))
            return "folded header lines are not accepted";
        const qsizetype colon = line.indexOf(':');
        // A blank before the colon, as in "Content-Length : 5", is refused because parsers
        // disagree about which header that is.
        if (colon <= 0 || line[colon - 1] == ' ' || line[colon - 1] == '\t')
            return "a header line is malformed";
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding")
            return "bodies in chunks are not accepted; send a Content-Length";
        if (name != "content-length")
            continue;
        // Fifteen digits stay far below the range of qint64, so the conversion at the end cannot
        // overflow. Signs and inner blanks fail the digit test.
        if (value.isEmpty() || value.size() > 15
            || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return "Content-Length is not a length";
        // Compared as text: "5" twice passes, while "5" and "05" are refused.
        if (length && *length != value)
            return "Content-Length is given twice, differently";
        length = value;
    }
    if (length)
        contentLength = length->toLongLong();
    return {};
}

void RequestGuard::refuse(int status, const QByteArray &message)
{
    // Set before the reply is written, so that onReadyRead throws away what still arrives while
    // the connection closes.
    m_refused = true;
    m_deadline->stop();
    // Nothing of this connection reaches the parser any more.
    m_socket->readAll();
    writeReply(m_socket, HttpReply::error(status, status == 413 ? "too_large" : "bad_request",
                                          QString::fromUtf8(message)),
               true);
}

// Follows the request stream as a small state machine: either m_bodyLeft counts down a body, or
// m_head gathers the next head. One call may pass through several requests when they arrive
// together, and one request may take many calls. Only peek is used on an accepted stream, so the
// parser still finds its bytes in the buffer.
void RequestGuard::onReadyRead()
{
    if (m_refused) {
        m_socket->readAll();
        return;
    }
    m_idle->start();
    // Once handed out, the parser reads everything after each readyRead, so what is available
    // now arrived since, but for what was seen here before and not read yet.
    const bool handedOutBefore = m_handedOut;
    // Skips what an earlier call has seen: with 40 bytes of a head still unread and 100 now
    // available, only the last 60 are new.
    QByteArray pending = m_socket->peek(m_socket->bytesAvailable()).mid(m_unread);
    // Runs on each return. The value from before the loop is used on purpose: in the call that
    // hands the connection out, the bytes are still unread, so they must be remembered or the
    // readyRead queued below would count them twice.
    auto done = qScopeGuard([&] { m_unread = handedOutBefore ? 0 : m_socket->bytesAvailable(); });
    while (!pending.isEmpty()) {
        // With 10 body bytes left and 25 pending, 10 are counted off and the other 15 begin the
        // next head.
        if (m_bodyLeft > 0) {
            const qint64 taken = std::min<qint64>(m_bodyLeft, pending.size());
            m_bodyLeft -= taken;
            pending.remove(0, taken);
            if (m_bodyLeft == 0)
                m_deadline->stop();
            continue;
        }
        // A later request on a kept connection gets its own deadline from its first byte; time
        // spent waiting between requests falls to the idle timer alone.
        if (m_head.isEmpty() && !m_deadline->isActive())
            m_deadline->start();
        // The blank line may be split between two reads, so the search goes back three bytes: a
        // head ending in CR LF CR is completed by a single LF.
        const qsizetype from = std::max<qsizetype>(0, m_head.size() - 3);
        m_head += pending;
        pending.clear();
        const qsizetype end = m_head.indexOf("\r\n\r\n", from);
        if (end < 0) {
            if (m_head.size() > kMaxHeadBytes)
                refuse(400, "the request head is too large");
            return;
        }
        pending = m_head.mid(end + 4);
        m_head.truncate(end + 4);
        qint64 length = 0;
        // Leaves m_head empty, which is how the next round knows that a new request begins.
        const QByteArray head = std::exchange(m_head, {});
        const QByteArray problem = headProblem(head, length);
        if (!problem.isEmpty()) {
            refuse(400, problem);
            return;
        }
        if (length > m_limits.requestBytes) {
            refuse(413, "the request is too large");
            return;
        }
        m_bodyLeft = length;
        if (m_bodyLeft == 0)
            m_deadline->stop();
        // Only a first request without a body can be taken over. After handOut the HTTP server
        // reads the same buffer, and two readers would each get part of the stream.
        if (!m_handedOut && length == 0 && asksForWebSocket(head) && m_upgrades) {
            // Nothing of this connection has been read: whoever takes it reads the request whole.
            // It is handed over once this signal is done with it (it may then end on another
            // thread at any moment).
            release(m_socket);
            m_unread = 0;
            // The socket may be deleted or disconnected before the queued call runs, hence the
            // QPointer and the state check. The lambda holds copies of the handler and the head
            // because the guard may be gone by then too.
            QMetaObject::invokeMethod(
                m_server ? static_cast<QObject *>(m_server) : m_socket,
                [take = m_upgrades, socket = QPointer<QTcpSocket>(m_socket), head] {
                    if (socket && socket->state() == QAbstractSocket::ConnectedState)
                        take(socket, head);
                },
                Qt::QueuedConnection);
            return;
        }
        if (!m_handedOut && m_server) {
            m_handedOut = true;
            m_server->handOut(m_socket);
            // The HTTP server listens from now on: tell it what is there already.
            QMetaObject::invokeMethod(m_socket, &QTcpSocket::readyRead, Qt::QueuedConnection);
        }
    }
}

namespace {

bool admit(qintptr handle, ConnectionCounter &counter)
{
    if (counter.open(peerOf(handle)))
        return true;
    ::close(int(handle));
    return false;
}

// The descriptors ran out (or the like): say so, and try again shortly rather than spin.
void watchAcceptErrors(QTcpServer *server, const std::shared_ptr<ConnectionCounter> &counter)
{
    QObject::connect(server, &QTcpServer::acceptError, server, [server, counter](QAbstractSocket::SocketError) {
        counter->refused("the room could not accept a connection (out of descriptors?)");
        server->pauseAccepting();
        QTimer::singleShot(std::chrono::milliseconds(200), server, &QTcpServer::resumeAccepting);
    });
}

} // namespace

GuardedTcpServer::GuardedTcpServer(HttpLimits limits, std::shared_ptr<ConnectionCounter> counter,
                                   UpgradeHandler upgrades, std::optional<QSslConfiguration> tls, QObject *parent)
    : QTcpServer(parent)
    , m_limits(limits)
    , m_counter(std::move(counter))
    , m_upgrades(std::move(upgrades))
    , m_tls(std::move(tls))
{
    setListenBacklogSize(1024);
    watchAcceptErrors(this, m_counter);
}

// Counts the connection before any socket object is made, so a refused one costs little.
void GuardedTcpServer::incomingConnection(qintptr handle)
{
    if (!admit(handle, *m_counter))
        return;
    const QHostAddress peer = peerOf(handle);
    QTcpSocket *socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        // No guard exists yet to give the place back. From attach() on, the guard's destructor
        // does it, and doing it here as well would count down twice.
        m_counter->closed(peer);
        delete socket;
        return;
    }
    // Room messages are small and answered at once: do not hold them back to fill packets.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Until someone takes the connection, it is this server's to clean up.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Slots run in the order they were connected, so the guard has to be attached before the
    // socket is handed out. With TLS, readyRead comes with decrypted bytes, and the guard sees
    // plain HTTP either way.
    RequestGuard::attach(this, socket, m_limits, m_counter, m_upgrades);
    if (auto *ssl = qobject_cast<QSslSocket *>(socket)) {
        ssl->setSslConfiguration(*m_tls);
        ssl->startServerEncryption();
    }
}

} // namespace plinket
