// The couple's own endpoints of plinket-room: snapshot, weather (through a forecast service the
// test runs), window key, calendar connection and pictures; and the limits of a connection.

#include "RoomTestSupport.h"
#include "WeatherProxy.h"
#include "core/board/BoardSpec.h"
#include "fakes/LoopbackHttpServer.h"
#include "core/sync/Weather.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// The request line of each request the forecast service received.
QList<QByteArray> requestLines(const LoopbackHttpServer &server)
{
    QList<QByteArray> lines;
    // The first line of a request ends at the first carriage return; the headers after it are
    // dropped.
    for (const QByteArray &head : server.requests())
        lines.append(head.left(head.indexOf('\r')));
    return lines;
}

QUrl forecastUrl(const LoopbackHttpServer &server)
{
    // Only the path is given here. The room adds the query itself, which is what the weather test
    // inspects.
    return server.url(QStringLiteral("/v1/forecast"));
}

// A forecast with two values out of range: cloud_cover_mid at 100.5 percent and wind_direction_10m
// at -5 degrees. The weather test expects these two to come back missing and the others to be
// kept, so changing a number here changes what that test proves.
const QByteArray kForecast = R"({"latitude":48.86,"current":{"temperature_2m":21.5,"apparent_temperature":20,
"is_day":1,"weather_code":2,"cloud_cover_low":100,"cloud_cover_mid":100.5,"cloud_cover_high":0,"visibility":24140,
"wind_direction_10m":-5,"wind_speed_10m":500},"daily":{"temperature_2m_max":[25.25],"temperature_2m_min":[12]}})";

// Makes bytes that pass for a PNG by their start only: the 8-byte signature and then filler. The
// size includes the signature, so png(1000) has 992 filler bytes.
QByteArray png(int size)
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    bytes.append(QByteArray(size - bytes.size(), 'p'));
    return bytes;
}

} // namespace

