#include "widgets/board/ItemLayer.h"
#include "widgets/support/LayerPicture.h"
#include "widgets/board/NoteLifeWords.h"
#include "widgets/board/ScaleGrip.h"
#include "widgets/items/DeleteMark.h"
#include "widgets/items/InkView.h"
#include "widgets/items/ItemChrome.h"
#include "widgets/items/KeepsPictures.h"

#include "BoardEventLog.h"
#include "design/DesignElevation.h"
#include "design/DesignTokens.h"
#include "design/ImageProbe.h"
#include "fakes/widgets/FakeViewClock.h"
#include "fakes/widgets/SampleItems.h"

#include <QGraphicsRectItem>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace plinket;
using namespace plinket::test;

Q_DECLARE_METATYPE(ItemKind)
Q_DECLARE_METATYPE(BoardMode)

namespace {

const QUuid itemId = QUuid::fromString(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
const QUuid otherId = QUuid::fromString(QStringLiteral("{99999999-2222-4333-8444-555555555555}"));

// A plain item's view that counts how often it was told to let its pictures go.
struct KeepingRect : QGraphicsRectItem, KeepsPictures {
    using QGraphicsRectItem::QGraphicsRectItem;
    int released = 0;
    void releasePictures() override { ++released; }
};

struct Fixture {
    QGraphicsScene scene{0, 0, 1600, 1000};
    EventLog log;
    ItemLayer::Inputs inputs;
    ItemLayer *layer = nullptr;
    KeepingRect *content = nullptr;

    explicit Fixture(ItemKind kind = ItemKind::note) { inputs.item = sampleItem(kind, itemId); }
    ItemLayer &make()
    {
        inputs.callbacks = log.callbacks();
        content = new KeepingRect(QRectF(QPointF(0, 0), inputs.item.size()));
        content->setPen(Qt::NoPen);
        content->setBrush(QColor(250, 250, 250));
        layer = new ItemLayer(inputs, content);
        scene.addItem(layer);
        layer->finishMotion();
        return *layer;
    }
    void update()
    {
        inputs.callbacks = log.callbacks();
        layer->setInputs(inputs);
        layer->finishMotion();
    }
    void hover(bool in)
    {
        QGraphicsSceneHoverEvent event(in ? QEvent::GraphicsSceneHoverEnter : QEvent::GraphicsSceneHoverLeave);
        scene.sendEvent(layer, &event);
        layer->finishMotion();
    }
    QPointF corner(QPointF local) const { return layer->mapToScene(local); }
    // The scene drawn at 1:1 on white.
    QImage render(QRectF area)
    {
        QImage image = blankImage(area.size().toSize(), 1, Qt::white);
        QPainter painter(&image);
        scene.render(&painter, QRectF(QPointF(0, 0), area.size()), area);
        return image;
    }
};

bool near(QPointF a, QPointF b, qreal tolerance = 1e-6)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

QPointF turned(QPointF p, double degrees)
{
    const double r = degrees * M_PI / 180;
    return {p.x() * std::cos(r) - p.y() * std::sin(r), p.x() * std::sin(r) + p.y() * std::cos(r)};
}

} // namespace

class TestItemLayer : public QObject {
    Q_OBJECT
private slots:
    // Where the item's top-left corner lands on the canvas: scale, then turn, then fall, then the
    // held lift, then the centre.
    // A shadow, drawn as the layer draws it, is its colour at the blurred alpha: black ones are
    // kept as alpha alone and must still draw black.
    void shadowColours_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::newRow("contact black") << DS::Elevation::contactColor;
        QTest::newRow("coloured") << QColor(40, 80, 200, 120);
    }
    void shadowColours()
    {
        QFETCH(QColor, colour);
        QImage picture(40, 20, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        picture.setDevicePixelRatio(2);
        const QImage shadow = LayerPictureEffect::shadowOf(picture, colour, 1.4);
        QVERIFY(!shadow.isNull());
        QImage drawn(shadow.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(shadow.devicePixelRatio());
        drawn.fill(Qt::transparent);
        QPainter(&drawn).drawImage(0, 0, shadow);
        const QRgb middle = drawn.pixel(drawn.width() / 2, drawn.height() / 2);
        const QRgb edge = drawn.pixel(1, drawn.height() / 2);
        QCOMPARE(qAlpha(middle), colour.alpha());
        QVERIFY(qAlpha(edge) < qAlpha(middle));
        for (const QRgb p : {middle, edge}) {
            const int a = qAlpha(p);
            QVERIFY(std::abs(qRed(p) - colour.red() * a / 255) <= 1);
            QVERIFY(std::abs(qGreen(p) - colour.green() * a / 255) <= 1);
            QVERIFY(std::abs(qBlue(p) - colour.blue() * a / 255) <= 1);
        }
    }

    void placement_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("landing");
        QTest::newRow("at rest") << 0.0 << 1.0 << false;
        QTest::newRow("turned 10") << 10.0 << 1.0 << false;
        QTest::newRow("scaled 1.5 and turned -7") << -7.0 << 1.5 << false;
        QTest::newRow("held while landing") << 4.0 << 1.0 << true;
    }
    void placement()
    {
        QFETCH(double, rotation);
        QFETCH(double, scale);
        QFETCH(bool, landing);
        Fixture f(ItemKind::photo);
        f.inputs.item.center = QPointF(600, 420);
        f.inputs.item.rotationDegrees = rotation;
        f.inputs.item.scale = scale;
        if (landing)
            f.inputs.decoration.landing = {itemId};
        ItemLayer &layer = f.make();
        const QSizeF size = f.inputs.item.size();
        const double lift = landing ? DS::Elevation::heldScale : 1.0;
        const QPointF expected =
            QPointF(600, 420) + turned(QPointF(-size.width() / 2, -size.height() / 2) * scale * lift, rotation);
        QVERIFY2(near(f.corner(layer.frame().topLeft()), expected, 1e-6),
                 qPrintable(point(f.corner(layer.frame().topLeft())) + " vs " + point(expected)));
        QCOMPARE(layer.isHeld(), landing);
        if (landing) {
            QVERIFY(!layer.showsDelete());
            QTRY_VERIFY(layer.isSettled());
            layer.finishMotion();
            QVERIFY(!layer.isHeld());
            const QPointF settled = QPointF(600, 420) + turned(QPointF(-size.width() / 2, -size.height() / 2), rotation);
            QVERIFY(near(f.corner(layer.frame().topLeft()), settled, 1e-6));
        }
    }

    // The fall turns 10° about the top middle of the base frame, drops 140 and fades; the item's own
    // scale does not move that pivot.
    void fall_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("scale 1") << 1.0;
        QTest::newRow("scale 2") << 2.0;
    }
    void fall()
    {
        QFETCH(double, scale);
        Fixture f;
        f.inputs.item.scale = scale;
        ItemLayer &layer = f.make();
        const double h = f.inputs.item.size().height();
        const QPointF pivotLocal(0, -h / 2 / scale); // the point on the canvas at the base frame's top middle
        QVERIFY(near(f.corner(pivotLocal), QPointF(800, 500 - h / 2)));
        f.inputs.decoration.falling = {itemId};
        f.update();
        QVERIFY(near(f.corner(pivotLocal), QPointF(800, 500 - h / 2 + 140), 1e-6));
        QCOMPARE(layer.opacity(), 0.0);
        // Turned by 10°: a point right of the pivot swings down.
        const QPointF right = f.corner(pivotLocal + QPointF(100 / scale, 0)) - f.corner(pivotLocal);
        QVERIFY(near(right, turned(QPointF(100, 0), 10), 1e-6));
    }

