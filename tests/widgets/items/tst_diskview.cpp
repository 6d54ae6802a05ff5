/*
 * Checks a spinning record view: its angle and tag text as pure functions of their inputs, then
 * the live item on a stage whose clock the tests advance themselves. New inputs, the power monitor
 * and the environment decide whether the record turns, and counted repaint requests show whether
 * it really rests. Artwork comes through a store that the disks share, with a loader that holds
 * each request until the test answers it. The remaining tests paint the disk into an image and
 * compare pixels at points given by angle and radius.
 */
#include "widgets/support/BoardImageStore.h"
#include "widgets/items/DiskView.h"

#include "design/DesignTokens.h"
#include "design/ImageProbe.h"
#include "fakes/widgets/HeldArtworkLoader.h"
#include "fakes/widgets/TimedViewStage.h"

#include <QTest>

#include <cmath>

using namespace plinket;
using namespace plinket::test;

namespace {

// Counted in seconds: the tests subtract plain seconds from it, while song progress is in
// milliseconds.
const Date t0(1'700'000'000);
const QUrl cover(QStringLiteral("https://art.example/cover.jpg"));
const QUrl secondCover(QStringLiteral("https://art.example/secondCover.jpg"));

NowPlaying sample(bool playing, std::int64_t progressMs, Date sampledAt, std::optional<QUrl> art = std::nullopt)
{
    return {playing, progressMs, sampledAt, 200000, QStringLiteral("harbour lights"), QStringLiteral("the small hours"), art,
            MusicSource::spotify};
}

// The grey level of a point of the picture, in item coordinates.
int greyAt(const QImage &image, const QGraphicsItem &item, QPointF at)
{
    const QPoint px = TimedViewStage::pixel(item, at);
    return qGray(image.pixel(px));
}

QPointF onRing(qreal degreesClockwise, qreal radius)
{
    // Item y grows downwards, so a positive angle runs clockwise from 3 o'clock: 90 is the bottom,
    // 180 is 9 o'clock, and negative angles lie above the horizontal.
    const qreal a = qDegreesToRadians(degreesClockwise);
    return DiskView::recordRect().center() + QPointF(std::cos(a), std::sin(a)) * radius;
}

} // namespace

class TestDiskView : public QObject {
    Q_OBJECT
private slots:
    void angle_data()
    {
        QTest::addColumn<bool>("hasSample");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<qint64>("progressMs");
        QTest::addColumn<double>("sampledBefore");
        QTest::addColumn<double>("angle");
        // The record turns 30 degrees for each second of the song, one turn in 12 s. Here 1 s of
        // progress plus 2 s since the sample makes 3 s, so 90 degrees.
        QTest::newRow("playing, sampled 2 s before") << true << true << qint64(1000) << 2.0 << 90.0;
        // The 30 s since the sample do not count while paused: 61.5 s × 30 = 1845. The angle stays
        // unreduced, not 1845 - 5 × 360 = 45, so it grows steadily with the song.
        QTest::newRow("paused: not reduced") << true << false << qint64(61500) << 30.0 << 1845.0;
        // The elapsed time is held at zero or more; otherwise 1 s - 5 s would turn the record back
        // to -120 degrees.
        QTest::newRow("a future sample counts no time") << true << true << qint64(1000) << -5.0 << 30.0;
        QTest::newRow("no sample") << false << false << qint64(0) << 0.0 << 0.0;
    }
    void angle()
    {
        QFETCH(bool, hasSample);
        QFETCH(bool, playing);
        QFETCH(qint64, progressMs);
        QFETCH(double, sampledBefore);
        const auto np = hasSample ? std::optional(sample(playing, progressMs, t0 - sampledBefore)) : std::nullopt;
        QTEST(DiskView::angle(np, t0), "angle");
    }

    void tagLines_data()
    {
        QTest::addColumn<bool>("hasSample");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("paired");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        const QString waiting = QString::fromUtf8("waiting\u2026");
        // The rows fix the order of precedence: a sample first, then the own slot, then whether
        // the two are paired, and only last whether the other is online. That is why this row has
        // every other flag false and still shows the song.
        QTest::newRow("a sample wins") << true << false << false << false << "harbour lights" << "the small hours";
        QTest::newRow("own slot, whatever the rest") << false << false << false << true << "maren" << "waiting for a song";
        // Being online does not help without pairing, so the detail still speaks of the
        // connection.
        QTest::newRow("not paired") << false << true << false << false << waiting << "not connected yet";
        QTest::newRow("paired, offline") << false << false << true << false << waiting << "for them to come online";
        QTest::newRow("paired, online") << false << true << true << false << "maren" << "waiting for a song";
    }
    void tagLines()
    {
        QFETCH(bool, hasSample);
        QFETCH(bool, online);
        QFETCH(bool, paired);
        QFETCH(bool, mine);
        const DiskView::Inputs in{hasSample ? std::optional(sample(true, 0, t0)) : std::nullopt, QStringLiteral("maren"), online,
                                  paired, mine};
        const auto lines = DiskView::tagLines(in);
        QTEST(lines.title, "title");
        QTEST(lines.detail, "detail");
    }

