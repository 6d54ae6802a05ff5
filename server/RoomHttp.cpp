#include "RoomHttp.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace plinket {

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
    if (extra.is_object())
        for (const auto &[key, value] : extra.items())
            body[key] = value;
    return json(status, body);
}

void writeReply(QTcpSocket *socket, const HttpReply &reply, bool close)
{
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
    RequestGuard::requestAnswered(socket);
    if (close)
        socket->disconnectFromHost();
}

RequestGuard::RequestGuard(QTcpSocket *socket, const HttpLimits &limits)
    : QObject(socket)
    , m_socket(socket)
    , m_limits(limits)
    , m_idle(new QTimer(this))
{
    m_idle->setSingleShot(true);
    m_idle->setInterval(m_limits.idleTimeout);
    connect(m_idle, &QTimer::timeout, m_socket, &QTcpSocket::disconnectFromHost);
    connect(m_socket, &QTcpSocket::readyRead, this, &RequestGuard::onReadyRead);
    m_idle->start();
}

void RequestGuard::attach(QTcpSocket *socket, const HttpLimits &limits)
{
    new RequestGuard(socket, limits);
}

void RequestGuard::requestAnswered(QTcpSocket *socket)
{
    if (auto *guard = socket->findChild<RequestGuard *>(QString(), Qt::FindDirectChildrenOnly))
        guard->m_received = 0;
}

void RequestGuard::release(QTcpSocket *socket)
{
    if (auto *guard = socket->findChild<RequestGuard *>(QString(), Qt::FindDirectChildrenOnly)) {
        guard->m_idle->stop();
        guard->disconnect();
        disconnect(socket, nullptr, guard, nullptr);
        guard->deleteLater();
    }
}

void RequestGuard::onReadyRead()
{
    m_idle->start();
    // The parser reads everything on every readyRead, so what is available now arrived since
    // the last time.
    m_received += m_socket->bytesAvailable();
    if (m_received <= m_limits.requestBytes)
        return;
    // Far beyond anything the apps send: drop the connection rather than buffer it (a polite
    // 413 would need the rest of the upload read first).
    m_socket->abort();
}

GuardedTcpServer::GuardedTcpServer(HttpLimits limits, QObject *parent)
    : QTcpServer(parent)
    , m_limits(limits)
{
    setListenBacklogSize(1024);
}

void GuardedTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    // Room messages are small and answered at once: do not hold them back to fill packets.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    RequestGuard::attach(socket, m_limits);
    addPendingConnection(socket);
}

GuardedSslServer::GuardedSslServer(HttpLimits limits, QObject *parent)
    : QSslServer(parent)
    , m_limits(limits)
{
    setListenBacklogSize(1024);
    setHandshakeTimeout(10'000);
    connect(this, &QSslServer::startedEncryptionHandshake, this,
            [this](QSslSocket *socket) {
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                RequestGuard::attach(socket, m_limits);
            });
}

} // namespace plinket
