// The weather at this computer's place, the window key for the city views, and connecting the
// calendar, against loopback servers and virtual time.

#include "fakes/ScriptedHttpServer.h"
#include "fakes/app/ModelHarness.h"
#include "server/RoomTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTest>
#include <QTimeZone>

using namespace plinket;
using namespace plinket::test;

// Lets the status be a column of test data and be read back with QFETCH; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(plinket::CalendarStatus)

namespace {

const QString couple = QStringLiteral("c0ffee");

Here placeAt(double lat, std::optional<Weather> weather = std::nullopt)
{
    Here here;
    here.lat = lat;
    here.lon = 2.35;
    here.label = QStringLiteral("Marais");
    here.tz = QStringLiteral("Europe/Paris");
    here.since = Date(harnessEpoch);
    here.sampledAt = Date(harnessEpoch);
    here.weather = weather;
    return here;
}

Weather weatherAt(double tempC, Date at)
{
    Weather w;
    w.tempC = tempC;
    w.code = 0;
    w.isDay = true;
    w.sampledAt = at;
    return w;
}

// Made with the app's own Weather JSON, the form in which the room answers.
QByteArray weatherBody(double tempC)
{
    return QByteArray::fromStdString(Wire::dump(weatherAt(tempC, Date(harnessEpoch)).toJson()));
}

// The public service has its own field names. Its 7.5 degrees differ from the 21 used for the
// room, so a test can tell which of the two answered.
const QByteArray meteoBody = "{\"latitude\":48.86,\"longitude\":2.35,\"timezone\":\"Europe/Paris\",\"current_units\":{},"
                             "\"current\":{\"time\":\"2024-05-01T14:00\",\"interval\":900,\"temperature_2m\":7.5,"
                             "\"apparent_temperature\":6.0,\"is_day\":1,\"weather_code\":3}}";

// Matches part of the target, so a query after the path does not matter: "/weather?lat=48.5"
// counts for "/weather".
int requestsTo(const ScriptedHttpServer &server, const QByteArray &path)
{
    int count = 0;
    for (const HttpRequest &request : server.requests())
        count += request.target.contains(path) ? 1 : 0;
    return count;
}

// Runs a task that gives a value to its end on virtual time.
template <typename T>
T runFor(ModelHarness &h, QCoro::Task<T> task)
{
    // Shared between this function and the wrapper coroutine, which writes the value once the task
    // ends. The wrapper takes task and pointer as parameters, because captures would die with the
    // temporary lambda while the coroutine is suspended. T must be default constructible.
    auto out = std::make_shared<T>();
    h.runAdvancing([](QCoro::Task<T> t, std::shared_ptr<T> o) -> QCoro::Task<void> { *o = co_await t; }(std::move(task), out));
    return *out;
}

} // namespace

class TestWeatherKeyCalendar : public QObject {
    Q_OBJECT

private slots:
    void weatherIsFetchedOnlyWhenStale_data()
    {
        QTest::addColumn<double>("age");
        QTest::addColumn<int>("fetches");
        // The limit is 3 × 3600 = 10800 seconds and still counts as fresh; only an age above it
        // leads to a fetch.
        QTest::newRow("exactly three hours is fresh") << 10800.0 << 0;
        QTest::newRow("a second more is stale") << 10801.0 << 1;
        // A negative age stands for a place published without weather.
        QTest::newRow("none yet") << -1.0 << 1;
    }

    void weatherIsFetchedOnlyWhenStale()
    {
        QFETCH(double, age);
        ScriptedHttpServer room;
        room.respond(200, weatherBody(21));
        ModelHarness h;
        h.settings->setValue("serverURL", room.url().toString());
        AppModel &m = h.build();
        h.restoreWith(testToken(couple, PartnerID::a));
        std::optional<Weather> weather;
        if (age >= 0)
            weather = weatherAt(3, Date(h.now().seconds - age));
        // Replies are children of the network manager. Restoring the session may have started some
        // already, so only the difference belongs to publishHere.
        const qsizetype before = h.network.findChildren<QNetworkReply *>().size();
        m.publishHere(placeAt(48.5, weather));
        // A fetch starts its request at once.
        QTEST(int(h.network.findChildren<QNetworkReply *>().size() - before), "fetches");
        QFETCH(int, fetches);
        // The request was started above but reaches the loopback server only when events run,
        // hence the retrying check.
        QTRY_COMPARE(requestsTo(room, "/weather"), fetches);
        h.advance(1);
    }