    void turnsOnlyWhilePlayingAndAllowed()
    {
        TimedViewStage stage(t0);
        // The disk is given this store's address, so the store is declared first and destroyed
        // after it.
        BoardImageStore store;
        DiskView disk({sample(false, 61500, t0 - 3), QStringLiteral("tomas"), true, true, false}, &store, stage.environment());
        QVERIFY(!disk.isSpinning());
        disk.resetRepaintRequests();
        stage.clock.advance(60);
        QCOMPARE(disk.repaintRequests(), 0);
        // Neither the 3 s before the start nor the 60 s just advanced move a paused record.
        QCOMPARE(disk.currentAngle(), 1845.0);

        // A new sample that plays starts the timeline at once; 30 frames a second.
        disk.setInputs({sample(true, 1000, stage.clock.now() - 2), QStringLiteral("tomas"), true, true, false});
        QVERIFY(disk.isSpinning());
        QCOMPARE(disk.currentAngle(), 90.0);
        // Counting starts afresh here, so a repaint asked for by the new inputs themselves is not
        // taken for a frame.
        disk.resetRepaintRequests();
        stage.clock.advance(1);
        QCOMPARE(disk.repaintRequests(), 30);
        // One more second adds 30 degrees to the 90. The tolerance allows for rounding where times
        // in seconds are subtracted.
        QVERIFY(std::abs(disk.currentAngle() - 120.0) < 1e-6);

        // Low power closes the gate; the record stands still.
        stage.monitor.setLowPower(true);
        QVERIFY(!disk.isSpinning());
        disk.resetRepaintRequests();
        stage.clock.advance(1);
        QCOMPARE(disk.repaintRequests(), 0);
        stage.monitor.setLowPower(false);
        QVERIFY(disk.isSpinning());

        // Paused again: no frames at all.
        disk.setInputs({sample(false, 5000, stage.clock.now()), QStringLiteral("tomas"), true, true, false});
        QVERIFY(!disk.isSpinning());
        disk.resetRepaintRequests();
        stage.clock.advance(60);
        QCOMPARE(disk.repaintRequests(), 0);
    }

    void sheenLightsStayStillAboveThreeAndBelowNine()
    {
        TimedViewStage stage(t0);
        BoardImageStore store;
        DiskView disk({std::nullopt, QStringLiteral("tomas"), false, true, false}, &store, stage.environment());
        const QImage image = TimedViewStage::paintAlone(disk, 2, Qt::white);
        const qreal r = 62; // on the vinyl ring, between the label and the edge
        // Clockwise from 3 o'clock: the strong light at −7.6°, the faint one at 172.4°.
        // Between the lights (60° and 120°, and above 9 o'clock) the vinyl is bare.
        const int strong = greyAt(image, disk, onRing(-7.6, r));
        const int faint = greyAt(image, disk, onRing(172.4, r));
        // Two points lie in the lower half and two in the upper left; -172.4 mirrors the faint
        // light across the horizontal, so a light on the wrong side of 9 o'clock would fail here.
        for (const qreal bare : {60.0, 120.0, -172.4, -120.0}) {
            const int g = greyAt(image, disk, onRing(bare, r));
            QVERIFY2(strong > g + 8, qPrintable(QStringLiteral("%1 %2 at %3").arg(strong).arg(g).arg(bare)));
            QVERIFY2(faint > g + 5, qPrintable(QStringLiteral("%1 %2 at %3").arg(faint).arg(g).arg(bare)));
        }
        QVERIFY(strong > faint);
        // Never on the label.
        QCOMPARE(greyAt(image, disk, onRing(-7.6, 30)), greyAt(image, disk, onRing(7.6, 30)));
    }

    void ringGlowsWhileOnline()
    {
        TimedViewStage stage(t0);
        BoardImageStore store;
        BoardEnvironment env = stage.environment();
        // Without motion the ring takes its new state at once, so the two pictures can be compared
        // with no animation in between.
        env.reduceMotion = true;
        DiskView disk({std::nullopt, QStringLiteral("tomas"), false, true, false}, &store, env);
        const QPointF outside = onRing(180, 90.5);
        const auto redness = [&] {
            const QImage image = TimedViewStage::paintAlone(disk, 2, Qt::white);
            // colorAt takes picture coordinates, in which the item's bounds begin at (12, 12), so
            // the item point is shifted to match.
            const QColor c = colorAt(image, (outside - disk.boundingRect().topLeft() + QPointF(12, 12)));
            // Any neutral grey gives 0, so the difference measures the tint of the glow and not
            // how dark the spot is.
            return c.red() - c.green();
        };
        const int off = redness();
        disk.setInputs({std::nullopt, QStringLiteral("tomas"), true, true, false});
        const int on = redness();
        QVERIFY2(on > off + 10, qPrintable(QStringLiteral("%1 %2").arg(on).arg(off)));
        // With motion the ring fades with the arrival spring.
        env.reduceMotion = false;
        disk.setEnvironment(env);
        disk.setInputs({std::nullopt, QStringLiteral("tomas"), false, true, false});
        // With motion allowed the ring is still on its way when the inputs have changed, so the
        // test reads its target instead of a picture.
        QVERIFY(disk.ring().isMoving());
        QCOMPARE(disk.ring().target(), 0.0);
    }

