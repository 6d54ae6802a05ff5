#include "widgets/support/BoardBackdrop.h"
#include "widgets/board/BoardView.h"
#include "widgets/board/HeldUnderlay.h"
#include "widgets/board/ItemLayer.h"
#include "widgets/items/ItemChrome.h"
#include "widgets/items/NoteView.h"

#include "fakes/widgets/FakeViewClock.h"
#include "fakes/widgets/OneToOneCopies.h"
#include "fakes/widgets/SampleItems.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

enum Change { tinted, moved, recoloured, spotRecoloured, partnerEdit, rewritten, haloFades };

QUuid uuid(int n)
{
    return QUuid::fromString(QStringLiteral("{00000000-0000-4000-8000-%1}").arg(n, 12, 10, QLatin1Char('0')));
}

// An opaque backdrop with a gradient, so that a copy placed a pixel off shows; its colour can change.
class GradientBackdrop final : public BoardBackdrop {
public:
    QColor top = QColor(200, 220, 240);
    void setInputs(const Inputs &) override { }
    void paint(QPainter &painter, QSizeF viewSize) override
    {
        QLinearGradient g(0, 0, viewSize.width(), viewSize.height());
        g.setColorAt(0, top);
        g.setColorAt(1, QColor(90, 60, 40));
        painter.fillRect(QRectF(QPointF(0, 0), viewSize), g);
        painter.fillRect(spot, spotColour);
    }
    void recolour(QColor colour)
    {
        top = colour;
        emit changed(QRectF());
    }
    // A part of it changes, as a curtain breathing does.
    QRectF spot;
    QColor spotColour = Qt::transparent;
    void recolourSpot(QRectF at, QColor colour)
    {
        spot = at;
        spotColour = colour;
        emit changed(at);
    }
};

enum class Stack { heldOnTop, heldInTheMiddle };

// A board of overlapping notes in a view of 800 × 500 (half the canvas), one of which is picked up.
struct Stage {
    FakeViewClock clock;
    GradientBackdrop *backdrop = new GradientBackdrop;
    BoardView view {std::unique_ptr<BoardBackdrop>(backdrop)};
    Board board;
    QUuid heldId;

    explicit Stage(Stack stack)
    {
        BoardEnvironment environment;
        environment.clock = &clock;
        environment.ambientEnabled = false;
        environment.timeZone = QTimeZone::utc();
        view.setEnvironment(environment);
        view.resize(800, 500);
        view.show();
        const char *colours[] = {"butter", "sage", "blush", "sky"};
        for (int i = 0; i < 9; ++i) {
            BoardItem item = sampleItem(ItemKind::note, uuid(i));
            item.center = QPointF(560 + (i % 3) * 170, 380 + (i / 3) * 150);
            item.rotationDegrees = (i % 2) ? 3 : -2;
            item.payload.note()->paper = QString::fromLatin1(colours[i % 4]);
            item.z = i;
            board.items.push_back(item);
        }
        heldId = board.items[stack == Stack::heldOnTop ? 8 : 4].id;
        build();
        for (const QUuid &id : view.drawOrder())
            view.layer(id)->finishMotion();
    }
    void build()
    {
        view.setInputs(board, BoardPresence {}, BoardMode::editor, BoardDecoration {}, BoardCallbacks::inert(),
            QStringLiteral("couple"));
    }
    ItemLayer *held() const { return view.layer(heldId); }
    void mouse(QEvent::Type type, QPoint screen)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        event.setScreenPos(screen);
        event.setButtonDownScreenPos(Qt::LeftButton, QPoint(0, 0));
        view.scene()->sendEvent(held(), &event);
    }
    void pickUp()
    {
        mouse(QEvent::GraphicsSceneMousePress, QPoint(0, 0));
        mouse(QEvent::GraphicsSceneMouseMove, QPoint(4, 0));
        held()->finishMotion();
    }
    // What the view repaints of the held item, in view pixels (Qt grows it by two).
    QRect heldArea() const
    {
        return view.viewportTransform().mapRect(HeldUnderlay::painted(held())).toAlignedRect().adjusted(-2, -2, 2, 2);
    }
};

QImage blank(qreal dpr)
{
    QImage image(QSize(800, 500) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::black);
    return image;
}

void paint(BoardView &view, QImage &image, const QRegion &area)
{
    QPainter painter(&image);
    view.paintBoard(painter, area);
}