    void theRoomsWeatherIsStoredAndSent()
    {
        ScriptedHttpServer room;
        // Only the weather path gets a useful answer; whatever else the session asks for gets a
        // 404, so the temperature can have come from nowhere else.
        room.setHandler([](const HttpRequest &request) {
            if (request.target.contains("/weather"))
                return HttpResponse{200, weatherBody(21), {}, false};
            return HttpResponse{404, {}, {}, false};
        });
        ModelHarness h;
        h.settings->setValue("serverURL", room.url().toString());
        AppModel &m = h.build();
        h.restoreWith(testToken(couple, PartnerID::a));
        m.publishHere(placeAt(48.5));
        // The place is stored by publishHere at once, so at() finds it; its weather is filled in
        // later, when the answer arrives through real events.
        QTRY_VERIFY(m.presence().here.at(PartnerID::a).weather.has_value());
        QCOMPARE(m.presence().here.at(PartnerID::a).weather->tempC, 21.0);
        // Takes the newest request, so this relies on the weather request being the last one the
        // room received. It must carry the couple's token and the latitude of the place.
        const HttpRequest &asked = room.requests().constLast();
        QCOMPARE(asked.headers.value("authorization"), QByteArray("Bearer ") + testToken(couple, PartnerID::a).toUtf8());
        QVERIFY(asked.target.contains("lat=48.5"));
    }

    void thePublicServiceAnswersWhenTheRoomFails()
    {
        ScriptedHttpServer room;
        room.respond(500, {});
        ScriptedHttpServer meteo;
        meteo.respond(200, meteoBody);
        ModelHarness h;
        h.settings->setValue("serverURL", room.url().toString());
        // Points the public service at a local server, so the fallback can be seen without leaving
        // this computer.
        h.settings->setValue("openMeteoURL", meteo.url().toString());
        AppModel &m = h.build();
        h.restoreWith(testToken(couple, PartnerID::a));
        m.publishHere(placeAt(48.5));
        QTRY_VERIFY(m.presence().here.at(PartnerID::a).weather.has_value());
        // 7.5 is the public service's value: the room's 500 was not the end of the attempt.
        QCOMPARE(m.presence().here.at(PartnerID::a).weather->tempC, 7.5);
        // The public service never sees the token.
        QVERIFY(!meteo.requests().constFirst().headers.contains("authorization"));
    }

    void anAnswerForAPlaceLeftBehindIsDropped()
    {
        ModelHarness h;
        AppModel &m = h.build();
        h.restoreWith(testToken(couple, PartnerID::a));
        // The session's own snapshot fetch ends first, so only weather requests are held below
        // (on a slow machine it used to arrive after the holding began).
        QTRY_VERIFY(!h.snapshots.requestLines().isEmpty());
        h.snapshots.drain();
        // From here on answers are kept back, so two weather requests can be open at the same
        // time.
        h.snapshots.setHolding(true);
        m.publishHere(placeAt(48.5));
        QTRY_COMPARE(h.snapshots.held(), 1);
        // Moves on while the request for 48.5 is still unanswered; the new place starts its own,
        // which makes two held.
        m.publishHere(placeAt(49.5));
        QTRY_COMPARE(h.snapshots.held(), 2);
        // Answers both requests, for the old place and the new one, with the same body.
        h.snapshots.answerAll(200, weatherBody(30));
        QTRY_VERIFY(m.presence().here.at(PartnerID::a).weather.has_value());
        // Gives the answer for the old place time to do harm: had it been applied, the latitude
        // could have gone back to 48.5.
        h.settle();
        QCOMPARE(m.presence().here.at(PartnerID::a).lat, 49.5);
        // Leaving the place stops its fetch.
        m.publishHere(placeAt(50.5));
        QTRY_COMPARE(h.snapshots.held(), 1);
        // Removes the place while its request is open. The answer sent next must not bring the
        // entry back.
        m.publishHere(std::nullopt);
        h.snapshots.answerAll(200, weatherBody(31));
        h.settle();
        QVERIFY(!m.presence().here.count(PartnerID::a));
    }

