#pragma once

// The HTTP plumbing under the room server: whole replies written to a socket, and listening
// sockets that bound what each connection may cost: its requests' framing, size and time, its
// idleness, and how many connections one address holds open (QtHttpServer 6.4 itself buffers any
// request body without limit and takes ambiguous framing as it comes).

#include "core/board/Wire.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTcpSocket;
class QTimer;

namespace plinket {

struct HttpReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;

    // A JSON body (compact wire text).
    static HttpReply json(int status, const Json &body);
    // The error body the apps read: {"code": code, "message": message}, plus the members of
    // `extra` when it is an object.
    static HttpReply error(int status, const char *code, const QString &message, const Json &extra = Json());
};

// Writes the whole reply; `close` asks the peer to close and closes after the reply.
void writeReply(QTcpSocket *socket, const HttpReply &reply, bool close = false);

// Limits of one HTTP connection before it is upgraded to a WebSocket.
struct HttpLimits {
    // Bytes a client may send for one request (request line, headers and body).
    qint64 requestBytes = 4 * 1024 * 1024;
    // Closes a connection that sends nothing for this long.
    std::chrono::milliseconds idleTimeout{60'000};
    // A request's head and body must have arrived this long after its first byte.
    std::chrono::milliseconds requestDeadline{30'000};
};

// Takes a connection whose next request, still unread in its buffer, asks to become a WebSocket
// (`head` is that request's head). Called from the guard before the HTTP parser sees the request;
// the handler owns the connection from then on.
using UpgradeHandler = std::function<void(QTcpSocket *socket, const QByteArray &head)>;

class GuardedTcpServer;

// Counts the open connections of each client address (an addressKey) and refuses beyond a limit;
// logs refusals at most once a minute. Any thread.
class ConnectionCounter {
public:
    ConnectionCounter(int perAddress, QHostAddress exempt) : m_perAddress(perAddress), m_exempt(std::move(exempt)) {}

    // Counts a new connection, or says false (and counts nothing) when its address has its limit.
    bool open(const QHostAddress &peer);
    void closed(const QHostAddress &peer);
    // Notes a connection refused for another reason (the descriptors ran out, say).
    void refused(const char *why);
    int openOf(const QHostAddress &peer) const;

private:
    bool isExempt(const QHostAddress &peer) const;

    int m_perAddress;
    QHostAddress m_exempt;
    mutable QMutex m_mutex;
    QHash<QString, int> m_open;
    qint64 m_lastLog = 0;
    int m_refusedSinceLog = 0;
};

// Watches one connection: each request's head is read before the HTTP parser sees it and refused
// with 400 when its framing is ambiguous (a proxy in front could read a different request from
// it): repeated or malformed Content-Length, or a Transfer-Encoding. A body larger than the limit
// is refused with 413 before it is sent. A request must arrive whole within its deadline, and a
// connection that sends nothing is closed. It must see readyRead before the HTTP parser does,
// which holds when it is attached before the connection is handed out.
class RequestGuard : public QObject {
    Q_OBJECT
public:
    static void attach(GuardedTcpServer *server, QTcpSocket *socket, const HttpLimits &limits,
                       std::shared_ptr<ConnectionCounter> counter, UpgradeHandler upgrades);
    // The connection becomes a WebSocket, whose own limits apply from now on.
    static void release(QTcpSocket *socket);

    // Why a request head cannot be taken (empty when it can), with the body length it announces.
    static QByteArray headProblem(const QByteArray &head, qint64 &contentLength);

    ~RequestGuard() override;

private:
    RequestGuard(GuardedTcpServer *server, QTcpSocket *socket, const HttpLimits &limits,
                 std::shared_ptr<ConnectionCounter> counter, UpgradeHandler upgrades);
    void onReadyRead();
    void refuse(int status, const QByteArray &message);

    QPointer<GuardedTcpServer> m_server;
    QTcpSocket *m_socket;
    HttpLimits m_limits;
    std::shared_ptr<ConnectionCounter> m_counter;
    UpgradeHandler m_upgrades;
    QHostAddress m_peer;
    QByteArray m_head;      // the head of the request being read, until its blank line
    qint64 m_bodyLeft = 0;  // bytes of the current body still to come
    bool m_refused = false;
    bool m_handedOut = false;  // to the HTTP server, which reads all there is after this guard
    qint64 m_unread = 0;       // bytes at the front of the buffer seen here and read by nobody yet
    QTimer *m_idle;
    QTimer *m_deadline;
    bool m_released = false;
};

// Listens for the room: each connection (encrypted first when a TLS configuration is given) is
// guarded from its first byte, and handed to the HTTP server only once its first request head
// has come and is not a WebSocket upgrade; an upgrade goes to the UpgradeHandler instead.
class GuardedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    GuardedTcpServer(HttpLimits limits, std::shared_ptr<ConnectionCounter> counter, UpgradeHandler upgrades,
                     std::optional<QSslConfiguration> tls = std::nullopt, QObject *parent = nullptr);

    // Gives a guarded connection to whoever takes this server's pending connections.
    void handOut(QTcpSocket *socket) { addPendingConnection(socket); }

protected:
    void incomingConnection(qintptr handle) override;

private:
    HttpLimits m_limits;
    std::shared_ptr<ConnectionCounter> m_counter;
    UpgradeHandler m_upgrades;
    std::optional<QSslConfiguration> m_tls;
};

// The peer address of an accepted descriptor, before any socket object exists for it.
QHostAddress peerOf(qintptr handle);

} // namespace plinket