// The whole board painted afresh, without the underlay.
QImage fullPaint(BoardView &view, qreal dpr)
{
    const bool was = view.heldUnderlay().isEnabled();
    view.heldUnderlay().setEnabled(false);
    QImage image = blank(dpr);
    QPainter painter(&image);
    view.paintBoard(painter);
    painter.end();
    view.heldUnderlay().setEnabled(was);
    return image;
}

// The first differing pixel, as text, or empty.
QString difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel (%1, %2): %3 ≠ %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Stack)

class TestHeldUnderlay : public QObject {
    Q_OBJECT
private slots:
    void dragFramesEqualAFullPaint_data()
    {
        QTest::addColumn<Stack>("stack");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QPoint>("step"); // pointer travel per frame, screen pixels
        QTest::newRow("held on top, 1x") << Stack::heldOnTop << 1.0 << QPoint(5, 0);
        QTest::newRow("held on top, 2x") << Stack::heldOnTop << 2.0 << QPoint(5, 0);
        QTest::newRow("held on top, 2x, diagonal, sub-pixel steps") << Stack::heldOnTop << 2.0 << QPoint(3, -1);
        QTest::newRow("layers above the held one, 2x") << Stack::heldInTheMiddle << 2.0 << QPoint(-5, 3);
        QTest::newRow("layers above the held one, 1x, long steps") << Stack::heldInTheMiddle << 1.0 << QPoint(60, 35);
    }
    void dragFramesEqualAFullPaint()
    {
        QFETCH(Stack, stack);
        QFETCH(qreal, dpr);
        QFETCH(QPoint, step);
        Stage stage(stack);
        stage.pickUp();
        QVERIFY(stage.held()->isHeld());

        // A window's backing store: painted whole once, then only where each frame damages it.
        QImage screen = blank(dpr);
        paint(stage.view, screen, QRect(0, 0, 800, 500));
        QVERIFY(stage.view.heldUnderlay().isServing());
        QPoint pointer(4, 0);
        for (int frame = 0; frame < 12; ++frame) {
            const QRect before = stage.heldArea();
            pointer += step;
            stage.mouse(QEvent::GraphicsSceneMouseMove, pointer);
            paint(stage.view, screen, QRegion(before) | QRegion(stage.heldArea()));
            QVERIFY(stage.view.heldUnderlay().isServing());
        }
        QCOMPARE(difference(screen, fullPaint(stage.view, dpr)), QString());
    }

