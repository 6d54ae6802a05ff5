/*
 * Checks the decorations drawn around a board item: the selection ring, the wax bead with its
 * word, the arrival landing with its hearts and haptic tick, and the colour grading that fades a
 * photo in. Tests of painting put items in a Stage or paint straight into an image, then sample
 * colours; others read state such as scale, grade or burst count. Animations are moved by setting
 * their clocks, after the setter that gives them a target, so results don't hang on real time. The
 * haptics recorder is shared by all tests but built anew before each one.
 */
#include "widgets/items/ArrivalEffect.h"
#include "widgets/items/DraftWax.h"
#include "widgets/items/HeartSpray.h"
#include "widgets/items/ItemChrome.h"
#include "widgets/items/SelectionHalo.h"
#include "widgets/support/Haptics.h"

#include "design/DesignTokens.h"
#include "design/ImageProbe.h"
#include "fakes/widgets/RecordingHaptics.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <random>

using namespace plinket;
using namespace plinket::test;

namespace {

// Pixel positions in the tests follow from this frame: its top right corner is (200, 0), its
// centre (100, 50). Changing it means working those numbers out again.
const QRectF itemFrame(0, 0, 200, 100);
const QColor itemColour(200, 60, 60);

// A scene on white with a plain coloured item, rendered at ratio 2 over a fixed area.
struct Stage {
    // Leaves 60 units on each side of the 200 × 100 frame, room for the ring, the bead and part of
    // the hearts' flight.
    QGraphicsScene scene{QRectF(-60, -60, 320, 220)};

    QImage render()
    {
        QImage image = blankImage(QSize(320, 220), 2, Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Target and source are both 320 × 220, so one scene unit is one logical pixel and scene
        // (x, y) lands at (x + 60, y + 60). The lookup below relies on that offset, so it doesn't
        // hold for a scene whose rectangle was changed.
        scene.render(&p, QRectF(0, 0, 320, 220), scene.sceneRect());
        return image;
    }
    // A scene point's colour in a render.
    static QColor at(const QImage &image, QPointF scenePoint) { return colorAt(image, scenePoint + QPointF(60, 60)); }
};

// Without a parent the caller must add the item to a scene or hand it on, or it leaks. Having no
// pen keeps the colour exactly within the frame.
QGraphicsRectItem *plainItem(QGraphicsItem *parent = nullptr)
{
    auto *item = new QGraphicsRectItem(itemFrame, parent);
    item->setBrush(itemColour);
    item->setPen(Qt::NoPen);
    return item;
}

// Jumps to the end value at once; reaching the end also stops a running animation. Call it after
// the setter that starts the change, since it only runs out what is already set up.
void finish(AnimatedValue &value)
{
    value.animation().setCurrentTime(value.animation().duration());
}

int saturationOf(const QColor &c) { return c.hslSaturation(); }

} // namespace

class TestItemChrome : public QObject {
    Q_OBJECT
private slots:
    // A fresh recorder per test keeps event counts from adding up. It isn't passed to the widgets;
    // it only has to exist while they land.
    void init() { m_haptics.emplace(); }
    void cleanup() { m_haptics.reset(); }

    // Halo

    void haloRingsTheFrameNineOut()
    {
        // Eight more on each side: 200 + 16 = 216 wide and 100 + 16 = 116 high.
        QCOMPARE(SelectionHalo::ringRect(itemFrame), QRectF(-8, -8, 216, 116));
        Stage stage;
        auto *halo = new SelectionHalo;
        halo->setFrame(itemFrame);
        stage.scene.addItem(halo);
        halo->setActive(true);
        QCOMPARE(halo->visibility().animation().duration(), 150);
        finish(halo->visibility());
        const QImage image = stage.render();
        // The ring's line runs 8 left of the frame: thread at 0.38 over white.
        const QColor ring = Stage::at(image, {-8, 50});
        // Works out to about 234.5 for red and 186.2 for green, so the tolerance of 8 still tells
        // the ring from plain white.
        QVERIFY(std::abs(ring.red() - (0.38 * 0xC9 + 0.62 * 255)) < 8);
        QVERIFY(std::abs(ring.green() - (0.38 * 0x4A + 0.62 * 255)) < 8);
        // Nothing inside the frame or beyond 10 out.
        QCOMPARE(Stage::at(image, {-11, 50}), QColor(Qt::white));
        // Four out lies in the gap between the frame's edge at 0 and the ring's line at -8.
        QCOMPARE(Stage::at(image, {-4, 50}), QColor(Qt::white));

        halo->setActive(false);
        finish(halo->visibility());
        QCOMPARE(Stage::at(stage.render(), {-8, 50}), QColor(Qt::white));
    }

