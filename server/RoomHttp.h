#pragma once

// The HTTP plumbing under the room server: whole replies written to a socket, and listening
// sockets whose connections may not send more than a fixed number of bytes per request nor sit
// idle for long (QtHttpServer 6.4 itself buffers any request body without limit).

#include "board/Wire.h"

#include <QByteArray>
#include <QObject>
#include <QSslServer>
#include <QTcpServer>

#include <chrono>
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
};

// Watches one connection. It must see readyRead before the HTTP parser does, which holds when
// it is attached before the connection is handed out.
class RequestGuard : public QObject {
    Q_OBJECT
public:
    static void attach(QTcpSocket *socket, const HttpLimits &limits);
    // A request was answered: the next one starts a fresh count.
    static void requestAnswered(QTcpSocket *socket);
    // The connection becomes a WebSocket, whose own limits apply from now on.
    static void release(QTcpSocket *socket);

private:
    RequestGuard(QTcpSocket *socket, const HttpLimits &limits);
    void onReadyRead();

    QTcpSocket *m_socket;
    HttpLimits m_limits;
    qint64 m_received = 0;
    QTimer *m_idle;
};

class GuardedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit GuardedTcpServer(HttpLimits limits, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr handle) override;

private:
    HttpLimits m_limits;
};

class GuardedSslServer : public QSslServer {
    Q_OBJECT
public:
    explicit GuardedSslServer(HttpLimits limits, QObject *parent = nullptr);

private:
    HttpLimits m_limits;
};

} // namespace plinket
