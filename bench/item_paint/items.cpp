// The item kinds of this board's own views in bench_item_paint: the photo print (picture, stamp and
// caption tape), the sticker, an item layer around a note, and the drag frame: a held item on a
// scene of 60 layers moved 5 points and the old and new rectangles repainted.

#include "ItemPaintCases.h"

#include "core/board/BoardItem.h"
#include "widgets/board/BoardView.h"
#include "widgets/board/HeldUnderlay.h"
#include "widgets/board/ItemLayer.h"
#include "widgets/items/NoteView.h"
#include "widgets/items/PhotoPrint.h"
#include "widgets/items/StickerView.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <memory>

using namespace plinket;
using namespace plinket::bench;

namespace {

QImage photograph(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(120, 170, 220));
    sky.setColorAt(1, QColor(240, 200, 150));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(60, 110, 70));
    p.drawEllipse(QRectF(size.width() * 0.2, size.height() * 0.6, size.width() * 0.7, size.height() * 0.6));
    return image;
}

QImage cutOut(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 14));
    p.setBrush(QColor(230, 120, 60));
    p.drawEllipse(QRectF(20, 20, size.width() - 40, size.height() - 40));
    return image;
}

NotePayload note(const QString &words)
{
    return NotePayload{PMNode::doc({PMNode::paragraph({PMNode::textNode(words)})}), QStringLiteral("butter"),
                       QStringLiteral("pin2"), std::nullopt};
}

BoardItem noteItem(QUuid id, QPointF centre)
{
    BoardItem item;
    item.id = id;
    item.center = centre;
    item.rotationDegrees = 3;
    item.payload = note(QStringLiteral("see you at eight"));
    return item;
}

// Everything a case keeps alive.
struct Kept {
    BoardImageStore store;
    QGraphicsScene scene;
    std::unique_ptr<PhotoPrint> print;
    std::unique_ptr<StickerView> sticker;
    std::unique_ptr<BoardView> view;
    ItemLayer *layer = nullptr;
    ItemLayer *held = nullptr;
    QRectF area;
    int flip = 0;
};

