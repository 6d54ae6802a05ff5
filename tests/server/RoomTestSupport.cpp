/*
 * Runs a room server inside the test process and drives it over real loopback connections.
 * RoomFixture owns the server, its config, clock and data folder, and hands out members whose
 * couple id and token open a RoomSocket. The waits in HttpTestClient, RoomSocket and
 * RawConnection::readAnswer spin the Qt event loop rather than block it, so client and server can
 * progress on one thread. Received bytes and frames are queued until a test asks for them, so what
 * one call leaves behind is what a later call finds.
 */
#include "RoomTestSupport.h"

#include "support/BoardSamples.h"
#include "core/sync/Messages.h"

#include <QBuffer>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QDeadlineTimer>
#include <QTest>

namespace plinket::test {

Json HttpResult::json() const
{
    // A body that does not parse becomes a default Json instead of an exception, so callers check
    // is_object() before they index it.
    try {
        return Wire::parse(body.toStdString());
    } catch (const WireError &) {
        return Json();
    }
}

QString HttpResult::code() const
{
    // Object, key and string type are checked in turn, so an answer of any shape gives an empty
    // code rather than throwing.
    const Json j = json();
    if (j.is_object() && j.contains("code") && j["code"].is_string())
        return QString::fromStdString(j["code"].get<std::string>());
    return {};
}

HttpResult HttpTestClient::send(const QByteArray &method, const QString &path, const std::optional<QByteArray> &body,
                                const QString &token, const Headers &headers)
{
    // The path may carry a query: "/a?b=1" is split into path "/a" and query "b=1", since setPath
    // alone would escape the question mark. Encoded form with TolerantMode keeps an escape such as
    // %2F as written; the default mode of setPath would turn its percent sign into %25.
    QUrl url = m_base;
    const QUrl relative(path, QUrl::TolerantMode);
    url.setPath(relative.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    url.setQuery(relative.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setRawHeader("x-plk-client", "linux/0.1.0");
    request.setRawHeader("content-type", "application/json");
    if (!token.isEmpty())
        request.setRawHeader("authorization", "Bearer " + token.toUtf8());
    // Set after the defaults, so a header of the same name replaces the one above.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    request.setTransferTimeout(20'000);

    // No body at all and an empty body differ: only the latter gets a device. The buffer has to
    // outlive the asynchronous send, so the reply becomes its parent and deletes it.
    QBuffer *buffer = nullptr;
    if (body) {
        buffer = new QBuffer;
        buffer->setData(*body);
        buffer->open(QIODevice::ReadOnly);
    }
    QNetworkReply *reply = m_network.sendCustomRequest(request, method, buffer);
    if (buffer)
        buffer->setParent(reply);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(20'000);
    HttpResult out;
    // Without a status line the attribute is an invalid variant, which toInt() turns into 0.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    reply->deleteLater();
    return out;
}

RoomFixture::RoomFixture(const std::function<void(RoomConfig &)> &adjust)
{
    // Port 0 lets the system pick a free port. `adjust` runs after these defaults, so its values
    // win.
    m_config.listenAddress = QHostAddress::LocalHost;
    m_config.port = 0;
    m_config.dataDir = m_dir.path();
    m_config.weatherUrl = QUrl(QStringLiteral("http://127.0.0.1:9/v1/forecast"));
    if (adjust)
        adjust(m_config);
    startServer();
}

// Members are destroyed in reverse order of declaration, so the server goes before the temporary
// folder that holds its data.
RoomFixture::~RoomFixture() = default;

void RoomFixture::startServer()
{
    m_server = std::make_unique<RoomServer>(m_config, m_clock.clock());
    const QString error = m_server->start();
    if (!error.isEmpty())
        qFatal("the room server did not start: %s", qPrintable(error));
    // The port actually bound replaces the 0 in the config, so that a later start comes back on
    // the same port and URLs already handed out stay valid.
    m_config.port = m_server->port();
    m_url = m_server->origin();
    m_http.setBase(m_url);
}

void RoomFixture::stop()
{
    // Leaves m_server null: server() must not be called again before start().
    m_server.reset();
}

void RoomFixture::start()
{
    startServer();
}

void RoomFixture::restart()
{
    // Released first, because the assignment in startServer() would construct the new server while
    // the old one still existed on the same data folder.
    m_server.reset();
    startServer();
}

Member RoomFixture::createCouple(const QString &deviceId, const QString &name)
{
    Json body = {{"deviceId", deviceId.toStdString()}};
    if (!name.isEmpty())
        body["name"] = name.toStdString();
    const HttpResult result = m_http.post(QStringLiteral("/couples"), body);
    if (result.status != 201)
        qFatal("creating a couple answered %d: %s", result.status, result.body.constData());
    const Json j = result.json();
    return Member{QString::fromStdString(j["coupleId"].get<std::string>()),
                  QString::fromStdString(j["token"].get<std::string>()), QStringLiteral("a"),
                  QString::fromStdString(j["invite"]["id"].get<std::string>())};
}

HttpResult RoomFixture::claimInvite(const QString &inviteId, const QString &deviceId, const QString &name,
                                    const QString &as, const QString &token)
{
    // Empty optional arguments are left out of the body, so the server sees a missing field and
    // not an empty string.
    Json body = {{"v", 2}, {"deviceId", deviceId.toStdString()}};
    if (!name.isEmpty())
        body["name"] = name.toStdString();
    if (!as.isEmpty())
        body["as"] = as.toStdString();
    return m_http.post(QStringLiteral("/invites/") + inviteId + QStringLiteral("/claim"), body, token);
}

std::pair<Member, Member> RoomFixture::pairedCouple()
{
    const Member a = createCouple(QStringLiteral("device-a"), QStringLiteral("Ada"));
    const HttpResult joined = claimInvite(a.inviteId, QStringLiteral("device-b"), QStringLiteral("Bo"));
    if (joined.status != 200)
        qFatal("joining answered %d: %s", joined.status, joined.body.constData());
    return {a, memberFrom(joined)};
}

Member memberFrom(const HttpResult &claim)
{
    const Json j = claim.json();
    // The token marks a successful claim; an error reply gives a Member with empty fields. The
    // invite id stays empty on success too.
    if (!j.is_object() || !j.contains("token"))
        return {};
    return Member{QString::fromStdString(j["coupleId"].get<std::string>()),
                  QString::fromStdString(j["token"].get<std::string>()),
                  QString::fromStdString(j["slot"].get<std::string>()), {}};
}

RoomSocket::RoomSocket(const QUrl &origin, const QString &coupleId, const QString &token, const QString &deviceId)
{
    QUrl url = origin;
    url.setScheme(origin.scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(QStringLiteral("/couples/") + coupleId + QStringLiteral("/ws"));
    QNetworkRequest request(url);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("x-plk-device", deviceId.toUtf8());
    // Connected before open(), so that neither the opening nor an early frame is missed.
    QObject::connect(&m_socket, &QWebSocket::connected, [this] { m_opened = true; });
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived,
                     [this](const QString &text) { m_frames.append(text.toUtf8()); });
    m_socket.open(request);
}

bool waitUntil(const std::function<bool()> &condition, int ms)
{
    // The condition is tested before any waiting, so 0 ms still finds what already holds. It may
    // run many times, and events are handled in between.
    return QTest::qWaitFor(condition, ms);
}

bool RoomSocket::waitOpen(int ms)
{
    // The wait also succeeds when the connection fails, to end early; hence m_opened is returned
    // and not the result of the wait.
    waitUntil([this] { return m_opened || m_socket.state() == QAbstractSocket::UnconnectedState; }, ms);
    return m_opened;
}

bool RoomSocket::refusedWith401() const
{
    return !m_opened && m_socket.errorString().contains(QStringLiteral("401"));
}

std::optional<Json> RoomSocket::take(const QString &type, int ms)
{
    std::optional<Json> found;
    waitUntil(
        [&] {
            // Every pass scans from the oldest frame. With "ops" then "ack" queued, taking "ack"
            // removes index 1 and leaves "ops" in place. Frames that do not parse stay too, where
            // takeText() can still match them.
            for (qsizetype i = 0; i < m_frames.size(); ++i) {
                Json json;
                try {
                    json = Wire::parse(m_frames[i].toStdString());
                } catch (const WireError &) {
                    continue;
                }
                if (json.is_object() && json.value("type", std::string()) == type.toStdString()) {
                    m_frames.removeAt(i);
                    found = std::move(json);
                    return true;
                }
            }
            return false;
        },
        ms);
    return found;
}

bool RoomSocket::takeText(const QByteArray &text, int ms)
{
    return waitUntil([&] { return m_frames.removeOne(text); }, ms);
}

bool RoomSocket::noneOf(const QString &type, int ms)
{
    // The whole time is always spent. A frame queued before the call counts as well, and one that
    // is found is removed.
    QTest::qWait(ms);
    return !take(type, 0);
}

bool RoomSocket::waitClosed(int ms)
{
    return waitUntil([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, ms);
}

Json noteBatch(const QUuid &batchId, const QUuid &itemId, int n)
{
    // With one itemId, repeated calls upsert the same item, and a larger n gives a later date: n =
    // 3 gives 1'750'000'003.
    BoardItem item = sampleItem(sampleNote(std::nullopt), itemId, n, Date(1'750'000'000 + n), PartnerID::a);
    return ClientMessage::ops(batchId, {Op::upsert(item)}).toJson();
}

HealthyCouple::HealthyCouple(RoomFixture &room)
    : m_room(room)
{
    std::tie(a, b) = room.pairedCouple();
    socketA = std::make_unique<RoomSocket>(room.url(), a.coupleId, a.token, QStringLiteral("device-a"));
    socketB = std::make_unique<RoomSocket>(room.url(), b.coupleId, b.token, QStringLiteral("device-b"));
    // Both greetings are taken here, so a later "welcome" in reconnects() can only belong to the
    // new socket.
    if (!socketA->waitOpen() || !socketA->take(QStringLiteral("welcome")) || !socketB->waitOpen()
        || !socketB->take(QStringLiteral("welcome")))
        qFatal("the healthy couple could not connect");
}

bool HealthyCouple::sendsAndIsAcknowledged(int ms)
{
    const QUuid batch = QUuid::createUuid();
    // The counter rises with each call, so each upsert is dated after the last. The fresh batch id
    // ties both frames to this call: an older "ack" or "ops" still queued would be taken first and
    // give false.
    socketA->send(noteBatch(batch, m_item, ++m_sent));
    const auto ack = socketA->take(QStringLiteral("ack"), ms);
    const auto ops = socketB->take(QStringLiteral("ops"), ms);
    return ack && ops && (*ack)["batchId"] == Wire::uuidText(batch) && (*ops)["batchId"] == Wire::uuidText(batch);
}

bool HealthyCouple::reconnects(int ms)
{
    // The new socket is constructed before the old one is destroyed, so both exist for a moment.
    // Frames still queued in the old one are lost.
    socketB = std::make_unique<RoomSocket>(m_room.url(), b.coupleId, b.token, QStringLiteral("device-b"));
    return socketB->waitOpen(ms) && socketB->take(QStringLiteral("welcome"), ms).has_value();
}

RawConnection::RawConnection(quint16 port, const QString &source)
{
    // Binding has to precede connecting, as it fixes the source address the server sees.
    m_socket.bind(QHostAddress(source));
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    m_socket.waitForConnected(5000);
}

int RawConnection::readAnswer(int ms)
{
    m_head.clear();
    m_body.clear();
    bool whole = false;
    waitUntil(
        [&] {
            // Read before the state is looked at, so an answer that arrived together with the
            // close still counts.
            m_buffer += m_socket.readAll();
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return m_socket.state() == QAbstractSocket::UnconnectedState;
            qint64 length = 0;
            // Splitting at the newline leaves a carriage return, which trimmed() removes; 15 is
            // the length of "content-length:". Without that header the body is taken as empty.
            for (const QByteArray &line : m_buffer.left(end).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            // With the blank line found at 56 and a length of 10, 70 bytes are needed: 60 of head
            // and 10 of body. Anything beyond stays in m_buffer for the next call.
            if (m_buffer.size() < end + 4 + length)
                return m_socket.state() == QAbstractSocket::UnconnectedState;
            m_head = m_buffer.left(end + 4);
            m_body = m_buffer.mid(end + 4, length);
            m_buffer.remove(0, end + 4 + length);
            whole = true;
            return true;
        },
        ms);
    if (!whole || !m_head.startsWith("HTTP/1.1 "))
        return 0;
    // "HTTP/1.1 " is 9 characters long, so "HTTP/1.1 404 Not Found" gives 404.
    return m_head.mid(9, 3).toInt();
}

bool RawConnection::waitClosed(int ms)
{
    return waitUntil(
        [&] {
            // Bytes that come before the close are kept, so readAnswer() can still return them
            // afterwards.
            m_buffer += m_socket.readAll();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        },
        ms);
}

bool RawConnection::upgrade(const QString &coupleId, const QString &token, int ms)
{
    write("GET /couples/" + coupleId.toUtf8() + "/ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
          "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
          "Authorization: Bearer " + token.toUtf8() + "\r\n\r\n");
    bool switched = false;
    waitUntil(
        [&] {
            m_buffer += m_socket.readAll();
            // Looks at the very start of the buffer, so earlier answers must have been read first.
            // A refusal stays buffered for readAnswer(), but if the connection remains open the
            // full `ms` passes before false is returned.
            switched = m_buffer.startsWith("HTTP/1.1 101");
            return switched || m_socket.state() == QAbstractSocket::UnconnectedState;
        },
        ms);
    return switched;
}

HttpResult rawRequest(quint16 port, const QByteArray &method, const QString &path, const QByteArray &body,
                      const QString &source, const Headers &headers)
{
    RawConnection connection(port, source);
    QByteArray request = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto &[name, value] : headers)
        request += name + ": " + value + "\r\n";
    // POST and PUT state a length even for an empty body, as "Content-Length: 0"; a GET without a
    // body sends neither header.
    if (!body.isEmpty() || method == "POST" || method == "PUT")
        request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;
    connection.write(request);
    HttpResult out;
    out.status = connection.readAnswer();
    out.body = connection.answerBody();
    return out;
}

} // namespace plinket::test
