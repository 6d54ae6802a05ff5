/*
 * Runs the weather sources against scripted HTTP servers on this machine and checks the requests
 * they send, how an answer becomes a Weather, and which error comes out of each failure. The
 * helpers at the top build an answer and the Weather it should yield from one set of numbers, so a
 * table row only has to name what differs. The direct source is tested first, then the room server
 * source with its rules on where the token may go, and last the chain that tries several sources
 * in order. Fetches are coroutine-like tasks: runTask() yields their value and taskError() their
 * exception, which thrownAs() narrows to one type.
 */
#include "core/board/Wire.h"
#include "fakes/FakeWeatherFetcher.h"
#include "fakes/ScriptedHttpServer.h"
#include "fakes/TaskRunning.h"
#include "core/presence/WeatherSources.h"
#include "core/sync/Sleeping.h"
#include "core/sync/WebSocketTransport.h"

#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace plinket;
using namespace plinket::test;
using Items = QList<std::pair<QByteArray, QByteArray>>;

// Lets mapping_data() keep an optional Weather in a test column, whose cells pass through the Qt
// meta-type system. The macro has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(std::optional<plinket::Weather>)

namespace {
// The complete header value, scheme included. The tests compare it unchanged with what the server
// received, so the fetchers must add no prefix of their own.
const QString kAuthorization = QStringLiteral("Bearer pk1.c1.a.s3cret");

// An answer as the service gives it, with `current` and `daily` members spliced in.
QByteArray openMeteo(const QByteArray &current, const QByteArray &daily = {})
{
    // The members around `current` and its own time and interval are surplus to the mapping, so
    // each row built here also shows that they do no harm. The time given here never appears in an
    // expected Weather; sampledAt comes from the caller.
    QByteArray body = "{\"latitude\":48.86,\"longitude\":2.3399997,\"timezone\":\"Europe/Paris\",\"current_units\":{},"
                      "\"current\":{\"time\":\"2024-05-01T14:00\",\"interval\":900"
        + (current.isEmpty() ? QByteArray() : "," + current) + "}";
    // An empty `daily` leaves the member out altogether, while the text "null" puts a JSON null
    // there. The mapping table has a row for each case.
    if (!daily.isEmpty())
        body += ",\"daily\":" + daily;
    return body + "}";
}

// A bare list of members without braces, since openMeteo() adds them. No value may contain a
// comma, because currentWith() cuts this text at each one. The numbers must stay in step with
// fullWeather().
const QByteArray kCurrent = "\"temperature_2m\":18.4,\"apparent_temperature\":17.2,\"is_day\":1,\"weather_code\":3,"
                            "\"cloud_cover_low\":40,\"cloud_cover_mid\":12.5,\"cloud_cover_high\":100,"
                            "\"visibility\":24140,\"wind_direction_10m\":250,\"wind_speed_10m\":11.3";
// Unlike kCurrent this is a whole object with its braces, because openMeteo() inserts it as it
// stands.
const QByteArray kDaily = "{\"time\":[\"2024-05-01\"],\"temperature_2m_max\":[21.5],\"temperature_2m_min\":[9.75]}";

// What kCurrent and kDaily together should map to. Change a number there and it has to change here
// too, or the full-answer tests fail.
Weather fullWeather(Date at)
{
    Weather w;
    w.tempC = 18.4;
    w.feelsC = 17.2;
    w.code = 3;
    w.isDay = true;
    w.hiC = 21.5;
    w.loC = 9.75;
    w.cloudLow = 40;
    w.cloudMid = 12.5;
    w.cloudHigh = 100;
    w.visibilityM = 24140;
    w.windDeg = 250;
    w.windKmh = 11.3;
    w.sampledAt = at;
    return w;
}

// Sets only what an answer cannot do without: temperature, code, day flag and time. The rest stays
// at the defaults of Weather, so a comparison with it also shows that the optional values were
// left unset.
Weather simpleWeather(double tempC, Date at)
{
    Weather w;
    w.tempC = tempC;
    w.code = 0;
    w.isDay = true;
    w.sampledAt = at;
    return w;
}

// The current part of kCurrent with one member replaced (or removed when `value` is empty).
QByteArray currentWith(const QByteArray &key, const QByteArray &value)
{
    QByteArrayList parts;
    // The cut ignores quotes and nesting, which works only because kCurrent is flat and its values
    // hold no commas.
    for (const QByteArray &part : kCurrent.split(',')) {
        if (part.startsWith("\"" + key + "\":"))
            continue;
        parts.append(part);
    }
    // `value` is raw JSON, so text needs its own quotes: "\"18\"" gives a string and "18" a
    // number. The replacement lands at the end of the list, which is fine as the order of JSON
    // members carries no meaning.
    if (!value.isEmpty())
        parts.append("\"" + key + "\":" + value);
    return parts.join(',');
}

std::optional<FetchFailure> failureOf(std::exception_ptr error)
{
    return thrownAs<FetchFailure>(error);
}
} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot it is named after. The network manager is a member, so it outlives the fetchers that the
// tests create with a pointer to it.
class TestWeatherSources : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_session;