    void artworkIsAskedWhenShownAndOnANewUrl()
    {
        TimedViewStage stage(t0);
        BoardImageStore store;
        HeldArtworkLoader loads;
        store.setArtworkLoader(loads.loader());
        DiskView disk({sample(true, 0, t0, cover), QStringLiteral("tomas"), true, true, false}, &store, stage.environment());
        DiskView twin({sample(true, 0, t0, cover), QStringLiteral("tomas"), true, true, false}, &store, stage.environment());
        // Both disks want the same cover, but the store passes one request to the loader and not
        // two.
        QCOMPARE(loads.calls, QList<QUrl>{cover});

        // The label turns to the artwork once stored, fading in.
        disk.resetRepaintRequests();
        QImage art(8, 8, QImage::Format_ARGB32_Premultiplied);
        art.fill(QColor(20, 160, 60));
        // Answers the held request as the loader would, with a plain green picture that is easy to
        // recognise on the label.
        loads.pending.takeFirst()(art);
        QVERIFY(disk.repaintRequests() > 0);
        QVERIFY(disk.artworkFade().isMoving());
        // Jumps to the end of the fade; earlier the label could still be a mix of its old look and
        // the green.
        disk.artworkFade().animation().setCurrentTime(disk.artworkFade().animation().duration());
        const QImage image = TimedViewStage::paintAlone(disk);
        const QColor label = colorAt(image, onRing(0, 25) - disk.boundingRect().topLeft() + QPointF(12, 12));
        QVERIFY2(label.green() > label.red() + 60, qPrintable(label.name()));

        // A new URL asks again; a hidden disk asks for nothing.
        twin.hide();
        twin.setInputs({sample(true, 0, t0, secondCover), QStringLiteral("tomas"), true, true, false});
        // The hidden twin has taken the new URL but not asked for it, so the count stays at one
        // until the visible disk wants it.
        QCOMPARE(loads.calls.size(), 1);
        disk.setInputs({sample(true, 0, t0, secondCover), QStringLiteral("tomas"), true, true, false});
        QCOMPARE(loads.calls, (QList<QUrl>{cover, secondCover}));
        // A failed load is asked for again when the disk comes back on screen.
        loads.pending.takeFirst()(std::nullopt);
        // The twin still holds the second URL from while it was hidden. The failure left nothing
        // stored for it, so showing the twin leads to a third call.
        twin.show();
        QCOMPARE(loads.calls, (QList<QUrl>{cover, secondCover, secondCover}));
    }

    void drawsNothingOutsideItsBounds()
    {
        TimedViewStage stage(t0);
        BoardImageStore store;
        DiskView disk({sample(true, 5000, t0, std::nullopt), QStringLiteral("a very long title that never fits on the tag"), true, true,
                       true},
                      &store, stage.environment());
        const QImage image = TimedViewStage::paintAlone(disk);
        const QRect inked = inkBounds(image);
        const QRect bounds(TimedViewStage::pixel(disk, disk.boundingRect().topLeft()),
                           TimedViewStage::pixel(disk, disk.boundingRect().bottomRight()));
        // One pixel of slack on each side covers the rounding of item coordinates to whole pixels.
        QVERIFY2(bounds.adjusted(-1, -1, 1, 1).contains(inked), "ink outside the bounds");
        // Shadows and glow have faded out before the bounds: nothing is cut off at their edge.
        int edge = 0;
        for (int x = bounds.left(); x <= bounds.right(); ++x)
            edge = std::max({edge, qAlpha(image.pixel(x, bounds.top())), qAlpha(image.pixel(x, bounds.bottom()))});
        for (int y = bounds.top(); y <= bounds.bottom(); ++y)
            edge = std::max({edge, qAlpha(image.pixel(bounds.left(), y)), qAlpha(image.pixel(bounds.right(), y))});
        // This is the highest alpha on any of the four edges. Up to 3 of 255 passes as faded out;
        // a shadow cut off by the bounds would leave more.
        QVERIFY2(edge <= 3, qPrintable(QString::number(edge)));
        // The tag is no wider than 214.
        QVERIFY(DiskView::tagRect(DiskView::tagLines(disk.inputs())).width() <= 214);
    }
};

QTEST_MAIN(TestDiskView)
#include "tst_diskview.moc"