    void haloFadesInEasingOut()
    {
        SelectionHalo halo;
        halo.setActive(true);
        // 75 is half of the 150 ms fade. A linear fade would give 0.5 here, so the lower bound of
        // 0.6 rules it out.
        halo.visibility().animation().setCurrentTime(75);
        // Ease-out: past half way at half the time.
        QVERIFY(halo.visibility().value() > 0.6 && halo.visibility().value() < 1);
    }

    // Bead

    void beadSitsOverTheTopRightCorner()
    {
        const QRectF bead = DraftWax::beadRect(itemFrame);
        QCOMPARE(bead.size(), QSizeF(11, 11));
        // Three right of and three above the corner (200, 0), so the bead spans x 197.5 to 208.5
        // and y -8.5 to 2.5, partly over the item.
        QCOMPARE(bead.center(), QPointF(203, -3));
        const QRectF label = DraftWax::labelRect(itemFrame);
        QCOMPARE(label.right(), bead.right() - 2);
        QCOMPARE(label.top(), bead.top() - 15);
    }

    void onlyHoverShowsUnsent_data()
    {
        QTest::addColumn<bool>("hovering");
        QTest::newRow("not hovering") << false;
        QTest::newRow("hovering") << true;
    }
    void onlyHoverShowsUnsent()
    {
        QFETCH(bool, hovering);
        Stage stage;
        auto *wax = new DraftWax;
        wax->setFrame(itemFrame);
        stage.scene.addItem(wax);
        wax->setActive(true);
        wax->setHovering(hovering);
        // The bead and its word fade through separate values, so finishing one doesn't bring the
        // other to its end.
        finish(wax->presence());
        if (hovering)
            finish(wax->label());
        const QImage image = stage.render();
        // The bead shows either way: dark red at its middle.
        const QColor middle = Stage::at(image, DraftWax::beadRect(itemFrame).center());
        QVERIFY(middle.red() > 140 && middle.green() < 90);
        // The word only while hovering (its box's lowest points touch the bead: leave them out).
        const QRectF label = DraftWax::labelRect(itemFrame).translated(60, 60).adjusted(0, 0, 0, -4);
        // The copy works in device pixels, so the rectangle is doubled to match the render's ratio
        // of 2.
        QImage labelArea = image.copy(QRectF(label.topLeft() * 2, label.size() * 2).toRect());
        QCOMPARE(inkBounds(labelArea, Qt::white, 24).isEmpty(), !hovering);
    }

    void beadMeltsInSmallAndLow()
    {
        DraftWax wax;
        wax.setFrame(itemFrame);
        wax.setActive(true);
        QVariantAnimation &melt = wax.presence().animation();
        QCOMPARE(melt.duration(), 300);
        // Reads the presence anew at each call, so the same lambda measures the bead at every
        // stage. The shift of 30 down is needed because the bead reaches above y = 0, where it
        // would be cut off.
        const auto inkOf = [&] {
            return inkBounds(paintedImage(QSize(260, 60), [&](QPainter &p) {
                p.translate(0, 30);
                DraftWax::paint(p, itemFrame, wax.presence().value(), 0);
            }, 2, Qt::white), Qt::white, 30);
        };
        melt.setCurrentTime(60);
        const QRect early = inkOf();
        finish(wax.presence());
        const QRect full = inkOf();
        QVERIFY(early.width() < full.width());
        // Y grows downwards, so a larger centre means the young bead sits lower.
        QVERIFY(early.center().y() > full.center().y());
        wax.setActive(false);
        finish(wax.presence());
        QVERIFY(inkOf().isEmpty());
    }

