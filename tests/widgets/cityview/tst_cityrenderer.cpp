/*
 * Drives the city renderer on a real web engine against small stub pages from the test data folder
 * and checks the pictures, credits, failure texts and page loads that come back. The decode rows
 * hand answer bytes straight to the static decoder and touch no page. The other tests build their
 * own renderer with short timings, so a page kept or dropped in one test never reaches the next.
 * The last test puts a CityViewStore with a fake clock on top of the same renderer, to see a
 * photograph and a refused key through to the store.
 */
#include "widgets/cityview/CityRenderer.h"
#include "widgets/cityview/CityViewStore.h"
#include "widgets/support/shaders/WindowShaders.h"
#include "platform/desktopsignals/ScreenSleepSource.h"

#include "fakes/TaskRunning.h"
#include "fakes/platform/CityRenderFailures.h"
#include "fakes/widgets/FakeViewClock.h"
#include "widgets/support/ShaderLibrary.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

using namespace plinket;
using namespace plinket::test;

// The web engine's own prebuilt code frees some objects through a base of another size, and keeps
// objects until exit; the sanitizer looks at our code, not at the engine's.
extern "C" const char *__asan_default_options()
{
    // The AddressSanitizer runtime finds this function by its C name before main runs; a build
    // without the sanitizer simply never calls it.
    return "new_delete_type_mismatch=0:detect_leaks=0";
}

namespace {

// PLINKET_TEST_DATA_DIR has to be a string literal, because the compiler joins it to the text
// beside it; page("never") then ends in "/citypage/never".
QString page(const char *name)
{
    return QStringLiteral(PLINKET_TEST_DATA_DIR "/citypage/") + QLatin1String(name);
}

// The fields go by position: latitude, longitude, heading, camera height, pitch, field of view,
// width, height, supersampling and screen space error. Only the width varies, and a width of 0
// makes a request the renderer refuses.
CityRenderRequest request(int width = 2)
{
    return {48.85, 2.35, 250, 40, -6, 56, width, 2, 1, 8};
}

// Short limits: every wait of these tests ends in about a second.
CityRenderer::Timing quick()
{
    CityRenderer::Timing timing;
    timing.pollInterval = std::chrono::milliseconds(50);
    timing.pollLimit = 200;
    // Must outlast the gap between two photographs taken back to back, or
    // teardownAfterIdleAndReload would count two loads where it expects one.
    timing.teardownAfter = std::chrono::milliseconds(400);
    // This limit is what ends the capture on the "never" page; each photograph of that row waits
    // it out in full.
    timing.captureTimeout = std::chrono::milliseconds(1500);
    return timing;
}

QStringList g_log;
// Keeps messages of every type and category, so the key would be caught wherever it was logged.
// Nothing is printed while this handler is installed.
void recordLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log.append(message);
}

QString dataUrl(const QByteArray &bytes)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

