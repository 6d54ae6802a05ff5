/*
 * Drives a room server over raw TCP sockets bound to chosen source addresses. Pairing sends two
 * HTTP requests per couple, one to create it and one to claim its invite, and collects the ids and
 * tokens; the WebSocket client presents such a token in its upgrade request and then exchanges
 * frames. Everything is driven by socket signals, so the calling thread needs a running event
 * loop. Both readers gather bytes in a buffer until a whole answer or frame is there, since TCP
 * may split or join what the server wrote.
 */
#pragma once

// Clients for the room benchmarks that choose their loopback source address (any 127.x.y.z), so
// that a load spreads over many addresses, a few couples to each, as real couples come from
// their own computers: the room's per-address limits then stay out of the measurement. Plain HTTP
// requests and a small WebSocket client (text frames, masked as clients must; pings answered).

#include "RoomBenchSupport.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <deque>

namespace plinket::bench {

// The n-th loopback source address, avoiding 127.0.0.1 (the room's own tests use it).
inline QString loopbackSource(int n)
{
    // The last octet runs from 1 to 250, which avoids 0 and 255: n = 0 gives final octets 0 and 1,
    // n = 249 gives 0 and 250, n = 250 gives 1 and 1. The third octet stays in range for n below
    // 64000.
    return QStringLiteral("127.1.%1.%2").arg(n / 250).arg(n % 250 + 1);
}

// One HTTP request on a fresh connection from `source`; `then` gets the status and body (0 and
// nothing when the connection failed).
inline void requestFrom(const QString &source, quint16 port, const QByteArray &method, const QString &path,
                        const QByteArray &body, std::function<void(int, QByteArray)> then)
{
    // The socket has no parent; finish releases it, through deleteLater because finish runs inside
    // the socket's own signals.
    auto *socket = new QTcpSocket;
    // Binding before connecting fixes the source address; the system still picks the port.
    socket->bind(QHostAddress(source));
    auto buffer = std::make_shared<QByteArray>();
    // One connection can end in several signals, such as an error followed by a disconnection, and
    // may already have answered. The shared flag lets only the first outcome reach `then`.
    auto finished = std::make_shared<bool>(false);
    const auto finish = [socket, buffer, finished, then](int status, QByteArray answer) {
        if (*finished)
            return;
        *finished = true;
        socket->deleteLater();
        then(status, std::move(answer));
    };
    QObject::connect(socket, &QTcpSocket::connected, socket, [=] {
        socket->write(method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                      "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] {
        *buffer += socket->readAll();
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Without a Content-Length header this stays 0, and the answer is complete at the end of
        // its headers with an empty body.
        qint64 length = 0;
        for (const QByteArray &line : buffer->left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // The 4 is the blank-line separator: with end = 90 and length = 20 the answer is complete
        // at 114 bytes. The status is the three characters after "HTTP/1.1 ", which is nine long.
        if (buffer->size() >= end + 4 + length)
            finish(buffer->mid(9, 3).toInt(), buffer->mid(end + 4, length));
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [=] { finish(0, {}); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [=](QAbstractSocket::SocketError) { finish(0, {}); });
    socket->connectToHost(QHostAddress::LocalHost, port);
}

// Pairs `count` couples, `perAddress` to each source address, a bounded number of requests at once.
inline std::vector<Pair> makePairsFromLoopback(quint16 port, int count, int perAddress, int firstAddress = 0)
{
    // Sized up front because couples finish in any order and each writes to its own index.
    std::vector<Pair> pairs(static_cast<std::size_t>(count));
    int next = 0;
    int running = 0;
    int done = 0;
    QString failure;
    // Declared before start and assigned after it, because each of the two calls the other.
    std::function<void()> startMore;
    const auto start = [&](int i) {
        // With perAddress = 4 and firstAddress = 0, couples 0 to 3 share source 0 and couple 9
        // uses source 2. The claim below reuses the same source.
        const QString source = loopbackSource(firstAddress + i / perAddress);
        // A couple holds one slot from its creation until its claim is answered. The claim starts
        // only after the creation has finished, so the limit of 32 couples also limits the
        // requests in flight.
        ++running;
        requestFrom(source, port, "POST", QStringLiteral("/couples"), R"({"deviceId":"bench-a"})", [&, i, source](int status, QByteArray body) {
            if (status != 201) {
                failure = QStringLiteral("creating a couple answered %1: %2").arg(status).arg(QString::fromUtf8(body));
                --running;
                return;
            }
            const Json created = Wire::parse(body.toStdString());
            Pair &pair = pairs[std::size_t(i)];
            pair.coupleId = QString::fromStdString(created["coupleId"].get<std::string>());
            pair.tokenA = QString::fromStdString(created["token"].get<std::string>());
            const QString invite = QString::fromStdString(created["invite"]["id"].get<std::string>());
            requestFrom(source, port, "POST", QStringLiteral("/invites/") + invite + QStringLiteral("/claim"),
                        R"({"v":2,"deviceId":"bench-b"})", [&, i](int status, QByteArray body) {
                            --running;
                            if (status != 200) {
                                failure = QStringLiteral("joining answered %1").arg(status);
                                return;
                            }
                            pairs[std::size_t(i)].tokenB = QString::fromStdString(Wire::parse(body.toStdString())["token"].get<std::string>());
                            ++done;
                            // The slot was given back above, so this starts the next waiting
                            // couple, if one is left.
                            startMore();
                        });
        });
    };
    startMore = [&] {
        while (running < 32 && next < count)
            start(next++);
    };
    startMore();
    // The first failure ends the wait as well, and is then thrown with the status the server gave.
    waitFor([&] { return done == count || !failure.isEmpty(); }, 600'000, "the couples to be paired");
    if (!failure.isEmpty())
        throw std::runtime_error("pairing failed: " + failure.toStdString());
    return pairs;
}

// A WebSocket client over a TCP connection from a chosen source address.
class LoopbackWebSocket : public QObject {
public:
    std::function<void()> onOpen;
    std::function<void(const QByteArray &)> onText;
    std::function<void()> onClosed;

    LoopbackWebSocket(const QString &source, quint16 port, const QString &path, const QString &token,
                      QObject *parent = nullptr)
        : QObject(parent)
    {
        // As a child, the socket moves along if this object is moved to another thread. Being a
        // member too, it is destroyed before the QObject base deletes its children, so it is not
        // deleted twice.
        m_socket.setParent(this);
        m_socket.bind(QHostAddress(source));
        QObject::connect(&m_socket, &QTcpSocket::connected, this, [this, path, token] {
            // Turns off Nagle's algorithm, so that small frames leave at once instead of waiting
            // for earlier data to be acknowledged.
            m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_socket.write("GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                           "Sec-WebSocket-Version: 13\r\nAuthorization: Bearer " + token.toUtf8() + "\r\n\r\n");
        });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
            // Cleared before the callback, so that isOpen() is already false inside onClosed. A
            // refused upgrade also ends here, so onClosed can come without onOpen.
            m_open = false;
            if (onClosed)
                onClosed();
        });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }

    bool isOpen() const { return m_open; }

    void sendText(const QByteArray &text) { sendFrame(0x1, text); }

private:
    void sendFrame(int opcode, const QByteArray &payload)
    {
        QByteArray frame;
        // 14 is the largest header: 2 bytes, 8 of extended length and 4 of mask.
        frame.reserve(payload.size() + 14);
        frame.append(char(0x80 | opcode));
        const qsizetype n = payload.size();
        // The top bit of the second byte marks the frame as masked; the rest is the length or a
        // marker for a longer field, in network byte order. n = 100 gives E4, n = 300 gives FE 01
        // 2C, and n = 70000 gives FF and eight length bytes.
        if (n < 126) {
            frame.append(char(0x80 | n));
        } else if (n < 65536) {
            frame.append(char(0x80 | 126));
            frame.append(char(n >> 8));
            frame.append(char(n & 0xff));
        } else {
            frame.append(char(0x80 | 127));
            for (int shift = 56; shift >= 0; shift -= 8)
                frame.append(char((quint64(n) >> shift) & 0xff));
        }
        const quint32 key = QRandomGenerator::global()->generate();
        const char mask[4] = {char(key >> 24), char(key >> 16), char(key >> 8), char(key)};
        frame.append(mask, 4);
        const qsizetype start = frame.size();
        frame.append(payload);
        // XOR with the repeating four bytes is its own inverse, so the server recovers the payload
        // with the mask sent just before it.
        for (qsizetype i = 0; i < n; ++i)
            frame[start + i] = char(frame[start + i] ^ mask[i % 4]);
        m_socket.write(frame);
    }

    void read()
    {
        m_buffer += m_socket.readAll();
        if (!m_open) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            if (!m_buffer.startsWith("HTTP/1.1 101")) {
                m_socket.abort();
                return;
            }
            // Frames may arrive together with the upgrade answer, so only the headers are removed
            // and the loop below goes on with the rest.
            m_buffer.remove(0, end + 4);
            m_open = true;
            if (onOpen)
                onOpen();
        }
        // Takes out whole frames until the buffer holds only part of one, which stays for the next
        // readyRead.
        for (;;) {
            if (m_buffer.size() < 2)
                return;
            const auto *b = reinterpret_cast<const uchar *>(m_buffer.constData());
            const int opcode = b[0] & 0x0f;
            // Servers send unmasked frames, so no mask is skipped between header and payload.
            // Bytes 81 7E 01 2C give length 300 and header 4, and the frame is taken once 304
            // bytes are there.
            quint64 length = b[1] & 0x7f;
            qsizetype header = 2;
            if (length == 126) {
                if (m_buffer.size() < 4)
                    return;
                length = (quint64(b[2]) << 8) | b[3];
                header = 4;
            } else if (length == 127) {
                if (m_buffer.size() < 10)
                    return;
                length = 0;
                for (int i = 0; i < 8; ++i)
                    length = (length << 8) | b[2 + i];
                header = 10;
            }
            if (quint64(m_buffer.size()) < header + length)
                return;
            // The payload is copied and the frame removed before any callback runs. The pointer b
            // must not be used after the removal, which changes the buffer it points into.
            const QByteArray payload = m_buffer.mid(header, qsizetype(length));
            m_buffer.remove(0, header + qsizetype(length));
            if (opcode == 0x1 || opcode == 0x0) {
                if (onText)
                    onText(payload);
            } else if (opcode == 0x9) {
                // A pong has to carry the ping's payload back.
                sendFrame(0xA, payload);
            } else if (opcode == 0x8) {
                // Frames after a close are not read; onClosed follows from the disconnected
                // signal.
                m_socket.disconnectFromHost();
                return;
            }
        }
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
    bool m_open = false;
};

} // namespace plinket::bench
