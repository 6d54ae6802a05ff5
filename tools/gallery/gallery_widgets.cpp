// The gallery's pictures of glass, the glass button, the background, item chrome and mounting.

#include "Gallery.h"

#include "design/Glass.h"
#include "widgets/background/BackgroundView.h"
#include "widgets/items/ItemTapes.h"
#include "widgets/items/ArrivalEffect.h"
#include "widgets/items/BoardSeed.h"
#include "widgets/items/DeleteMark.h"
#include "widgets/items/DraftWax.h"
#include "widgets/items/HeartSpray.h"
#include "widgets/items/ItemMount.h"
#include "widgets/support/PaperEffectItems.h"
#include "widgets/items/SelectionHalo.h"
#include "widgets/support/GlassButton.h"

#include <QGraphicsRectItem>
#include <QHBoxLayout>
#include <QGraphicsScene>
#include <QUuid>

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace plinket::gallery {
namespace {

// A board-like ground with some colour to show the glass against.
void paintGround(QPainter &p, const QSizeF &size)
{
    // Runs corner to corner, so the tone behind the glass changes both across and down.
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(0xE8, 0xDC, 0xC8));
    g.setColorAt(1, QColor(0xC9, 0xB8, 0xD8));
    p.fillRect(QRectF(QPointF(), size), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5B, 0x7A, 0x6A));
    // The width sets both diameters, which keeps it a circle. At 260 by 140 it is 78 across, from
    // (143, 14), so it lies partly under the glass that starts at y 30 and partly above it.
    p.drawEllipse(QRectF(size.width() * 0.55, size.height() * 0.1, size.width() * 0.3, size.width() * 0.3));
}

// Paints the ground into an image of its own, because it is needed twice: drawn into the picture,
// and handed to the glass as what lies behind it.
QImage glassPicture(const GlassRole &role, bool withBackdrop)
{
    const QSizeF size(260, 140);
    QImage image = canvas(size);
    QImage ground = canvas(size);
    {
        // Kept in its own block so that this painter has finished before the ground is read as an
        // image.
        QPainter g(&ground);
        paintGround(g, size);
    }
    QPainter p(&image);
    p.drawImage(QRectF(QPointF(), size), ground);
    // The rectangle says where the ground image lies in the picture. It has to match the one it
    // was drawn into just above, or the glass would show a shifted ground. The glass gets a
    // pointer to this local, which lives until the function returns.
    const GlassBackdrop backdrop{ground, QRectF(QPointF(), size)};
    QPainterPath shape;
    shape.addRoundedRect(QRectF(30, 30, 200, 70), DS::Glass::corner, DS::Glass::corner);
    DS::paintGlass(p, shape, role, withBackdrop ? &backdrop : nullptr);
    return image;
}

const bool glass = add("glass", [](Sink &sink) {
    sink.write("regular", glassPicture(GlassRole::regular(), true));
    sink.write("panel", glassPicture(GlassRole::panel(), true));
    sink.write("prominent", glassPicture(GlassRole::prominent(DS::Glass::accent), true));
    // The same role with a null backdrop, to compare with "regular" above.
    sink.write("regular-veil", glassPicture(GlassRole::regular(), false));
});

// A real button supplies the state and the geometry but is never shown: its look is copied out and
// painted directly. That leaves room for the shadow, which reaches past the button's edges.
QImage buttonPicture(GlassButton::Weight weight, GlassButton::ControlSize size, bool hovering, bool pressed,
                     bool enabled, const QString &text = QStringLiteral("start a board"))
{
    GlassButton button(text, weight, size);
    button.resize(button.sizeHint());
    button.setEnabled(enabled);
    button.setHovering(hovering);
    button.setDown(pressed);
    QEvent poke(QEvent::UpdateRequest);
    // sendEvent delivers at once, without an event loop, so the button has handled the event
    // before its scale motion is moved on below.
    QCoreApplication::sendEvent(&button, &poke);
    QVariantAnimation &motion = button.scale().animation();
    // Jumps to the end of the motion, so the hovered and pressed pictures show the final scale
    // without waiting for it.
    motion.setCurrentTime(motion.duration());
    GlassButton::Look look = button.look();
    const qreal m = GlassButton::shadowMargin();
    // Moves the capsule in by the shadow's margin. The canvas below adds that margin twice, once
    // for each side; moving the capsule doesn't change the size read there.
    look.capsule.translate(m, m);
    QImage image = canvas(look.capsule.size() + QSizeF(2 * m, 2 * m), QColor(0xF3, 0xEC, 0xE2));
    QPainter p(&image);
    GlassButton::paint(p, look);
    return image;
}