    void theKeyIsAskedOnceTheTokenArrives()
    {
        ScriptedHttpServer room;
        room.setHandler([](const HttpRequest &request) {
            if (request.target.contains("/window-key"))
                return HttpResponse{200, "{\"key\":\"k-123\"}", {}, false};
            return HttpResponse{503, {}, {}, false};
        });
        ModelHarness h;
        h.settings->setValue("serverURL", room.url().toString());
        AppModel &m = h.build();
        // Shared pointers, because the coroutine started below goes on after its statement has
        // ended and writes here later.
        auto key = std::make_shared<std::optional<QString>>();
        auto done = std::make_shared<bool>(false);
        // Starts at once and suspends while windowKey waits for a token, so the test can move the
        // clock and restore the session in the meantime.
        [](QCoro::Task<std::optional<QString>> t, auto out, auto d) -> QCoro::Task<void> {
            *out = co_await t;
            *d = true;
        }(m.windowKey(), key, done);
        h.advance(5);
        // After 5 virtual seconds without a token the room has not been asked.
        QCOMPARE(requestsTo(room, "/window-key"), 0);
        h.restoreWith(testToken(couple, PartnerID::a));
        // The waiting call must notice the new token within this half second of virtual time. The
        // HTTP answer then needs real events, hence the retrying check below.
        h.advance(0.5);
        QTRY_VERIFY(*done);
        QCOMPARE(*key, std::optional<QString>(QStringLiteral("k-123")));
        // Waiting for the token does not cost extra requests: one call gives one.
        QCOMPARE(requestsTo(room, "/window-key"), 1);
    }

    void noTokenWithinTwentySecondsGivesNoKey()
    {
        ModelHarness h;
        AppModel &m = h.build();
        const double start = h.sleeper->now();
        QCOMPARE(runFor(h, m.windowKey()), std::nullopt);
        // Exact equality works because the clock is virtual: it stands at the deadline itself when
        // the call gives up.
        QCOMPARE(h.sleeper->now() - start, 20.0);
    }