    void marks_data()
    {
        QTest::addColumn<ItemKind>("kind");
        QTest::addColumn<BoardMode>("mode");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("captionEditing");
        QTest::addColumn<bool>("deleteMark");
        QTest::addColumn<bool>("grip");
        const auto e = BoardMode::editor;
        QTest::newRow("idle") << ItemKind::note << e << false << false << false << false << false << false;
        QTest::newRow("hovered") << ItemKind::note << e << true << false << false << false << true << true;
        QTest::newRow("selected") << ItemKind::photo << e << false << true << false << false << true << true;
        QTest::newRow("selected and held") << ItemKind::photo << e << false << true << true << false << false << false;
        QTest::newRow("caption being edited") << ItemKind::photo << e << true << true << false << true << false << false;
        QTest::newRow("location has no grip") << ItemKind::location << e << true << false << false << false << true << false;
        QTest::newRow("doodle has no grip") << ItemKind::doodle << e << false << true << false << false << true << false;
        QTest::newRow("desktop shows none") << ItemKind::note << BoardMode::desktop << true << true << false << false << false << false;
    }
    void marks()
    {
        QFETCH(ItemKind, kind);
        QFETCH(BoardMode, mode);
        QFETCH(bool, hover);
        QFETCH(bool, selected);
        QFETCH(bool, held);
        QFETCH(bool, captionEditing);
        QFETCH(bool, deleteMark);
        QFETCH(bool, grip);
        Fixture f(kind);
        f.inputs.mode = mode;
        if (selected)
            f.inputs.decoration.selection = itemId;
        if (held)
            f.inputs.decoration.landing = {itemId};
        if (captionEditing)
            f.inputs.decoration.captionEditing = itemId;
        ItemLayer &layer = f.make();
        if (hover)
            f.hover(true);
        QCOMPARE(layer.showsDelete(), deleteMark);
        QCOMPARE(layer.showsGrip(), grip);
        QCOMPARE(layer.deleteMark()->isVisible(), deleteMark);
        QCOMPARE(layer.scaleGrip()->isVisible(), grip);
        QCOMPARE(layer.isHovering(), hover && mode == BoardMode::editor);
        // The halo follows the selection in both modes, but not while held.
        QCOMPARE(layer.chrome().inputs().selected, selected && !held);
    }