const bool registered = registerItemPaintCases([] {
    std::vector<ItemPaintCase> cases;
    const QUuid photoMedia = QUuid::createUuidV5(QUuid(), QStringLiteral("photo"));
    const QUuid stickerMedia = QUuid::createUuidV5(QUuid(), QStringLiteral("sticker"));

    {
        auto kept = std::make_shared<Kept>();
        kept->store.setMedia(photograph(QSize(1200, 1500)), photoMedia);
        PhotoPayload photo{photoMedia, QStringLiteral("the lake at dusk"), Date(1'720'000'000), 0.8};
        kept->print = std::make_unique<PhotoPrint>(photo, QUuid::createUuidV5(QUuid(), QStringLiteral("print")), false);
        BoardEnvironment env;
        env.boardImages = &kept->store;
        kept->print->setEnvironment(env);
        cases.push_back({"print", kept->print->size(),
                         [kept](QPainter &p) { kept->print->paint(&p, nullptr, nullptr); },
                         [kept] {
                             PhotoPayload changed = kept->print->photo();
                             changed.caption = (++kept->flip % 2) ? QStringLiteral("the lake at dawn")
                                                                   : QStringLiteral("the lake at dusk");
                             kept->print->setPhoto(changed);
                         }});
    }
    {
        auto kept = std::make_shared<Kept>();
        kept->store.setMedia(cutOut(QSize(800, 800)), stickerMedia);
        kept->sticker = std::make_unique<StickerView>(StickerPayload{stickerMedia, 1.0});
        BoardEnvironment env;
        env.boardImages = &kept->store;
        kept->sticker->setEnvironment(env);
        cases.push_back({"sticker", kept->sticker->size(),
                         [kept](QPainter &p) { kept->sticker->paint(&p, nullptr, nullptr); },
                         [kept, stickerMedia] { kept->sticker->setSticker(StickerPayload{stickerMedia, (++kept->flip % 2) ? 1.01 : 1.0}); }});
    }
    {
        // A layer around a note, drawn through its own scene as the board would.
        auto kept = std::make_shared<Kept>();
        ItemLayer::Inputs inputs;
        inputs.item = noteItem(QUuid::createUuidV5(QUuid(), QStringLiteral("layer")), QPointF(800, 500));
        inputs.item.rotationDegrees = 0; // the bench tilts it
        kept->layer = new ItemLayer(inputs, new NoteView(*inputs.item.payload.note(), inputs.item.id));
        kept->scene.addItem(kept->layer);
        kept->layer->finishMotion();
        const QSizeF size = inputs.item.size();
        kept->area = QRectF(QPointF(800, 500) - QPointF(size.width() / 2, size.height() / 2), size);
        cases.push_back({"layer_note", size,
                         [kept](QPainter &p) { kept->scene.render(&p, QRectF(QPointF(0, 0), kept->area.size()), kept->area); },
                         [kept] {
                             ItemLayer::Inputs changed = kept->layer->inputs();
                             changed.light = (++kept->flip % 2) ? QColor(250, 240, 225) : QColor(Qt::white);
                             kept->layer->setInputs(changed);
                             kept->layer->finishMotion();
                         }});
    }
    {
        // 60 notes on a board view of the whole canvas, one of them held and moved 5 points per
        // frame; a frame repaints the old and new rectangles the held item covers (grown by two
        // pixels, as Qt does), through the view's own paint.
        auto kept = std::make_shared<Kept>();
        kept->view = std::make_unique<BoardView>();
        BoardEnvironment environment;
        environment.ambientEnabled = false;
        kept->view->setEnvironment(environment);
        kept->view->resize(1600, 1000);
        kept->view->show(); // lays the viewport out at that size
        Board board;
        for (int i = 0; i < 60; ++i) {
            BoardItem item = noteItem(QUuid::createUuidV5(QUuid(), QString::number(i)),
                                      QPointF(150 + (i % 10) * 140, 150 + (i / 10) * 140));
            item.z = i;
            board.items.push_back(item);
        }
        const auto show = [kept](const Board &b) {
            kept->view->setInputs(b, BoardPresence{}, BoardMode::editor, BoardDecoration{}, BoardCallbacks::inert(),
                                  QStringLiteral("couple"));
        };
        show(board);
        const QUuid heldId = board.items[33].id;
        kept->held = kept->view->layer(heldId);
        for (const QUuid &id : kept->view->drawOrder())
            kept->view->layer(id)->finishMotion();
        // Pick it up as the pointer does: pressed, then moved past the drag distance; the editor
        // then raises it above the others.
        auto mouse = [kept](QEvent::Type type, QPoint screen) {
            QGraphicsSceneMouseEvent event(type);
            event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
            event.setButtons(Qt::LeftButton);
            event.setScreenPos(screen);
            event.setButtonDownScreenPos(Qt::LeftButton, QPoint(0, 0));
            kept->view->scene()->sendEvent(kept->held, &event);
        };
        mouse(QEvent::GraphicsSceneMousePress, QPoint(0, 0));
        mouse(QEvent::GraphicsSceneMouseMove, QPoint(5, 0));
        board.items[33].z = 60;
        show(board);
        kept->held->finishMotion();
        const QSizeF region(420, 420);
        // The frame's area on the view, in whole pixels so that the target shows the view's pixels.
        auto frameAt = [kept, region] {
            const QPointF centre = kept->view->mapFromScene(kept->held->pos());
            return QPoint(int(centre.x() - region.width() / 2), int(centre.y() - region.height() / 2));
        };
        auto covered = [kept] {
            return kept->view->viewportTransform().mapRect(HeldUnderlay::painted(kept->held)).toAlignedRect().adjusted(-2, -2, 2, 2);
        };
        ItemPaintCase drag{"drag_60", region,
                           [kept, frameAt, region](QPainter &p) {
                               const QPoint at = frameAt();
                               p.resetTransform();
                               p.translate(-at);
                               kept->view->paintBoard(p, QRegion(QRect(at, region.toSize())));
                           },
                           {},
                           [kept, frameAt, covered, mouse](QPainter &p) {
                               const QRect before = covered();
                               // Steadily right, so that every frame uncovers a new strip of the board.
                               mouse(QEvent::GraphicsSceneMouseMove, QPoint(5 + 5 * (++kept->flip % 120), 0));
                               const QRegion dirty = QRegion(before) | QRegion(covered());
                               p.resetTransform();
                               p.translate(-frameAt());
                               kept->view->paintBoard(p, dirty);
                           },
                           4.0};
        cases.push_back(drag);
    }
    return cases;
});

} // namespace
