/*
 * These tests pin down how a curtain of linen moves and what it repaints. One noise-free still is
 * rendered from a list of uniforms, and each frame drapes that still anew from the phase that
 * air() writes into the list. The static steps (air, drape, paintDraped, changed, worthAFrame) are
 * tested on their own with pictures of noise, and whole LinenCurtain objects are driven by a fake
 * clock and a fake power monitor. A whole curtain needs setInputs() before it has anything to
 * show, and a first paint before its ticks can report a change. Shader overrides and the power
 * state outlive a single test, so cleanup() puts them back.
 */
#include "widgets/background/LinenCurtain.h"

#include "widgets/background/WindowBackdrop.h"
#include "widgets/background/WindowLayout.h"
#include "fakes/widgets/FakeAmbientMotionMonitor.h"
#include "fakes/widgets/FakeViewClock.h"
#include "fakes/widgets/RecordingShaderLibrary.h"
#include "widgets/support/shaders/GlCityWindow.h"
#include "widgets/support/Timeline.h"
#include "widgets/support/shaders/WindowShaders.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <functional>

using namespace plinket;

namespace {

// The screen in points for the tests that need no particular size. The curtain's leading edge
// stands at half its width, 300.
const QSizeF kScreen(600, 400);

// A fresh copy at each call, so a test can change single entries (the lamp at 7, say) and hand the
// list over as new inputs.
std::vector<float> uniforms()
{
    // The last argument is the left end of the curtain's reach. It is 0 here because reach()
    // starts at 0; tests that take their reach from curtainReach() pass reach.left() instead, and
    // the two must agree.
    const WindowLayout layout(kScreen, BoardPresence::empty(), DS::Window::Style::cream());
    const RoomLight day{{1.0f, 0.97f, 0.92f}, 1.0f};
    return layout.curtainUniforms(0, WindowLight(day, day, 0.1), 0);
}

// Half of kScreen plus a margin past the leading edge for the linen to swing into: 300 + 19.2 =
// 319.2 points wide, the full 400 high.
QRectF reach() { return QRectF(0, 0, 300 + 48 * 0.4, 400); }

// Paints one frame at one pixel per point, at whatever date the fake clock has reached. Painting
// is also what gives a curtain a shown drape, so several tests call this for that effect alone and
// drop the picture.
QImage painted(LinenCurtain &curtain)
{
    // toSize() rounds, so 319.2 becomes 319 and the picture is 319 × 400.
    QImage image(reach().size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    curtain.paintCurtain(p, 1);
    return image;
}

} // namespace

// One clock and one monitor serve every test of the class. The clock is not wound back between
// tests, so they measure by how far they advance it and not by absolute dates.
class TestLinenCurtain : public QObject {
    Q_OBJECT

    test::FakeViewClock m_clock;
    // Its low power state carries over from row to row, which is why cleanup() clears it.
    test::FakeAmbientMotionMonitor m_monitor;

    // The curtain gets pointers to the fixture's own clock and monitor. Each curtain is a local of
    // its test, so it is gone before they are. With the defaults nothing in the environment holds
    // the motion back.
    BoardEnvironment environment(bool enabled = true, bool reduceMotion = false)
    {
        BoardEnvironment e;
        e.clock = &m_clock;
        e.ambientMonitor = &m_monitor;
        e.ambientEnabled = enabled;
        e.reduceMotion = reduceMotion;
        return e;
    }

private slots:
    // Runs after every data row, also after one that failed halfway, so an override or a low power
    // state set by one row cannot decide the next.
    void cleanup()
    {
        ShaderLibrary::setShaderOverride(std::nullopt);
        ShaderLibrary::setBundleHoldsLibraryForTesting(std::nullopt);
        m_monitor.setLowPower(false);
    }

