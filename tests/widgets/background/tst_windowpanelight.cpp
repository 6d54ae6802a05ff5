// A window pane's composite under the two-minute light: a new bucket relights the terms kept from
// the last full composite, a light that changes no pixel costs nothing, and anything else makes
// the composite whole.

#include "design/DesignWindowStyles.h"
#include "widgets/background/PaneComposite.h"
#include "widgets/background/WindowPane.h"
#include "widgets/support/ShaderLibrary.h"

#include "fakes/widgets/FakeRenderExecutor.h"
#include "fakes/widgets/FakeViewClock.h"
#include "fakes/widgets/RecordingShaderLibrary.h"

#include <QGraphicsScene>
#include <QSignalSpy>
#include <QtTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// 2024-12-10 in Paris: dusk, and a night with the moon down.
constexpr double kDay = 1'733'788'800;
const Date kDusk(kDay + 16.5 * 3600);
const Date kNight(kDay + 3 * 3600);

Here paris(int code, double windKmh)
{
    Here h;
    h.lat = 48.85;
    h.lon = 2.35;
    h.label = QStringLiteral("paris");
    Weather w;
    w.tempC = 4;
    w.code = code;
    w.windKmh = windKmh;
    h.weather = w;
    return h;
}

// A pane with no city views (the sky alone) on a fake clock and executor, its first composite made.
struct LitPane {
    FakeViewClock clock;
    FakeRenderExecutor executor;
    QGraphicsScene scene;
    WindowPane *pane = nullptr;

    LitPane(const Here &here, Date at)
    {
        BoardEnvironment environment;
        environment.clock = &clock;
        pane = new WindowPane(environment, &executor);
        scene.addItem(pane);
        WindowPaneInputs in;
        in.here = here;
        in.key = CityViewKey(here.lat, here.lon, 250, false);
        in.now = at;
        in.lens = WindowLens::of(DS::Window::Style::oak());
        pane->setInputs(in, QSizeF(300, 340));
        executor.finishAll();
    }

    void change(const std::function<void(WindowPaneInputs &)> &edit)
    {
        WindowPaneInputs in = pane->inputs();
        edit(in);
        pane->setInputs(in, pane->size());
    }
};

int worstStep(const QImage &a, const QImage &b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

} // namespace

class TestWindowPaneLight : public QObject {
    Q_OBJECT
private slots:
    void init() { ShaderLibrary::setShaderOverride(ShaderLibrary::builtIn()); }
    void cleanup() { ShaderLibrary::setShaderOverride(std::nullopt); }

    // The next bucket's composite is relit from the kept terms, and shows what a full composite
    // of that light shows.
    void newBucketRelights()
    {
        LitPane lit(paris(1, 8), kDusk);
        QCOMPARE(lit.pane->renders().full, 1);
        QVERIFY(lit.pane->keptTerms());
        const QImage before = lit.pane->picture();
        QSignalSpy look(lit.pane, &WindowPane::changedLook);

        lit.change([](WindowPaneInputs &in) { in.now = in.now + WindowPane::bucketSeconds; });
        QCOMPARE(lit.executor.pending(), 1);
        lit.executor.finishAll();
        QCOMPARE(lit.pane->renders().full, 1);
        QCOMPARE(lit.pane->renders().relit, 1);
        QCOMPARE(look.count(), 1);
        const QImage after = lit.pane->picture();
        QVERIFY(after != before);
        const WindowPaneInputs &in = lit.pane->inputs();
        const QImage full = CompositeCanvas::render(
            nullptr, PaneComposite::uniforms(in.here, in.key, in.now, lit.pane->size(), false), in.lens,
            lit.pane->size(), 1);
        QCOMPARE(after.size(), full.size());
        QVERIFY(worstStep(after, full) <= 2);
    }