private slots:
    void coordinates_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals") << 48.85661 << "48.86";
        // At least one decimal stays, so 2.0 is neither "2" nor "2.00".
        QTest::newRow("whole number") << 2.0 << "2.0";
        QTest::newRow("rounds to zero") << 0.004 << "0.0";
        // The sign survives rounding: -0.004 becomes zero hundredths but is still written "-0.0".
        // workerAsksTheRoomServer() expects the same text in a real request.
        QTest::newRow("rounds to negative zero") << -0.004 << "-0.0";
        // 0.125 has an exact binary form, so this is a true tie at 12.5 hundredths. It goes up to
        // 13; rounding half to even would give 0.12.
        QTest::newRow("half away from zero") << 0.125 << "0.13";
        QTest::newRow("negative half away from zero") << -0.125 << "-0.13";
        QTest::newRow("date line") << -180.0 << "-180.0";
    }
    void coordinates()
    {
        QFETCH(double, degrees);
        QFETCH(QString, text);
        QCOMPARE(weatherCoordinate(degrees), text);
    }

    void openMeteoRequest()
    {
        ScriptedHttpServer server;
        server.respond(200, openMeteo(kCurrent, kDaily));
        // The fixed clock makes sampledAt predictable, so the whole Weather can be compared. The
        // base path ends in a slash and the expected target has only one before v1, so joining
        // must not double it.
        OpenMeteoFetcher fetcher(&m_session, [] { return Date(1); }, server.url(QStringLiteral("/om/")));
        QCOMPARE(runTask(fetcher.weather(48.85661, 2.0)), fullWeather(Date(1)));
        QCOMPARE(server.requests().size(), 1);
        const HttpRequest &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QVERIFY2(request.target.startsWith("/om/v1/forecast?latitude=48.86&longitude=2.0&current="), request.target);
        // Items is a list of pairs, not a map, so the order of the parameters is compared as well
        // as their values.
        QCOMPARE(queryItems(request.target),
                 (Items{{"latitude", "48.86"},
                        {"longitude", "2.0"},
                        {"current", "temperature_2m,apparent_temperature,is_day,weather_code,cloud_cover_low,"
                                    "cloud_cover_mid,cloud_cover_high,visibility,wind_direction_10m,wind_speed_10m"},
                        {"daily", "temperature_2m_max,temperature_2m_min"},
                        {"timezone", "auto"},
                        {"forecast_days", "1"}}));
        // The room server's token has no business in a request to the public forecast service.
        QVERIFY(!request.headers.contains("authorization"));
    }

    void openMeteoDefaultsAndSettings()
    {
        OpenMeteoFetcher plain(&m_session);
        // Dropping the query leaves just the address to compare; openMeteoRequest() covers the
        // parameters.
        QCOMPARE(plain.url(0, 0)->toString(QUrl::RemoveQuery), QStringLiteral("https://api.open-meteo.com/v1/forecast"));
        QTemporaryDir dir;
        // An ini file in a temporary directory keeps the test away from the settings of the user
        // who runs it.
        QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        settings.setValue(OpenMeteoFetcher::settingKey, QStringLiteral("http://127.0.0.1:9/base"));
        QCOMPARE(OpenMeteoFetcher::fromSettings(&m_session, settings).url(0, 0)->toString(QUrl::RemoveQuery),
                 QStringLiteral("http://127.0.0.1:9/base/v1/forecast"));
        // A base with another scheme than HTTP is not taken over: the address falls back to the
        // default host instead of failing. Nothing is sent here, only url() is asked.
        settings.setValue(OpenMeteoFetcher::settingKey, QStringLiteral("ftp://127.0.0.1/"));
        QCOMPARE(OpenMeteoFetcher::fromSettings(&m_session, settings).url(0, 0)->host(),
                 QStringLiteral("api.open-meteo.com"));
    }

    void mapping_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<Weather>>("expected"); // absent: malformed
        // Must equal the time in mapping(), which passes it to weatherFrom(). The quarter second
        // has an exact binary form, so comparing for equality holds.
        const Date at(1714572000.25);
        const std::optional<Weather> malformed;
        // Starts from the full Weather and applies one edit, so a row states only its difference.
        // Such rows must keep kCurrent and kDaily otherwise complete.
        const auto changed = [&](auto &&edit) {
            Weather w = fullWeather(at);
            edit(w);
            return std::optional(w);
        };

        QTest::newRow("full answer") << openMeteo(kCurrent, kDaily) << std::optional(fullWeather(at));
        QTest::newRow("is_day 0 is night") << openMeteo(currentWith("is_day", "0"), kDaily)
                                          << changed([](Weather &w) { w.isDay = false; });
        // Only 1 means day. Any other integer tried here reads as night and is not an error,
        // whereas a value that is no integer makes the answer malformed further down.
        QTest::newRow("is_day 2 is night") << openMeteo(currentWith("is_day", "2"), kDaily)
                                          << changed([](Weather &w) { w.isDay = false; });
        QTest::newRow("no daily part") << openMeteo(kCurrent) << changed([](Weather &w) { w.hiC = w.loC = std::nullopt; });
        QTest::newRow("daily null") << openMeteo(kCurrent, "null")
                                   << changed([](Weather &w) { w.hiC = w.loC = std::nullopt; });
        // An empty series is allowed and just leaves high and low unset, the same result as no
        // daily part at all.
        QTest::newRow("empty daily series")
            << openMeteo(kCurrent, "{\"temperature_2m_max\":[],\"temperature_2m_min\":[]}")
            << changed([](Weather &w) { w.hiC = w.loC = std::nullopt; });
        // The two series are read separately: the high is lost to its null, while the low keeps
        // 9.75 although a null follows it.
        QTest::newRow("null first daily value keeps the rest")
            << openMeteo(kCurrent, "{\"temperature_2m_max\":[null],\"temperature_2m_min\":[9.75,null]}")
            << changed([](Weather &w) { w.hiC = std::nullopt; });
        QTest::newRow("only the first daily value")
            << openMeteo(kCurrent, "{\"temperature_2m_max\":[1,2],\"temperature_2m_min\":[-3,4]}")
            << changed([](Weather &w) {
                   w.hiC = 1;
                   w.loC = -3;
               });
        // Temperature, day flag and weather code are enough for a valid answer. The next row shows
        // that a null in an optional member counts the same as its absence.
        QTest::newRow("optional members missing")
            << openMeteo("\"temperature_2m\":-2.5,\"is_day\":1,\"weather_code\":0") << std::optional(simpleWeather(-2.5, at));
        QTest::newRow("optional members null")
            << openMeteo("\"temperature_2m\":-2.5,\"is_day\":1,\"weather_code\":0,\"apparent_temperature\":null,"
                         "\"cloud_cover_low\":null,\"visibility\":null,\"wind_speed_10m\":null")
            << std::optional(simpleWeather(-2.5, at));
        // An optional value out of range costs only that value, not the whole answer. The rows
        // from here to the temperatures probe the limits from both sides: cloud cover of 100 is
        // kept in the full answer, while 100.5 is dropped.
        QTest::newRow("cloud 100.5 left out") << openMeteo(currentWith("cloud_cover_high", "100.5"), kDaily)
                                             << changed([](Weather &w) { w.cloudHigh = std::nullopt; });
        QTest::newRow("cloud below 0 left out") << openMeteo(currentWith("cloud_cover_low", "-0.1"), kDaily)
                                               << changed([](Weather &w) { w.cloudLow = std::nullopt; });
        QTest::newRow("cloud 0 kept") << openMeteo(currentWith("cloud_cover_mid", "0"), kDaily)
                                     << changed([](Weather &w) { w.cloudMid = 0; });
        // The upper limit is inclusive: 1000000 stays and 1000000.5 goes.
        QTest::newRow("visibility 1000000 kept") << openMeteo(currentWith("visibility", "1000000"), kDaily)
                                                << changed([](Weather &w) { w.visibilityM = 1000000; });
        QTest::newRow("visibility beyond left out") << openMeteo(currentWith("visibility", "1000000.5"), kDaily)
                                                   << changed([](Weather &w) { w.visibilityM = std::nullopt; });
        QTest::newRow("wind 500 kept") << openMeteo(currentWith("wind_speed_10m", "500"), kDaily)
                                      << changed([](Weather &w) { w.windKmh = 500; });
        QTest::newRow("wind 501 left out") << openMeteo(currentWith("wind_speed_10m", "501"), kDaily)
                                          << changed([](Weather &w) { w.windKmh = std::nullopt; });
        // Both ends of the circle are accepted as given; 360 is not folded to 0.
        QTest::newRow("direction 360 kept") << openMeteo(currentWith("wind_direction_10m", "360"), kDaily)
                                           << changed([](Weather &w) { w.windDeg = 360; });
        QTest::newRow("negative direction left out") << openMeteo(currentWith("wind_direction_10m", "-1"), kDaily)
                                                    << changed([](Weather &w) { w.windDeg = std::nullopt; });
        // Temperatures have no range check, neither the current one nor the daily pair, so even
        // -99 comes through as sent.
        QTest::newRow("temperatures pass unchecked")
            << openMeteo(currentWith("temperature_2m", "-95.5"), "{\"temperature_2m_max\":[70],\"temperature_2m_min\":[-99]}")
            << changed([](Weather &w) {
                   w.tempC = -95.5;
                   w.hiC = 70;
                   w.loC = -99;
               });
        // From here on the whole answer is refused. These rows drop or spoil something the mapping
        // insists on, by presence or by type, and none of them yields a partial Weather.
        QTest::newRow("no weather code") << openMeteo(currentWith("weather_code", "")) << malformed;
        QTest::newRow("weather code 3.5") << openMeteo(currentWith("weather_code", "3.5")) << malformed;
        // 3.0 equals 3 as a number, so the mapping has to notice how it was written. A check on
        // the parsed double alone would let this row through.
        QTest::newRow("weather code 3.0 is no integer") << openMeteo(currentWith("weather_code", "3.0")) << malformed;
        // This is 2^64 - 1, above the largest signed 64-bit integer. It must be refused, not
        // wrapped to -1 or clamped.
        QTest::newRow("weather code beyond 64 bits") << openMeteo(currentWith("weather_code", "18446744073709551615"))
                                                    << malformed;
        QTest::newRow("is_day true is no integer") << openMeteo(currentWith("is_day", "true")) << malformed;
        QTest::newRow("no is_day") << openMeteo(currentWith("is_day", "")) << malformed;
        QTest::newRow("no temperature") << openMeteo(currentWith("temperature_2m", "")) << malformed;
        QTest::newRow("temperature as text") << openMeteo(currentWith("temperature_2m", "\"18\"")) << malformed;
        // The wrong type is worse than a missing, null or out-of-range value: even in an optional
        // member it spoils the whole answer.
        QTest::newRow("cloud as text") << openMeteo(currentWith("cloud_cover_low", "\"40\"")) << malformed;
        QTest::newRow("no current") << QByteArray("{\"daily\":" + kDaily + "}") << malformed;
        QTest::newRow("current null") << QByteArray("{\"current\":null}") << malformed;
        // A daily object needs both series. The low is missing here, which is an error, while an
        // empty list for it would not be.
        QTest::newRow("daily without a series") << openMeteo(kCurrent, "{\"temperature_2m_max\":[1]}") << malformed;
        // Only the first entry is used, yet the later ones are still checked for type, so the "x"
        // in second place spoils the answer.
        QTest::newRow("daily series with text")
            << openMeteo(kCurrent, "{\"temperature_2m_max\":[1,\"x\"],\"temperature_2m_min\":[1]}") << malformed;
        QTest::newRow("not JSON") << QByteArray("<html>") << malformed;
        QTest::newRow("empty body") << QByteArray() << malformed;
        QTest::newRow("an array") << QByteArray("[]") << malformed;
    }
    void mapping()
    {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<Weather>, expected);
        const Date at(1714572000.25);
        if (expected) {
            QCOMPARE(OpenMeteoFetcher::weatherFrom(body, at), *expected);
            return;
        }
        try {
            // Reached only for rows without an expected Weather. If the call returns, QFAIL ends
            // the test; an exception of another type is not caught below and fails it too.
            OpenMeteoFetcher::weatherFrom(body, at);
            QFAIL("no failure");
        } catch (const FetchFailure &failure) {
            QCOMPARE(failure, FetchFailure::malformed());
        }
    }

    void openMeteoStampsTheAnswerWhenItArrives()
    {
        bool answered = false;
        // The handler runs when the request reaches the server, so `answered` separates the time
        // before the exchange from the time after it. The flag is declared before the server
        // because the handler holds a reference to it.
        ScriptedHttpServer server([&](const HttpRequest &) {
            answered = true;
            return HttpResponse{200, openMeteo(kCurrent), {}, false};
        });
        int reads = 0;
        OpenMeteoFetcher fetcher(&m_session, [&] {
            ++reads;
            // A clock read before the request would give 1000, one read after it 2000.
            return Date(answered ? 2000 : 1000);
        }, server.url());
        QCOMPARE(runTask(fetcher.weather(1, 1)).sampledAt, Date(2000));
        // One reading in total, which rules out a fetcher that also reads the clock at the start
        // and discards that value.
        QCOMPARE(reads, 1);
    }

    void openMeteoFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("badStatus"); // 0: malformed
        // The body is a perfectly good forecast, yet the status decides: it becomes a bad response
        // with status 500.
        QTest::newRow("500") << 500 << openMeteo(kCurrent) << 500;
        QTest::newRow("404") << 404 << QByteArray() << 404;
        QTest::newRow("429") << 429 << QByteArray("{\"error\":true}") << 429;
        // The same body as in the 429 row. With a success status it is read, has no `current` and
        // so counts as malformed.
        QTest::newRow("success that does not read") << 200 << QByteArray("{\"error\":true}") << 0;
    }
    void openMeteoFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, badStatus);
        ScriptedHttpServer server;
        server.respond(status, body);
        OpenMeteoFetcher fetcher(&m_session, &Date::now, server.url());
        const auto failure = failureOf(taskError(fetcher.weather(1, 1)));
        QVERIFY(failure);
        // badStatus doubles as a switch: 0 selects malformed, any other number the bad response
        // with that status.
        QCOMPARE(*failure, badStatus ? FetchFailure::badResponse(badStatus) : FetchFailure::malformed());
    }

    void transportFailuresPassThrough()
    {
        // The local name hides the openMeteo() helper for the rest of this method.
        OpenMeteoFetcher openMeteo(&m_session, &Date::now, ScriptedHttpServer::closedURL());
        auto error = thrownAs<NetworkError>(taskError(openMeteo.weather(1, 1)));
        QVERIFY(error);
        QCOMPARE(error->code(), int(QNetworkReply::ConnectionRefusedError));

        WorkerWeatherFetcher worker({ScriptedHttpServer::closedURL(), "c1"}, kAuthorization, &m_session);
        error = thrownAs<NetworkError>(taskError(worker.weather(1, 1)));
        QVERIFY(error);
        QCOMPARE(error->code(), int(QNetworkReply::ConnectionRefusedError));

        // The status line says 200 but the last field makes the server drop the connection. That
        // must surface as a network error, not as a malformed answer.
        ScriptedHttpServer dropping([](const HttpRequest &) { return HttpResponse{200, {}, {}, true}; });
        WorkerWeatherFetcher dropped({dropping.url(), "c1"}, kAuthorization, &m_session);
        QVERIFY(thrownAs<NetworkError>(taskError(dropped.weather(1, 1))));
    }

    void workerAsksTheRoomServer()
    {
        ScriptedHttpServer server;
        server.respond(200, "{\"tempC\":21.5,\"code\":61,\"isDay\":false,\"windKmh\":12,\"sampledAt\":1714572000123,"
                            "\"extra\":1}");
        WorkerWeatherFetcher fetcher({server.url(QStringLiteral("/room")), "c1"}, kAuthorization, &m_session);
        // Here the sample time comes from the answer itself, not from a clock as with the direct
        // source. The `extra` member in the body has no effect on the result.
        Weather expected = simpleWeather(21.5, Wire::date(1714572000123));
        expected.code = 61;
        expected.isDay = false;
        expected.windKmh = 12;
        QCOMPARE(runTask(fetcher.weather(48.85661, -0.004)), expected);
        QCOMPARE(server.requests().size(), 1);
        const HttpRequest &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        // The coordinates go out rounded by the rule tested in coordinates(), so 48.85661 is sent
        // as 48.86 and the exact position stays on this side.
        QCOMPARE(request.target, QByteArray("/room/couples/c1/weather?lat=48.86&lon=-0.0"));
        QCOMPARE(request.headers.value("authorization"), kAuthorization.toUtf8());
    }

    void workerFailures()
    {
        ScriptedHttpServer server;
        WorkerWeatherFetcher fetcher({server.url(), "c1"}, kAuthorization, &m_session);
        // One fetcher serves all four requests; respond() sets the next answer and so has to come
        // before each call.
        server.respond(503, "{}");
        QCOMPARE(failureOf(taskError(fetcher.weather(1, 1))), std::optional(FetchFailure::badResponse(503)));
        server.respond(401, {});
        QCOMPARE(failureOf(taskError(fetcher.weather(1, 1))), std::optional(FetchFailure::badResponse(401)));
        server.respond(200, "{\"tempC\":21.5}"); // the decoder's own error comes through
        const auto wireError = thrownAs<WireError>(taskError(fetcher.weather(1, 1)));
        QVERIFY(wireError);
        QVERIFY(wireError->kind() == WireError::Kind::keyNotFound);
        server.respond(200, "not json");
        QVERIFY(thrownAs<WireError>(taskError(fetcher.weather(1, 1))));
    }

    void tokenGoesOnlyToSafeServers_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("safe");
        QTest::newRow("https anywhere") << "https://room.example" << true;
        QTest::newRow("http loopback") << "http://127.0.0.1:8080" << true;
        // The whole 127.x.x.x block is loopback, not just 127.0.0.1.
        QTest::newRow("http other loopback address") << "http://127.4.5.6" << true;
        QTest::newRow("http localhost") << "http://localhost:9" << true;
        QTest::newRow("http IPv6 loopback") << "http://[::1]:9" << true;
        QTest::newRow("http elsewhere") << "http://room.example" << false;
        // The host only begins like a loopback address. A prefix comparison would send the token
        // to a foreign name over plain HTTP.
        QTest::newRow("http lookalike host") << "http://127.0.0.1.room.example" << false;
        QTest::newRow("http private network") << "http://192.168.1.2" << false;
        QTest::newRow("https without a host") << "https:///x" << false;
        QTest::newRow("file") << "file:///tmp/x" << false;
    }
    void tokenGoesOnlyToSafeServers()
    {
        QFETCH(QString, server);
        QFETCH(bool, safe);
        QCOMPARE(mayCarryToken(QUrl(server)), safe);
        // No request leaves for the allowed rows, as only url() is asked. For the others url() is
        // empty, and weather() reports that as malformed.
        WorkerWeatherFetcher fetcher({QUrl(server), "c1"}, kAuthorization, &m_session);
        QCOMPARE(fetcher.url(1, 1).has_value(), safe);
        if (!safe)
            QCOMPARE(failureOf(taskError(fetcher.weather(1, 1))), std::optional(FetchFailure::malformed()));
    }

    void tokenNeverFollowsARedirectToAnotherOrigin()
    {
        ScriptedHttpServer elsewhere;
        // A complete, valid answer: if the redirect were followed, the fetch would succeed and the
        // checks below would notice.
        elsewhere.respond(200, "{\"tempC\":1,\"code\":0,\"isDay\":true,\"sampledAt\":0}");
        const QByteArray target = elsewhere.url(QStringLiteral("/steal")).toEncoded();
        ScriptedHttpServer room([&](const HttpRequest &) {
            return HttpResponse{302, {}, {{"Location", target}}, false};
        });
        WorkerWeatherFetcher fetcher({room.url(), "c1"}, kAuthorization, &m_session);
        QVERIFY(taskError(fetcher.weather(1, 1)));
        QCOMPARE(room.requests().size(), 1);
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void sameOriginRedirectIsFollowed()
    {
        ScriptedHttpServer room([](const HttpRequest &request) {
            // The first request goes to the normal weather path and gets the 307. Its relative
            // Location leads back to this server under /moved, where the second request is
            // answered, so the exchange ends after two.
            if (request.target.startsWith("/moved"))
                return HttpResponse{200, "{\"tempC\":1,\"code\":0,\"isDay\":true,\"sampledAt\":0}", {}, false};
            return HttpResponse{307, {}, {{"Location", "/moved/weather"}}, false};
        });
        WorkerWeatherFetcher fetcher({room.url(), "c1"}, kAuthorization, &m_session);
        QCOMPARE(runTask(fetcher.weather(1, 1)), simpleWeather(1, Date(0)));
        QCOMPARE(room.requests().size(), 2);
        // Within the same origin the token has to go along on the redirected request too, or the
        // room server could not tell who asks.
        QCOMPARE(room.requests().last().headers.value("authorization"), kAuthorization.toUtf8());
    }

    void authorizedRequestShape()
    {
        const QNetworkRequest request = authorizedRequest(QUrl("https://room.example/x"), kAuthorization);
        // The whole list is compared, so any further raw header on the request fails the test.
        QCOMPARE(request.rawHeaderList(), QList<QByteArray>{"Authorization"});
        QCOMPARE(request.rawHeader("Authorization"), kAuthorization.toUtf8());
        QCOMPARE(request.transferTimeout(), 60000);
        // Bypasses any cache when loading, so an earlier answer is not served again.
        QCOMPARE(request.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(), int(QNetworkRequest::AlwaysNetwork));
        // The two redirect tests above depend on this policy: Qt follows a redirect only if
        // scheme, host and port stay the same.
        QCOMPARE(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
                 int(QNetworkRequest::SameOriginRedirectPolicy));
    }

    void firstWorking_data()
    {
        QTest::addColumn<QStringList>("outcomes"); // per fetcher: "ok" or a failure
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<int>("answeredBy"); // -1: NobodyAnswered
        QTest::newRow("no fetchers") << QStringList{} << QStringList{} << -1;
        // The log entry holds the fake's name and the coordinates it was given. A single entry
        // proves that the second source was left alone once the first had answered.
        QTest::newRow("first answers, second never asked") << QStringList{"ok", "ok"} << QStringList{"f0 1.5,-2"} << 0;
        QTest::newRow("bad response falls through") << QStringList{"bad", "ok"}
                                                   << QStringList{"f0 1.5,-2", "f1 1.5,-2"} << 1;
        QTest::newRow("decoding error falls through") << QStringList{"wire", "ok"}
                                                     << QStringList{"f0 1.5,-2", "f1 1.5,-2"} << 1;
        // A cancelled source is treated like any other failure: it does not stop the chain, and
        // the next source is asked.
        QTest::newRow("cancellation falls through") << QStringList{"cancelled", "ok"}
                                                   << QStringList{"f0 1.5,-2", "f1 1.5,-2"} << 1;
        QTest::newRow("all fail") << QStringList{"network", "bad", "cancelled"}
                                 << QStringList{"f0 1.5,-2", "f1 1.5,-2", "f2 1.5,-2"} << -1;
    }
    void firstWorking()
    {
        QFETCH(QStringList, outcomes);
        QFETCH(QStringList, asked);
        QFETCH(int, answeredBy);
        // All fakes append to this one list, which is why it shows the order across sources. It is
        // declared before them because they keep a pointer to it.
        QList<QString> log;
        std::vector<std::shared_ptr<WeatherFetching>> fetchers;
        for (int i = 0; i < outcomes.size(); ++i) {
            auto fake = std::make_shared<FakeWeatherFetcher>(QStringLiteral("f%1").arg(i), &log);
            const QString &outcome = outcomes[i];
            // Source i answers with temperature i and time i, so the result tells which one
            // answered. Any word not listed in this chain, such as "network", ends in the last
            // branch as a network error.
            if (outcome == "ok")
                fake->answer(simpleWeather(i, Date(i)));
            else if (outcome == "bad")
                fake->fail(std::make_exception_ptr(FetchFailure::badResponse(503)));
            else if (outcome == "wire")
                fake->fail(std::make_exception_ptr(WireError(WireError::Kind::keyNotFound, "tempC", "missing")));
            else if (outcome == "cancelled")
                fake->fail(std::make_exception_ptr(CancellationError()));
            else
                fake->fail(std::make_exception_ptr(NetworkError(1, "refused")));
            fetchers.push_back(fake);
        }
        FirstWorkingWeatherFetcher first(fetchers);
        if (answeredBy < 0)
            QVERIFY(thrownAs<NobodyAnswered>(taskError(first.weather(1.5, -2))));
        else
            QCOMPARE(runTask(first.weather(1.5, -2)), simpleWeather(answeredBy, Date(answeredBy)));
        QCOMPARE(log, asked);
    }

    void roomServerDownFallsBackToOpenMeteo()
    {
        ScriptedHttpServer room;
        room.respond(503, {});
        ScriptedHttpServer forecast;
        forecast.respond(200, openMeteo(kCurrent, kDaily));
        // The order of the list is the order of asking: the room server first, the direct source
        // only after its 503.
        FirstWorkingWeatherFetcher first({std::make_shared<WorkerWeatherFetcher>(CoupleEndpoints{room.url(), "c1"},
                                                                                kAuthorization, &m_session),
                                          std::make_shared<OpenMeteoFetcher>(&m_session, [] { return Date(7); },
                                                                             forecast.url())});
        QCOMPARE(runTask(first.weather(48.85661, 2.35222)), fullWeather(Date(7)));
        QCOMPARE(room.requests().size(), 1);
        QCOMPARE(forecast.requests().size(), 1);
        // Falling back must not carry the room server's token along to the forecast service.
        QVERIFY(!forecast.requests().first().headers.contains("authorization"));
    }
};

// Runs without a GUI application but still with an event loop, which the network requests need.
// The .moc include below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestWeatherSources)
#include "tst_weathersources.moc"