const bool glassButton = add("glassbutton", [](Sink &sink) {
    using W = GlassButton::Weight;
    using S = GlassButton::ControlSize;
    for (const auto &[weight, name] : {std::pair{W::quiet, "quiet"}, std::pair{W::primary, "primary"}}) {
        const QString n = QString::fromLatin1(name);
        sink.write(n, buttonPicture(weight, S::regular, false, false, true));
        sink.write(n + "-hover", buttonPicture(weight, S::regular, true, false, true));
        // Hovering stays on while pressed, as it does when a pointer holds the button down.
        sink.write(n + "-pressed", buttonPicture(weight, S::regular, true, true, true));
        sink.write(n + "-disabled", buttonPicture(weight, S::regular, false, false, false));
    }
    sink.write("quiet-small", buttonPicture(W::quiet, S::small, false, false, true, QStringLiteral("not now")));
    // Two real buttons in a laid-out window, drawn by the widgets themselves (shadows past their edges).
    QWidget window;
    // Lets the window paint its palette colour itself; that colour is the one behind the single
    // buttons above.
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xF3, 0xEC, 0xE2));
    window.setPalette(palette);
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(30, 30, 30, 30);
    row->setSpacing(16);
    // The layout hands both buttons to the window, which deletes them with itself.
    row->addWidget(new GlassButton(QStringLiteral("not now")));
    row->addWidget(new GlassButton(QStringLiteral("start a board"), W::primary));
    // The layout's hint covers the two buttons, the gap of 16 and the margins of 30, which give
    // the shadows their room.
    window.resize(window.sizeHint());
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QImage image = canvas(QSizeF(window.size()));
    window.render(&image);
    sink.write("row", image);
    sink.write("primary-large", buttonPicture(W::primary, S::large, false, false, true, QStringLiteral("join")));
});

// Chrome on a plain card: a scene with the card at (0, 0, 200, 130), rendered with a margin.
const QRectF cardFrame(0, 0, 200, 130);
// Shared by the scene, delete mark and mount pictures, so that they have the same ground.
const QColor boardGround(0xEF, 0xE6, 0xD6);

// With a parent, the card belongs to it; with null, the caller must add it to a scene, which then
// owns it.
QGraphicsRectItem *card(QGraphicsItem *parent, const QColor &colour = QColor(0xF6, 0xE7, 0xB8))
{
    auto *item = new QGraphicsRectItem(cardFrame, parent);
    item->setBrush(colour);
    item->setPen(Qt::NoPen);
    return item;
}

// The default area leaves 60 round the card on three sides and 70 above it. Source and target have
// the same size, so the scene is drawn unscaled.
QImage renderScene(QGraphicsScene &scene, QRectF area = QRectF(-60, -70, 320, 260))
{
    QImage image = canvas(area.size(), boardGround);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    scene.render(&p, QRectF(QPointF(), area.size()), area);
    return image;
}

// Puts a motion at a given moment without an event loop: a negative ms means its end, any other
// value that many milliseconds in. Call it after the state change that gives the value its new
// target.
void settle(AnimatedValue &value, int ms = -1)
{
    value.animation().setCurrentTime(ms < 0 ? value.animation().duration() : ms);
}