    void beadIsDarkerAtItsRim()
    {
        const QImage image = paintedImage(QSize(260, 60), [](QPainter &p) {
            p.translate(0, 30);
            DraftWax::paint(p, itemFrame, 1, 0);
        }, 4, Qt::white);
        const QRectF bead = DraftWax::beadRect(itemFrame).translated(0, 30);
        // Both samples lie within the bead's radius of 5.5: this one is about 1.6 up and left of
        // the centre, the rim one about 4.3 down and right.
        const QColor lit = colorAt(image, bead.topLeft() + QPointF(4.4, 4.4));
        const QColor rim = colorAt(image, bead.center() + QPointF(2.5, 3.5));
        QVERIFY(lit.lightness() > rim.lightness());
        QVERIFY(std::abs(lit.red() - DS::mixPerceptual(DS::thread, Qt::black, 0.06).red()) < 12);
    }

    void chromeTakesNoClicks()
    {
        Stage stage;
        QGraphicsRectItem *item = plainItem();
        stage.scene.addItem(item);
        // Halo and bead are children of the item and so stack above it. If their shapes took
        // points, the lookups below would return them instead of the item or null.
        auto *halo = new SelectionHalo(item);
        halo->setFrame(itemFrame);
        halo->setActive(true);
        auto *wax = new DraftWax(item);
        wax->setFrame(itemFrame);
        wax->setActive(true);
        wax->setHovering(true);
        // Inside the item where the bead overlaps its corner: the item gets it.
        QCOMPARE(stage.scene.itemAt(QPointF(199, 1), QTransform()), item);
        // On the bead beyond the item, and on the halo's ring: nothing does.
        QCOMPARE(stage.scene.itemAt(QPointF(205, -5), QTransform()), nullptr);
        QCOMPARE(stage.scene.itemAt(QPointF(-8, 50), QTransform()), nullptr);
    }

    // Arrival

    void arrivesWhenFirstShown()
    {
        Stage stage;
        auto *arrival = new ArrivalEffect;
        arrival->setFrame(itemFrame);
        plainItem(arrival->content());
        // Marked as arriving while not yet in a scene, the effect only takes its starting pose,
        // small and tilted. The landing waits until it is shown.
        arrival->setInputs(true, false);
        QCOMPARE(arrival->currentScale(), 0.6);
        QCOMPARE(arrival->currentRotation(), -6.0);
        QVERIFY(!arrival->hasLanded());

        // Adding it to the scene is what sets off the landing, with its spray and haptic tick,
        // within this call.
        stage.scene.addItem(arrival);
        QVERIFY(arrival->hasLanded());
        QCOMPARE(arrival->sprayCount(), 1);
        QCOMPARE(m_haptics->events(),
                 (std::vector<RecordingHaptics::Event>{{Haptics::Pattern::alignment, Haptics::Time::now}}));
        // Counts the bursts still in flight and drops to 0 when they end, unlike the spray count,
        // which keeps its total.
        QCOMPARE(arrival->hearts().burstCount(), 1);
        // Springs to full size, upright, about the frame's centre.
        QCOMPARE(arrival->landing().animation().duration(), DS::Motion::arrival.durationMs());
        QCOMPARE(arrival->transformOriginPoint(), itemFrame.center());
        finish(arrival->landing());
        QCOMPARE(arrival->currentScale(), 1.0);
        QCOMPARE(arrival->currentRotation(), 0.0);
        QCOMPARE(arrival->scale(), 1.0);
    }

    void landsAndSpraysOnce()
    {
        Stage stage;
        auto *arrival = new ArrivalEffect;
        arrival->setFrame(itemFrame);
        stage.scene.addItem(arrival);
        QVERIFY(!arrival->hasLanded()); // not arriving when shown

        // The reverse order of the test above: already on show, the effect lands as soon as it is
        // marked.
        arrival->setInputs(true, false);
        QVERIFY(arrival->hasLanded());
        arrival->setInputs(false, false);
        arrival->setInputs(true, false);
        // Neither marking it again nor showing it again may start a second landing, spray or tick.
        arrival->hide();
        arrival->show();
        QCOMPARE(arrival->sprayCount(), 1);
        QCOMPARE(m_haptics->events().size(), size_t(1));
    }

