#pragma once

// The blank picture a view draws into once and then copies: transparent, premultiplied, at a
// pixel scale (the device pixel ratio times the board's scale). Its pixel scale is lowered so that
// neither side passes maxPictureSide pixels: what the partner sends never sizes a picture freely.
// Draw it at its own devicePixelRatio().

#include <QImage>
#include <QSizeF>

#include <algorithm>
#include <cmath>

namespace plinket {

inline constexpr qreal maxPictureSide = 8192;

inline QImage blankPicture(QSizeF logical, qreal pixelScale)
{
    const qreal side = std::max(logical.width(), logical.height());
    if (!(side > 0) || !(pixelScale > 0))
        return {};
    pixelScale = std::min(pixelScale, maxPictureSide / side);
    QImage image(int(std::ceil(logical.width() * pixelScale)), int(std::ceil(logical.height() * pixelScale)),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(pixelScale);
    image.fill(Qt::transparent);
    return image;
}

} // namespace plinket