    // The marks keep 22 points on screen and overhang their corners by 7.04.
    void marksKeepTheirScreenSize()
    {
        Fixture f;
        f.inputs.transform = CanvasTransform{0.5, {}};
        f.inputs.item.scale = 2;
        f.inputs.decoration.selection = itemId;
        ItemLayer &layer = f.make();
        QCOMPARE(layer.magnification(), 1.0);
        QCOMPARE(layer.deleteMark()->magnification(), 1.0);
        const QRectF body(QPointF(0, 0), f.inputs.item.size());
        QCOMPARE(layer.deleteMark()->pos(), QPointF(11 - 7.04, 11 - 7.04));
        QCOMPARE(layer.scaleGrip()->pos(), body.bottomRight() - QPointF(11 - 7.04, 11 - 7.04));

        f.inputs.transform.scale = 0; // s stays at least 0.01: every size finite
        f.update();
        QCOMPARE(layer.magnification(), 0.01);
        QVERIFY(std::isfinite(layer.boundingRect().width()));
        QCOMPARE(layer.boundingRect(), layer.frame().adjusted(-1320, -1320, 1320, 1320));
    }

    void gripStaysWhileResizing()
    {
        Fixture f(ItemKind::photo);
        ItemLayer &layer = f.make();
        f.hover(true);
        layer.pull(QPointF(10, 10));
        f.hover(false); // the pointer leaves mid-drag
        QVERIFY(layer.showsGrip());
        QVERIFY(layer.gestureState().resizing);
        layer.endPull(QPointF(10, 10));
        QVERIFY(!layer.gestureState().resizing);
        QVERIFY(!layer.showsGrip());
        QCOMPARE(f.log.lines.size(), 1);
        QVERIFY(f.log.lines[0].startsWith("scaleEnded"));
    }

    void pulled_data()
    {
        QTest::addColumn<double>("along");  // canvas points along the diagonal to the bottom-right
        QTest::addColumn<double>("across"); // at right angles to it
        QTest::addColumn<double>("canvasScale");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("expected");
        QTest::newRow("one half diagonal out gives 2") << 1.0 << 0.0 << 1.0 << 0.0 << 2.0;
        QTest::newRow("across leaves 1") << 0.0 << 1.0 << 1.0 << 0.0 << 1.0;
        QTest::newRow("1.03 snaps to 1") << 0.03 << 0.0 << 1.0 << 0.0 << 1.0;
        QTest::newRow("2.5 is held at 2") << 1.5 << 0.0 << 1.0 << 0.0 << 2.0;
        QTest::newRow("0.3 is held at 0.5") << -0.7 << 0.0 << 1.0 << 0.0 << 0.5;
        QTest::newRow("a turned item pulls along its own diagonal") << 0.5 << 0.0 << 1.0 << 12.0 << 1.5;
        QTest::newRow("view points become canvas points") << 0.5 << 0.0 << 0.5 << 0.0 << 1.5;
    }
    void pulled()
    {
        QFETCH(double, along);
        QFETCH(double, across);
        QFETCH(double, canvasScale);
        QFETCH(double, rotation);
        QFETCH(double, expected);
        Fixture f(ItemKind::photo);
        f.inputs.transform.scale = canvasScale;
        f.inputs.item.rotationDegrees = rotation;
        ItemLayer &layer = f.make();
        const QSizeF size = f.inputs.item.size();
        const double r = std::hypot(size.width(), size.height()) / 2;
        const double theta = rotation * M_PI / 180 + std::atan2(size.height(), size.width());
        const QPointF dir(std::cos(theta), std::sin(theta));
        const QPointF normal(-dir.y(), dir.x());
        const QPointF translation = (dir * along + normal * across) * r * canvasScale;
        QCOMPARE(layer.pulled(translation, 1.0), expected);
    }