// Tests that talk to a room build their own RoomFixture and change its settings through a lambda,
// so a limit or key set for one does not reach another.
class TestRoomEndpoints : public QObject {
    Q_OBJECT
private slots:
    void snapshotIsTheStoredBoard()
    {
        RoomFixture room;
        const Member a = room.createCouple(QStringLiteral("device-a"));
        const HttpResult snapshot = room.http().get(QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/snapshot"), a.token);
        QCOMPARE(snapshot.status, 200);
        QCOMPARE(snapshot.contentType, QByteArray("application/json"));
        const Json board = snapshot.json();
        // The time can be compared exactly because the fixture's clock stands still until a test
        // advances it.
        const Json expected = {{"v", 1}, {"background", "butter"}, {"updatedAt", room.clock().now()}, {"items", Json::array()}};
        // Comparing the whole text makes an extra or missing field fail as well as a wrong value.
        QCOMPARE(Wire::dump(board), Wire::dump(expected));
    }

    void windowKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("status");
        // An empty key means the feature is not set up, which is answered with 503.
        QTest::newRow("none configured") << QString() << 503;
        // The key goes straight into the config, past the trimming that RoomConfig::parse does, so
        // it has to come back with its spaces.
        QTest::newRow("configured") << QStringLiteral(" k-123 ") << 200;
    }
    void windowKey()
    {
        QFETCH(QString, key);
        QFETCH(int, status);
        RoomFixture room([&](RoomConfig &c) { c.windowKey = key; });
        const Member a = room.createCouple(QStringLiteral("device-a"));
        const HttpResult r = room.http().get(QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/window-key"), a.token);
        QCOMPARE(r.status, status);
        if (status == 200)
            QCOMPARE(Wire::dump(r.json()), Wire::dump(Json{{"key", key.toStdString()}}));
        else
            QCOMPARE(r.code(), QStringLiteral("not_configured"));
    }

    void calendarConnectionWithoutProvider()
    {
        RoomFixture room;
        const Member a = room.createCouple(QStringLiteral("device-a"));
        const HttpResult r = room.http().post(QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/calendar/connect"),
                                              Json{{"tz", "Europe/Paris"}}, a.token);
        // As with the window key, a feature that is not set up answers 503.
        QCOMPARE(r.status, 503);
    }

    void picturesGoUpAndComeBack()
    {
        RoomFixture room;
        const Member a = room.createCouple(QStringLiteral("device-a"));
        // Upper case on purpose: the picture is stored under this spelling and fetched under the
        // lower-case one.
        const QString id = QStringLiteral("7D444840-9DC0-11D1-B245-5FFDCE74FAD2");
        const QString path = QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/media/") + id;
        const QByteArray picture = png(1000);
        QCOMPARE(room.http().send("PUT", path, picture, a.token, {{"content-type", "image/png"}}).status, 200);
        // toLower() changes the couple's identifier too, so replace() puts that back in its own
        // case. Only the spelling of the media identifier differs from the upload.
        const HttpResult back = room.http().get(path.toLower().replace(a.coupleId.toLower(), a.coupleId), a.token);
        QCOMPARE(back.status, 200);
        QCOMPARE(back.contentType, QByteArray("image/png"));
        QCOMPARE(back.body, picture);
        // On disk the name is in lower case, inside a folder for the couple, so both spellings
        // lead to one file.
        QVERIFY(QFile::exists(room.dataDir() + QStringLiteral("/media/") + a.coupleId + u'/' + id.toLower()));

        // Another couple never sees it, even with the same media identifier.
        const Member other = room.createCouple(QStringLiteral("device-x"));
        QCOMPARE(room.http().get(QStringLiteral("/couples/") + other.coupleId + QStringLiteral("/media/") + id, other.token).status,
                 404);
    }

    void picturesThatAreRefused_data()
    {
        // Rows with status 200 sit among the refusals to mark where the limits lie: the largest
        // allowed picture is one byte smaller than the one that is too large.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QString id = QStringLiteral("7d444840-9dc0-11d1-b245-5ffdce74fad2");
        QTest::newRow("too large") << id << QByteArray("image/png") << png(int(BoardSpec::maxMediaBytes) + 1) << 413;
        QTest::newRow("largest allowed") << id << QByteArray("image/png") << png(int(BoardSpec::maxMediaBytes)) << 200;
        // Four marker bytes and five characters of text make the 9 bytes. This is no complete
        // JPEG, so the upload is judged by how it starts.
        QTest::newRow("jpeg") << id << QByteArray("image/jpeg") << QByteArray("\xFF\xD8\xFF\xE0 jfif", 9) << 200;
        // Both formats are accepted by themselves; what is refused is the header naming one and
        // the bytes being the other.
        QTest::newRow("type does not match the bytes") << id << QByteArray("image/jpeg") << png(100) << 415;
        QTest::newRow("not a picture") << id << QByteArray("image/png") << QByteArray("<svg/>") << 415;
        // %2F decodes to a slash, so this would climb out of the media folder. The type and bytes
        // are valid, which leaves the identifier as the only reason for the 404.
        QTest::newRow("path tricks are no identifier") << QStringLiteral("..%2F..%2Froom.sqlite") << QByteArray("image/png")
                                                       << png(100) << 404;
        // QUuid::fromString accepts braces, so the room's check has to be stricter than that.
        QTest::newRow("braces are no identifier") << QStringLiteral("{7d444840-9dc0-11d1-b245-5ffdce74fad2}")
                                                  << QByteArray("image/png") << png(100) << 404;
    }
    void picturesThatAreRefused()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        RoomFixture room;
        const Member a = room.createCouple(QStringLiteral("device-a"));
        const QString path = QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/media/") + id;
        QCOMPARE(room.http().send("PUT", path, body, a.token, {{"content-type", contentType}}).status, status);
        // A refused upload must leave nothing behind that can be fetched.
        QCOMPARE(room.http().get(path, a.token).status, status == 200 ? 200 : 404);
    }

    void weatherComesFromTheForecastServiceAndIsCached()
    {
        LoopbackHttpServer forecast;
        forecast.respond(200, kForecast);
        RoomFixture room([&](RoomConfig &c) { c.weatherUrl = forecastUrl(forecast); });
        const Member a = room.createCouple(QStringLiteral("device-a"));
        const QString weather = QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/weather");
        // Read before the request; as the clock stands still, sampledAt has to equal it.
        const std::int64_t askedAt = room.clock().now();

        const HttpResult first = room.http().get(weather + QStringLiteral("?lat=48.85661&lon=2"), a.token);
        QCOMPARE(first.status, 200);
        const Weather w = Weather::fromJson(first.json());
        QCOMPARE(w.tempC, 21.5);
        QCOMPARE(w.feelsC, std::optional<double>(20));
        QCOMPARE(w.code, 2);
        QCOMPARE(w.isDay, true);
        QCOMPARE(w.hiC, std::optional<double>(25.25));
        QCOMPARE(w.loC, std::optional<double>(12));
        QCOMPARE(w.cloudLow, std::optional<double>(100));
        // A value out of range is dropped by itself and does not spoil the rest of the answer:
        // 100.5 here and -5 for the wind direction below.
        QCOMPARE(w.cloudMid, std::nullopt);
        QCOMPARE(w.visibilityM, std::optional<double>(24140));
        QCOMPARE(w.windDeg, std::nullopt);
        QCOMPARE(w.windKmh, std::optional<double>(500));
        // The forecast carries no time of its own, so the sample time comes from the room's clock.
        QCOMPARE(w.sampledAt, Wire::date(askedAt));
        QCOMPARE(forecast.requests().size(), 1);
        const QByteArray line = requestLines(forecast).constFirst();
        // The place is rounded to two decimals before it leaves the room: 48.85661 is sent as
        // 48.86, and 2 stays 2.
        QVERIFY2(line.startsWith("GET /v1/forecast?latitude=48.86&longitude=2&current=temperature_2m"), line.constData());
        QVERIFY(line.contains("&daily=temperature_2m_max"));
        QVERIFY(line.contains("&timezone=auto&forecast_days=1"));

        // The same rounded place within ten minutes is answered from the cache.
        room.clock().advance(WeatherProxy::cacheMs - 1);
        QCOMPARE(room.http().get(weather + QStringLiteral("?lat=48.8649&lon=2.004"), a.token).body, first.body);
        QCOMPARE(forecast.requests().size(), 1);
        // The age is now exactly cacheMs, which already counts as expired, so the service is asked
        // a second time.
        room.clock().advance(1);
        const HttpResult fresh = room.http().get(weather + QStringLiteral("?lat=48.86&lon=2"), a.token);
        QCOMPARE(forecast.requests().size(), 2);
        QCOMPARE(Weather::fromJson(fresh.json()).sampledAt, Wire::date(room.clock().now()));
    }