    void changesBeneathTheHeldItemShowUp_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("a layer's look changes") << int(tinted);
        QTest::newRow("a layer moves") << int(moved);
        QTest::newRow("the backdrop changes") << int(recoloured);
        QTest::newRow("a part of the backdrop changes") << int(spotRecoloured);
        QTest::newRow("the partner edits a note") << int(partnerEdit);
        QTest::newRow("a note's own view draws anew") << int(rewritten);
        QTest::newRow("a layer's halo fades on its own") << int(haloFades);
    }
    void changesBeneathTheHeldItemShowUp()
    {
        QFETCH(int, change);
        Stage stage(Stack::heldOnTop);
        // A note that lies wholly inside the held item's repaint area, so that only the frame of
        // the held item repaints it.
        stage.board.items[4].center = stage.board.items[8].center + QPointF(70, 50);
        stage.build();
        stage.view.layer(stage.board.items[4].id)->finishMotion();
        stage.pickUp();
        QImage screen = blank(2);
        paint(stage.view, screen, QRect(0, 0, 800, 500));
        const QImage unchanged = fullPaint(stage.view, 2);

        const QUuid beneath = stage.board.items[4].id;
        ItemLayer *layer = stage.view.layer(beneath);
        QVERIFY(stage.heldArea().contains(
            stage.view.viewportTransform().mapRect(layer->sceneBoundingRect()).toAlignedRect()));
        switch (Change(change)) {
        case tinted: {
            ItemLayer::Inputs in = layer->inputs();
            in.light = QColor(250, 200, 120);
            layer->setInputs(in);
            break;
        }
        case moved: {
            ItemLayer::Inputs in = layer->inputs();
            in.item.center += QPointF(12, -8);
            layer->setInputs(in);
            layer->finishMotion();
            break;
        }
        case recoloured:
            stage.backdrop->recolour(QColor(240, 120, 120));
            break;
        case spotRecoloured:
            // Beside the held note, where only its shadow lies over the backdrop.
            stage.backdrop->recolourSpot(QRectF(stage.heldArea().topRight() + QPoint(-24, 4), QSizeF(20, 30)), Qt::red);
            break;
        case partnerEdit:
            stage.board.items[4].payload.note()->paper = QStringLiteral("sky");
            stage.board.items[8].z = 20; // the held item, raised as the editor does
            stage.build();
            stage.held()->finishMotion();
            break;
        case rewritten: {
            // Not through the view or the layer: the item's own view changes, as a ticking one does.
            NotePayload note = *layer->inputs().item.payload.note();
            note.paper = QStringLiteral("lilac");
            auto *view = dynamic_cast<NoteView *>(layer->content());
            QVERIFY(view);
            view->setNote(note);
            break;
        }
        case haloFades:
            // A step of the fade the selection leaving it starts.
            layer->chrome().halo().visibility().setValue(1);
            break;
        }
        QVERIFY(!difference(fullPaint(stage.view, 2), unchanged).isEmpty());

        // Drag frames: each repaints the held item's old and new areas (a backdrop change repaints
        // the whole view once). What changes without telling shows once the round of bands drawn
        // afresh has passed over it.
        const int frames = change == rewritten ? stage.heldArea().height() / HeldUnderlay::refreshBand + 2 : 1;
        QPoint pointer(4, 0);
        for (int frame = 0; frame < frames; ++frame) {
            QRegion area = stage.heldArea();
            pointer += QPoint(2, 0);
            stage.mouse(QEvent::GraphicsSceneMouseMove, pointer);
            area |= stage.heldArea();
            if (change == recoloured && frame == 0)
                area = QRect(0, 0, 800, 500);
            if (change == spotRecoloured && frame == 0)
                area |= stage.backdrop->spot.toAlignedRect();
            paint(stage.view, screen, area);
            QVERIFY(stage.view.heldUnderlay().isServing());
        }
        QCOMPARE(difference(screen, fullPaint(stage.view, 2)), QString());
    }

    void theViewsOwnPaintUsesIt()
    {
        // The paint event, as on screen (a grab runs it), after drag frames painted elsewhere.
        Stage stage(Stack::heldInTheMiddle);
        stage.pickUp();
        QImage screen = blank(1);
        paint(stage.view, screen, QRect(0, 0, 800, 500));
        for (QPoint pointer(4, 0); pointer.x() < 40; pointer += QPoint(6, 2)) {
            const QRect before = stage.heldArea();
            stage.mouse(QEvent::GraphicsSceneMouseMove, pointer);
            paint(stage.view, screen, QRegion(before) | QRegion(stage.heldArea()));
        }
        const QImage grabbed
            = stage.view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(stage.view.heldUnderlay().isServing());
        QCOMPARE(difference(grabbed, fullPaint(stage.view, 1)), QString());
    }

    void putDownDropsThePicture()
    {
        Stage stage(Stack::heldOnTop);
        stage.pickUp();
        QImage screen = blank(1);
        paint(stage.view, screen, QRect(0, 0, 800, 500));
        QVERIFY(stage.view.heldUnderlay().isServing());
        QVERIFY(stage.view.heldUnderlay().covers(stage.view.layer(stage.board.items[0].id)));
        QVERIFY(!stage.view.heldUnderlay().covers(stage.held()));

        stage.mouse(QEvent::GraphicsSceneMouseRelease, QPoint(4, 0));
        stage.held()->finishMotion();
        QVERIFY(!stage.held()->isHeld());
        paint(stage.view, screen, QRect(0, 0, 800, 500));
        QVERIFY(!stage.view.heldUnderlay().isServing());
        QVERIFY(stage.view.heldUnderlay().valid().isEmpty());
        QVERIFY(!stage.view.heldUnderlay().covers(stage.view.layer(stage.board.items[0].id)));
    }

    // A copy one to one is a plain copy on this thread, whatever hints the painter carries: the
    // raster engine's generic path (taken when smooth transforms are asked for) wakes its thread
    // pool for tall pictures. Exactly the picture's pixels land where they belong.
    void aCopyStaysOnThePaintingThread()
    {
        QImage picture(1200, 900, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(2);
        picture.fill(qRgba(20, 40, 60, 200));
        QImage target = test::whiteStore(picture.size(), 2);
        QVERIFY(test::paintsOnThisThread(
            target, [&](QPainter &p) { HeldUnderlay::copy(p, picture, QRegion(QRect(0, 0, 600, 450)), QTransform()); }));
        QImage expected = test::whiteStore(picture.size(), 2);
        {
            QPainter painter(&expected);
            painter.drawImage(0, 0, picture);
        }
        QCOMPARE(target, expected);
    }
};

QTEST_MAIN(TestHeldUnderlay)
#include "tst_heldunderlay.moc"
