#pragma once

// Drawing cached images fast under any painter transform. Rotated or rescaled image drawing resamples
// every pixel on every paint; for images whose content is cached anyway (shadows, tapes) it is cheaper
// to keep a copy already transformed to device pixels and copy it untransformed.

#include <QImage>
#include <QPointF>

class QPainter;

namespace plinket::DS {

// Draws `image` (at its own device pixel ratio) with its top-left corner at the logical point `topLeft`
// under the painter's transform. `contentKey` must name the image's content: the same key always
// means the same pixels. When the transform only translates the image's pixels one to one, it is
// drawn directly; otherwise a copy transformed to device pixels is cached per (content, transform
// without its translation) and drawn at the nearest whole device pixel.
void drawTransformedCached(QPainter &painter, const QImage &image, size_t contentKey, const QPointF &topLeft);

} // namespace plinket::DS