const bool halo = add("halo", [](Sink &sink) {
    QGraphicsScene scene;
    QGraphicsRectItem *item = card(nullptr);
    scene.addItem(item);
    auto *ring = new SelectionHalo(item);
    ring->setFrame(cardFrame);
    ring->setActive(true);
    settle(ring->visibility());
    sink.write("selected", renderScene(scene));
    // Moves the same fade back to 60 ms, so the later picture shows an earlier moment.
    settle(ring->visibility(), 60);
    sink.write("fading-in", renderScene(scene));
});

const bool wax = add("wax", [](Sink &sink) {
    QGraphicsScene scene;
    QGraphicsRectItem *item = card(nullptr);
    scene.addItem(item);
    auto *bead = new DraftWax(item);
    bead->setFrame(cardFrame);
    bead->setActive(true);
    settle(bead->presence());
    sink.write("rest", renderScene(scene));
    bead->setHovering(true);
    settle(bead->label());
    sink.write("hover", renderScene(scene));
    // The label goes back to rest before the bead is made inactive, so the melting picture shows
    // the melting alone.
    bead->setHovering(false);
    settle(bead->label());
    bead->setActive(false);
    // Stops 120 ms into the motion that setActive(false) asked for, where the bead is still partly
    // there.
    settle(bead->presence(), 120);
    sink.write("melting", renderScene(scene));
});

// A print-like card with colour to show the developing.
QImage arrivalPicture(bool developing, int landingMs, int developMs)
{
    // Freezes an arrival at chosen times. landingMs places both the landing and the hearts, so the
    // two stay in step; developMs counts only when developing is true.
    QGraphicsScene scene;
    auto *arrival = new ArrivalEffect;
    arrival->setFrame(cardFrame);
    QGraphicsRectItem *paper = card(arrival->content(), QColor(0xFB, 0xF8, 0xF1));
    // Insets of 10 on three sides and 34 at the bottom leave 180 by 86, from y 10 to y 96. The
    // gradient below runs between those same two heights, so all its colours show.
    auto *photo = new QGraphicsRectItem(cardFrame.adjusted(10, 10, -10, -34), paper);
    QLinearGradient sky(0, 10, 0, 96);
    sky.setColorAt(0, QColor(0x4A, 0x90, 0xD9));
    sky.setColorAt(0.6, QColor(0xF2, 0xB5, 0x6B));
    sky.setColorAt(1, QColor(0x3E, 0x7D, 0x4F));
    photo->setBrush(sky);
    photo->setPen(Qt::NoPen);
    arrival->setInputs(true, developing);
    scene.addItem(arrival);
    settle(arrival->landing(), landingMs);
    if (developing)
        settle(arrival->developing(), developMs);
    arrival->hearts().burstAnimation(0).setCurrentTime(landingMs);
    return renderScene(scene);
}

const bool arrival = add("arrival", [](Sink &sink) {
    sink.write("photo-developing", arrivalPicture(true, 250, 250));
    sink.write("photo-developed", arrivalPicture(true, 1100, 1200));
    // Not developing, so the last argument has no effect.
    sink.write("card-landing", arrivalPicture(false, 90, 0));
});

const bool hearts = add("hearts", [](Sink &sink) {
    QGraphicsScene scene;
    auto *spray = new HeartSpray;
    scene.addItem(spray);
    spray->spray(QPointF(100, 120));
    // One burst is moved on through the three times, so the pictures follow the same hearts.
    for (int ms : {150, 450, 800}) {
        spray->burstAnimation(0).setCurrentTime(ms);
        sink.write(QStringLiteral("burst-%1ms").arg(ms), renderScene(scene));
    }
});

// The mark is painted around a moved origin. magnification goes in twice: it scales the painter,
// and it tells the mark by how much it is being scaled. hover runs from 0 at rest to 1.
QImage markPicture(qreal magnification, qreal hover)
{
    QImage image = canvas(QSizeF(70, 70), boardGround);
    QPainter p(&image);
    p.translate(35, 33);
    p.scale(magnification, magnification); // as on an item shown at that magnification
    DeleteMark::paint(p, magnification, hover);
    return image;
}

