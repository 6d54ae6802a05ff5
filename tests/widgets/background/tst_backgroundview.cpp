/*
 * Checks the breathing background at two levels: the picture, painted straight into an image from
 * a preset, a stop offset and a seed, and the view that redraws it as its timeline ticks. The view
 * tests run on a fake clock and a fake power monitor, so time passes only when a test advances it.
 * The grain switch is shared by the whole process, so tests that compare flat colours turn it off
 * first and cleanup() turns it on again.
 */
#include "widgets/background/BackgroundPicture.h"
#include "widgets/background/BackgroundView.h"
#include "widgets/support/BoardShaders.h"

#include "design/ImageProbe.h"
#include "fakes/widgets/FakeAmbientMotionMonitor.h"
#include "fakes/widgets/FakeViewClock.h"

#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// The offset s shifts the gradient's stop and is the kind of value breath() returns. Passing it
// directly lets a test choose a phase without finding a date for it.
QImage picture(const BackgroundPreset &preset, double s, QSize size = QSize(200, 120), double seed = 7)
{
    return paintedImage(size, [&](QPainter &p) { BackgroundPicture::paint(p, QRectF(QPointF(), size), preset, s, seed); });
}

// Compares each pixel with the top left one, so the image must not be empty. A single differing
// pixel is enough to fail, which is how faint grain is noticed.
bool uniform(const QImage &image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

// A view on a fake clock and power monitor, shown.
struct Fixture {
    // The environment points at these two members, so a fixture has to outlive the views made from
    // it; the tests declare it first. The casts are there because environment() is const while the
    // pointers are not.
    FakeViewClock clock{Date(1'700'000'000)};
    FakeAmbientMotionMonitor monitor;
    BoardEnvironment environment() const
    {
        BoardEnvironment env;
        env.clock = const_cast<FakeViewClock *>(&clock);
        env.ambientMonitor = const_cast<FakeAmbientMotionMonitor *>(&monitor);
        return env;
    }
};

// Draws through render() instead of waiting for a paint event, so it also works on a view that was
// never shown.
QImage rendered(BackgroundView &view)
{
    QImage image = blankImage(view.size(), 1);
    QPainter p(&image);
    view.render(p, QRectF(QPointF(), QSizeF(view.size())));
    return image;
}

} // namespace

class TestBackgroundView : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this after each data row, failed ones included, so a switched-off grain can't
    // leak into the next test.
    void cleanup() { BoardShaders::setGrainEnabled(true); }

    void breathOverNinetySeconds_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("breath");
        // The breath is 0.03 · sin(2π · t / 90). 1'699'999'920 is 90 · 18'888'888, so its sine is
        // 0; 22.5 s later the angle is π/2, giving 0.03, and 11.25 s later it is π/4, giving about
        // 0.0212.
        QTest::newRow("start of a period") << 1'699'999'920.0 << 0.0; // a multiple of 90
        QTest::newRow("a quarter in") << 1'699'999'920.0 + 22.5 << 0.03;
        QTest::newRow("three quarters in") << 1'699'999'920.0 + 67.5 << -0.03;
        QTest::newRow("an eighth in") << 1'699'999'920.0 + 11.25 << 0.03 * std::sin(M_PI / 4);
    }
    void breathOverNinetySeconds()
    {
        QFETCH(double, seconds);
        QFETCH(double, breath);
        QVERIFY(std::abs(BackgroundPicture::breath(Date(seconds)) - breath) < 1e-12);
    }

    void breathingStopMoves_data()
    {
        QTest::addColumn<double>("s");
        QTest::newRow("breathing in") << 0.03;
        QTest::newRow("breathing out") << -0.03;
    }
    void breathingStopMoves()
    {
        QFETCH(double, s);
        // Grain would add bright specks that could win the search for the lightest pixel.
        BoardShaders::setGrainEnabled(false);
        // Dark base, white breath: the lightest point of the middle row sits at the stop.
        const BackgroundPreset preset{QColor(0x10, 0x20, 0x60), QColor(Qt::white), 0};
        const QImage image = picture(preset, s, QSize(400, 400));
        int brightest = 0, at = 0;
        for (int x = 0; x < 400; ++x) {
            const int light = qGray(image.pixel(x, 200));
            if (light > brightest)
                brightest = light, at = x;
        }
        // Along the middle row t = (x + 200) / 800: the stop at t = 0.52 + s is at x = 800 t − 200.
        const double expected = 800 * (0.52 + s) - 200;
        // With s = 0.03 the stop is expected at x = 240, with s = −0.03 at x = 192. They lie 48
        // pixels apart, so a tolerance of 12 still tells a moved stop from one that moved the
        // wrong way.
        QVERIFY2(std::abs(at - expected) < 12, qPrintable(QStringLiteral("brightest at %1, stop at %2").arg(at).arg(expected)));
    }

    void sameColoursNoGlow()
    {
        BoardShaders::setGrainEnabled(false);
        QVERIFY(uniform(picture({QColor(0x80, 0x70, 0x60), QColor(0x80, 0x70, 0x60), 0}, 0.02)));
        // The oat preset breathes to its own colour: one flat colour, no overlay.
        const QImage oat = picture(BackgroundPreset::preset(BackgroundID::oat), 0.02);
        QVERIFY(uniform(oat));
        QCOMPARE(pixelAt(oat, 5, 5), BackgroundPreset::preset(BackgroundID::oat).base);
        // Different colours glow: the centre differs from a corner beyond the gradient alone.
        QVERIFY(!uniform(picture(BackgroundPreset::preset(BackgroundID::sage), 0.02)));
    }

    void grainPresentOrExactlyAbsent_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("grain");
        QTest::addColumn<bool>("grained");
        // Grain needs both the switch and a preset amount above zero; each of the other rows takes
        // one of them away.
        QTest::newRow("on") << true << 0.06 << true;
        QTest::newRow("switched off") << false << 0.06 << false;
        QTest::newRow("zero grain") << true << 0.0 << false;
    }
    void grainPresentOrExactlyAbsent()
    {
        QFETCH(bool, enabled);
        QFETCH(double, grain);
        QFETCH(bool, grained);
        const QColor flat(0xE7, 0xD9, 0xC3);
        BoardShaders::setGrainEnabled(enabled);
        // Base and breath are the same colour, so only grain can make the pixels differ.
        const QImage image = picture({flat, flat, grain}, 0.01);
        QCOMPARE(!uniform(image), grained);
        if (!grained)
            QCOMPARE(pixelAt(image, 50, 50), flat);
    }

    void ticksTwelveTimesASecondWhileAllowed()
    {
        Fixture f;
        BackgroundView view(BackgroundID::sage, 812, f.environment());
        // The clock starts 80 s into a 90 s period, where one second moves the breath by only
        // about 0.0016. The large view turns that into enough movement for some ticks to draw.
        view.resize(1600, 1000);
        view.show();
        QVERIFY(view.timeline().isRunning());
        QSignalSpy ticks(&view.timeline(), &Timeline::ticked);
        f.clock.advance(1.0);
        QCOMPARE(ticks.size(), 12);
        // Ticks whose stop moved less than a pixel draw nothing new.
        QVERIFY(view.tickRepaints() > 0);
        QVERIFY(view.tickRepaints() < 12);
    }

    void stopsTickingWhenTheGateCloses()
    {
        Fixture f;
        BackgroundView view(BackgroundID::blush, 812, f.environment());
        view.resize(200, 120);
        view.show();
        f.clock.advance(3);
        const QImage before = rendered(view);
        const Date stoppedAt = view.timeline().date();

        f.monitor.setLowPower(true);
        QVERIFY(!view.gate().isOpen());
        // Nothing may stay scheduled while the gate is closed: the 30 s advanced below must fire
        // no callback at all.
        QCOMPARE(f.clock.pendingCount(), 0);
        const int fired = f.clock.firedCount();
        f.clock.advance(30);
        QCOMPARE(f.clock.firedCount(), fired);
        QCOMPARE(view.timeline().date(), stoppedAt);
        QCOMPARE(rendered(view), before); // the last tick's picture stays

        f.monitor.setLowPower(false);
        // On reopening, the timeline catches up with the 30 s that passed instead of going on from
        // where it stopped, and exactly one callback is scheduled again.
        QVERIFY(view.timeline().date() > stoppedAt + 29);
        QCOMPARE(f.clock.pendingCount(), 1);
    }

    void environmentPausesIt_data()
    {
        QTest::addColumn<bool>("ambientEnabled");
        QTest::addColumn<bool>("reduceMotion");
        // Either setting pauses the view alone: here ambient motion is still allowed, and above
        // motion is not reduced.
        QTest::newRow("ambient off") << false << false;
        QTest::newRow("reduce motion") << true << true;
    }
    void environmentPausesIt()
    {
        QFETCH(bool, ambientEnabled);
        QFETCH(bool, reduceMotion);
        Fixture f;
        BackgroundView view(BackgroundID::sky, 1, f.environment());
        view.show();
        BoardEnvironment env = f.environment();
        env.ambientEnabled = ambientEnabled;
        env.reduceMotion = reduceMotion;
        view.setEnvironment(env);
        QVERIFY(view.timeline().isPaused());
        QCOMPARE(f.clock.pendingCount(), 0);
    }

    void aNewBackgroundCrossFades()
    {
        BoardShaders::setGrainEnabled(false);
        Fixture f;
        // With the timeline held still, the pixels can change only through the cross-fade.
        f.monitor.setLowPower(true); // a still picture
        BackgroundView view(BackgroundID::oat, 1, f.environment());
        view.resize(100, 60);
        const QColor oat = BackgroundPreset::preset(BackgroundID::oat).base;
        QCOMPARE(pixelAt(rendered(view), 2, 2), oat);

        view.setBackground(BackgroundID::sky);
        QCOMPARE(view.leaving(), std::optional<BackgroundID>(BackgroundID::oat));
        QVariantAnimation &fade = view.crossfade().animation();
        QCOMPARE(fade.duration(), 1200);
        QCOMPARE(pixelAt(rendered(view), 2, 2), oat);
        // The animation is moved by hand to half of its 1200 ms, so the test neither waits nor
        // depends on real time.
        fade.setCurrentTime(600);
        const QColor middle = pixelAt(rendered(view), 2, 2);
        const QColor sky = picture(BackgroundPreset::preset(BackgroundID::sky), 0, QSize(100, 60)).pixel(2, 2);
        QVERIFY(middle != oat && middle != sky);
        fade.setCurrentTime(1200);
        QVERIFY(!view.leaving());
        // Once the old background is let go, the view must match a plain sky picture pixel for
        // pixel, painted for the timeline's date and with the same 1 the view was constructed
        // with.
        QCOMPARE(rendered(view), picture(BackgroundPreset::preset(BackgroundID::sky),
                                         BackgroundPicture::breath(view.timeline().date()), QSize(100, 60), 1));
    }
};

QTEST_MAIN(TestBackgroundView)
#include "tst_backgroundview.moc"
