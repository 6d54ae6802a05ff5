#pragma once

// A room server started by the test on 127.0.0.1 (in this process, on a fresh data folder, with a
// clock the test moves), and a small blocking HTTP client that speaks to it as the apps do.

#include "RoomServer.h"
#include "core/board/Wire.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace plinket::test {

// A wall clock that stands still until the test moves it.
class FakeClock {
public:
    std::int64_t now() const { return *m_now; }
    void advance(std::int64_t ms) { *m_now += ms; }
    RoomClock clock() const
    {
        return [now = m_now] { return *now; };
    }

private:
    std::shared_ptr<std::int64_t> m_now = std::make_shared<std::int64_t>(1'750'000'000'000);
};

struct HttpResult {
    int status = 0; // 0 when no HTTP answer came
    QByteArray body;
    QByteArray contentType;

    Json json() const;
    // The "code" of an error body, empty when there is none.
    QString code() const;
};

using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

class HttpTestClient {
public:
    explicit HttpTestClient(QUrl base) : m_base(std::move(base)) {}

    void setBase(const QUrl &base) { m_base = base; }

    // Sends like the apps do ("x-plk-client" and "content-type" headers), and with
    // "authorization: Bearer <token>" when a token is given. Waits for the answer.
    HttpResult send(const QByteArray &method, const QString &path, const std::optional<QByteArray> &body = {},
                    const QString &token = {}, const Headers &headers = {});
    HttpResult post(const QString &path, const Json &body, const QString &token = {})
    {
        return send("POST", path, QByteArray::fromStdString(Wire::dump(body)), token);
    }
    HttpResult get(const QString &path, const QString &token = {}) { return send("GET", path, {}, token); }

private:
    QNetworkAccessManager m_network;
    QUrl m_base;
};

// The reply of creating a couple, and of claiming a place.
struct Member {
    QString coupleId;
    QString token;
    QString slot;
    QString inviteId;
};

class RoomFixture {
public:
    // Starts a server on 127.0.0.1 on a free port; `adjust` may change the config first.
    explicit RoomFixture(const std::function<void(RoomConfig &)> &adjust = {});
    ~RoomFixture();

    // Stops the server and starts a new one on the same data folder and port.
    void restart();
    void stop();
    // Starts a stopped server again, on the same data folder and port.
    void start();

    RoomServer &server() { return *m_server; }
    QUrl url() const { return m_url; }
    QString dataDir() const { return m_dir.path(); }
    FakeClock &clock() { return m_clock; }
    HttpTestClient &http() { return m_http; }

    // POST couples for a device and an optional name; fails the test on anything but 201.
    Member createCouple(const QString &deviceId, const QString &name = {});
    // POST invites/<id>/claim; the result as it came.
    HttpResult claimInvite(const QString &inviteId, const QString &deviceId, const QString &name = {},
                           const QString &as = {}, const QString &token = {});
    // A couple whose two places are taken: member a made it, member b joined by its link.
    std::pair<Member, Member> pairedCouple();

private:
    void startServer();

    QTemporaryDir m_dir;
    FakeClock m_clock;
    RoomConfig m_config;
    std::unique_ptr<RoomServer> m_server;
    QUrl m_url;
    HttpTestClient m_http{QUrl()};
};

// The member a claim reply names.
Member memberFrom(const HttpResult &claim);

// Lets the event loop run until the condition holds or `ms` have passed; the condition's last value.
bool waitUntil(const std::function<bool()> &condition, int ms);

// A WebSocket to a couple's room, opened as the apps open it (bearer token and device header),
// that keeps every frame it receives until the test takes it.
class RoomSocket {
public:
    RoomSocket(const QUrl &origin, const QString &coupleId, const QString &token,
               const QString &deviceId = QStringLiteral("device"));

    // True once open; false when the upgrade failed (see refusedWith401()).
    bool waitOpen(int ms = 5000);
    // The upgrade was answered with 401.
    bool refusedWith401() const;
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    void send(const QByteArray &text) { m_socket.sendTextMessage(QString::fromUtf8(text)); }
    void send(const Json &json) { send(QByteArray::fromStdString(Wire::dump(json))); }

    // Takes the first frame received (or arriving within ms) that is a JSON message of this
    // "type"; frames of other types stay for later.
    std::optional<Json> take(const QString &type, int ms = 5000);
    // Takes the first frame with exactly this text.
    bool takeText(const QByteArray &text, int ms = 5000);
    // Waits `ms` and says whether no message of this type came.
    bool noneOf(const QString &type, int ms = 300);

    bool waitClosed(int ms = 5000);
    int closeCode() const { return int(m_socket.closeCode()); }
    QWebSocket &socket() { return m_socket; }

private:
    QWebSocket m_socket;
    QList<QByteArray> m_frames;
    bool m_opened = false;
};

// A second couple that goes on using the room while a test attacks it: paired, both partners
// connected and greeted.
class HealthyCouple {
public:
    explicit HealthyCouple(RoomFixture &room);

    // Partner a sends a one-operation batch: true when a has its acknowledgement and b the batch.
    bool sendsAndIsAcknowledged(int ms = 5000);
    // Partner b connects again: true when the new socket is greeted.
    bool reconnects(int ms = 5000);

    Member a;
    Member b;
    std::unique_ptr<RoomSocket> socketA;
    std::unique_ptr<RoomSocket> socketB;

private:
    RoomFixture &m_room;
    QUuid m_item = QUuid::createUuid();
    int m_sent = 0;
};

// A plain TCP connection to the room from a loopback source address of the test's choice (any
// 127.x.y.z), for what the HTTP and WebSocket clients cannot send or do not let a test choose.
class RawConnection {
public:
    RawConnection(quint16 port, const QString &source = QStringLiteral("127.0.0.1"));

    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void write(const QByteArray &bytes) { m_socket.write(bytes); m_socket.flush(); }
    // Waits for one whole HTTP answer (head and its Content-Length of body); its status, 0 when
    // the connection closed or nothing whole came within `ms`. The head and body are kept.
    int readAnswer(int ms = 5000);
    QByteArray answerHead() const { return m_head; }
    QByteArray answerBody() const { return m_body; }
    bool waitClosed(int ms = 5000);
    QTcpSocket &socket() { return m_socket; }

    // Opens a room WebSocket over this connection (the handshake only; frames are not read).
    // True when the room switched protocols.
    bool upgrade(const QString &coupleId, const QString &token, int ms = 5000);

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
    QByteArray m_head;
    QByteArray m_body;
};

// One whole request over a fresh connection from `source`; the answer's status and body.
HttpResult rawRequest(quint16 port, const QByteArray &method, const QString &path, const QByteArray &body = {},
                      const QString &source = QStringLiteral("127.0.0.1"), const Headers &headers = {});

// A one-operation batch that moves the same note each time a little later.
Json noteBatch(const QUuid &batchId, const QUuid &itemId, int n);

} // namespace plinket::test
