#pragma once

// The seams under the sync client: one WebSocket message, a connection that sends and receives
// them, and a transport that opens connections. The production pair is QtWebSocketTransport; tests
// use fakes.

#include <QByteArray>
#include <QDebug>
#include <QHashFunctions>
#include <QNetworkRequest>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace plinket {

// One WebSocket message: text or binary. A text frame and a binary frame are different even when
// they carry the same bytes.
class WebSocketFrame {
public:
    enum class Kind { text, data };

    static WebSocketFrame text(QString text) { return WebSocketFrame(std::move(text)); }
    static WebSocketFrame data(QByteArray bytes) { return WebSocketFrame(std::move(bytes)); }

    Kind kind() const { return m_value.index() == 0 ? Kind::text : Kind::data; }
    // The text of a text frame; a binary frame's bytes read as UTF-8, or nothing when they are not
    // valid UTF-8.
    std::optional<QString> textValue() const;
    // The bytes of a binary frame; the UTF-8 bytes of a text frame.
    QByteArray payload() const;

    bool operator==(const WebSocketFrame &) const = default;

private:
    explicit WebSocketFrame(std::variant<QString, QByteArray> value) : m_value(std::move(value)) {}
    std::variant<QString, QByteArray> m_value;
};

// The case index (text 0, data 1), then the payload.
size_t qHash(const WebSocketFrame &frame, size_t seed = 0) noexcept;
QDebug operator<<(QDebug d, const WebSocketFrame &frame);

// Reads bytes as UTF-8, refusing malformed input instead of replacing it.
std::optional<QString> strictUtf8(const QByteArray &bytes);

// A failure of the network itself (no server, name lookup, time-out, TLS), passed on as the
// platform reported it. `code` is the platform's error number (QAbstractSocket::SocketError or
// QNetworkReply::NetworkError).
class NetworkError : public std::runtime_error {
public:
    NetworkError(int code, const QString &description);
    int code() const { return m_code; }
    QString description() const { return QString::fromStdString(what()); }

private:
    int m_code;
};

// One open WebSocket connection, shared by the client's loop, its sends and its heartbeat.
// Sends may overlap each other and a waiting receive(); each message goes out whole, in the
// order of the send() calls. All calls on the thread that opened the connection.
class WebSocketConnection {
public:
    virtual ~WebSocketConnection() = default;

    // True once the room has accepted the upgrade and the socket is open; false when the
    // connection ended before that (receive() then says why). A connection that is open when it
    // is made keeps the default.
    virtual QCoro::Task<bool> opened() { co_return true; }
    // Sends one message; returns when the socket has taken it, throws when it cannot.
    virtual QCoro::Task<void> send(WebSocketFrame frame) = 0;
    // The next message. Throws when the connection failed or ended: PlinketCoreError
    // unauthorized (the room refused the token), transportClosed (an open socket ended),
    // badServerResponse (the upgrade was answered with another status), or a NetworkError.
    virtual QCoro::Task<WebSocketFrame> receive() = 0;
    // Closes with code 1001 (going away) and returns at once; a waiting receive() then fails.
    // Safe on a connection that has already ended.
    virtual void close() = 0;
};

class WebSocketTransport {
public:
    virtual ~WebSocketTransport() = default;

    // Opens a connection for a prepared upgrade request: URL, headers, and the time-out in
    // transferTimeout(). Whether the server accepted shows at the first receive().
    virtual QCoro::Task<std::shared_ptr<WebSocketConnection>> connect(QNetworkRequest request) = 0;
};

} // namespace plinket