    // Whatever else changes the composite's id makes it whole again, with new terms.
    void anythingButTheLightComposesInFull_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("weather") << 0;
        QTest::newRow("lens") << 1;
        QTest::newRow("size") << 2;
        QTest::newRow("display scale") << 3;
    }
    void anythingButTheLightComposesInFull()
    {
        QFETCH(int, change);
        LitPane lit(paris(1, 8), kDusk);
        const auto kept = lit.pane->keptTerms();
        switch (change) {
        case 0:
            lit.change([](WindowPaneInputs &in) { in.here.weather->code = 3; });
            break;
        case 1:
            lit.change([](WindowPaneInputs &in) { in.lens = WindowLens{}; });
            break;
        case 2:
            lit.pane->setInputs(lit.pane->inputs(), QSizeF(320, 340));
            break;
        default:
            lit.pane->setDisplayScale(2);
        }
        QCOMPARE(lit.executor.pending(), 1);
        // The old terms light nothing now: they do not live beside the new ones while those are made.
        QVERIFY(!lit.pane->keptTerms());
        lit.executor.finishAll();
        QCOMPARE(lit.pane->renders().full, 2);
        QCOMPARE(lit.pane->renders().relit, 0);
        QVERIFY(lit.pane->keptTerms() && lit.pane->keptTerms() != kept);
    }

    // A calm downpour's night hides the stars and moves no cloud: its next bucket renders
    // nothing, keeps the picture and repaints nothing. A windy night's clouds drift, so it relights.
    void unchangedLightCostsNothing_data()
    {
        QTest::addColumn<double>("wind");
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("calm") << 0.0 << true;
        QTest::newRow("windy") << 20.0 << false;
    }
    void unchangedLightCostsNothing()
    {
        QFETCH(double, wind);
        QFETCH(bool, unchanged);
        LitPane lit(paris(65, wind), kNight);
        QCoreApplication::processEvents();
        const qint64 shown = lit.pane->picture().cacheKey();
        QSignalSpy look(lit.pane, &WindowPane::changedLook);
        QSignalSpy repainted(&lit.scene, &QGraphicsScene::changed);

        lit.change([](WindowPaneInputs &in) { in.now = in.now + WindowPane::bucketSeconds; });
        QCOMPARE(lit.executor.pending(), unchanged ? 0 : 1);
        lit.executor.finishAll();
        QCoreApplication::processEvents();
        QCOMPARE(lit.pane->renders().unchanged, unchanged ? 1 : 0);
        QCOMPARE(lit.pane->renders().relit, unchanged ? 0 : 1);
        QCOMPARE(lit.pane->picture().cacheKey() == shown, unchanged);
        QCOMPARE(look.count(), unchanged ? 0 : 1);
        if (unchanged)
            QCOMPARE(repainted.count(), 0);
    }

    // What opaque things hide of the pane is not relit: the next light works on the part that
    // shows (with the lens's reach), which matches a full composite there, while the hidden part
    // keeps the light it had. Once uncovered it is relit and the whole pane matches again.
    void hiddenPartWaitsUntilItShows_data()
    {
        QTest::addColumn<QRect>("cover");
        QTest::addColumn<double>("share"); // of the pixels the relight works on at most
        QTest::newRow("left half") << QRect(0, 0, 150, 340) << 0.6;
        QTest::newRow("all of it") << QRect(-10, -10, 400, 400) << 0.0;
        QTest::newRow("a corner out of reach of the pane") << QRect(400, 0, 50, 50) << 1.0;
    }
    void hiddenPartWaitsUntilItShows()
    {
        QFETCH(QRect, cover);
        QFETCH(double, share);
        LitPane lit(paris(1, 8), kDusk);
        lit.pane->setPos(20, 10); // the cover is in the parent's points
        const QImage before = lit.pane->picture();
        lit.pane->setCovered(QRegion(cover.translated(20, 10)));
        QCOMPARE(lit.executor.pending(), 0); // nothing that shows is out of date

        lit.change([](WindowPaneInputs &in) { in.now = in.now + WindowPane::bucketSeconds; });
        const qint64 all = 300 * 340;
        QCOMPARE(lit.executor.pending(), share > 0 ? 1 : 0);
        lit.executor.finishAll();
        QVERIFY(lit.pane->renders().relitPixels <= qint64(share * double(all)));
        QVERIFY(lit.pane->renders().relitPixels >= qint64((share - 0.15) * double(all)));
        const WindowPaneInputs &in = lit.pane->inputs();
        const QImage full = CompositeCanvas::render(
            nullptr, PaneComposite::uniforms(in.here, in.key, in.now, lit.pane->size(), false), in.lens,
            lit.pane->size(), 1);
        const QRect hidden = cover & QRect(0, 0, 300, 340);
        const QRect shown = hidden.isEmpty() ? QRect(0, 0, 300, 340) : QRect(hidden.right() + 1, 0, 300 - hidden.width(), 340);
        if (!shown.isEmpty() && shown.width() > 0)
            QVERIFY(worstStep(lit.pane->picture().copy(shown), full.copy(shown)) <= 2);
        if (!hidden.isEmpty()) {
            const QRect deep = hidden.adjusted(0, 0, -40, 0);
            QCOMPARE(lit.pane->picture().copy(deep), before.copy(deep));
            QVERIFY(worstStep(before.copy(deep), full.copy(deep)) > 0);
        }

        // Uncovered, the part that kept the older light is relit.
        const qint64 worked = lit.pane->renders().relitPixels;
        lit.pane->setCovered(QRegion());
        QCOMPARE(lit.executor.pending(), hidden.isEmpty() ? 0 : 1);
        lit.executor.finishAll();
        QVERIFY(worstStep(lit.pane->picture(), full) <= 2);
        if (!hidden.isEmpty())
            QCOMPARE(lit.pane->renders().relitPixels - worked, all);
        // Covered again, the light as it is needs nothing.
        lit.pane->setCovered(QRegion(cover.translated(20, 10)));
        QCOMPARE(lit.executor.pending(), 0);
    }

    // Another library's functions are not known to split by the light: each bucket is whole. Its
    // flat picture comes out the same to the byte, so the picture shown stays and nothing repaints.
    void anotherLibraryComposesEachBucketInFull()
    {
        RecordingShaderLibrary shaders;
        shaders.install();
        LitPane lit(paris(1, 8), kDusk);
        QVERIFY(!lit.pane->keptTerms());
        QCoreApplication::processEvents();
        const qint64 shown = lit.pane->picture().cacheKey();
        QSignalSpy look(lit.pane, &WindowPane::changedLook);
        lit.change([](WindowPaneInputs &in) { in.now = in.now + WindowPane::bucketSeconds; });
        lit.executor.finishAll();
        QCOMPARE(lit.pane->renders().full, 2);
        QCOMPARE(lit.pane->renders().relit, 0);
        QCOMPARE(int(shaders.calls(QStringLiteral("cityWindow")).size()), 2);
        QCOMPARE(lit.pane->picture().cacheKey(), shown);
        QCOMPARE(look.count(), 0);
    }
};

QTEST_MAIN(TestWindowPaneLight)
#include "tst_windowpanelight.moc"