    // Each frame of a landing repaints the item's own reach, not the whole scene, even where the
    // scene reports its changes (as the desktop board's does).
    void landingRepaintsItsOwnReach()
    {
        Stage stage;
        stage.scene.setSceneRect(-1000, -1000, 3000, 3000); // far beyond the hearts' reach
        QSignalSpy changes(&stage.scene, &QGraphicsScene::changed);
        auto *arrival = new ArrivalEffect;
        arrival->setFrame(itemFrame);
        plainItem(arrival->content());
        stage.scene.addItem(arrival);
        arrival->setInputs(true, false);
        // The scene reports changes from the event loop, so the reports of adding the item must
        // come in before the spy is cleared. Otherwise they would be taken for the landing's.
        QTRY_VERIFY(!changes.isEmpty());
        changes.clear();
        arrival->landing().animation().setCurrentTime(arrival->landing().animation().duration() / 2);
        // Makes sure the step left the landing part way. With the scale still at either end, the
        // repaint check would prove little.
        QVERIFY2(arrival->scale() != 0.6 && arrival->scale() != 1, qPrintable(QString::number(arrival->scale())));
        QTRY_VERIFY(!changes.isEmpty());
        for (const QList<QVariant> &change : std::as_const(changes))
            for (const QRectF &area : change.at(0).value<QList<QRectF>>())
                QVERIFY(!area.contains(stage.scene.sceneRect()));
    }

    void markGoneBeforeShownShowsPlain()
    {
        Stage stage;
        auto *arrival = new ArrivalEffect;
        arrival->setFrame(itemFrame);
        // Armed and then disarmed before being shown. The developing flag stays on, yet the grade
        // must remain the identity because no arrival takes place.
        arrival->setInputs(true, true);
        arrival->setInputs(false, true);
        stage.scene.addItem(arrival);
        QVERIFY(!arrival->hasLanded());
        QCOMPARE(arrival->sprayCount(), 0);
        QCOMPARE(arrival->currentScale(), 1.0);
        QVERIFY(arrival->currentGrade().isIdentity());
    }

    void photosDevelopOthersKeepTheirColour_data()
    {
        QTest::addColumn<bool>("developing");
        QTest::newRow("photo") << true;
        QTest::newRow("other kind") << false;
    }
    void photosDevelopOthersKeepTheirColour()
    {
        QFETCH(bool, developing);
        Stage stage;
        auto *arrival = new ArrivalEffect;
        arrival->setFrame(itemFrame);
        plainItem(arrival->content());
        arrival->setInputs(true, developing);
        stage.scene.addItem(arrival);
        // Ends only the landing. Developing has its own clock, and no event loop runs here to
        // advance it, so the grade is still at its first value.
        finish(arrival->landing());
        const QColor early = Stage::at(stage.render(), itemFrame.center());
        if (developing) {
            QCOMPARE(arrival->currentGrade(), (DevelopEffect::Grade{0.12, 0.62, 0.22}));
            QCOMPARE(arrival->developing().animation().duration(), 1200);
            // The item's (200, 60, 60) washes out to about (168, 158, 158), so its saturation
            // falls from about 143 to about 14 of 255.
            QVERIFY(saturationOf(early) < saturationOf(itemColour) / 2);
            QVERIFY(early.lightness() > itemColour.lightness());
            // True as soon as developing has begun, not when it is done: the grade above is still
            // the starting one.
            QVERIFY(arrival->hasDeveloped());
        } else {
            QVERIFY(arrival->currentGrade().isIdentity());
            QCOMPARE(early, itemColour);
        }
        finish(arrival->developing());
        QCOMPARE(Stage::at(stage.render(), itemFrame.center()), itemColour);
        QVERIFY(arrival->currentGrade().isIdentity());
    }