QByteArray pngBytes()
{
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestCityRenderer : public QObject {
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("outcome"); // "badResponse" or "credits|complete"
        const QString png = dataUrl(pngBytes());
        // `rest` brings its own leading comma, so an empty one leaves an object with just the two
        // pictures, without credits or a complete flag.
        auto answer = [&](const QString &color, const QString &depth, const QString &rest) {
            return QStringLiteral("{\"color\":%1,\"depth\":%2%3}").arg(color, depth, rest).toUtf8();
        };
        const QString ok = u'"' + png + u'"';
        QTest::newRow("both pictures") << answer(ok, ok, ",\"credits\":[\"Data A\"],\"complete\":true")
                                       << "Data A|true";
        // The match is on the exact text and its case, so of four credits three stay. The answer
        // has no "complete" here, and that reads as false.
        QTest::newRow("'Google' alone is dropped, its look-alikes stay")
            << answer(ok, ok, ",\"credits\":[\"Google\",\"google\",\"Google Maps data\",\"Data B\"]")
            << "google,Google Maps data,Data B|false";
        // One entry that is not text empties the whole list, "A" included, and the text "yes" does
        // not pass for a true flag. Neither fault costs the pictures.
        QTest::newRow("credits not all text") << answer(ok, ok, ",\"credits\":[\"A\",3],\"complete\":\"yes\"") << "|false";
        QTest::newRow("credits not a list") << answer(ok, ok, ",\"credits\":\"A\"") << "|false";
        QTest::newRow("no comma") << answer("\"iVBORw0KGgo\"", ok, "") << "badResponse";
        QTest::newRow("not Base64") << answer("\"data:image/png;base64,@@@@\"", ok, "") << "badResponse";
        QTest::newRow("Base64 of no picture") << answer("\"data:,aGVsbG8=\"", ok, "") << "badResponse";
        QTest::newRow("colour not text") << answer("5", ok, "") << "badResponse";
        QTest::newRow("no depth") << QStringLiteral("{\"color\":%1}").arg(ok).toUtf8() << "badResponse";
        QTest::newRow("not an object") << QByteArray("[1,2]") << "badResponse";
        QTest::newRow("nothing") << QByteArray("null") << "badResponse";
    }
    // Both ways out compare against the same column: a bad answer that decodes yields a text with
    // a bar in it and never equals "badResponse", and a good answer that throws does not match its
    // credits.
    void decode()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, outcome);
        try {
            const CityRenderPhotograph photograph = CityRenderer::decode(answer);
            QCOMPARE(photograph.color.size(), QSize(2, 2));
            QCOMPARE(photograph.depth.size(), QSize(2, 2));
            QCOMPARE(photograph.credits.join(u',') + u'|' + QString::fromLatin1(photograph.complete ? "true" : "false"), outcome);
        } catch (const CityRenderFailure &failure) {
            QCOMPARE(failureOf(std::current_exception()), outcome);
        }
    }

    // Qt Test runs this before every other slot, wherever it stands in the class. A skip or a
    // failed check here keeps all the tests from running, the decode rows included.
    void initTestCase()
    {
        // The page must come up once; where the web engine cannot start there is nothing to test.
        CityRenderer probe(page("answers"), quick());
        const QString outcome = failureOf(taskError(probe.photograph(request(), QStringLiteral("K")), 30000));
        if (outcome == u"noPage")
            QSKIP("the web engine did not bring up a page here");
        QCOMPARE(outcome, QStringLiteral("none"));
    }

    void answersAPhotograph()
    {
        CityRenderer renderer(page("answers"), quick());
        const CityRenderPhotograph photograph = runTask(renderer.photograph(request(), QStringLiteral("K")), 30000);
        QCOMPARE(photograph.color.size(), QSize(2, 2));
        // The colours and depths are compared exactly, so any scaling or smoothing between the
        // page and the photograph would show up here.
        QCOMPARE(QColor(photograph.color.pixel(0, 0)), QColor(200, 40, 40));
        QCOMPARE(QColor(photograph.color.pixel(1, 1)), QColor(250, 250, 250));
        QCOMPARE(WindowShaders::decodeDepth(photograph.depth.pixel(0, 0)), 120);
        // pixel() takes x before y, so this is the lower left pixel, where the stub page answers
        // with the sky's marker instead of a distance.
        QCOMPARE(WindowShaders::decodeDepth(photograph.depth.pixel(0, 1)), WindowShaders::skyDepth);
        QCOMPARE(photograph.credits, QStringList{"Data A"});
        QVERIFY(photograph.complete);
        QVERIFY(renderer.hasPage());
    }

    void thePageIsVisibleWhileItPhotographs()
    {
        // A page with no view counts as hidden unless told otherwise: no animation frames, and
        // the tiles load from those.
        CityRenderer renderer(page("frames"), quick());
        QCOMPARE(failureOf(taskError(renderer.photograph(request(), QStringLiteral("K")), 30000)),
                 QStringLiteral("none"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("keepsPage");
        QTest::newRow("page without city") << "nocity" << "noPage" << false;
        QTest::newRow("answer without depth") << "nodepth" << "badResponse" << true;
        // A page that answered badly still works and is kept, but one whose capture hangs is
        // dropped, so the next photograph starts on a fresh page.
        QTest::newRow("capture that never settles") << "never" << "script: capture timed out" << false;
    }
    void failures()
    {
        QFETCH(QString, folder);
        QFETCH(QString, outcome);
        QFETCH(bool, keepsPage);
        CityRenderer::Timing timing = quick();
        // Well below the 200 of quick(), because each row takes two photographs and the page
        // without a city has to be given up both times.
        timing.pollLimit = 10;
        CityRenderer renderer(page(folder.toLatin1().constData()), timing);
        QCOMPARE(failureOf(taskError(renderer.photograph(request(), QStringLiteral("K")), 30000)), outcome);
        QCOMPARE(renderer.hasPage(), keepsPage);
        // The next photograph finds the page kept, or loads it afresh.
        QCOMPARE(failureOf(taskError(renderer.photograph(request(), QStringLiteral("K")), 30000)), outcome);
        // A dropped page costs one load per photograph, so two in all; the load counts even when
        // the page never came up.
        QCOMPARE(renderer.pageLoads(), keepsPage ? 1 : 2);
    }

    void refusedKeyIsScriptFailureAndNeverLogged()
    {
        g_log.clear();
        const auto previous = qInstallMessageHandler(recordLog);
        // A key with quotes and a backslash reaches the page as data, never as script text.
        const QString key = QStringLiteral("SeCr\"e't\\K");
        CityRenderer renderer(page("refuses"), quick());
        const QString outcome = failureOf(taskError(renderer.photograph(request(), key), 30000));
        // The page's own log line can arrive after the failure does, so wait for it while the
        // recorder is still installed.
        QTRY_VERIFY(!g_log.filter("page says").isEmpty());
        qInstallMessageHandler(previous);

        // The failure text itself carries the key in full. Whoever logs it has to scrub it first,
        // as CityViewStore::describe does.
        QCOMPARE(outcome, QStringLiteral("script: imagery refused the key: 403 for key=") + key);
        QVERIFY(renderer.hasPage());
        for (const QString &line : std::as_const(g_log))
            QVERIFY2(!line.contains(u"SeCr"), qPrintable(line));
        // Shows that the page's line was logged with the value cut out, not merely held back.
        QVERIFY(g_log.filter("page says").first().contains(u"key=…"));
    }

    void photographsInOrderThroughAFailure()
    {
        CityRenderer renderer(page("answers"), quick());
        QStringList ended;
        // A coroutine lambda reaches its captures through the lambda object, so `take` has to
        // outlive all three tasks; the wait for three endings below sees to that. The parameters
        // are passed by value and live in each coroutine's own frame.
        auto take = [&](int width, QString name) -> QCoro::Task<void> {
            QString result;
            try {
                co_await renderer.photograph(request(width), QStringLiteral("K"));
                result = name + QStringLiteral(" ok");
            } catch (const CityRenderFailure &failure) {
                result = name + QStringLiteral(" ") + failure.message();
            }
            ended.append(result);
        };
        // QCoro tasks start at once, so all three requests are made before the event loop runs.
        // The second is refused for its width, yet it must end after the first: a bad request
        // waits its turn and does not stop the one behind it.
        auto first = take(2, "first");
        auto second = take(0, "second");
        auto third = take(2, "third");
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 3, 30000);
        QCOMPARE(ended, (QStringList{"first ok", "second no picture of width 0", "third ok"}));
        QCOMPARE(renderer.pageLoads(), 1);
    }

    void teardownAfterIdleAndReload()
    {
        CityRenderer renderer(page("answers"), quick());
        QSignalSpy dropped(&renderer, &CityRenderer::pageDropped);
        runTask(renderer.photograph(request(), QStringLiteral("K")), 30000);
        // A photograph within the idle time finds the page loaded and puts the teardown off.
        runTask(renderer.photograph(request(), QStringLiteral("K")), 30000);
        QCOMPARE(renderer.pageLoads(), 1);
        QCOMPARE(dropped.count(), 0);
        // wait() only sees a signal sent after it is called, which is why the count of 0 is
        // checked first.
        QVERIFY(dropped.wait(5000));
        QVERIFY(!renderer.hasPage());
        runTask(renderer.photograph(request(), QStringLiteral("K")), 30000);
        QCOMPARE(renderer.pageLoads(), 2);
    }

    // The store on the real renderer: a stub page's photograph is stored as it came (never enlarged),
    // and a page that refuses the key makes the store ask for a new one after the failure pause.
    void storeThroughThePage_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("asksAfterPause");
        QTest::newRow("answering page") << "answers" << true << 1;
        // The refusal text holds a 403, so the store drops its key and the second load asks again:
        // 1 + 1 = 2. The answering page keeps its key, and its photo is still fresh after the
        // pause.
        QTest::newRow("page refusing the key") << "refuses" << false << 2;
    }
    void storeThroughThePage()
    {
        QFETCH(QString, folder);
        QFETCH(bool, stored);
        QFETCH(int, asksAfterPause);
        ShaderLibrary::setShaderOverride(std::nullopt);
        ShaderLibrary::setBundleHoldsLibraryForTesting(false);

        // The store gets pointers to the clock and the sleep source, and callbacks that refer to
        // locals, so all of these are declared before it and outlive it.
        FakeViewClock clock;
        NullScreenSleepSource sleep;
        CityViewStore::Dependencies deps;
        deps.clock = &clock;
        deps.sleep = &sleep;
        deps.pageRoot = [&] { return page(folder.toLatin1().constData()); };
        deps.renderers = [](const QString &root) { return std::make_unique<CityRenderer>(root, quick()); };
        CityViewStore store(deps);
        int asks = 0;
        store.setKeyProvider([&]() -> QCoro::Task<std::optional<QString>> {
            ++asks;
            co_return QStringLiteral("K");
        });
        const CityViewKey key(48.85, 2.35, 250, false);
        runTask(store.load(key), 30000);
        QVERIFY(!store.isCapturing(key));
        const CityPhotoRef photo = store.photo(key, clock.now());
        QCOMPARE(bool(photo), stored);
        if (photo) {
            QCOMPARE(photo->color().size(), QSize(2, 2));
            QCOMPARE(photo->credits(), QStringList{"Data A"});
            QVERIFY(photo->complete());
        }
        clock.advance(CityViewStore::failurePause);
        runTask(store.load(key), 30000);
        QCOMPARE(asks, asksAfterPause);
    }
};

int main(int argc, char **argv)
{
    // Has to stay ahead of QApplication: Qt WebEngine has set-up that must be in place before the
    // application object exists.
    CityRenderer::prepareWebEngine();
    QApplication app(argc, argv);
    TestCityRenderer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cityrenderer.moc"