    void keyAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("logged");
        // A room without a key is an ordinary case and logged as information; another failing
        // status is logged as a warning. Both give no key.
        QTest::newRow("none configured") << 503 << QStringLiteral("window key: the board's room has none");
        QTest::newRow("refused") << 500 << QStringLiteral("window key: .+");
    }

    void keyAnswers()
    {
        QFETCH(int, status);
        QFETCH(QString, logged);
        ScriptedHttpServer room;
        room.respond(status, {});
        ModelHarness h;
        h.settings->setValue("serverURL", room.url().toString());
        AppModel &m = h.build();
        h.restoreWith(testToken(couple, PartnerID::a));
        // Also a check, not just a way to keep the output quiet: Qt Test fails the test if the
        // announced message never comes. The pattern is anchored at both ends, so the whole line
        // has to match.
        QTest::ignoreMessage(status == 503 ? QtInfoMsg : QtWarningMsg, QRegularExpression(QLatin1Char('^') + logged + QLatin1Char('$')));
        QCOMPARE(runFor(h, m.windowKey()), std::nullopt);
    }

    void calendar_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<CalendarStatus>("after");
        QTest::addColumn<bool>("unavailable");
        QTest::addColumn<QString>("logged");
        // Opening the page does not mean connected: the status becomes pending.
        QTest::newRow("https page opens") << 200 << QByteArray("{\"redirectUrl\":\"https://accounts.example/auth?x=1\"}")
                                         << QStringLiteral("https://accounts.example/auth?x=1") << CalendarStatus::pending
                                         << false << QString();
        // Plain http is accepted here because the host is this computer.
        QTest::newRow("http page of a room on this computer opens")
            << 200 << QByteArray("{\"redirectUrl\":\"http://127.0.0.1/auth\"}") << QStringLiteral("http://127.0.0.1/auth")
            << CalendarStatus::pending << false << QString();
        // The room answered 200, but a file address is not opened. It is treated as a refusal, so
        // the log line shows HTTP 200 and the status stays not connected.
        QTest::newRow("file page refused") << 200 << QByteArray("{\"redirectUrl\":\"file:///etc/passwd\"}") << QString()
                                           << CalendarStatus::notConnected << false << QStringLiteral("calendar connect refused: HTTP 200");
        QTest::newRow("own scheme refused") << 200 << QByteArray("{\"redirectUrl\":\"plinket://join?code=123456\"}") << QString()
                                            << CalendarStatus::notConnected << false << QStringLiteral("calendar connect refused: HTTP 200");
        QTest::newRow("no redirectUrl") << 200 << QByteArray("{}") << QString() << CalendarStatus::notConnected << false
                                        << QStringLiteral("calendar connect refused: HTTP 200");
        // A plain failure leaves the calendar available; only the 503 in the next row marks it
        // unavailable.
        QTest::newRow("500") << 500 << QByteArray() << QString() << CalendarStatus::notConnected << false
                             << QStringLiteral("calendar connect refused: HTTP 500");
        QTest::newRow("503") << 503 << QByteArray() << QString() << CalendarStatus::notConnected << true
                             << QStringLiteral("calendar connect refused: HTTP 503");
    }

    void calendar()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, opened);
        QFETCH(CalendarStatus, after);
        QFETCH(bool, unavailable);
        QFETCH(QString, logged);
        ScriptedHttpServer room;
        // Captures the row's values by reference, which works because they live until the end of
        // the test, as does the server.
        room.setHandler([&](const HttpRequest &request) {
            if (request.target.contains("/calendar/connect"))
                return HttpResponse{status, body, {}, false};
            return HttpResponse{503, {}, {}, false};
        });
        ModelHarness h;
        h.settings->setValue("serverURL", room.url().toString());
        AppModel &m = h.build();
        h.restoreWith(testToken(couple, PartnerID::a));
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(logged));
        h.runAdvancing(m.connectCalendar());
        // One address at most is handed over for opening, and none when the reply was refused.
        QCOMPARE(h.openedUrls.size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty())
            QCOMPARE(h.openedUrls.constFirst().toString(), opened);
        QCOMPARE(toString(m.presence().calendarStatus.at(PartnerID::a)), toString(after));
        QCOMPARE(m.presence().calendarUnavailable, unavailable);

        // The newest request has to be the calendar one. It is a POST with the token in its header
        // and this computer's time zone in its JSON body.
        const HttpRequest &asked = room.requests().constLast();
        QCOMPARE(asked.method, QByteArray("POST"));
        QCOMPARE(asked.headers.value("authorization"), QByteArray("Bearer ") + testToken(couple, PartnerID::a).toUtf8());
        QCOMPARE(asked.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(QJsonDocument::fromJson(asked.body).object().value("tz").toString(),
                 QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    }

    void calendarWithoutAServerKeepsWhatTheRoomSaidLast()
    {
        ScriptedHttpServer room;
        room.respond(503, {});
        ModelHarness h;
        h.settings->setValue("serverURL", room.url().toString());
        AppModel &m = h.build();
        h.restoreWith(testToken(couple, PartnerID::a));
        QTest::ignoreMessage(QtWarningMsg, "calendar connect refused: HTTP 503");
        h.runAdvancing(m.connectCalendar());
        // The 503 has set the flag; the two failures below must leave it as it is.
        QVERIFY(m.presence().calendarUnavailable);
        // Changed on the running model: the address is read again for each attempt. Nothing
        // listens there, so no HTTP status comes back and the log says "failed" instead of
        // "refused".
        h.settings->setValue("serverURL", ScriptedHttpServer::closedURL().toString());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^calendar connect failed: .+"));
        h.runAdvancing(m.connectCalendar());
        QCOMPARE(toString(m.presence().calendarStatus.at(PartnerID::a)), toString(CalendarStatus::notConnected));
        // Being unable to reach the room says nothing about its calendar, so the last answer
        // stands.
        QVERIFY(m.presence().calendarUnavailable);
        // A room far away over plain http never gets the token.
        h.settings->setValue("serverURL", "http://room.example");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^calendar connect failed: .+"));
        h.runAdvancing(m.connectCalendar());
        // Covers all three attempts: none of them opened a page.
        QVERIFY(h.openedUrls.isEmpty());
    }

    void theRoomWithoutACalendarServiceSaysSo()
    {
        // A real room instead of a scripted one, to show that it gives the 503 which the scripted
        // tests assume.
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        ModelHarness h;
        h.settings->setValue("serverURL", room.url().toString());
        AppModel &m = h.build();
        h.restoreWith(a.token);
        QTest::ignoreMessage(QtWarningMsg, "calendar connect refused: HTTP 503");
        h.runAdvancing(m.connectCalendar());
        // Waits in real time, up to 5 s, as the room runs outside the virtual clock.
        QVERIFY(waitUntil([&] { return m.presence().calendarUnavailable; }, 5000));
        // The slot comes from the restored token, so it is asked for rather than assumed.
        QCOMPARE(toString(m.presence().calendarStatus.at(m.mySlot())), toString(CalendarStatus::notConnected));
    }
};

QTEST_MAIN(TestWeatherKeyCalendar)
#include "tst_weatherkeycalendar.moc"
