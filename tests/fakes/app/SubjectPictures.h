#pragma once

// Pictures for subject segmentation, made in code: a coloured shape (an ellipse with a notch) on
// a textured background of smooth waves and noise; the texture alone; a plain picture; a plain
// disc in the middle of a plain ground.

#include <QImage>

namespace plinket::test {

struct SubjectPicture {
    QImage picture; // RGB32
    QImage shape; // Grayscale8 at the picture's size: 255 inside the shape, 0 outside, no blending
};

SubjectPicture shapeOnTexture(QSize size);
QImage textureOnly(QSize size);
QImage plainPicture(QSize size, QColor colour);
// RGB32, the disc's edge smoothed over a pixel.
QImage discOnGround(QSize size, qreal radius, QColor disc, QColor ground);

} // namespace plinket::test
