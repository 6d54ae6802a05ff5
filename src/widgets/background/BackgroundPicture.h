#pragma once

// The picture of a breathing background at a moment, as a plain function a test can paint.

#include "design/DesignPaper.h"
#include "core/board/Vocabulary.h"
#include "core/board/Wire.h" // Date

#include <QImage>
#include <QRectF>

class QPainter;

namespace plinket::BackgroundPicture {

// The breath at `t`: phase = (seconds since 1970 mod 90) / 90, s = 0.03 sin(2π phase), in
// [−0.03, 0.03].
double breath(Date t);

// Paints one layer into `rect`: a gradient from the top-leading to the bottom-trailing corner with
// base at 0, breathe at 0.52 + s and base at 1; where breathe differs from base, a glow of breathe
// at 0.18 + 2s fading to clear from the centre out to 900, in soft light; then paper grain when the
// application has it, it is on and the preset's grain is above 0 (else exactly no grain).
void paint(QPainter &painter, const QRectF &rect, const BackgroundPreset &preset, double s, double seed);

// What tells two pictures apart to the eye: the stop's position in whole device pixels along the
// gradient and the glow's opacity in 1/255 steps, with the layer's identity and size.
struct Key {
    BackgroundID background = BackgroundID::oat;
    double seed = 0;
    QSize pixels;
    qint64 stopPixel = 0;
    int glowStep = 0;
    bool operator==(const Key &) const = default;
};
Key key(BackgroundID background, double seed, const QRectF &rect, qreal devicePixelRatio, double s);

// One layer's last picture.
struct Cache {
    Key key;
    QImage image;
    // The picture for `key`, painted afresh only when the key changed.
    const QImage &picture(const Key &key, const QRectF &rect, qreal devicePixelRatio, double s);
};

} // namespace plinket::BackgroundPicture
