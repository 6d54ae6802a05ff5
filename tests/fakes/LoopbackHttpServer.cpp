/*
 * Collects the bytes of each loopback connection until a blank line ends the request head, records
 * that head, then writes the response that respond() built beforehand. Until respond() is first
 * called the response is empty, so requests are recorded but left unanswered. Everything runs from
 * the event loop, so a test must keep it spinning.
 */
#include "fakes/LoopbackHttpServer.h"

#include <QTcpSocket>

namespace plinket::test {

LoopbackHttpServer::LoopbackHttpServer()
{
    m_server.listen(QHostAddress::LocalHost);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // One buffer per socket, because a head may arrive over several readyRead signals.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const auto end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                m_requests.append(buffer->left(end));
                buffer->clear();
                if (m_response.isEmpty())
                    return;
                socket->write(m_response);
                // Closes only after the pending bytes are written.
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

QUrl LoopbackHttpServer::url(const QString &path, const QString &scheme) const
{
    // The path goes in last, so that a "%20" in it is not taken for a place marker.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port()).arg(path));
}

void LoopbackHttpServer::respond(int status, const QByteArray &body, const QByteArray &contentType)
{
    // Stays for codes not listed: 503 gives "HTTP/1.1 503 Status".
    QByteArray reason = "Status";
    switch (status) {
    case 200: reason = "OK"; break;
    case 401: reason = "Unauthorized"; break;
    case 403: reason = "Forbidden"; break;
    case 404: reason = "Not Found"; break;
    case 500: reason = "Internal Server Error"; break;
    default: break;
    }
    m_response = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n"
               + "Content-Type: " + contentType + "\r\n"
               + "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
               + "Connection: close\r\n\r\n" + body;
}

QByteArray LoopbackHttpServer::header(const QByteArray &requestHead, const QByteArray &name)
{
    const auto lines = requestHead.split('\n');
    for (const QByteArray &raw : lines) {
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        const auto colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
        {
            const QByteArray value = line.mid(colon + 1).trimmed();
            // "X-A:" gives an empty but non-null array, since null means the header is absent.
            return value.isNull() ? QByteArray("") : value;
        }
    }
    return {};
}

} // namespace plinket::test
