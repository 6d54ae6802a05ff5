#pragma once

// Small glyphs the editor's footer draws itself rather than borrowing from a font: a filled heart
// and a filled clock face. Each fills the box it is given, keeping its own proportions.

#include <QPainterPath>
#include <QRectF>

namespace plinket::EditorGlyphs {

// A filled heart centred in `box`, as wide as the box or as tall, whichever it fits first (its own
// width is 1.14 times its height).
QPainterPath heart(const QRectF &box);
// The heart's width over its height.
inline constexpr qreal heartAspect = 1.14;

// A filled clock face with its two hands cut out, as a circle inscribed in `box`.
QPainterPath clock(const QRectF &box);

} // namespace plinket::EditorGlyphs
