#pragma once

// The blank picture a view draws into once and then copies: transparent, premultiplied, at a
// pixel scale (the device pixel ratio times the board's scale).

#include <QImage>
#include <QSizeF>

#include <cmath>

namespace plinket {

inline QImage blankPicture(QSizeF logical, qreal pixelScale)
{
    QImage image(int(std::ceil(logical.width() * pixelScale)), int(std::ceil(logical.height() * pixelScale)),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(pixelScale);
    image.fill(Qt::transparent);
    return image;
}

} // namespace plinket
