/*
 * Puts a QWebSocket behind the RoomPeer interface: the constructor turns the socket's signals into
 * the peer's own, and the other methods pass straight through to the socket. Text is UTF-8 bytes
 * on the peer's side and QString on the socket's.
 */
#include "RoomPeer.h"

#include <QWebSocket>

namespace plinket {

WebSocketPeer::WebSocketPeer(std::unique_ptr<QWebSocket> socket, qint64 maxMessageBytes)
    : m_socket(socket.release())
{
    // The unique_ptr has let go of the socket, so this parent is what deletes it, and it moves
    // between threads together with the peer.
    m_socket->setParent(this);
    m_socket->setMaxAllowedIncomingMessageSize(quint64(maxMessageBytes));
    // A message may arrive in several frames, so both limits are set.
    m_socket->setMaxAllowedIncomingFrameSize(quint64(maxMessageBytes));
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) { emit received(text.toUtf8()); });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &RoomPeer::received);
    connect(m_socket, &QWebSocket::pong, this, &RoomPeer::pong);
    connect(m_socket, &QWebSocket::disconnected, this, &RoomPeer::disconnected);
}

void WebSocketPeer::sendText(const QByteArray &text)
{
    m_socket->sendTextMessage(QString::fromUtf8(text));
}

qint64 WebSocketPeer::bytesToWrite() const
{
    return m_socket->bytesToWrite();
}

void WebSocketPeer::flush()
{
    m_socket->flush();
}

void WebSocketPeer::close(int code, const QString &reason)
{
    m_socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

void WebSocketPeer::abort()
{
    m_socket->abort();
}

void WebSocketPeer::ping()
{
    m_socket->ping();
}

bool WebSocketPeer::isOpen() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

int WebSocketPeer::closeCode() const
{
    return int(m_socket->closeCode());
}

} // namespace plinket
