/*
 * Checks that HttpPlaceNamer turns coordinates into place facts through a reverse-geocoding
 * request and keeps its requests sixty seconds apart. Rig connects the namer to a loopback server
 * and to a fake sleeper that also drives its clock, so time moves only when a test advances it. A
 * call made too early first asks the sleeper for the remaining time and sends its request
 * afterwards. Tests that look at such a waiting call run settleEvents first, so that it has
 * reached the wait.
 */
#include "core/presence/location/HttpPlaceNamer.h"
#include "core/sync/PlinketCoreError.h"

#include "fakes/FakeSleeper.h"
#include "fakes/LoopbackHttpServer.h"
#include "fakes/TaskRunning.h"
#include "support/TestSupport.h"

#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace plinket;
using namespace plinket::test;

namespace {

// name and display_name differ, so the expected facts show that the short one is used.
const QByteArray parisAnswer = R"({"place_id":1,"lat":"48.8566","lon":"2.3522","name":"Hôtel de Ville",)"
                               R"("display_name":"Hôtel de Ville, Paris","address":{"road":"Rue de Rivoli",)"
                               R"("suburb":"Le Marais","city":"Paris","country":"France"}})";

// A namer on a loopback geocoder, paced on virtual time.
struct Rig {
    // The order of the members matters: namer is built from the other three, so it comes last and
    // is destroyed first.
    LoopbackHttpServer server;
    QNetworkAccessManager session;
    std::shared_ptr<FakeSleeper> sleeper = std::make_shared<FakeSleeper>();
    // Virtual time starts at 5000, so the first request is stamped 5000 and one made 60 seconds
    // later 5060. The lambda captures this, so a Rig has to stay where it was created.
    HttpPlaceNamer namer{&session, server.url(QStringLiteral("/geo")), sleeper, [this] { return 5000 + sleeper->now(); }};

    // Runs before the members are destroyed, so events still pending find the server, session and
    // namer alive.
    ~Rig() { settleEvents(); }
};

} // namespace