    void gradeOfOneColour_data()
    {
        QTest::addColumn<QRgb>("in");
        QTest::addColumn<DevelopEffect::Grade>("grade");
        QTest::addColumn<QRgb>("out");
        // Saturation, contrast and brightness, applied in that order. Contrast pivots on 0.5:
        // (0.30709 − 0.5) × 0.62 + 0.5 = 0.38039.
        const DevelopEffect::Grade washed{0.12, 0.62, 0.22};
        QTest::newRow("identity") << qRgba(12, 200, 77, 255) << DevelopEffect::Grade{} << qRgba(12, 200, 77, 255);
        // Red: luma 0.2126; saturation → (0.30709, 0.18709, 0.18709); contrast → (0.38039, 0.30600,
        // 0.30600); brightness → (0.60039, 0.52600, 0.52600).
        QTest::newRow("washed-out red") << qRgba(255, 0, 0, 255) << washed << qRgba(153, 134, 134, 255);
        // The channels match the opaque row, so the input is taken as not premultiplied and alpha
        // plays no part in the sums.
        QTest::newRow("alpha kept") << qRgba(255, 0, 0, 128) << washed << qRgba(153, 134, 134, 128);
        // White plus 0.22 comes to 1.22, which must stop at 255 and not wrap round.
        QTest::newRow("clamped") << qRgba(255, 255, 255, 255) << DevelopEffect::Grade{1, 1, 0.22} << qRgba(255, 255, 255, 255);
    }
    void gradeOfOneColour()
    {
        QFETCH(QRgb, in);
        QFETCH(DevelopEffect::Grade, grade);
        QFETCH(QRgb, out);
        QCOMPARE(DevelopEffect::graded(in, grade), out);
    }

    // A row graded at once (the board's dimming grades whole rows) gives what each colour gives,
    // within a step of rounding, premultiplied or not.
    void gradeOfARow_data()
    {
        QTest::addColumn<DevelopEffect::Grade>("grade");
        QTest::addColumn<bool>("premultiplied");
        QTest::newRow("the open note's dimming") << DevelopEffect::Grade{0.82, 1, 0} << false;
        QTest::newRow("the open note's dimming, premultiplied") << DevelopEffect::Grade{0.82, 1, 0} << true;
        QTest::newRow("grey") << DevelopEffect::Grade{0, 1, 0} << true;
        // Saturation above 1 leaves the range at both ends: pure red gives about 1.31 for red and
        // -0.09 for green, so both limits are tried.
        QTest::newRow("beyond full colour") << DevelopEffect::Grade{1.4, 1, 0} << true;
        QTest::newRow("washed out") << DevelopEffect::Grade{0.12, 0.62, 0.22} << true;
    }
    void gradeOfARow()
    {
        QFETCH(DevelopEffect::Grade, grade);
        QFETCH(bool, premultiplied);
        // A fixed seed gives the same row at each run, so a failing pixel number can be looked up
        // again.
        std::mt19937 rng(7);
        std::vector<QRgb> row;
        for (int i = 0; i < 4096; ++i) {
            // Each fifth pixel gets a random alpha, possibly 0; the rest are opaque.
            const int alpha = i % 5 == 0 ? int(rng() % 256) : 255;
            const QRgb c = qRgba(int(rng() % 256), int(rng() % 256), int(rng() % 256), alpha);
            row.push_back(premultiplied ? qPremultiply(c) : c);
        }
        // Grading works in place, so the untouched row is kept for comparison.
        std::vector<QRgb> graded = row;
        DevelopEffect::gradeRow(graded.data(), int(graded.size()), grade, premultiplied);
        for (std::size_t i = 0; i < row.size(); ++i) {
            // A fully transparent pixel must come back bit for bit, even if it still carries
            // colour in the plain form.
            if (qAlpha(row[i]) == 0) {
                QCOMPARE(graded[i], row[i]);
                continue;
            }
            // Single colours are graded in plain form, so a premultiplied pixel is converted there
            // and back. That rounds more than once, hence the step of 1 allowed below.
            const QRgb one = premultiplied ? qPremultiply(DevelopEffect::graded(qUnpremultiply(row[i]), grade))
                                           : DevelopEffect::graded(row[i], grade);
            const int apart = std::max({qAbs(qRed(one) - qRed(graded[i])), qAbs(qGreen(one) - qGreen(graded[i])),
                                        qAbs(qBlue(one) - qBlue(graded[i])), qAbs(qAlpha(one) - qAlpha(graded[i]))});
            QVERIFY2(apart <= 1, qPrintable(QStringLiteral("pixel %1: %2 against %3")
                                                .arg(i)
                                                .arg(graded[i], 8, 16, QLatin1Char('0'))
                                                .arg(one, 8, 16, QLatin1Char('0'))));
        }
    }

