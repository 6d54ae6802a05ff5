#pragma once

// One open WebSocket of a room as the hub sees it: messages in, messages out, closing. The room's
// own is a QWebSocket (WebSocketPeer); a test can hand the hub another, in process.
//
// Everything on the hub's thread. received() carries a text message's UTF-8 bytes or a binary
// message's bytes; disconnected() comes once, when the socket has closed for whatever reason.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QWebSocket;

namespace plinket {

class RoomPeer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void sendText(const QByteArray &text) = 0;
    // Bytes handed to sendText() that have not gone out yet.
    virtual qint64 bytesToWrite() const = 0;
    virtual void flush() = 0;
    // Starts the closing handshake with this code; disconnected() follows.
    virtual void close(int code, const QString &reason) = 0;
    // Drops the connection at once.
    virtual void abort() = 0;
    virtual void ping() = 0;
    virtual bool isOpen() const = 0;
    // The code the socket closed with.
    virtual int closeCode() const = 0;

signals:
    void received(const QByteArray &message);
    void pong();
    void disconnected();
};

class WebSocketPeer final : public RoomPeer {
    Q_OBJECT
public:
    // Takes the socket, and with it whatever the socket owns.
    explicit WebSocketPeer(std::unique_ptr<QWebSocket> socket, qint64 maxMessageBytes);

    QWebSocket &socket() { return *m_socket; }

    void sendText(const QByteArray &text) override;
    qint64 bytesToWrite() const override;
    void flush() override;
    void close(int code, const QString &reason) override;
    void abort() override;
    void ping() override;
    bool isOpen() const override;
    int closeCode() const override;

private:
    QWebSocket *m_socket; // a child
};

} // namespace plinket
