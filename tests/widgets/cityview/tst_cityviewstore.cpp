/*
 * Tests the store that turns view keys into city photographs: when a load starts a capture, how
 * long a photo serves, when the maps key is asked for again, and how pictures are fitted, painted
 * and packed. Fixture surrounds the store with fakes. A load passes the key provider and the
 * renderer factory and then hangs on the fake photographer until the test answers it with a
 * photograph or a failure. Time is moved by hand through the fake clock, so ages and logged
 * durations are exact. The window's log lines are gathered in g_log, which is emptied before each
 * test.
 */
#include "widgets/cityview/CityViewStore.h"
#include "widgets/support/ShaderLibrary.h"
#include "widgets/support/shaders/WindowShaders.h"
#include "platform/desktopsignals/ScreenSleepSource.h"

#include "fakes/Gate.h"
#include "fakes/platform/FakeCityPhotographer.h"
#include "fakes/platform/FakeDesktopSignals.h"
#include "fakes/widgets/FakeViewClock.h"

#include <QSignalSpy>
#include <QtTest>

using namespace plinket;
using namespace plinket::test;

namespace {

QStringList g_log;
void recordWindowLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // Other categories are left out because several tests compare the whole log, and a stray
    // message from Qt would break them.
    if (QByteArray(context.category) == "com.vellumworks.plinket.window")
        g_log.append(message);
}

// An opaque colour passes through the premultiplied format unchanged, so an encoded depth can be
// filled in this way and still be decoded.
QImage filled(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Every pixel of the depth picture stands for 120, the value the tests look for after fitting.
CityRenderPhotograph photographOf(QSize size, bool complete = true, QStringList credits = {"Data A"})
{
    return {filled(size, Qt::darkCyan), filled(size, WindowShaders::encodeDepth(120)), credits, complete};
}

const CityViewKey paneKey(48.85, 2.35, 250, false);

// A store on a fake clock, sleep source, renderer and key provider; the provider answers `answer`,
// held at `providerGate` while it is closed.
struct Fixture {
    FakeViewClock clock;
    FakeScreenSleepSource sleep;
    // Borrowed: the store owns the renderer it was given. Null until the store first asks for one,
    // which captures() allows for.
    FakeCityPhotographer *photographer = nullptr;
    int renderersMade = 0;
    // The fake factory ignores this text, so only whether it is empty matters;
    // missingPageIsLoggedEachTime clears it.
    QString pageRoot = QStringLiteral(":/page");
    std::optional<QString> answer = QStringLiteral("MAPSKEY");
    int providerCalls = 0;
    Gate providerGate;
    // Declared last so that it is destroyed first, while the clock, the sleep source and the gate
    // it uses are still alive.
    std::unique_ptr<CityViewStore> store;

    explicit Fixture(bool withProvider = true)
    {
        CityViewStore::Dependencies deps;
        deps.clock = &clock;
        deps.sleep = &sleep;
        // This callback and the ones below hold `this`, so a fixture has to stay where it was
        // built.
        deps.renderers = [this](const QString &) {
            ++renderersMade;
            auto made = std::make_unique<FakeCityPhotographer>();
            photographer = made.get();
            return made;
        };
        deps.pageRoot = [this] { return pageRoot; };
        store = std::make_unique<CityViewStore>(deps);
        if (withProvider) {
            store->setKeyProvider([this]() -> QCoro::Task<std::optional<QString>> {
                // Counted before the gate, so a request that is still held shows up. The answer is
                // read after the gate, so a test can change it in the meantime.
                ++providerCalls;
                co_await providerGate.pass();
                co_return answer;
            });
        }
    }

    // Ends the captures a test left in flight, so their coroutines finish.
    ~Fixture()
    {
        // Opened first, because a load still waiting for its key may go on to start a capture, and
        // the loop below has to find that one too.
        providerGate.open();
        QCoreApplication::processEvents();
        if (photographer) {
            for (qsizetype i = 0; i < photographer->calls.size(); ++i) {
                // Only unanswered captures are failed; those a test has settled keep their
                // outcome.
                if (!photographer->calls[i].outcome)
                    photographer->fail(i, CityRenderFailure(CityRenderFailure::Kind::noPage));
            }
        }
        // Lets the failed loads run to their end while the store still exists.
        QCoreApplication::processEvents();
    }

    // Counts the calls made so far, settled or not, so it only grows and a rise means that a
    // capture has started.
    int captures() const { return photographer ? int(photographer->calls.size()) : 0; }

    // Loads the key and, when a capture starts, answers it with `outcome` after `seconds` pass.
    void loadAndSettle(const CityViewKey &key, std::variant<CityRenderPhotograph, CityRenderFailure> outcome,
                       double seconds = 0)
    {
        // Serves twice: as the count to compare with, and as the index of the new call, since
        // calls are appended in order.
        const int before = captures();
        auto task = store->load(key);
        QTRY_VERIFY(task.isReady() || captures() > before);
        // The load ended without a capture, so `outcome` goes unused. A test that relies on the
        // outcome has to check for its effect.
        if (captures() == before)
            return;
        // Moves the clock while the capture is in flight, which is what gives it a duration.
        clock.advance(seconds);
        if (auto *failure = std::get_if<CityRenderFailure>(&outcome))
            photographer->fail(before, *failure);
        else
            photographer->succeed(before, std::get<CityRenderPhotograph>(outcome));
        QTRY_VERIFY(task.isReady());
    }

    // Loads and reports whether a capture started; the capture is left in flight.
    bool loadStarts(const CityViewKey &key)
    {
        const int before = captures();
        // A QCoro task starts at once and runs on after its handle is gone, so dropping `task` on
        // return does not cancel the capture.
        auto task = store->load(key);
        // Covers a load that needs a turn of the event loop. With providerGate closed the answer
        // would be false, as no key has come yet.
        QCoreApplication::processEvents();
        return captures() > before;
    }
};

} // namespace

class TestCityViewStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qInstallMessageHandler(recordWindowLog);
        // Puts the store without shaders as the normal case, in which it logs "painted: false"; a
        // test that sets an override has to clear it again.
        ShaderLibrary::setShaderOverride(std::nullopt);
        ShaderLibrary::setBundleHoldsLibraryForTesting(false);
    }
    void init() { g_log.clear(); }

    void loadRules_data()
    {
        QTest::addColumn<QString>("stored"); // "none", "complete", "incomplete", "failed"
        QTest::addColumn<double>("age");     // seconds since the photo or the failure
        QTest::addColumn<bool>("photographs");

        QTest::newRow("no photo") << "none" << 0.0 << true;
        QTest::newRow("complete photo before its renewal") << "complete" << 12599.0 << false;
        // A complete photo is renewed from 12,600 s on but serves until 13,500 s, which leaves 900
        // s for a new capture before the view goes empty. Each limit belongs to the later side:
        // 12,599 does not start one, 12,600 does.
        QTest::newRow("complete photo at its renewal") << "complete" << 12600.0 << true;
        QTest::newRow("incomplete photo before its retry") << "incomplete" << 299.0 << false;
        // An incomplete photo is retried after 300 s, far sooner than a complete one, but is still
        // handed out meanwhile.
        QTest::newRow("incomplete photo at its retry") << "incomplete" << 300.0 << true;
        QTest::newRow("expired photo counts as none") << "complete" << 13500.0 << true;
        QTest::newRow("within the pause after a failure") << "failed" << 89.9 << false;
        QTest::newRow("at the end of the pause after a failure") << "failed" << 90.0 << true;
    }
    void loadRules()
    {
        QFETCH(QString, stored);
        QFETCH(double, age);
        QFETCH(bool, photographs);

        Fixture f;
        if (stored == u"failed")
            f.loadAndSettle(paneKey, CityRenderFailure(CityRenderFailure::Kind::badResponse));
        else if (stored != u"none")
            f.loadAndSettle(paneKey, photographOf({1500, 1700}, stored == u"complete"));
        // Null in the rows without a photo, so the last comparison then checks that none has
        // appeared.
        const CityPhotoRef before = f.store->photo(paneKey, f.clock.now());
        f.clock.advance(age);

        // Leaves the capture unanswered, which is why isCapturing must give the same answer on the
        // next line.
        QCOMPARE(f.loadStarts(paneKey), photographs);
        QCOMPARE(f.store->isCapturing(paneKey), photographs);
        // A renewal leaves the old photo in use while it is valid.
        QCOMPARE(f.store->photo(paneKey, f.clock.now()),
                 age < CityPhoto::keepFor ? before : CityPhotoRef());
    }

    void photoValidity_data()
    {
        QTest::addColumn<double>("at");
        QTest::addColumn<bool>("given");
        QTest::newRow("one millisecond before expiry") << 13499.999 << true;
        QTest::newRow("exactly at expiry") << 13500.0 << false;
        QTest::newRow("after expiry") << 20000.0 << false;
    }
    void photoValidity()
    {
        QFETCH(double, at);
        QFETCH(bool, given);
        Fixture f;
        f.loadAndSettle(paneKey, photographOf({1500, 1700}));
        const Date takenAt = f.clock.now();
        // The time is passed in, so expiry can be probed without moving the clock: 13,499.999 s
        // after the capture the photo is given, at 13,500 s it is not.
        QCOMPARE(bool(f.store->photo(paneKey, takenAt + at)), given);
        // One degree of heading makes another key; the store does not fall back to a near match.
        QVERIFY(!f.store->photo(CityViewKey(48.85, 2.35, 251, false), takenAt));
    }

    void capturePhotographsWhatTheKeyNames_data()
    {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<double>("fov");
        QTest::newRow("pane") << false << 1500 << 1700 << -6.0 << 56.0;
        QTest::newRow("whole") << true << 2600 << 1600 << -4.0 << 46.0;
    }
    void capturePhotographsWhatTheKeyNames()
    {
        QFETCH(bool, wide);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, pitch);
        QFETCH(double, fov);
        Fixture f;
        // Heading 370 shows that the request carries the wrapped value, 10.
        const CityViewKey key(-33.86, 151.2, 370, wide);
        QVERIFY(f.loadStarts(key));
        const auto &call = f.photographer->calls.first();
        QCOMPARE(call.mapsKey, QStringLiteral("MAPSKEY"));
        // Size, pitch and field of view come from the literal rows and not from CityCamera, so a
        // changed shot is noticed here.
        const CityRenderRequest expected{-33.86, 151.2, 10, CityCamera::height, pitch, fov, width, height,
                                         CityCamera::quality().supersample, CityCamera::quality().screenSpaceError};
        QCOMPARE(call.request, expected);
        QCOMPARE(g_log, (QStringList{"window: the key arrived",
                                     QStringLiteral("window: capturing a %1 view").arg(wide ? "whole" : "pane")}));
    }

    void successStoresAtTheTimeItEnds()
    {
        Fixture f;
        QSignalSpy photos(f.store.get(), &CityViewStore::photosChanged);
        QSignalSpy capturing(f.store.get(), &CityViewStore::capturingChanged);
        const Date start = f.clock.now();
        f.loadAndSettle(paneKey, photographOf({1500, 1700}, true, {"Data A", "Data B"}), 12.7);

        const CityPhotoRef photo = f.store->photo(paneKey, f.clock.now());
        QVERIFY(photo);
        // The photo is dated from the end of the capture, 12.7 s after the load began.
        QCOMPARE(photo->takenAt(), start + 12.7);
        QCOMPARE(photo->credits(), (QStringList{"Data A", "Data B"}));
        QVERIFY(photo->complete());
        QVERIFY(!f.store->isCapturing(paneKey));
        QCOMPARE(photos.count(), 1);
        QCOMPARE(capturing.count(), 2); // in, then out
        // Seconds are cut, not rounded: 12.7 becomes 12.
        QCOMPARE(g_log, (QStringList{"window: the key arrived", "window: capturing a pane view",
                                     "window: captured in 12s, complete: true, painted: false"}));
        // The renewal counts from the time the capture ended.
        f.clock.setNow(start + 12.7 + 12599);
        QVERIFY(!f.loadStarts(paneKey));
    }

    void successSweepsExpiredPhotos()
    {
        Fixture f;
        const CityViewKey other(10, 10, 0, false);
        f.loadAndSettle(paneKey, photographOf({10, 10}));
        // Holds on to the old photo, so the time it was taken can still be read after the store
        // has let it go.
        const CityPhotoRef old = f.store->photo(paneKey, f.clock.now());
        // Past the 13,500 s a photo is kept. Expiry alone does not show a sweep, so the check
        // below asks for a time at which the photo was valid.
        f.clock.advance(13600);
        f.loadAndSettle(other, photographOf({10, 10}));
        // Swept: the expired photo is gone even for a time it was valid at.
        QVERIFY(!f.store->photo(paneKey, old->takenAt()));
        QVERIFY(f.store->photo(other, f.clock.now()));
    }

    void failureIsLoggedWithTheKeyScrubbed()
    {
        Fixture f;
        // Two rules are at work: the value after "key=" is cut whatever it is, up to the "&", and
        // the store's own key is cut wherever it stands. The 3.5 s are logged as 3.
        f.loadAndSettle(paneKey,
                        CityRenderFailure::script("tile https://t.example/x?key=OTHER&v=1 refused MAPSKEY (500)"),
                        3.5);
        QCOMPARE(g_log.last(), QStringLiteral("window: capture failed after 3s: tile https://t.example/x?key=…&v=1 "
                                              "refused … (500)"));
        for (const QString &line : std::as_const(g_log))
            QVERIFY2(!line.contains("MAPSKEY") && !line.contains("OTHER"), qPrintable(line));
        QVERIFY(!f.store->isCapturing(paneKey));
        QVERIFY(!f.store->photo(paneKey, f.clock.now()));
    }

    void keyRules_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("asksAgain");
        // The kinds travel as plain ints, which need no metatype of their own, and are cast back
        // in the test.
        const int script = int(CityRenderFailure::Kind::script);
        // A 401 or 403 in a script failure means the key was refused, so it is dropped. After the
        // other failures the same key is used again.
        QTest::newRow("403 drops the key") << script << "imagery refused: 403" << true;
        QTest::newRow("401 drops the key") << script << "HTTP 401 Unauthorized" << true;
        QTest::newRow("another script failure keeps it") << script << "HTTP 500" << false;
        QTest::newRow("no page keeps it") << int(CityRenderFailure::Kind::noPage) << "" << false;
        QTest::newRow("bad answer keeps it") << int(CityRenderFailure::Kind::badResponse) << "" << false;
    }
    void keyRules()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(bool, asksAgain);
        Fixture f;
        f.loadAndSettle(paneKey, CityRenderFailure(CityRenderFailure::Kind(kind), message));
        QCOMPARE(f.providerCalls, 1);
        // Past the failure pause but within two minutes of the first ask.
        f.clock.advance(90);
        // A changed answer makes a repeated request visible: the capture carries NEWKEY only if
        // the provider was really asked again.
        f.answer = QStringLiteral("NEWKEY");
        QVERIFY(f.loadStarts(paneKey));
        // The second ask comes 90 s after the first, so the two-minute wait applies to a missing
        // key, not to one that was refused.
        QCOMPARE(f.providerCalls, asksAgain ? 2 : 1);
        QCOMPARE(f.photographer->calls.last().mapsKey, asksAgain ? QStringLiteral("NEWKEY") : QStringLiteral("MAPSKEY"));
    }

    void emptyKeyWaitsTwoMinutes_data()
    {
        QTest::addColumn<std::optional<QString>>("answer");
        // A present but empty text and no value at all are treated alike: neither counts as a key.
        QTest::newRow("empty text") << std::optional<QString>(QString());
        QTest::newRow("nothing") << std::optional<QString>();
    }
    void emptyKeyWaitsTwoMinutes()
    {
        QFETCH(std::optional<QString>, answer);
        Fixture f;
        f.answer = answer;
        QVERIFY(!f.loadStarts(paneKey));
        QCOMPARE(f.providerCalls, 1);
        QCOMPARE(g_log, QStringList{"window: no key yet; asking again in two minutes"});
        f.clock.advance(119.9);
        // At 119.9 s the provider is left alone; the last tenth of a second completes the two
        // minutes and the next load asks.
        QVERIFY(!f.loadStarts(paneKey));
        QCOMPARE(f.providerCalls, 1);
        f.answer = QStringLiteral("MAPSKEY");
        f.clock.advance(0.1);
        QVERIFY(f.loadStarts(paneKey));
        QCOMPARE(f.providerCalls, 2);
        QVERIFY(g_log.contains("window: the key arrived"));
    }

    void oneKeyRequestAtATime()
    {
        Fixture f;
        // Has to be closed before the first load, since each load runs straight on to the
        // provider.
        f.providerGate.close();
        const CityViewKey other(1, 2, 3, false);
        auto first = f.store->load(paneKey);
        auto second = f.store->load(other);
        auto third = f.store->load(paneKey);
        QCOMPARE(f.providerCalls, 1);
        QCOMPARE(f.captures(), 0);
        f.providerGate.open();
        // Two keys, two captures: both loads that waited go on with the one key that arrived.
        QTRY_COMPARE(f.captures(), 2);
        QCOMPARE(f.providerCalls, 1);
        QCOMPARE(g_log.count("window: the key arrived"), 1);
        // The third load of the same key found its capture under way.
        QVERIFY(third.isReady());
        // Captures of different keys share one renderer.
        QCOMPARE(f.renderersMade, 1);
    }

    void sameKeyTwiceStartsOneCapture()
    {
        Fixture f;
        auto first = f.store->load(paneKey);
        auto second = f.store->load(paneKey);
        // A load whose capture is already under way returns at once and does not wait for it, so a
        // finished load does not mean that a photo is there.
        QVERIFY(second.isReady());
        QVERIFY(!first.isReady());
        QCOMPARE(f.captures(), 1);
    }

    void displaysAsleepHoldCaptures()
    {
        Fixture f;
        // The first load starts watching; until a change arrives the displays count as awake.
        QVERIFY(f.loadStarts(CityViewKey(5, 5, 5, false)));
        f.sleep.set(true);
        QVERIFY(!f.loadStarts(paneKey));
        f.sleep.set(false);
        // The clock has not moved since the refusal, so being asleep does not count as a failure
        // and starts no pause.
        QVERIFY(f.loadStarts(paneKey));
    }

    void withoutProviderNothingIsPhotographed()
    {
        Fixture f(false);
        QVERIFY(!f.loadStarts(paneKey));
        // The provider is looked for before a renderer is made, so a store without one stays idle
        // and silent.
        QCOMPARE(f.renderersMade, 0);
        QVERIFY(g_log.isEmpty());
    }

    void missingPageIsLoggedEachTime()
    {
        Fixture f;
        f.pageRoot.clear();
        QVERIFY(!f.loadStarts(paneKey));
        QVERIFY(!f.loadStarts(paneKey));
        QCOMPARE(g_log.count("window: the city page is missing from the bundle"), 2);
        QVERIFY(!f.store->isCapturing(paneKey));
        f.pageRoot = QStringLiteral(":/page");
        // Starts at the same clock time as the two refusals: a missing page begins no 90 s pause,
        // and a load works as soon as the page is there.
        QVERIFY(f.loadStarts(paneKey));
    }

    void keep_data()
    {
        QTest::addColumn<QSize>("delivered");
        QTest::addColumn<QSize>("kept");
        QTest::newRow("the shot's size stays") << QSize(1500, 1700) << QSize(1500, 1700);
        QTest::newRow("twice the shot shrinks") << QSize(3000, 3400) << QSize(1500, 1700);
        // One side over the limit is enough. The picture then takes the shot's exact size, here
        // with the width going from 1600 to 1500 and the height from 1000 to 1700.
        QTest::newRow("wider only shrinks, aspect not kept") << QSize(1600, 1000) << QSize(1500, 1700);
        QTest::newRow("smaller is never enlarged") << QSize(750, 850) << QSize(750, 850);
    }
    void keep()
    {
        QFETCH(QSize, delivered);
        QFETCH(QSize, kept);
        CityRenderPhotograph photograph = photographOf(delivered, false, {"A"});
        // Two depths in halves: nearest sampling keeps only those two values.
        {
            // The inner block ends the painter before the picture is read, as a QImage must not be
            // used elsewhere while a painter is active on it.
            QPainter p(&photograph.depth);
            p.fillRect(QRect(0, 0, delivered.width() / 2, delivered.height()), QColor(WindowShaders::encodeDepth(900)));
        }
        const CityRenderPhotograph fitted = CityViewStore::keep(photograph, QSize(1500, 1700));
        QCOMPARE(fitted.color.size(), kept);
        QCOMPARE(fitted.depth.size(), kept);
        QCOMPARE(fitted.credits, QStringList{"A"});
        QVERIFY(!fitted.complete);
        QCOMPARE(QColor(fitted.color.pixel(kept.width() / 2, kept.height() / 2)), QColor(Qt::darkCyan));
        // Looks at both edges and two pixels either side of the seam; at a width of 1500 that is x
        // = 0, 748, 752 and 1499. Blending two encoded depths would decode to a distance that is
        // in neither half.
        for (int x : {0, kept.width() / 2 - 2, kept.width() / 2 + 2, kept.width() - 1}) {
            const auto metres = WindowShaders::decodeDepth(fitted.depth.pixel(x, kept.height() / 2));
            QCOMPARE(metres, x < kept.width() / 2 ? 900 : 120);
        }
    }

    void paintUsesTheShaderFunction()
    {
        const CityRenderPhotograph photograph = photographOf({40, 30});
        // An empty library has no paint function, so nothing is returned and the caller keeps the
        // unpainted picture.
        QVERIFY(!CityViewStore::paint(ShaderLibrary(), photograph.color, photograph.depth));
        const auto painted = CityViewStore::paint(ShaderLibrary::builtIn(), photograph.color, photograph.depth);
        QVERIFY(painted);
        QCOMPARE(painted->size(), QSize(40, 30));
    }

    void paintedWhenShadersArePresent()
    {
        ShaderLibrary library;
        // The store finds the function by this name, so the text has to match what it looks up.
        library.add(QStringLiteral("cityPaint"), ShaderLibrary::ImageFunction(&WindowShaders::cityPaint));
        ShaderLibrary::setShaderOverride(library);
        Fixture f;
        const CityRenderPhotograph photograph = photographOf({40, 30});
        f.loadAndSettle(paneKey, photograph);
        // The override is global. It is cleared before the checks below because a failed check
        // returns at once and would leave it set for later tests.
        ShaderLibrary::setShaderOverride(std::nullopt);
        const CityPhotoRef photo = f.store->photo(paneKey, f.clock.now());
        QVERIFY(photo);
        const auto expected = CityViewStore::paint(library, photograph.color, photograph.depth);
        QVERIFY(expected);
        QCOMPARE(photo->color(), *expected);
        // Converted to the same format first, so that a mere difference of format cannot pass for
        // paint.
        QVERIFY(photo->color() != photograph.color.convertToFormat(photo->color().format()));
        QCOMPARE(g_log.last(), QStringLiteral("window: captured in 0s, complete: true, painted: true"));
    }

    // Without shaders the photograph is stored unpainted, packed without loss: no pixel of either
    // picture changes.
    void unpaintedPhotoKeepsItsPictures()
    {
        CityRenderPhotograph photograph = photographOf({64, 48});
        // A fixed seed gives the same noise on each run, and noise shows up any lossy packing that
        // a flat colour would hide.
        QRandomGenerator random(3);
        for (int y = 0; y < photograph.color.height(); ++y) {
            for (int x = 0; x < photograph.color.width(); ++x) {
                // Forces full alpha: the picture is premultiplied, where a pixel with less alpha
                // could not hold any colour whatever.
                photograph.color.setPixel(x, y, random.generate() | 0xFF000000);
                photograph.depth.setPixel(x, y, WindowShaders::encodeDepth(std::uint16_t(random.bounded(65536))));
            }
        }
        Fixture f;
        f.loadAndSettle(paneKey, photograph);
        const CityPhotoRef photo = f.store->photo(paneKey, f.clock.now());
        QVERIFY(photo);
        QCOMPARE(photo->color(), photograph.color);
        // The photo returns its depth as ARGB32, and images of different formats would not compare
        // by their raw pixels alone.
        QCOMPARE(photo->depth(), photograph.depth.convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(g_log.last(), QStringLiteral("window: captured in 0s, complete: true, painted: false"));
    }

    // A stored photo keeps its depth in 16 bits a pixel and gives it back as it came: every
    // distance, the sky's among them, at every pixel.
    void photoKeepsItsDepthWhole()
    {
        // The odd width matters: 37 pixels of 16 bits take 74 bytes, and QImage pads each line to
        // 76, so code that overlooked the padding would shift the lines.
        QImage depth(37, 5, QImage::Format_ARGB32);
        for (int y = 0; y < depth.height(); ++y)
            for (int x = 0; x < depth.width(); ++x)
                depth.setPixel(x, y, WindowShaders::encodeDepth(std::uint16_t((x * 1789 + y * 65521) % 65536)));
        depth.setPixel(0, 0, WindowShaders::encodeDepth(WindowShaders::skyDepth));
        QImage colour(depth.size(), QImage::Format_ARGB32_Premultiplied);
        colour.fill(Qt::darkCyan);
        const auto photo = CityPhoto::make(colour, depth, {}, Date(0), true);
        const QImage back = photo->depth();
        QCOMPARE(back.size(), depth.size());
        for (int y = 0; y < depth.height(); ++y)
            for (int x = 0; x < depth.width(); ++x)
                QCOMPARE(back.pixel(x, y), depth.pixel(x, y));
        // A photo without a depth picture gives back a null one instead of failing.
        QVERIFY(CityPhoto::make(colour, QImage(), {}, Date(0), true)->depth().isNull());
    }

    void describe_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        const int script = int(CityRenderFailure::Kind::script);
        QTest::newRow("no page") << int(CityRenderFailure::Kind::noPage) << "" << "K" << "the page never loaded";
        QTest::newRow("bad answer") << int(CityRenderFailure::Kind::badResponse) << "" << "K"
                                    << "the page answered with no pictures";
        // A value after "key=" ends at "&", a quote or a space, so the text around it stays
        // readable. The three values here are cut whether or not they are the known key.
        QTest::newRow("key and other key= values")
            << script << "GET /t?key=SECRET&a=1 failed; key=abc\"x key=q r" << "SECRET"
            << "GET /t?key=…&a=1 failed; key=…\"x key=… r";
        QTest::newRow("the key anywhere") << script << "bad SECRET! (SECRET)" << "SECRET" << "bad …! (…)";
        // With an empty key there is nothing to search for, and the text has to come through
        // whole.
        QTest::newRow("no key to scrub") << script << "plain" << "" << "plain";
    }
    void describe()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(QString, key);
        QFETCH(QString, text);
        const auto failure = std::make_exception_ptr(CityRenderFailure(CityRenderFailure::Kind(kind), message));
        QCOMPARE(CityViewStore::describe(failure, key), text);
        // Exceptions other than CityRenderFailure are described by their what() text, and "key="
        // values are cut from that as well.
        QCOMPARE(CityViewStore::describe(std::make_exception_ptr(std::runtime_error("boom key=1")), key),
                 QStringLiteral("boom key=…"));
    }
};

// Supplies the application object whose event loop the QTRY waits and processEvents calls run on.
QTEST_MAIN(TestCityViewStore)
#include "tst_cityviewstore.moc"