    void chromeStacksInTheLayersOrder()
    {
        Stage stage;
        auto *layer = new QGraphicsRectItem(QRectF()); // stands for the item layer
        stage.scene.addItem(layer);
        QGraphicsRectItem *view = plainItem();
        // Takes the parentless view into the arrival's content, so view, halo and bead move as
        // one. Declared after the stage, the chrome is destroyed while the scene still exists.
        ItemChrome chrome(layer, view, itemFrame);
        QCOMPARE(view->parentItem(), chrome.arrival().content());
        QCOMPARE(chrome.halo().parentItem(), chrome.arrival().content());
        QCOMPARE(chrome.wax().parentItem(), chrome.arrival().content());
        QCOMPARE(chrome.arrival().parentItem(), layer);
        // The three share a parent, so their z values decide the order: item, then halo, then bead
        // on top.
        QVERIFY(view->zValue() < chrome.halo().zValue() && chrome.halo().zValue() < chrome.wax().zValue());

        // The layer is already in the scene, so switching the arrival on lands it within this
        // call.
        chrome.setInputs({true, true, true, true, true});
        QVERIFY(chrome.halo().isActive());
        QVERIFY(chrome.wax().isActive() && chrome.wax().isHovering());
        QVERIFY(chrome.arrival().hasLanded() && chrome.arrival().isDeveloping());
        // The landing turns halo and bead with the item.
        QVERIFY(chrome.wax().sceneTransform().isRotating());
        finish(chrome.arrival().landing());
        QVERIFY(!chrome.wax().sceneTransform().isRotating());
    }

    // Hearts

    void heartsLeaveTheTopOfTheItem()
    {
        Stage stage;
        auto *arrival = new ArrivalEffect;
        arrival->setFrame(itemFrame);
        arrival->setInputs(true, false);
        stage.scene.addItem(arrival);
        finish(arrival->landing());
        const QPointF origin(100, 8); // top centre, 8 % down
        // Just after the start the hearts must still be within 1 unit of their origin.
        const auto early = HeartSpray::particles(origin, 0.001);
        QCOMPARE(int(early.size()), HeartSpray::heartsPerBurst);
        for (const auto &heart : early)
            QVERIFY(QLineF(heart.centre, origin).length() < 1);

        // No coloured item was added in this test, so red pixels in the render can only come from
        // the hearts.
        arrival->hearts().burstAnimation(0).setCurrentTime(300);
        const QImage image = stage.render();
        int red = 0;
        // Scans the strip above the origin's height. Steps of 0.5 match one device pixel at ratio
        // 2, so more than 50 hits means over 12.5 square units of red.
        for (qreal y = -60; y < 8; y += 0.5)
            for (qreal x = -20; x < 220; x += 0.5) {
                const QColor c = Stage::at(image, {x, y});
                red += c.red() > 150 && c.green() < 120 && c.blue() < 140;
            }
        QVERIFY2(red > 50, qPrintable(QString::number(red)));
        // All gone after their lifetime.
        QVERIFY(HeartSpray::particles(origin, HeartSpray::lifetime).empty());
        // Past the burst's end. The check below lets the event loop run, so the burst may be
        // removed a little after its clock runs out.
        arrival->hearts().burstAnimation(0).setCurrentTime(1100);
        QTRY_COMPARE(arrival->hearts().burstCount(), 0);
    }

    void heartsRiseThenFade()
    {
        const QPointF origin(0, 0);
        const auto at = [&](double t) { return HeartSpray::particles(origin, t); };
        // Up is negative, so this heart has climbed more than 30. Index 3 needs at least four
        // hearts still alive at each time asked for.
        QVERIFY(at(0.3)[3].centre.y() < -30);
        QCOMPARE(at(0.5)[3].opacity, 1.0);
        QVERIFY(at(1.0)[3].opacity < 0.3);
        for (const auto &heart : at(0.6))
            QVERIFY(HeartSpray::reach(origin).contains(heart.centre));
    }

private:
    // Holds a recorder only between init and cleanup; outside a test it is empty and must not be
    // dereferenced.
    std::optional<RecordingHaptics> m_haptics;
};

// Supplies main with the application object that widgets need. The class and its Q_OBJECT live in
// a source file, so the moc output has to be included after it.
QTEST_MAIN(TestItemChrome)
#include "tst_itemchrome.moc"