    void weatherFailures_data()
    {
        QTest::addColumn<int>("upstreamStatus");
        QTest::addColumn<QByteArray>("upstreamBody");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        // The body is a good forecast, so the upstream status alone has to cause the failure.
        // Faults of the service give 503; the last three rows are faults of the caller and give
        // 400.
        QTest::newRow("service fails") << 500 << kForecast << QStringLiteral("?lat=1&lon=2") << 503;
        QTest::newRow("answer without a code") << 200 << QByteArray(R"({"current":{"temperature_2m":1,"is_day":1}})")
                                                << QStringLiteral("?lat=1&lon=2") << 503;
        QTest::newRow("not json") << 200 << QByteArray("<html>") << QStringLiteral("?lat=1&lon=2") << 503;
        QTest::newRow("no latitude") << 200 << kForecast << QStringLiteral("?lon=2") << 400;
        QTest::newRow("latitude beyond the pole") << 200 << kForecast << QStringLiteral("?lat=91&lon=2") << 400;
        QTest::newRow("longitude not a number") << 200 << kForecast << QStringLiteral("?lat=1&lon=nan") << 400;
    }
    void weatherFailures()
    {
        QFETCH(int, upstreamStatus);
        QFETCH(QByteArray, upstreamBody);
        QFETCH(QString, query);
        QFETCH(int, status);
        LoopbackHttpServer forecast;
        forecast.respond(upstreamStatus, upstreamBody);
        RoomFixture room([&](RoomConfig &c) { c.weatherUrl = forecastUrl(forecast); });
        const Member a = room.createCouple(QStringLiteral("device-a"));
        const QString weather = QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/weather") + query;
        QCOMPARE(room.http().get(weather, a.token).status, status);
        if (status == 503) {
            // A failure is not kept: the next request asks again and gets the answer.
            forecast.respond(200, kForecast);
            QCOMPARE(room.http().get(weather, a.token).status, 200);
            // One request for the failure and one for the retry; a cached failure would have left
            // the count at 1.
            QCOMPARE(forecast.requests().size(), 2);
        }
    }