const bool deleteMark = add("deletemark", [](Sink &sink) {
    sink.write("rest", markPicture(1, 0));
    sink.write("hover", markPicture(1, 1));
    sink.write("scale2", markPicture(2, 0));
});

QImage toothPicture(ItemKind kind, const QColor &paper)
{
    QGraphicsScene scene;
    QGraphicsRectItem *item = card(nullptr, paper);
    // A constant id, because the tooth's seed is made from it: a random one could change the grain
    // from run to run.
    const QUuid id(QStringLiteral("{6f1c2a3b-9d4e-4f50-8a61-b7c8d9e0f1a2}"));
    // The card takes ownership of the effect.
    item->setGraphicsEffect(new PaperToothEffect(ItemMount::toothSeed(id), ItemMount::toothAmount(kind)));
    // Turns about the card's top left corner, anticlockwise. The top right corner rises by about
    // 14, well inside the 30 the area leaves above.
    item->setRotation(-4);
    scene.addItem(item);
    return renderScene(scene, QRectF(-20, -30, 240, 200));
}

const bool tooth = add("tooth", [](Sink &sink) {
    sink.write("note", toothPicture(ItemKind::note, QColor(0xF6, 0xE7, 0xB8)));
    sink.write("photo", toothPicture(ItemKind::photo, QColor(0xFB, 0xF8, 0xF1)));
    // The "card" picture takes its tooth amount from the countdown kind.
    sink.write("card", toothPicture(ItemKind::countdown, QColor(0xF4, 0xBF, 0xCB)));
});

const bool background = add("background", [](Sink &sink) {
    // A still picture of each background at a fixed moment, a quarter into its breath.
    const Date moment(1'699'999'920 + 22.5);
    // Goes through the enum's own table of names, so a background added there gets a picture
    // without a change here.
    for (const auto &[id, name] : EnumText<BackgroundID>::cases) {
        QImage image = canvas(QSizeF(400, 250));
        QPainter p(&image);
        BackgroundPicture::paint(p, QRectF(0, 0, 400, 250), BackgroundPreset::preset(id),
                                 BackgroundPicture::breath(moment), 812);
        sink.write(QString::fromLatin1(name), image);
    }
});

// Paper of the item's own size with its tapes on top; the item's contents are not drawn.
QImage mountPicture(ItemKind kind)
{
    BoardItem item;
    item.id = QUuid(QStringLiteral("{6f1c2a3b-9d4e-4f50-8a61-b7c8d9e0f1a2}"));
    // The payload has to be set before size() is read below. The default branch serves pomodoro
    // and any kind without a case of its own.
    switch (kind) {
    case ItemKind::photo: item.payload = PhotoPayload{}; break;
    case ItemKind::countdown: item.payload = CountdownPayload{}; break;
    case ItemKind::timezones: item.payload = TimezonesPayload{}; break;
    case ItemKind::calendar: item.payload = CalendarPayload{}; break;
    default: item.payload = PomodoroPayload{}; break;
    }
    const QSizeF size = item.size();
    // 40 on each side, matching the translate below, leaves room for tape that sticks out past the
    // paper.
    QImage image = canvas(size + QSizeF(80, 80), boardGround);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(40, 40);
    p.fillRect(QRectF(QPointF(), size), QColor(0xFB, 0xF8, 0xF1));
    // Painted after the paper, since the tapes lie over its edges.
    ItemTapes::paint(p, item);
    return image;
}

// A kind added to this list needs its own case in mountPicture, or its picture will show a
// pomodoro under the new name.
const bool mount = add("mount", [](Sink &sink) {
    for (const auto &[kind, name] : {std::pair{ItemKind::photo, "photo"}, std::pair{ItemKind::countdown, "countdown"},
                                     std::pair{ItemKind::timezones, "timezones"}, std::pair{ItemKind::calendar, "calendar"},
                                     std::pair{ItemKind::pomodoro, "pomodoro"}})
        sink.write(QString::fromLatin1(name), mountPicture(kind));
});

} // namespace
} // namespace plinket::gallery