    void comesDown_data()
    {
        QTest::addColumn<double>("remaining");
        QTest::addColumn<QString>("words");
        QTest::newRow("89.9 s") << 89.9 << QString("coming down\u2026");
        QTest::newRow("90 s rounds 1.5 up") << 90.0 << QString("comes down in 2 min");
        QTest::newRow("5399 s") << 5399.0 << QString("comes down in 90 min");
        QTest::newRow("5400 s") << 5400.0 << QString("comes down in 2 h");
        QTest::newRow("a day") << 86400.0 << QString("comes down in 24 h");
        QTest::newRow("past") << -30.0 << QString("coming down\u2026");
    }
    void comesDown()
    {
        QFETCH(double, remaining);
        QFETCH(QString, words);
        const Date now(1'700'000'000);
        QCOMPARE(NoteLifeWords::comesDown(now + remaining, now), words);
    }

    // The label shows only while hovered; its words are fixed each time it appears, and it keeps its
    // size when the item is resized.
    void comesDownLabel()
    {
        FakeViewClock clock;
        Fixture f;
        f.inputs.item.payload.note()->expiresAt = clock.now() + 600;
        f.inputs.item.scale = 2;
        ItemLayer &layer = f.make();
        BoardEnvironment env;
        env.clock = &clock;
        layer.setEnvironment(env);
        QVERIFY(!layer.comesDownLabel()->isVisible());
        f.hover(true);
        QVERIFY(layer.comesDownLabel()->isVisible());
        QCOMPARE(layer.comesDownLabel()->text(), QString("comes down in 10 min"));
        QCOMPARE(layer.comesDownLabel()->scale(), 0.5);
        clock.advance(240);
        f.update();
        QCOMPARE(layer.comesDownLabel()->text(), QString("comes down in 10 min"));
        f.hover(false);
        QVERIFY(!layer.comesDownLabel()->isVisible());
        f.hover(true);
        QCOMPARE(layer.comesDownLabel()->text(), QString("comes down in 6 min"));

        Fixture kept; // a note that stays up has no label
        kept.make();
        kept.hover(true);
        QVERIFY(!kept.layer->comesDownLabel()->isVisible());
    }

    void hitShape()
    {
        Fixture f;
        f.inputs.transform.scale = 2;
        ItemLayer &layer = f.make();
        const QRectF frame = layer.frame();
        QVERIFY(layer.shape().contains(frame.topLeft() - QPointF(6.5, 6.5)));
        QVERIFY(!layer.shape().contains(frame.topLeft() - QPointF(6.7, 0)));

        Fixture ink(ItemKind::doodle);
        DoodlePayload doodle = *ink.inputs.item.payload.doodle();
        doodle.strokes = {InkStroke{QStringLiteral("graphite"), 3, {QPointF(20, 40), QPointF(100, 40)}}};
        ink.inputs.item.payload = doodle;
        ItemLayer &inkLayer = ink.make();
        const QPointF origin = inkLayer.frame().topLeft();
        QVERIFY(inkLayer.shape().contains(origin + QPointF(60, 40 + 10)));  // within reach of the line
        QVERIFY(!inkLayer.shape().contains(origin + QPointF(60, 70)));      // empty paper of the doodle
        QVERIFY(inkLayer.shape().contains(origin + QPointF(-12, -12)));    // the delete mark's corner
    }

    // Where the layer's picture draws: the item and its tapes, not the margin it can be hit in.
    void picturedLeavesTheHitMarginOut()
    {
        Fixture f;
        f.inputs.transform.scale = 2;
        ItemLayer &layer = f.make();
        const QRectF frame = layer.frame();
        const QRectF pictured = layer.pictured();
        QVERIFY(pictured.contains(frame));
        QVERIFY(layer.shape().contains(QPointF(frame.left() - 6, frame.center().y())));
        QVERIFY(!pictured.contains(QPointF(frame.left() - 1, frame.center().y())));
        QVERIFY(!pictured.contains(QPointF(frame.center().x(), frame.bottom() + 1)));
    }

    // Staged ink on an unstaged item gives the bead but the unstaged shadow; the record always rests.
    void elevation_data()
    {
        QTest::addColumn<ItemKind>("kind");
        QTest::addColumn<bool>("ownStaged");
        QTest::addColumn<bool>("inkStaged");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<bool>("bead");
        QTest::addColumn<int>("shadowState"); // 0 rest, 1 hover, 2 staged
        QTest::addColumn<double>("rise");
        QTest::newRow("staged ink only") << ItemKind::photo << false << true << false << true << 0 << 0.0;
        QTest::newRow("staged itself") << ItemKind::photo << true << false << false << true << 2 << 0.0;
        QTest::newRow("hovered") << ItemKind::note << false << false << true << false << 1 << 0.0;
        QTest::newRow("record hovered rises by 1") << ItemKind::nowPlayingSlot << true << false << true << true << 0 << 1.0;
    }
    void elevation()
    {
        QFETCH(ItemKind, kind);
        QFETCH(bool, ownStaged);
        QFETCH(bool, inkStaged);
        QFETCH(bool, hover);
        QFETCH(bool, bead);
        QFETCH(int, shadowState);
        QFETCH(double, rise);
        Fixture f(kind);
        BoardItem ink = sampleItem(ItemKind::doodle, otherId);
        f.inputs.ink = {ink};
        if (ownStaged)
            f.inputs.decoration.staged << itemId;
        if (inkStaged)
            f.inputs.decoration.staged << otherId;
        ItemLayer &layer = f.make();
        if (hover)
            f.hover(true);
        QCOMPARE(layer.chrome().inputs().staged, bead);
        const DS::ElevationStyle expected =
            DS::boardElevation(shadowState == 1, shadowState == 2, false);
        QCOMPARE(layer.picture()->look().elevation, expected);
        QCOMPARE(layer.picture()->look().rise, rise);
    }

    // The layer composes once; moving, turning and lifting only transform what it made.
    void movingReusesThePicture()
    {
        Fixture f;
        ItemLayer &layer = f.make();
        const QRectF area(500, 200, 600, 600);
        f.render(area);
        const int pictures = layer.picture()->pictureBuilds();
        const int shadows = layer.picture()->shadowBuilds();
        QCOMPARE(pictures, 1);
        f.inputs.item.center += QPointF(5, 0);
        f.inputs.item.rotationDegrees = 6;
        f.update();
        f.render(area);
        QCOMPARE(layer.picture()->pictureBuilds(), pictures);
        QCOMPARE(layer.picture()->shadowBuilds(), shadows);
        // A new shadow state makes new shadows, never a new picture.
        f.hover(true);
        f.render(area);
        QCOMPARE(layer.picture()->pictureBuilds(), pictures);
        QCOMPARE(layer.picture()->shadowBuilds(), shadows + 1);
    }

    // A layer that keeps its turn on screen is copied in device pixels: moved by whole pixels it
    // reuses that copy, and a frame drawn from it matches one drawn afresh.
    void restingLayerCopiesItsDevicePixels_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }

    void restingLayerCopiesItsDevicePixels()
    {
        QFETCH(qreal, dpr);
        const auto draw = [dpr](Fixture &f, QRectF area) {
            QImage image = blankImage(area.size().toSize(), dpr, Qt::white);
            QPainter painter(&image);
            f.scene.render(&painter, QRectF(QPointF(0, 0), area.size()), area);
            painter.end();
            return image;
        };
        Fixture f;
        f.inputs.item.rotationDegrees = 7;
        ItemLayer &layer = f.make();
        const QRectF area(400, 200, 800, 600);
        const QImage first = draw(f, area);
        QCOMPARE(layer.picture()->deviceBuilds(), 0); // a placement seen once is drawn directly
        const QImage second = draw(f, area);
        QCOMPARE(layer.picture()->deviceBuilds(), 1);
        QVERIFY(maxDifference(first, second) <= 1);

        // Three points to the right: the same copy, three points further.
        f.inputs.item.center += QPointF(3, 0);
        f.update();
        const QImage moved = draw(f, area);
        QCOMPARE(layer.picture()->deviceBuilds(), 1);
        Fixture fresh;
        fresh.inputs.item = f.inputs.item;
        fresh.make();
        QVERIFY(maxDifference(moved, draw(fresh, area)) <= 1);
        QVERIFY(maxDifference(moved, first) > 16); // it did move

        // A new turn is drawn directly until it stays.
        f.inputs.item.rotationDegrees = 9;
        f.update();
        draw(f, area);
        QCOMPARE(layer.picture()->deviceBuilds(), 1);
        draw(f, area);
        QCOMPARE(layer.picture()->deviceBuilds(), 2);
    }