    void weatherServiceUnreachable()
    {
        RoomFixture room; // the fixture points the forecast service at a closed port
        const Member a = room.createCouple(QStringLiteral("device-a"));
        const HttpResult r = room.http().get(QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/weather?lat=1&lon=2"), a.token);
        QCOMPARE(r.status, 503);
        // The code tells this 503 from that of a feature that is not set up, which says
        // not_configured.
        QCOMPARE(r.code(), QStringLiteral("upstream_failed"));
    }

    void oversizedRequestsAndIdleConnectionsAreDropped()
    {
        RoomFixture room([](RoomConfig &c) {
            // Small limits keep the test quick: 65536 bytes for a request and 300 ms of silence.
            c.http.requestBytes = 64 * 1024;
            c.http.idleTimeout = std::chrono::milliseconds(300);
        });
        QTcpSocket big;
        big.connectToHost(QHostAddress::LocalHost, room.server().port());
        QVERIFY(big.waitForConnected(5000));
        // The announced 1000000 bytes and the 204800 really written are both over the limit, so
        // the room may drop the connection on either ground.
        big.write("POST /couples HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n");
        big.write(QByteArray(200 * 1024, '{'));
        // The spy is in place before the event loop runs again, and the disconnection is only
        // noticed there, so the signal cannot be missed.
        QSignalSpy closed(&big, &QTcpSocket::disconnected);
        QVERIFY(closed.wait(5000));

        // Within the limit, the same connection serves request after request.
        QTcpSocket keep;
        keep.connectToHost(QHostAddress::LocalHost, room.server().port());
        QVERIFY(keep.waitForConnected(5000));
        // The second round shows that the connection stayed open after the first answer. An
        // unknown path needs no couple or token.
        for (int i = 0; i < 2; ++i) {
            keep.write("GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n");
            // bytesAvailable() is asked first because waitForReadyRead() waits for new data and
            // would not report bytes that have already been read in.
            QTRY_VERIFY_WITH_TIMEOUT(keep.bytesAvailable() > 0 || keep.waitForReadyRead(100), 5000);
            QVERIFY(keep.readAll().startsWith("HTTP/1.1 404"));
        }
        // A connection that stays quiet is closed.
        QSignalSpy idle(&keep, &QTcpSocket::disconnected);
        // The wait of 5 seconds leaves ample room for the 300 ms idle timeout.
        QVERIFY(idle.wait(5000));
    }

    void servesHttpsWithTheConfiguredCertificate()
    {
        // Declared before the room, so it is destroyed after it and the certificate files last as
        // long as the room does.
        QTemporaryDir dir;
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        // -nodes leaves the key unencrypted, so nothing asks for a passphrase. The subjectAltName
        // is needed because the client connects to an IP address and checks the certificate
        // against it.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                       QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // Only a missing program skips the test; an openssl that starts and then fails makes the
        // test fail.
        if (!openssl.waitForStarted(5000))
            QSKIP("openssl is not installed; it makes the test certificate");
        QVERIFY(openssl.waitForFinished(30'000));
        QCOMPARE(openssl.exitCode(), 0);

        RoomFixture room([&](RoomConfig &c) {
            c.tlsCertificateFile = cert;
            c.tlsKeyFile = key;
        });
        QCOMPARE(room.url().scheme(), QStringLiteral("https"));
        const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
        // The default TLS configuration belongs to the whole process. The guard puts it back even
        // when a failing QCOMPARE returns early, so later tests do not inherit this one's
        // certificate list.
        auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(previous); });
        QSslConfiguration trusting = previous;
        // A self-signed certificate is its own issuer, so listing it as the only CA lets
        // verification stay switched on.
        trusting.setCaCertificates(QSslCertificate::fromPath(cert));
        QSslConfiguration::setDefaultConfiguration(trusting);
        const Member a = room.createCouple(QStringLiteral("device-a"));
        QVERIFY(a.token.startsWith(QStringLiteral("pk1.")));
        QCOMPARE(room.http().get(QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/snapshot"), a.token).status, 200);

        // Plain HTTP on the TLS port gets no answer.
        HttpTestClient plain(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(room.server().port())));
        // Status 0 means that no HTTP response arrived, not even an error or a redirect.
        QCOMPARE(plain.get(QStringLiteral("/couples")).status, 0);
    }

    void mappingAnOpenMeteoAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("isDay");
        QTest::newRow("is_day 0") << QByteArray(R"({"current":{"temperature_2m":1,"is_day":0,"weather_code":0}})") << true << false;
        // Only 1 counts as day; any other number tested here maps to night and is not an error.
        QTest::newRow("is_day 2") << QByteArray(R"({"current":{"temperature_2m":1,"is_day":2,"weather_code":0}})") << true << false;
        QTest::newRow("empty daily arrays") << QByteArray(R"({"current":{"temperature_2m":1,"is_day":1,"weather_code":0},"daily":{"temperature_2m_max":[],"temperature_2m_min":[]}})")
                                             << true << true;
        // An empty array means no high or low, but a daily object that lacks one of the two arrays
        // fails the whole answer.
        QTest::newRow("daily without min") << QByteArray(R"({"current":{"temperature_2m":1,"is_day":1,"weather_code":0},"daily":{"temperature_2m_max":[1]}})")
                                            << false << true;
        // With ok false the isDay column is not looked at.
        QTest::newRow("no current") << QByteArray(R"({"daily":null})") << false << true;
    }
    void mappingAnOpenMeteoAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, ok);
        QFETCH(bool, isDay);
        // Calls the mapping directly, without a room or a server. The time goes in as milliseconds
        // and Date counts seconds, so 1000 becomes Date(1).
        const auto weather = WeatherProxy::mapAnswer(answer, 1000);
        QCOMPARE(weather.has_value(), ok);
        if (ok) {
            const Weather w = Weather::fromJson(*weather);
            QCOMPARE(w.isDay, isDay);
            // This holds for each accepted row because none carries a daily maximum; a row with
            // one would need its own column.
            QCOMPARE(w.hiC, std::nullopt);
            QCOMPARE(w.sampledAt, Date(1));
        }
    }
};

// The QCoreApplication made here supplies the event loop that the sockets and signal spies depend
// on.
QTEST_GUILESS_MAIN(TestRoomEndpoints)
#include "tst_room_endpoints.moc"
