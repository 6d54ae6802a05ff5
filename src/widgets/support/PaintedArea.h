#pragma once

// What a paint can still change on its device: a widget's paint event clips its painter to the
// region being repainted, out of the painter's own sight (the engine's system clip), and a piece
// that draws nothing there can skip its work.

#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QRegion>

#include <cmath>
#include <optional>
#include <vector>

namespace plinket {

// The device pixels the painter can touch now: its system clip and its own clip, bounded; a null
// rectangle where neither limits it.
inline QRect paintedArea(const QPainter &painter)
{
    QRect area;
    if (const QPaintEngine *engine = painter.paintEngine(); engine && !engine->systemClip().isEmpty())
        area = engine->systemClip().boundingRect();
    if (painter.hasClipping()) {
        const QRect clip = painter.deviceTransform().mapRect(painter.clipBoundingRect()).toAlignedRect();
        area = area.isNull() ? clip : area & clip;
        if (area.isNull())
            area = QRect(0, 0, 1, 0); // clipped to nothing: empty, yet not null
    }
    return area;
}

// Whether a rectangle in the painter's coordinates can be seen in this paint.
inline bool isPainted(const QPainter &painter, const QRectF &rect)
{
    const QRect area = paintedArea(painter);
    return area.isNull() || area.intersects(painter.deviceTransform().mapRect(rect).toAlignedRect().adjusted(-1, -1, 1, 1));
}

// The device pixel where `target` (the painter's coordinates) starts when a picture of `pixels`
// drawn over it falls one to one on the device's pixels; none when it would be scaled or fall
// between them.
inline std::optional<QPoint> pixelOrigin(const QPainter &painter, const QRectF &target, QSize pixels)
{
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale)
        return std::nullopt;
    const QRectF placed = t.mapRect(target);
    const auto whole = [](qreal v) { return std::abs(v - std::round(v)) < 1e-6; };
    if (!whole(placed.left()) || !whole(placed.top()) || std::abs(placed.width() - pixels.width()) > 1e-6
        || std::abs(placed.height() - pixels.height()) > 1e-6)
        return std::nullopt;
    return QPoint(int(std::lround(placed.left())), int(std::lround(placed.top())));
}

// `image` (at a pixel ratio of 1) drawn over `target`: copied one to one where it falls on the
// device's pixels, smooth transforms off (asked for them, the raster engine takes its generic,
// thread-pooled path even one to one); else stretched as the painter's hints say.
inline void drawPicture(QPainter &painter, const QRectF &target, const QImage &image)
{
    const std::optional<QPoint> at = image.devicePixelRatio() == 1 ? pixelOrigin(painter, target, image.size())
                                                                   : std::nullopt;
    if (!at) {
        painter.drawImage(target, image);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setWorldTransform(painter.worldTransform() * painter.deviceTransform().inverted());
    painter.drawImage(*at, image);
    painter.restore();
}

// `area` (the painter's coordinates) cut into the rectangles this paint can change, each inside one
// rectangle of the paint's own region. Clipped to a rectangle, the raster engine blits a picture in
// one piece; clipped to a region of several, it goes span by span and hands tall pictures to its
// thread pool, and it allocates the region's spans at every change of the clip. None where a
// rectangle would not fall on whole device pixels (a rotation, a fractional scale or offset): the
// caller clips to the region as a whole then.
inline std::optional<std::vector<QRectF>> paintedPieces(const QPainter &painter, const QRegion &area)
{
    const QTransform t = painter.deviceTransform();
    const auto whole = [](qreal v) { return std::abs(v - std::round(v)) < 1e-9; };
    if (t.type() > QTransform::TxScale || !whole(t.m11()) || !whole(t.m22()) || !whole(t.dx()) || !whole(t.dy())
        || t.m11() < 1 || t.m22() < 1)
        return std::nullopt;
    QRegion device = t.map(area);
    if (const QPaintEngine *engine = painter.paintEngine(); engine && !engine->systemClip().isEmpty())
        device &= engine->systemClip();
    const QTransform back = t.inverted();
    std::vector<QRectF> pieces;
    for (const QRect &r : device)
        pieces.push_back(back.mapRect(QRectF(r)));
    return pieces;
}

} // namespace plinket
