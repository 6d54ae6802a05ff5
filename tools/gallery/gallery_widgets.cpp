// The gallery's pictures of glass, the glass button, the background, item chrome and mounting.

#include "Gallery.h"

#include "Glass.h"
#include "support/GlassButton.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace plinket::gallery {
namespace {

// A board-like ground with some colour to show the glass against.
void paintGround(QPainter &p, const QSizeF &size)
{
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(0xE8, 0xDC, 0xC8));
    g.setColorAt(1, QColor(0xC9, 0xB8, 0xD8));
    p.fillRect(QRectF(QPointF(), size), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5B, 0x7A, 0x6A));
    p.drawEllipse(QRectF(size.width() * 0.55, size.height() * 0.1, size.width() * 0.3, size.width() * 0.3));
}

QImage glassPicture(const GlassRole &role, bool withBackdrop)
{
    const QSizeF size(260, 140);
    QImage image = canvas(size);
    QImage ground = canvas(size);
    {
        QPainter g(&ground);
        paintGround(g, size);
    }
    QPainter p(&image);
    p.drawImage(QRectF(QPointF(), size), ground);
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
    sink.write("regular-veil", glassPicture(GlassRole::regular(), false));
});

QImage buttonPicture(GlassButton::Weight weight, GlassButton::ControlSize size, bool hovering, bool pressed,
                     bool enabled, const QString &text = QStringLiteral("start a board"))
{
    GlassButton button(text, weight, size);
    button.resize(button.sizeHint());
    button.setEnabled(enabled);
    button.setHovering(hovering);
    button.setDown(pressed);
    QEvent poke(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&button, &poke);
    QVariantAnimation &motion = button.scale().animation();
    motion.setCurrentTime(motion.duration());
    GlassButton::Look look = button.look();
    const qreal m = GlassButton::shadowMargin();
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
        sink.write(n + "-pressed", buttonPicture(weight, S::regular, true, true, true));
        sink.write(n + "-disabled", buttonPicture(weight, S::regular, false, false, false));
    }
    sink.write("quiet-small", buttonPicture(W::quiet, S::small, false, false, true, QStringLiteral("not now")));
    sink.write("primary-large", buttonPicture(W::primary, S::large, false, false, true, QStringLiteral("join")));
});

} // namespace
} // namespace plinket::gallery
