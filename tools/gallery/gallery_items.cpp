// The board's item layer in its states, the photo print with its tapes and the sticker.

#include "Gallery.h"

#include "widgets/board/ItemLayer.h"
#include "widgets/items/NoteView.h"
#include "widgets/items/PhotoPrint.h"
#include "widgets/items/StickerView.h"
#include "widgets/support/ViewClock.h"

#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QPainter>

using namespace plinket;

namespace {

// Draws an item layer, a photo print and a sticker in chosen states and hands each picture to the
// gallery's sink under a name. The namespace-scope bools register the drawing functions as a side
// effect of their initialisation. Layers and prints are put in a temporary scene, brought to their
// resting state and rendered; the sticker is painted directly. Time comes from a clock that stands
// still and pictures from one shared image store, so a run does not depend on the hour or on the
// network.
class FixedClock final : public ViewClock {
public:
    explicit FixedClock(Date now) : m_now(now) { }
    Date now() const override { return m_now; }
    // Drops the callback and returns a null wakeup, so nothing that asks to be woken changes while
    // it is being drawn.
    std::unique_ptr<ClockWakeup> wakeAt(Date, std::function<void()>) override { return {}; }

private:
    Date m_now;
};

const Date kNow(1'800'000'000);
const QUuid kItemId(0x6c617972, 0x0001, 0x0002, 3, 4, 5, 6, 7, 8, 9, 10);
const QUuid kInkId(0x6c617972, 0x0001, 0x0002, 3, 4, 5, 6, 7, 8, 9, 11);
const QUuid kMediaId(0x6d656469, 0x0001, 0x0002, 3, 4, 5, 6, 7, 8, 9, 10);
const QColor kBoard(0xEE, 0xE7, 0xDA);

// The gradient covers the whole image, which a new QImage needs because its pixels start
// uninitialised. The lower ellipse runs to y 900 and is cut off by the edge at 750.
QImage photograph()
{
    QImage image(QSize(600, 750), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 750);
    sky.setColorAt(0, QColor(120, 170, 220));
    sky.setColorAt(1, QColor(240, 200, 150));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 110, 70));
    p.drawEllipse(QRectF(100, 450, 500, 450));
    p.setBrush(QColor(255, 230, 160));
    p.drawEllipse(QRectF(380, 120, 90, 90));
    return image;
}

QImage cutOut()
{
    QImage image(QSize(500, 400), QImage::Format_ARGB32_Premultiplied);
    // The ellipse leaves the corners untouched, so they must be cleared first to be transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 16));
    p.setBrush(QColor(230, 120, 60));
    p.drawEllipse(QRectF(110, 30, 280, 340));
    return image;
}