    // A breath lasts 7.5 seconds and the phase counts breaths, wrapped at 1000. The flag for
    // moving is varied along the way to show that the phase does not depend on it.
    void air_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("moving");
        QTest::addColumn<float>("phase");
        QTest::newRow("the epoch") << 0.0 << true << 0.0f;
        QTest::newRow("one breath") << 7.5 << true << 1.0f;
        // 7507.5 / 7.5 = 1001 breaths, which wraps to 1.
        QTest::newRow("wraps at 1000 breaths") << 7507.5 << false << 1.0f;
        // About 226,666,666.67 breaths, wrapped to 666.67. The wrap has to be done in double: a
        // float of that size steps by 16, so narrowing first would lose the breath altogether.
        QTest::newRow("a real date") << 1'700'000'000.0 << true << float(std::fmod(1'700'000'000.0 / 7.5, 1000.0));
        // -15 / 7.5 = -2. The remainder takes the sign of the dividend, as std::fmod does, and is
        // not lifted into 0 to 1000.
        QTest::newRow("before the epoch keeps its sign") << -15.0 << false << -2.0f;
    }
    void air()
    {
        QFETCH(double, seconds);
        QFETCH(bool, moving);
        QFETCH(float, phase);
        const std::vector<float> u = uniforms();
        const std::vector<float> a = LinenCurtain::air(u, Date(seconds), moving);
        QCOMPARE(a.size(), u.size());
        QCOMPARE(a[5], phase);
        QCOMPARE(a[6], moving ? 1.0f : 0.0f);
        // Only the phase (5) and the moving flag (6) may differ; the light, the hem and the rest
        // must come through untouched.
        for (size_t i = 0; i < u.size(); ++i)
            if (i != 5 && i != 6)
                QCOMPARE(a[i], u[i]);
    }

    void sevenAndAHalfSecondsLaterIsOneMore()
    {
        // The phase here is 683.1 and then 684.1, far from the wrap at 1000, where the difference
        // would be -999. Floats of this size lie about 0.00006 apart, so the tolerance of 0.001
        // leaves room for rounding.
        const Date t(1'700'000'123.25);
        const float a = LinenCurtain::air(uniforms(), t, true)[5];
        const float b = LinenCurtain::air(uniforms(), t + 7.5, true)[5];
        QVERIFY(std::abs((b - a) - 1.0f) < 1e-3f);
    }

    // The first row opens every condition and each later row closes exactly one, so a row that
    // fails names the condition that is not heeded.
    void ticksOnlyWhileMoving_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("lowPower");
        QTest::addColumn<bool>("shaders");
        QTest::addColumn<bool>("ticks");
        QTest::newRow("gate open") << true << false << false << true << true;
        QTest::newRow("ambient off") << false << false << false << true << false;
        QTest::newRow("reduce motion") << true << true << false << true << false;
        QTest::newRow("low power") << true << false << true << true << false;
        QTest::newRow("no shaders") << true << false << false << false << false;
    }
    void ticksOnlyWhileMoving()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, lowPower);
        QFETCH(bool, shaders);
        QFETCH(bool, ticks);
        // Set before the curtain is made, as is the low power state, so the gate is judged on the
        // row's values from the start.
        ShaderLibrary::setBundleHoldsLibraryForTesting(shaders);
        m_monitor.setLowPower(lowPower);
        LinenCurtain curtain(environment(enabled, reduceMotion));
        curtain.setInputs(kScreen, uniforms(), reach());
        QCOMPARE(curtain.isMoving(), ticks);
        QSignalSpy spy(&curtain.timeline(), &Timeline::ticked);
        m_clock.advance(1.0);
        // Twelve ticks a second. All of them arrive because nothing has been painted yet; after a
        // paint the timeline may sleep through some, as theTimelineSleepsBetweenFrames() shows.
        QCOMPARE(spy.size(), ticks ? 12 : 0);
        QCOMPARE(curtain.currentAir()[6], ticks ? 1.0f : 0.0f);
    }

    // The gate is not read only once: a change of the power state must reach a curtain that is
    // already running, in both directions.
    void stopsTickingWhenTheGateCloses()
    {
        ShaderLibrary::setBundleHoldsLibraryForTesting(true);
        LinenCurtain curtain(environment());
        curtain.setInputs(kScreen, uniforms(), reach());
        QSignalSpy spy(&curtain.timeline(), &Timeline::ticked);
        m_clock.advance(0.5);
        QCOMPARE(spy.size(), 6);
        m_monitor.setLowPower(true);
        QVERIFY(!curtain.isMoving());
        m_clock.advance(5);
        QCOMPARE(spy.size(), 6);
        // A closed gate must also leave no wake-up scheduled on the clock, not merely ignore the
        // ones that come.
        QCOMPARE(m_clock.pendingCount(), 0);
        // And again when it opens.
        m_monitor.setLowPower(false);
        m_clock.advance(0.25);
        QVERIFY(spy.size() > 6);
    }

    // The shader is the costly part, so it runs once per set of inputs and the motion comes from
    // draping its result.
    void theStillIsRenderedOnceWithoutTime()
    {
        test::RecordingShaderLibrary shaders;
        shaders.install();
        LinenCurtain curtain(environment());
        curtain.setInputs(kScreen, uniforms(), reach());
        painted(curtain);
        m_clock.advance(0.5);
        painted(curtain);
        const auto calls = shaders.calls(QStringLiteral("windowCurtain"));
        QCOMPARE(calls.size(), size_t(1));
        const ShaderCall &call = calls[0].call;
        QCOMPARE(call.size, reach().size());
        QCOMPARE(call.float2(0), (ShaderFloat2{600, 400}));
        QCOMPARE(call.floats(1).size(), size_t(18));
        // The curtain is moving, yet the shader is told it is not: the motion must not be baked
        // into the still, or draping would add it a second time.
        QCOMPARE(call.floats(1)[6], 0.0f);
        QCOMPARE(call.colors(2), (std::vector<QColor>{QColor(0xF4EEE4), QColor(0xDCD1C2), QColor(0xFFDDB8)}));
        // New values (other than the time) render a new still.
        std::vector<float> warmer = uniforms();
        // Entry 7 is the lamp. Changing this one value is enough to make the kept still out of
        // date.
        warmer[7] = 0.9f;
        curtain.setInputs(kScreen, warmer, reach());
        painted(curtain);
        QCOMPARE(shaders.calls(QStringLiteral("windowCurtain")).size(), size_t(2));
    }

    void framesMoveOnlyWhileMoving()
    {
        LinenCurtain moving(environment());
        moving.setInputs(kScreen, uniforms(), reach());
        LinenCurtain still(environment(false));
        still.setInputs(kScreen, uniforms(), reach());
        // Both are painted at the same date, so the two seconds that follow are the only
        // difference between each curtain's first and second picture.
        const QImage movingA = painted(moving), stillA = painted(still);
        m_clock.advance(2.0);
        QVERIFY(painted(moving) != movingA);
        QCOMPARE(painted(still), stillA);
        // The linen is drawn: opaque near its outer edge.
        QCOMPARE(qAlpha(stillA.pixel(10, 100)), 255);
    }

    // Painting two frames' drapes of one still: every pixel that differs lies in what changed()
    // reports, and a small step reports far less than the whole curtain.
    void theChangedAreaHoldsEveryMovedPixel_data()
    {
        // The rows vary the pixel ratio and the step. A tick of 1/12 second moves the phase by
        // about 0.011 breaths, while 3.75 seconds move it by 0.5, a wide swing that brings the
        // largest changes.
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("step");
        // Hemmed: the still is clear below the hem, as the linen is, and the change is told where
        // the still holds something.
        QTest::addColumn<bool>("hemmed");
        QTest::newRow("one pixel per point, a tick") << 1.0 << 1'700'000'003.0 << 1.0 / 12 << false;
        QTest::newRow("two pixels per point, a tick") << 2.0 << 1'700'000'003.0 << 1.0 / 12 << false;
        QTest::newRow("two pixels per point, half a breath") << 2.0 << 1'700'000'001.0 << 3.75 << false;
        QTest::newRow("hemmed, one pixel per point, a tick") << 1.0 << 1'700'000'003.0 << 1.0 / 12 << true;
        QTest::newRow("hemmed, two pixels per point, a tick") << 2.0 << 1'700'000'003.0 << 1.0 / 12 << true;
        QTest::newRow("hemmed, two pixels per point, half a breath") << 2.0 << 1'700'000'001.0 << 3.75 << true;
    }
    void theChangedAreaHoldsEveryMovedPixel()
    {
        QFETCH(qreal, ratio);
        QFETCH(double, from);
        QFETCH(double, step);
        QFETCH(bool, hemmed);
        // A screen like a laptop's, so the swing is as wide as on one.
        const QSizeF screen(1280, 720);
        const WindowLayout layout(screen, BoardPresence::empty(), DS::Window::Style::cream());
        const RoomLight day{{1.0f, 0.97f, 0.92f}, 1.0f};
        const QRectF reach = WindowBackdrop::curtainReach(0, screen, layout.unit);
        const std::vector<float> u = layout.curtainUniforms(0, WindowLight(day, day, 0.1), reach.left());
        // A still of noise, opaque up to the leading edge: any column moved shows.
        const QSize pixels = (reach.size() * ratio).toSize();
        // Entry 13 is the hem in points; times the ratio and rounded up it is the first row of
        // pixels left clear. Without a hem the linen reaches the last row.
        const int hemRow = hemmed ? int(std::ceil(u[13] * ratio)) : pixels.height();
        // A hem at or below the picture's end would leave no clear rows, and the hemmed rows of
        // data would then prove nothing.
        QVERIFY(!hemmed || hemRow < pixels.height());
        QImage still(pixels, QImage::Format_ARGB32_Premultiplied);
        quint32 seed = 7;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x) {
                // A linear congruential generator: the unsigned product wraps at 32 bits, which is
                // well defined, and the fixed seed gives the same noise on every run.
                seed = seed * 1664525u + 1013904223u;
                // The linen ends at half the screen, 640 points, or column 1280 at two pixels per
                // point. The rest of the reach stays clear, as the room it swings into.
                const bool linen = x < (screen.width() / 2) * ratio && y < hemRow;
                still.setPixel(x, y, linen ? (0xff000000u | (seed >> 8)) : 0u);
            }
        // No content means the change is not trimmed; a rectangle trims it to where the still
        // holds something.
        const std::optional<QRect> content = hemmed ? std::optional(LinenCurtain::contentOf(still)) : std::nullopt;
        const auto draw = [&](const LinenCurtain::Drape &d) {
            QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
            out.setDevicePixelRatio(ratio);
            out.fill(Qt::transparent);
            QPainter p(&out);
            LinenCurtain::paintDraped(p, still, d);
            return out;
        };
        const auto a = LinenCurtain::drape(LinenCurtain::air(u, Date(from), true), reach, pixels, ratio);
        const auto b = LinenCurtain::drape(LinenCurtain::air(u, Date(from + step), true), reach, pixels, ratio);
        // If the two drapes were alike, the search for moved pixels below would pass without
        // testing anything.
        QVERIFY(LinenCurtain::largestStep(a, b) > 0);
        const QImage before = draw(a), after = draw(b);
        const std::vector<QRect> rects = LinenCurtain::changed(a, b, content);
        QVERIFY(rects.size() <= LinenCurtain::maxChanges);
        // Gathered into a region, overlapping rectangles are merged, so the area summed from it
        // counts no pixel twice.
        QRegion reported;
        for (const QRect &r : rects)
            reported += r;
        int differing = 0;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y)) {
                    ++differing;
                    if (!reported.contains(QPoint(x, y)))
                        QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) moved outside the change").arg(x).arg(y)));
                }
        QVERIFY(differing > 0);
        qint64 area = 0;
        for (const QRect &r : reported)
            area += qint64(r.width()) * r.height();
        // The bound of half the picture is asked only of a single tick; half a breath may rightly
        // move most of the linen.
        if (step < 1)
            QVERIFY2(area * 2 < qint64(pixels.width()) * pixels.height(), qPrintable(QString::number(area)));
        if (hemmed) {
            // Nothing is told below the hem or far past the leading edge, where only clear pixels moved.
            const int reachOfMoves = int(std::ceil(6 * u[0] * ratio)) + 1;
            QVERIFY(reported.boundingRect().bottom() < hemRow);
            QVERIFY(reported.boundingRect().right() < content->right() + reachOfMoves);
            qint64 whole = 0;
            for (const QRect &r : LinenCurtain::changed(a, b))
                whole += qint64(r.width()) * r.height();
            QVERIFY2(area < whole, qPrintable(QStringLiteral("%1 of %2").arg(area).arg(whole)));
        }
    }

    // Where a picture is not clear: what a frame's change is trimmed to.
    void theContentIsWhereThePictureIsNotClear_data()
    {
        // The answer is the smallest rectangle around all pixels whose alpha is not zero, in the
        // picture's own pixels.
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QRect>("content");
        QImage clear(40, 30, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        QImage dot = clear;
        // An alpha of 1 in 255 still counts. A threshold above that would trim away faint edges,
        // which would then be left behind when the linen moves.
        dot.setPixel(7, 21, qPremultiply(qRgba(200, 10, 10, 1)));
        QImage two = clear;
        two.setPixel(3, 4, 0xff000000u);
        // Black at half alpha: with the colour channels at zero, alpha alone tells this pixel from
        // a clear one. The expected rectangle includes both corners, so it is 28 × 22.
        two.setPixel(30, 25, 0x80000000u);
        QImage opaque(40, 30, QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QTest::newRow("all clear") << clear << QRect();
        QTest::newRow("a clear row") << clear.copy(0, 0, 40, 1) << QRect();
        QTest::newRow("one faint pixel") << dot << QRect(7, 21, 1, 1);
        QTest::newRow("two corners") << two << QRect(QPoint(3, 4), QPoint(30, 25));
        QTest::newRow("no alpha channel") << opaque << QRect(0, 0, 40, 30);
        QTest::newRow("no picture") << QImage() << QRect();
    }
    void theContentIsWhereThePictureIsNotClear()
    {
        QFETCH(QImage, image);
        QFETCH(QRect, content);
        QCOMPARE(LinenCurtain::contentOf(image), content);
    }

    // A widget's painter is redirected into its window's backing store at the widget's place there,
    // and a widget rendered into a picture paints at the picture's ratio: the linen falls where
    // the widget stands all the same, one to one on the device's pixels.
    void theLinenFallsWhereTheWidgetStands_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("at the top-left corner") << QPoint(0, 0) << 1.0;
        QTest::newRow("below a menu bar") << QPoint(0, 38) << 1.0;
        QTest::newRow("below and beside, at two pixels per point") << QPoint(12, 38) << 2.0;
    }
    void theLinenFallsWhereTheWidgetStands()
    {
        QFETCH(QPoint, at);
        QFETCH(qreal, ratio);
        const QSizeF screen(600, 400);
        const WindowLayout layout(screen, BoardPresence::empty(), DS::Window::Style::cream());
        const RoomLight day{{1.0f, 0.97f, 0.92f}, 1.0f};
        const QRectF reach = WindowBackdrop::curtainReach(0, screen, layout.unit);
        const std::vector<float> u = layout.curtainUniforms(0, WindowLight(day, day, 0.1), reach.left());
        const QSize pixels = (reach.size() * ratio).toSize();
        // Rows of noise: a still drawn a row off shows at once.
        QImage still(pixels, QImage::Format_ARGB32_Premultiplied);
        quint32 seed = 11;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                still.setPixel(x, y, 0xff000000u | (seed >> 8));
            }
        const auto d = LinenCurtain::drape(LinenCurtain::air(u, Date(1'700'000'003.0), true), reach, pixels, ratio);
        QImage expected(pixels, QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(ratio);
        expected.fill(Qt::transparent);
        {
            // The scope ends the painter before the picture is compared.
            QPainter p(&expected);
            LinenCurtain::paintDraped(p, still, d);
        }

        // A bare widget that hands its own painter on, so the painter reaches paintDraped() with
        // the offset and ratio that Qt has set up.
        struct Draped : QWidget {
            std::function<void(QPainter &)> paint;
            void paintEvent(QPaintEvent *) override
            {
                QPainter p(this);
                paint(p);
            }
        };
        QWidget window;
        window.resize(reach.size().toSize() + QSize(at.x(), at.y()));
        auto *widget = new Draped;
        widget->setParent(&window);
        widget->setGeometry(QRect(at, reach.size().toSize()));
        widget->paint = [&](QPainter &p) { LinenCurtain::paintDraped(p, still, d); };
        QImage out(window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(ratio);
        out.fill(Qt::transparent);
        // Drawing only the children leaves out the window's own background, which would otherwise
        // fill the pixels that the linen leaves clear.
        window.render(&out, QPoint(), QRegion(), QWidget::DrawChildren);
        // The widget's place in device pixels: (12, 38) at two pixels per point starts at (24,
        // 76).
        const QImage where = out.copy(QRect(at * ratio, pixels));
        QCOMPARE(where.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    }

    // A change over a still with nothing in it is nothing.
    void movingAClearStillChangesNothing()
    {
        const QSizeF screen(1280, 720);
        const WindowLayout layout(screen, BoardPresence::empty(), DS::Window::Style::cream());
        const RoomLight day{{1.0f, 0.97f, 0.92f}, 1.0f};
        const QRectF reach = WindowBackdrop::curtainReach(0, screen, layout.unit);
        const std::vector<float> u = layout.curtainUniforms(0, WindowLight(day, day, 0.1), reach.left());
        const QSize pixels = reach.size().toSize();
        const auto a = LinenCurtain::drape(LinenCurtain::air(u, Date(1'700'000'001.0), true), reach, pixels, 1);
        const auto b = LinenCurtain::drape(LinenCurtain::air(u, Date(1'700'000'004.0), true), reach, pixels, 1);
        // The same two drapes do differ when no content is given, so the empty result below comes
        // from the trimming. An empty rectangle therefore means "nothing there" and must not be
        // taken for "not known".
        QVERIFY(!LinenCurtain::changed(a, b).empty());
        QVERIFY(LinenCurtain::changed(a, b, QRect(0, 0, 0, 0)).empty());
    }

    // Over a whole breath on a 2560 × 1440 screen at two pixels per point, ticking twelve times a
    // second: frames are shown far less often than the ticks come, and no column ever jumps by more
    // than one and a half points and a pixel from one frame to the next.
    void framesComeAsTheLinenMovesByAPoint()
    {
        const QSizeF screen(1280, 720);
        const qreal ratio = 2;
        const WindowLayout layout(screen, BoardPresence::empty(), DS::Window::Style::cream());
        const RoomLight day{{1.0f, 0.97f, 0.92f}, 1.0f};
        const QRectF reach = WindowBackdrop::curtainReach(1, screen, layout.unit);
        const std::vector<float> u = layout.curtainUniforms(1, WindowLight(day, day, 0.1), reach.left());
        const QSize pixels = (reach.size() * ratio).toSize();
        const double start = 1'700'000'000.0;
        auto shown = LinenCurtain::drape(LinenCurtain::air(u, Date(start), true), reach, pixels, ratio);
        int ticks = 0, frames = 0, largest = 0;
        // Fifteen seconds are two breaths, about 180 ticks.
        for (double t = start; t < start + 15; t += LinenCurtain::frameInterval) {
            ++ticks;
            const auto next = LinenCurtain::drape(LinenCurtain::air(u, Date(t), true), reach, pixels, ratio);
            // Each tick is held against the drape last shown, not the previous tick. Movements too
            // small to show thus add up until they are worth a frame, instead of being dropped one
            // by one.
            if (!LinenCurtain::worthAFrame(shown, next))
                continue;
            ++frames;
            largest = std::max(largest, LinenCurtain::largestStep(shown, next));
            shown = next;
        }
        QVERIFY2(frames > 10, qPrintable(QString::number(frames)));
        QVERIFY2(frames * 2 < ticks, qPrintable(QStringLiteral("%1 of %2").arg(frames).arg(ticks)));
        // 1.5 × 2 + 1 = 4 pixels at this ratio.
        QVERIFY2(largest <= 1.5 * ratio + 1, qPrintable(QString::number(largest)));
    }

    // Between two frames the timeline sleeps through the ticks that would show nothing, and the
    // frames shown are those that ticking through every entry shows, at the same dates.
    void theTimelineSleepsBetweenFrames()
    {
        const QSizeF screen(1280, 720);
        const WindowLayout layout(screen, BoardPresence::empty(), DS::Window::Style::cream());
        const RoomLight day{{1.0f, 0.97f, 0.92f}, 1.0f};
        const QRectF reach = WindowBackdrop::curtainReach(0, screen, layout.unit);
        const std::vector<float> u = layout.curtainUniforms(0, WindowLight(day, day, 0.1), reach.left());
        LinenCurtain curtain(environment());
        curtain.setInputs(screen, u, reach);
        QVERIFY(curtain.isMoving());
        QImage image(reach.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&image);
            curtain.paintCurtain(p, 1);
        }
        // Without a first paint there is no shown drape, and so nothing to judge later ticks
        // against.
        QVERIFY(curtain.shownDrape());
        const int entries = 15 * 12;
        LinenCurtain::Drape shown = *curtain.shownDrape();
        const Date start = curtain.timeline().date();
        std::vector<double> expected;
        // The reference: every one of the 180 entries is tried in turn, with no sleeping, by the
        // same rule the curtain is to follow.
        for (int k = 1; k <= entries; ++k) {
            const Date at = start + k * LinenCurtain::frameInterval;
            const auto next = LinenCurtain::drape(LinenCurtain::air(u, at, true), reach, shown.pixels, 1);
            if (LinenCurtain::worthAFrame(shown, next)) {
                expected.push_back(at.seconds);
                shown = next;
            }
        }
        std::vector<double> seen;
        // One frame may be reported in several areas, so reports at the same date count once.
        // Nothing paints in between, so the dates match only if the curtain takes each reported
        // drape as the base for its next comparison.
        connect(&curtain, &LinenCurtain::frameChanged, this, [&] {
            const double at = curtain.timeline().date().seconds;
            if (seen.empty() || seen.back() != at)
                seen.push_back(at);
        });
        QSignalSpy ticks(&curtain.timeline(), &Timeline::ticked);
        for (int k = 0; k < entries; ++k)
            m_clock.advance(LinenCurtain::frameInterval);
        QVERIFY2(expected.size() > 10, qPrintable(QString::number(expected.size())));
        QCOMPARE(seen.size(), expected.size());
        // The clock is moved step by step while the expected dates are multiplied out, so the two
        // may differ by rounding.
        for (size_t i = 0; i < seen.size(); ++i)
            QVERIFY2(std::abs(seen[i] - expected[i]) < 1e-3, qPrintable(QStringLiteral("frame %1").arg(i)));
        // Fewer than 120 ticks for 180 entries: at least a third must have been slept through.
        QVERIFY2(ticks.size() * 3 < entries * 2, qPrintable(QStringLiteral("%1 of %2").arg(ticks.size()).arg(entries)));
        // New values wake it at the next entry.
        ticks.clear();
        // A reach 10 points narrower. A sleep reckoned from the old inputs must not hold back the
        // first tick under the new ones.
        curtain.setInputs(screen, u, reach.adjusted(0, 0, -10, 0));
        m_clock.advance(LinenCurtain::frameInterval);
        QCOMPARE(ticks.size(), 1);
    }

    // A tick repaints only what its frame moved, told to whoever listens instead of the whole item.
    void aTickReportsOnlyWhatMoved()
    {
        LinenCurtain curtain(environment());
        curtain.setInputs(kScreen, uniforms(), reach());
        QSignalSpy frames(&curtain, &LinenCurtain::frameChanged);
        m_clock.advance(0.5);
        QCOMPARE(frames.size(), 0); // nothing drawn yet, nothing to move
        painted(curtain);
        // Steps of a second through at most 24, a little over three breaths, stopping at the first
        // frame; the movement is slow near the ends of a swing, so no single step is counted on.
        for (int i = 0; i < 24 && frames.isEmpty(); ++i)
            m_clock.advance(1.0);
        QVERIFY(!frames.isEmpty());
        for (const QList<QVariant> &frame : frames) {
            const QRectF area = frame.at(0).toRectF();
            QVERIFY(curtain.boundingRect().contains(area));
            QVERIFY(area.width() * area.height() < curtain.boundingRect().width() * curtain.boundingRect().height());
        }
    }

    // The cloth is kept as terms that do not depend on the light, so a change of light alone is
    // worked out from them without weaving the linen again.
    void aNewLightRelightsTheKeptCloth()
    {
        ShaderLibrary::setShaderOverride(ShaderLibrary::builtIn());
        // Still: the picture painted is the still itself, one to one.
        LinenCurtain curtain(environment(false));
        const QRectF whole(0, 0, 320, 400); // whole points: the still is drawn one to one
        curtain.setInputs(kScreen, uniforms(), whole);
        painted(curtain);
        QVERIFY(!curtain.cloth().isNull());
        // Kept only to compare addresses: the same buffer after the new light shows that the terms
        // were not made anew.
        const std::uint16_t *kept = curtain.cloth().terms.data();
        std::vector<float> dusk = uniforms();
        dusk[7] = 0.7f; // the lamp
        dusk[11] = 0.3f; // the dark
        dusk[12] = 0.2f; // the day
        curtain.setInputs(kScreen, dusk, whole);
        const QImage relit = painted(curtain);
        QCOMPARE(curtain.cloth().terms.data(), kept);
        ShaderCall call;
        call.size = whole.size();
        // The reference is a full render under the new light with the moving flag at 0, the way a
        // still is asked for.
        call.arguments = {ShaderFloat2{float(kScreen.width()), float(kScreen.height())}, LinenCurtain::air(dusk, Date(), false),
                          std::vector<QColor>(DS::Window::linen.begin(), DS::Window::linen.end())};
        // The fixture's canvas is a point narrower than the cloth: compare where both are.
        const QImage full = WindowShaders::windowCurtain(call).copy(QRect(QPoint(0, 0), relit.size()));
        const WindowShaders::Apart d = WindowShaders::apart(relit, full);
        // Relighting may round differently from the full render, by one step of a channel at most.
        QVERIFY2(d.most <= 1, qPrintable(QString::number(d.most)));
        // A new reach is a new cloth.
        curtain.setInputs(kScreen, dusk, whole.adjusted(0, 0, -20, 0));
        painted(curtain);
        QCOMPARE(curtain.cloth().pixels, QSize(300, 400));
    }

    // Pixel (10, 100) is the one framesMoveOnlyWhileMoving() finds opaque, so a clear value here
    // means that no linen was drawn, not that the spot is bare.
    void withoutShadersNothingIsDrawn()
    {
        ShaderLibrary::setBundleHoldsLibraryForTesting(false);
        LinenCurtain curtain(environment());
        curtain.setInputs(kScreen, uniforms(), reach());
        const QImage image = painted(curtain);
        QCOMPARE(image.pixel(10, 100), 0u);
    }
};

// Makes the QApplication that the widget and painter tests need, then runs the slots.
QTEST_MAIN(TestLinenCurtain)
#include "tst_linencurtain.moc"