class TestHttpPlaceNamer : public QObject {
    Q_OBJECT
private slots:
    void asksTheReverseEndpointAsAnApplication()
    {
        Rig rig;
        rig.server.respond(200, parisAnswer);
        const auto facts = runTask(rig.namer.place(48.85661, 2.35222));
        QVERIFY(facts);
        QCOMPARE(rig.server.requests().size(), 1);
        const QByteArray head = rig.server.requests().constFirst();
        // The first line of a request reads method, target, version, separated by spaces; piece 1
        // is the target.
        const QByteArray target = head.left(head.indexOf('\r')).split(' ').value(1);
        const QUrl url(QString::fromLatin1(target));
        QCOMPARE(url.path(), QStringLiteral("/geo/reverse"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue(QStringLiteral("format")), QStringLiteral("jsonv2"));
        // Compared as numbers, so the way the coordinates are written out is left open.
        QCOMPARE(query.queryItemValue(QStringLiteral("lat")).toDouble(), 48.85661);
        QCOMPARE(query.queryItemValue(QStringLiteral("lon")).toDouble(), 2.35222);
        const QByteArray agent = LoopbackHttpServer::header(head, "User-Agent");
        QVERIFY2(agent.startsWith("Plinket/"), agent.constData());
        QCOMPARE(agent, HttpPlaceNamer::userAgent());
    }

    void answerBecomesFacts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("known");
        QTest::addColumn<std::optional<QString>>("locality");
        QTest::addColumn<std::optional<QString>>("subLocality");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::newRow("city and suburb") << parisAnswer << true << std::optional<QString>(QStringLiteral("Paris"))
                                         << std::optional<QString>(QStringLiteral("Le Marais"))
                                         << std::optional<QString>(QStringLiteral("Hôtel de Ville"));
        // A town fills the locality and a neighbourhood the part of town when city and suburb are
        // missing. An empty name counts as no name.
        QTest::newRow("a town is the locality")
            << QByteArray(R"({"name":"","address":{"town":"Hay","neighbourhood":"Broad St"}})") << true
            << std::optional<QString>(QStringLiteral("Hay")) << std::optional<QString>(QStringLiteral("Broad St"))
            << std::optional<QString>();
        QTest::newRow("village, no part of town")
            << QByteArray(R"({"address":{"village":"Zell"}})") << true << std::optional<QString>(QStringLiteral("Zell"))
            << std::optional<QString>() << std::optional<QString>();
        // The lack of an address does not make the place unknown; the name alone is enough for
        // facts.
        QTest::newRow("a place without an address") << QByteArray(R"({"name":"Sea"})") << true << std::optional<QString>()
                                                     << std::optional<QString>() << std::optional<QString>(QStringLiteral("Sea"));
        // The geocoder reports an unknown spot with status 200 and an error text, which means no
        // facts and not a failure.
        QTest::newRow("nothing there") << QByteArray(R"({"error":"Unable to geocode"})") << false
                                       << std::optional<QString>() << std::optional<QString>() << std::optional<QString>();
    }
    void answerBecomesFacts()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, known);
        QFETCH(std::optional<QString>, locality);
        QFETCH(std::optional<QString>, subLocality);
        QFETCH(std::optional<QString>, name);
        Rig rig;
        rig.server.respond(200, body);
        const auto facts = runTask(rig.namer.place(1, 2));
        QCOMPARE(facts.has_value(), known);
        // There are no facts to dereference in this case.
        if (!known)
            return;
        QCOMPARE(facts->locality, locality);
        QCOMPARE(facts->subLocality, subLocality);
        QCOMPARE(facts->name, name);
        QCOMPARE(facts->timeZone, std::nullopt); // the place then takes this computer's zone
    }

    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("404") << 404 << QByteArray("{}") << "badServerResponse 404";
        QTest::newRow("503") << 503 << QByteArray() << "badServerResponse 503";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "wire";
        // Valid JSON, but the top level is an array, so it counts as a decoding error like the
        // body that is not JSON.
        QTest::newRow("not an object") << 200 << QByteArray("[1]") << "wire";
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        Rig rig;
        rig.server.respond(status, body);
        const std::exception_ptr thrown = taskError(rig.namer.place(1, 2));
        QString described = describeError(thrown);
        try {
            // std::rethrow_exception may not be given a null pointer, and thrown is null if the
            // task raised nothing.
            if (thrown)
                std::rethrow_exception(thrown);
        } catch (const WireError &) {
            // Replaces the detailed description, so the rows need not repeat the wording of
            // decoding errors; other errors keep theirs.
            described = QStringLiteral("wire");
        } catch (...) {
        }
        QCOMPARE(described, error);
        QCOMPARE(rig.namer.lastRequestAt(), std::optional<double>(5000)); // a failed request counts
    }

    void requestsAreAMinuteApart()
    {
        Rig rig;
        rig.server.respond(200, parisAnswer);
        runTask(rig.namer.place(1, 2));
        rig.sleeper->advance(20);
        auto second = rig.namer.place(1, 2);
        settleEvents();
        // 20 of the 60 seconds have passed, so the second call asks to sleep for 40, and the
        // server has still seen one request.
        QCOMPARE(rig.sleeper->requests(), QList<double>{40});
        QCOMPARE(rig.server.requests().size(), 1);
        rig.sleeper->advance(40);
        runTask(std::move(second));
        QCOMPARE(rig.server.requests().size(), 2);
        // The stamp is the time at which the request went out, 5000 + 20 + 40, not the 5020 at
        // which the call was made.
        QCOMPARE(rig.namer.lastRequestAt(), std::optional<double>(5060));

        // After a long pause there is nothing to wait for.
        rig.sleeper->advance(300);
        runTask(rig.namer.place(1, 2));
        // The third call comes 300 seconds after the second request, so the earlier sleep of 40
        // remains the only one.
        QCOMPARE(rig.sleeper->requests().size(), 1);
    }

    void cancelledWaitLeavesThePacingAlone()
    {
        Rig rig;
        rig.server.respond(200, parisAnswer);
        runTask(rig.namer.place(1, 2));
        rig.sleeper->advance(10);
        CancelSource cancel;
        auto waiting = rig.namer.place(1, 2, cancel.token());
        // Lets the call reach its wait, so that the cancellation hits the sleep and not a call
        // that has yet to start.
        settleEvents();
        cancel.cancel();
        QCOMPARE(describeError(taskError(std::move(waiting))), QStringLiteral("cancelled"));
        // No request was sent, so the stamp stays at 5000 and a later call is still measured from
        // the last real request.
        QCOMPARE(rig.namer.lastRequestAt(), std::optional<double>(5000));
        QCOMPARE(rig.server.requests().size(), 1);
    }

    void baseComesFromTheSetting()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        // Nothing is stored yet, so the default base applies.
        QCOMPARE(HttpPlaceNamer::baseFromSettings(settings), HttpPlaceNamer::defaultBase());
        settings.setValue(QString::fromLatin1(HttpPlaceNamer::settingKey), QStringLiteral("http://127.0.0.1:9/geo"));
        QCOMPARE(HttpPlaceNamer::baseFromSettings(settings), QUrl(QStringLiteral("http://127.0.0.1:9/geo")));
    }
};

QTEST_GUILESS_MAIN(TestHttpPlaceNamer)
#include "tst_httpplacenamer.moc"