// Both statics are set up on the first call, so the pictures are painted once, when first needed,
// and later calls return the same store. An id that is not put in here has no picture, which the
// placeholder states rely on.
BoardImageStore &store()
{
    static BoardImageStore images;
    static const bool filled = [] {
        images.setMedia(photograph(), kMediaId);
        images.setMedia(cutOut(), QUuid(0x5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
        return true;
    }();
    Q_UNUSED(filled);
    return images;
}

NotePayload note()
{
    return NotePayload{PMNode::doc({PMNode::paragraph({PMNode::textNode(QStringLiteral("back at six, love"))})}),
                       QStringLiteral("butter"), QStringLiteral("pin2"), kNow + 2 * 3600};
}

// One layer on its own stretch of board, drawn as the view would at the identity transform.
QImage layerPicture(ItemLayer::Inputs inputs, QGraphicsItem *content, bool hover,
                    const std::function<void(ItemLayer &)> &then = {})
{
    // The environment carries a bare pointer to the clock; being static, the clock outlives every
    // layer made here.
    static FixedClock clock(kNow);
    QGraphicsScene scene(0, 0, 1600, 1000);
    inputs.item.center = QPointF(800, 500);
    auto *layer = new ItemLayer(inputs, content);
    BoardEnvironment env;
    env.clock = &clock;
    env.boardImages = &store();
    layer->setEnvironment(env);
    scene.addItem(layer);
    if (hover) {
        // The event is sent straight to the layer, so no view or real pointer is needed. The layer
        // must already be in the scene for the scene to deliver it.
        QGraphicsSceneHoverEvent event(QEvent::GraphicsSceneHoverEnter);
        scene.sendEvent(layer, &event);
    }
    layer->finishMotion();
    if (then)
        then(*layer);
    const QSizeF size = inputs.item.size();
    // The margin is 60 at the left, right and top and 200 below, which leaves room for what hangs
    // or falls. An item of 200 by 200 gives an area from (640, 340) that is 320 wide and 460 high.
    const QRectF area(QPointF(800, 500) - QPointF(size.width() / 2 + 60, size.height() / 2 + 60),
                      size + QSizeF(120, 260));
    QImage image = gallery::canvas(area.size(), kBoard);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    scene.render(&p, QRectF(QPointF(0, 0), area.size()), area);
    return image;
}

ItemLayer::Inputs noteInputs()
{
    ItemLayer::Inputs inputs;
    inputs.item.id = kItemId;
    inputs.item.rotationDegrees = -3;
    inputs.item.payload = note();
    return inputs;
}

// Makes a new view for each picture, while the inputs are copied and can be used again. The
// payload must hold a note, since the result of note() is dereferenced unchecked.
QGraphicsItem *noteView(const ItemLayer::Inputs &inputs)
{
    static FixedClock clock(kNow);
    auto *view = new NoteView(*inputs.item.payload.note(), inputs.item.id);
    BoardEnvironment env;
    env.clock = &clock;
    view->setEnvironment(env);
    return view;
}

const bool layer = gallery::add("layer", [](gallery::Sink &sink) {
    ItemLayer::Inputs rest = noteInputs();
    sink.write("rest", layerPicture(rest, noteView(rest), false));

    // Selection, staging and hover all apply to the same item here, so their marks are seen
    // together.
    ItemLayer::Inputs marks = noteInputs();
    marks.decoration.selection = kItemId;
    marks.decoration.staged = {kItemId};
    sink.write("marks", layerPicture(marks, noteView(marks), true));

    sink.write("comes-down", layerPicture(rest, noteView(rest), true));

    ItemLayer::Inputs held = noteInputs();
    held.decoration.landing = {kItemId};
    sink.write("held", layerPicture(held, noteView(held), false));

    // Half-way down, so the turn about the top middle shows.
    sink.write("falling", layerPicture(rest, noteView(rest), false, [](ItemLayer &l) {
        // Starts from the layer's present inputs, so falling is the one thing that changes.
        ItemLayer::Inputs down = l.inputs();
        down.decoration.falling = {kItemId};
        l.setInputs(down);
        // Part-way down, so the turn about the top middle shows.
        QVariantAnimation &fall = l.fall().animation();
        // Multiplying before dividing matters in whole numbers: 6 / 10 alone would be 0, while a
        // duration of 500 gives 300. The layer is rendered straight after, before the animation
        // can move on.
        fall.setCurrentTime(fall.duration() * 6 / 10);
    }));

    ItemLayer::Inputs photo;
    photo.item.id = kItemId;
    photo.item.rotationDegrees = 2;
    photo.item.payload = PhotoPayload{kMediaId, QStringLiteral("the lake"), kNow, 0.8};
    BoardItem ink;
    ink.id = kInkId;
    DoodlePayload doodle;
    // The size follows from the payload, so it is read after the payload is set; the doodle then
    // covers exactly its host.
    const QSizeF host = photo.item.size();
    doodle.width = host.width();
    doodle.height = host.height();
    doodle.on = kItemId;
    // The first stroke starts at x -30, left of the print's edge, so the picture shows how ink
    // that leaves its host is treated.
    doodle.strokes = {InkStroke{QStringLiteral("thread"), 6, {QPointF(-30, 60), QPointF(80, 40), QPointF(160, 90), QPointF(330, 70)}},
                      InkStroke{QStringLiteral("ink"), 4, {QPointF(40, 300), QPointF(120, 280), QPointF(200, 310)}}};
    ink.payload = doodle;
    photo.ink = {ink};
    auto *print = new PhotoPrint(*photo.item.payload.photo(), kItemId, true);
    BoardEnvironment env;
    env.boardImages = &store();
    // A fixed zone and locale keep text formatted from them the same on every machine.
    env.timeZone = QTimeZone::utc();
    env.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    print->setEnvironment(env);
    sink.write("ink-on-photo", layerPicture(photo, print, false));
});

// Renders a print at the scene's origin with 40 of board at the left, right and top and 60 below.
// Its size is read after the hover and editing states are set, so the canvas fits the print as it
// then stands.
QImage printPicture(const PhotoPayload &photo, bool editable, bool hover, bool editing = false)
{
    QGraphicsScene scene;
    auto *print = new PhotoPrint(photo, kItemId, editable);
    BoardEnvironment env;
    env.boardImages = &store();
    env.timeZone = QTimeZone::utc();
    env.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    print->setEnvironment(env);
    scene.addItem(print);
    if (hover) {
        QGraphicsSceneHoverEvent event(QEvent::GraphicsSceneHoverEnter);
        scene.sendEvent(print, &event);
        // Puts the hint at its end value at once instead of waiting for its animation.
        print->hint().setValue(print->hint().target());
    }
    if (editing)
        print->setEditingCaption(true);
    QImage image = gallery::canvas(print->size() + QSizeF(80, 100), kBoard);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    scene.render(&p, QRectF(QPointF(0, 0), print->size() + QSizeF(80, 100)),
                 QRectF(QPointF(-40, -40), print->size() + QSizeF(80, 100)));
    return image;
}

const bool prints = gallery::add("print", [](gallery::Sink &sink) {
    // 0.8 is the width over height of the stored photograph, 600 / 750.
    PhotoPayload photo{kMediaId, QStringLiteral("the lake at dusk"), kNow, 0.8};
    sink.write("caption", printPicture(photo, false, false));
    PhotoPayload longer = photo;
    longer.caption = QStringLiteral("the lake at dusk, after the long walk round the far side");
    sink.write("long-caption", printPicture(longer, false, false));
    PhotoPayload empty{kMediaId, QString(), std::nullopt, 1.4};
    // This and the next picture differ only in whether the print is editable.
    sink.write("hint", printPicture(empty, true, true));
    sink.write("no-tape", printPicture(empty, false, true));
    // No picture is stored under this id, so the print has nothing to show but its placeholder.
    PhotoPayload missing{QUuid(0x1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), QStringLiteral("loading"), std::nullopt, std::nullopt};
    sink.write("placeholder", printPicture(missing, false, false));
    sink.write("editing", printPicture(photo, true, false, true));
    sink.write("editing-empty-caption", printPicture(empty, true, false, true));
});

const bool stickers = gallery::add("sticker", [](gallery::Sink &sink) {
    const auto draw = [](StickerPayload payload) {
        // The view lives on the stack and is painted without a scene, so its paint is given
        // neither a style option nor a widget. The environment goes in before the size is read and
        // the view painted.
        StickerView view(payload);
        BoardEnvironment env;
        env.boardImages = &store();
        view.setEnvironment(env);
        QImage image = gallery::canvas(view.size() + QSizeF(40, 40), kBoard);
        QPainter p(&image);
        p.translate(20, 20);
        view.paint(&p, nullptr, nullptr);
        return image;
    };
    // The id must match the one store() gives the cut-out, and 1.25 is that picture's 500 / 400.
    // The next id is not in the store.
    sink.write("picture", draw({QUuid(0x5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 1.25}));
    sink.write("placeholder", draw({QUuid(0x6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 2.0}));
});

} // namespace
