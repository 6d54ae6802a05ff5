#include "RoomTestSupport.h"

#include <QBuffer>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QDeadlineTimer>
#include <QTest>

namespace plinket::test {

Json HttpResult::json() const
{
    try {
        return Wire::parse(body.toStdString());
    } catch (const WireError &) {
        return Json();
    }
}

QString HttpResult::code() const
{
    const Json j = json();
    if (j.is_object() && j.contains("code") && j["code"].is_string())
        return QString::fromStdString(j["code"].get<std::string>());
    return {};
}

HttpResult HttpTestClient::send(const QByteArray &method, const QString &path, const std::optional<QByteArray> &body,
                                const QString &token, const Headers &headers)
{
    QUrl url = m_base;
    const QUrl relative(path, QUrl::TolerantMode);
    url.setPath(relative.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    url.setQuery(relative.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setRawHeader("x-plk-client", "linux/0.1.0");
    request.setRawHeader("content-type", "application/json");
    if (!token.isEmpty())
        request.setRawHeader("authorization", "Bearer " + token.toUtf8());
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    request.setTransferTimeout(20'000);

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
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    reply->deleteLater();
    return out;
}

RoomFixture::RoomFixture(const std::function<void(RoomConfig &)> &adjust)
{
    m_config.listenAddress = QHostAddress::LocalHost;
    m_config.port = 0;
    m_config.dataDir = m_dir.path();
    m_config.weatherUrl = QUrl(QStringLiteral("http://127.0.0.1:9/v1/forecast"));
    if (adjust)
        adjust(m_config);
    startServer();
}

RoomFixture::~RoomFixture() = default;

void RoomFixture::startServer()
{
    m_server = std::make_unique<RoomServer>(m_config, m_clock.clock());
    const QString error = m_server->start();
    if (!error.isEmpty())
        qFatal("the room server did not start: %s", qPrintable(error));
    m_config.port = m_server->port();
    m_url = m_server->origin();
    m_http.setBase(m_url);
}

void RoomFixture::stop()
{
    m_server.reset();
}

void RoomFixture::start()
{
    startServer();
}

void RoomFixture::restart()
{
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
    QObject::connect(&m_socket, &QWebSocket::connected, [this] { m_opened = true; });
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived,
                     [this](const QString &text) { m_frames.append(text.toUtf8()); });
    m_socket.open(request);
}

bool waitUntil(const std::function<bool()> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

bool RoomSocket::waitOpen(int ms)
{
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
    QTest::qWait(ms);
    return !take(type, 0);
}

bool RoomSocket::waitClosed(int ms)
{
    return waitUntil([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, ms);
}

} // namespace plinket::test