    // A desktop layer drawn once, or twice as the board settles, keeps nothing (an editor's layer
    // keeps what it made, for quick hovers). Drawn more before it rests it keeps its flat picture,
    // then a copy in device pixels after a few frames running at one placement; at rest everything
    // goes, and what it draws stays the same.
    void leanLayerKeepsNothingAtRest()
    {
        Fixture lean;
        lean.inputs.mode = BoardMode::desktop;
        lean.inputs.item.rotationDegrees = 7;
        LayerPictureEffect &picture = *lean.make().picture();
        QVERIFY(picture.isLean());
        picture.setRestInterval(60'000); // the test ends it
        Fixture full;
        full.inputs.item = lean.inputs.item;
        full.make();
        const QRectF area(400, 200, 800, 600);
        const QImage reference = full.render(area);
        QVERIFY(!full.layer->picture()->isLean());
        QVERIFY(full.layer->picture()->keptBytes() > 0);

        for (int i = 1; i <= LayerPictureEffect::leanColdPaints; ++i) {
            QVERIFY(maxDifference(lean.render(area), reference) <= 1);
            QCOMPARE(picture.keptBytes(), 0);
            QCOMPARE(picture.pictureBuilds(), i);
            QCOMPARE(lean.content->released, i); // the item's view keeps nothing either
        }
        QCOMPARE(full.content->released, 0);

        QVERIFY(maxDifference(lean.render(area), reference) <= 1);
        const qint64 flat = picture.keptBytes();
        QVERIFY(flat > 0);
        QVERIFY(flat < full.layer->picture()->keptBytes());
        const int builds = LayerPictureEffect::leanColdPaints + 1;
        QCOMPARE(picture.pictureBuilds(), builds);
        for (int i = 1; i < LayerPictureEffect::leanRepeats; ++i)
            lean.render(area);
        QCOMPARE(picture.deviceBuilds(), 0);
        QVERIFY(maxDifference(lean.render(area), reference) <= 1);
        QCOMPARE(picture.deviceBuilds(), 1);
        QVERIFY(picture.keptBytes() > flat);
        QCOMPARE(picture.pictureBuilds(), builds);

        picture.rest();
        QCOMPARE(picture.keptBytes(), 0);
        QCOMPARE(lean.content->released, LayerPictureEffect::leanColdPaints + 1);
        QVERIFY(maxDifference(lean.render(area), reference) <= 1);
        QCOMPARE(picture.pictureBuilds(), builds + 1);
        QCOMPARE(picture.keptBytes(), 0);
    }

    // A card drawn anew each minute in the same shape (a clock) casts the same shadows: a desktop
    // layer makes them once more after it first changes, then keeps them (from its first paint
    // when the view says it ticks); a new shape makes new ones.
    void aNewDrawingOfTheSameShapeKeepsItsShadows_data()
    {
        QTest::addColumn<bool>("ticking");
        QTest::addColumn<int>("builds"); // of the shadows, over the minutes
        QTest::newRow("seen to tick") << false << 2;
        QTest::newRow("said to tick") << true << 1;
    }
    void aNewDrawingOfTheSameShapeKeepsItsShadows()
    {
        QFETCH(bool, ticking);
        QFETCH(int, builds);
        Fixture lean, full;
        lean.inputs.mode = BoardMode::desktop;
        for (Fixture *f : {&lean, &full}) {
            f->inputs.item.rotationDegrees = 7;
            f->make();
        }
        LayerPictureEffect &picture = *lean.layer->picture();
        picture.setTicking(ticking);
        picture.setRestInterval(60'000); // the test ends it
        const QRectF area(400, 200, 800, 600);
        QImage before = lean.render(area);
        picture.rest();
        QCOMPARE(picture.shadowBuilds(), 1);
        QCOMPARE(picture.shadowChanges(), 1);
        QCOMPARE(picture.keptBytes() > 0, ticking); // the shadows, kept for the next minute
        const QColor minutes[] = {QColor(250, 240, 200), QColor(200, 240, 250), QColor(240, 200, 250),
                                  QColor(210, 250, 210)};
        for (const QColor &colour : minutes) {
            for (Fixture *f : {&lean, &full})
                f->content->setBrush(colour);
            const QImage after = lean.render(area);
            QVERIFY(maxDifference(after, full.render(area)) <= 1);
            QVERIFY(maxDifference(after, before) > 4); // the new drawing shows
            before = after;
            picture.rest();
        }
        QCOMPARE(picture.shadowBuilds(), builds);
        QCOMPARE(picture.shadowChanges(), 1); // made again in its shape, they fall where they fell
        QCOMPARE(picture.pictureBuilds(), 1 + int(std::size(minutes)));
        const qint64 kept = picture.keptBytes();
        QVERIFY(kept > 0); // the shadows

        // The room light tints every layer anew: that keeps no shadows of a layer that does not tick.
        Fixture still;
        still.inputs.mode = BoardMode::desktop;
        still.make();
        still.layer->picture()->setRestInterval(60'000);
        still.render(area);
        still.layer->picture()->rest();
        still.inputs.light = QColor(242, 228, 209);
        still.update();
        still.render(area);
        still.layer->picture()->rest();
        QCOMPARE(still.layer->picture()->keptBytes(), 0);

        // Another shape casts another shadow.
        for (Fixture *f : {&lean, &full})
            f->content->setRect(QRectF(QPointF(0, 0), f->inputs.item.size() * 0.75));
        QVERIFY(maxDifference(lean.render(area), full.render(area)) <= 1);
        QCOMPARE(picture.shadowBuilds(), builds + 1);
        QCOMPARE(picture.shadowChanges(), 2);
    }

    // A view that draws a layer in parts within one paint (around a clock card) keeps it lean:
    // the parts count as one paint, the picture is made once for them all and goes after it.
    void leanLayerCountsAFramesPartsAsOnePaint()
    {
        Fixture lean;
        lean.inputs.mode = BoardMode::desktop;
        LayerPictureEffect &picture = *lean.make().picture();
        picture.setRestInterval(60'000); // the test ends it
        Fixture full;
        full.make();
        const QRectF area(400, 200, 800, 600);
        const QImage reference = full.render(area);
        for (int frame = 1; frame <= LayerPictureEffect::leanColdPaints; ++frame) {
            {
                const LayerPictureEffect::OnePaint paint;
                for (int part = 0; part < 3; ++part)
                    QVERIFY(maxDifference(lean.render(area), reference) <= 1);
                QCOMPARE(picture.pictureBuilds(), frame);
            }
            QCOMPARE(picture.keptBytes(), 0);
        }
        lean.render(area);
        QVERIFY(picture.keptBytes() > 0); // drawn in more frames than a settling board's: motion
        picture.rest();

        // However many parts a paint has (a picture kept in columns), they are not frames running:
        // no copy in device pixels is made for them.
        const int devices = picture.deviceBuilds();
        {
            const LayerPictureEffect::OnePaint paint;
            for (int part = 0; part <= LayerPictureEffect::leanRepeats + 1; ++part)
                QVERIFY(maxDifference(lean.render(area), reference) <= 1);
        }
        QCOMPARE(picture.deviceBuilds(), devices);
        picture.rest();
    }

    // What a lean layer draws, at rest, from its device copy and after a change of its look, is what
    // an editor's layer draws.
    void leanLayerDrawsLikeAFullOne_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("unchanged") << QString();
        QTest::newRow("room light") << QStringLiteral("light");
        QTest::newRow("shadows (unsent)") << QStringLiteral("staged");
        QTest::newRow("moved and turned") << QStringLiteral("moved");
    }

    void leanLayerDrawsLikeAFullOne()
    {
        QFETCH(QString, change);
        Fixture lean, full;
        lean.inputs.mode = BoardMode::desktop;
        for (Fixture *f : {&lean, &full}) {
            f->inputs.item.rotationDegrees = 7;
            f->make();
        }
        const QRectF area(400, 200, 800, 600);
        QImage before;
        // Drawn from its source, then with its flat picture, then from its device copy.
        for (int i = 0; i <= LayerPictureEffect::leanColdPaints + LayerPictureEffect::leanRepeats; ++i) {
            before = lean.render(area);
            QVERIFY(maxDifference(before, full.render(area)) <= 1);
        }
        QCOMPARE(lean.layer->picture()->deviceBuilds(), 1);
        if (change.isEmpty())
            return;
        for (Fixture *f : {&lean, &full}) {
            if (change == QLatin1String("light"))
                f->inputs.light = QColor(242, 228, 209);
            else if (change == QLatin1String("staged"))
                f->inputs.decoration.staged.insert(itemId);
            else {
                f->inputs.item.center += QPointF(40, 10);
                f->inputs.item.rotationDegrees = -4;
            }
            f->update();
        }
        const QImage after = lean.render(area);
        QVERIFY(maxDifference(after, full.render(area)) <= 1);
        QVERIFY(maxDifference(after, before) > 4); // the change shows
    }

    // Qt keeps an effect's source rendering whatever screen it was made for: moved to a sharper
    // screen the layer makes its picture again, once.
    void pictureFollowsThePixelRatio()
    {
        Fixture f;
        ItemLayer &layer = f.make();
        const QRectF area(500, 200, 600, 600);
        const auto draw = [&](qreal dpr) {
            QImage image = blankImage(area.size().toSize(), dpr, Qt::white);
            QPainter painter(&image);
            f.scene.render(&painter, QRectF(QPointF(0, 0), area.size()), area);
        };
        draw(1);
        QCOMPARE(layer.picture()->pictureBuilds(), 1);
        draw(2);
        QCOMPARE(layer.picture()->pictureBuilds(), 2);
        draw(2);
        QCOMPARE(layer.picture()->pictureBuilds(), 2);
    }

    // Ink shows only over the item's own pixels, and the room light multiplies the colours.
    void inkAndLight()
    {
        Fixture f(ItemKind::photo);
        BoardItem ink = sampleItem(ItemKind::doodle, otherId);
        DoodlePayload doodle;
        const QSizeF host = f.inputs.item.size();
        doodle.width = host.width();
        doodle.height = host.height();
        doodle.on = itemId;
        doodle.strokes = {InkStroke{QStringLiteral("ink"), 8, {QPointF(-60, 100), QPointF(60, 100)}}};
        ink.payload = doodle;
        f.inputs.ink = {ink};
        f.inputs.light = QColor(255, 128, 255);
        ItemLayer &layer = f.make();
        QCOMPARE(layer.inkViews().size(), size_t(1));
        const QPointF topLeft = layer.frame().topLeft() + QPointF(800, 500);
        const QImage image = f.render(QRectF(topLeft - QPointF(100, 100), host + QSizeF(200, 200)));
        const QPointF o(100, 100);
        const QColor onItem = colorAt(image, o + QPointF(30, 100));
        const QColor offItem = colorAt(image, o + QPointF(-30, 100));
        const QColor paper = colorAt(image, o + QPointF(150, 200));
        QVERIFY2(onItem.lightness() < 140, qPrintable(onItem.name()));
        QVERIFY2(offItem.lightness() > 200, qPrintable(offItem.name())); // no ink beside the item
        // The light halves the paper's green and leaves red and blue.
        QVERIFY2(paper.green() < 140 && paper.red() > 230 && paper.blue() > 230, qPrintable(paper.name()));
    }

    void lines()
    {
        const QSet<InkRef> refs{{itemId, 0}, {itemId, 3}, {otherId, 1}};
        QCOMPARE(ItemLayer::lines(refs, itemId), (QSet<int>{0, 3}));
        QCOMPARE(ItemLayer::lines(refs, QUuid()), QSet<int>());
    }

    void arrival_data()
    {
        QTest::addColumn<ItemKind>("kind");
        QTest::addColumn<bool>("arriving");
        QTest::addColumn<bool>("developing");
        QTest::newRow("note") << ItemKind::note << true << false;
        QTest::newRow("photo develops") << ItemKind::photo << true << true;
        QTest::newRow("doodle draws itself in instead") << ItemKind::doodle << false << false;
    }
    void arrival()
    {
        QFETCH(ItemKind, kind);
        QFETCH(bool, arriving);
        QFETCH(bool, developing);
        Fixture f(kind);
        f.inputs.decoration.arriving = {itemId};
        f.inputs.mode = BoardMode::desktop; // the decoration shows on the desktop too
        ItemLayer &layer = f.make();
        QCOMPARE(layer.chrome().inputs().arriving, arriving);
        QCOMPARE(layer.chrome().inputs().developing, developing);
    }
};

QTEST_MAIN(TestItemLayer)
#include "tst_itemlayer.moc"
