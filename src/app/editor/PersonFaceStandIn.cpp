/*
 * Paints a round face from the outside in depth order: shadow, then the picture or a tinted disc
 * with a letter or heart, then the white ring, then the presence dot. The drawing is measured from
 * the circle it is given, and painter state is saved and put back around it.
 */
#include "app/editor/PersonFaceStandIn.h"

#include "app/editor/EditorGlyphs.h"
#include "design/DesignElevation.h"
#include "design/DesignFonts.h"
#include "design/DesignText.h"
#include "design/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

namespace plinket {

std::optional<QString> PersonFaceStandIn::initial(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("you") || trimmed == QLatin1String("your person"))
        return std::nullopt;
    // The first character as a person sees it (an accent or a joined emoji stays whole).
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    // The finder returns -1 when it has no boundary to give; one code unit is then taken instead.
    const qsizetype end = finder.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toLower();
}

QRectF PersonFaceStandIn::dotRect(const QRectF &circle)
{
    // A face of 28 gets a dot of 8.4; below a width of about 26.7 the minimum of 8 holds.
    const qreal d = std::max<qreal>(8, circle.width() * 0.3);
    const qreal r = circle.width() / 2;
    // On the rim, down and to the trailing side.
    const QPointF c = circle.center() + QPointF(r, r) * 0.7071;
    return QRectF(c.x() - d / 2, c.y() - d / 2, d, d);
}

void PersonFaceStandIn::paint(QPainter &painter, const QRectF &circle) const
{
    if (circle.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal d = circle.width();
    DS::paintShadow(painter, circle, d / 2, DS::Shadow{DS::black(0.16), 2.5, QPointF(0, 1)}, DS::ShapeFill::opaque);

    QPainterPath disc;
    disc.addEllipse(circle);
    // A null image counts as no picture, and the letter or heart is drawn.
    if (image && !image->isNull()) {
        painter.save();
        painter.setClipPath(disc, Qt::IntersectClip);
        // Filling the circle, cut to its middle.
        const QSizeF source = image->deviceIndependentSize();
        // The larger ratio makes the picture cover the circle: 200 by 100 in a face of 28 scales
        // by 0.28 to 56 by 28, and the clip cuts 14 off either side.
        const qreal scale = std::max(d / source.width(), d / source.height());
        QRectF target(QPointF(), source * scale);
        target.moveCenter(circle.center());
        painter.drawImage(target, *image);
        painter.restore();
    } else {
        painter.fillPath(disc, DS::threadSoft);
        if (const std::optional<QString> letter = initial(name)) {
            DS::TextStyle style;
            style.font = DS::display(d * letterShare, DS::Weight::bold);
            style.color = DS::thread;
            style.alignment = Qt::AlignCenter;
            DS::drawText(painter, circle, *letter, style);
        } else {
            QRectF box(QPointF(), QSizeF(d * 0.48, d * 0.42));
            box.moveCenter(circle.center() + QPointF(0, d * 0.02));
            painter.fillPath(EditorGlyphs::heart(box), DS::thread);
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, ringWidth));
    // A stroke straddles its path, so moving the path in by half the ring's width keeps the ring
    // within the circle.
    painter.drawEllipse(circle.adjusted(ringWidth / 2, ringWidth / 2, -ringWidth / 2, -ringWidth / 2));

    if (showsPresence) {
        const QRectF dot = dotRect(circle);
        painter.setPen(QPen(Qt::white, ringWidth));
        painter.setBrush(isHere ? hereDot : awayDot);
        painter.drawEllipse(dot);
    }
    painter.restore();
}

} // namespace plinket
