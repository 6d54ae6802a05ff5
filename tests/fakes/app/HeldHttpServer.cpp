/*
 * Listens on a local port, notes the first line of each request and parks its socket until
 * answerAll() writes a response; when not holding, it answers with 503 straight away. Sockets are
 * served by signals, so requests arrive only while the event loop runs. The held list and the
 * count of open connections are separate: a socket leaves the first when answered and the second
 * when it disconnects.
 */
#include "fakes/app/HeldHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QThread>

#include <memory>

namespace plinket::test {

HeldHttpServer::HeldHttpServer()
{
    // Port 0 lets the system pick a free one, which url() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            ++m_open;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                --m_open;
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // Headers may arrive in pieces, so nothing is recorded before the blank line that
                // ends them.
                if (!buffer->contains("\r\n\r\n"))
                    return;
                m_lines.append(buffer->left(buffer->indexOf("\r\n")));
                buffer->clear();
                m_held.append(socket);
                if (!m_holding)
                    answerAll(503);
            });
        }
    });
}

QUrl HeldHttpServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

int HeldHttpServer::held() const
{
    // A client that hung up leaves a null QPointer behind, which does not count.
    int n = 0;
    for (const auto &socket : m_held)
        n += socket ? 1 : 0;
    return n;
}

void HeldHttpServer::drain(int ms)
{
    answerAll(503);
    QDeadlineTimer deadline(ms);
    while (m_open > 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
}

void HeldHttpServer::answerAll(int status, const QByteArray &body)
{
    // Emptying the list first means each socket is answered once.
    const QList<QPointer<QTcpSocket>> sockets = std::exchange(m_held, {});
    for (const auto &socket : sockets) {
        if (!socket)
            continue;
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the pending bytes are written.
        socket->disconnectFromHost();
    }
}

} // namespace plinket::test
