#pragma once

// The soft red glow under the red thread: a Gaussian blur (σ = 6 × s) of the line's stroke in
// DS::thread at 0.5. Blurring a stroke that spans the whole screen every frame costs far more than
// a frame has, so the glow of the whole line is made once per outline and device scale, in the
// device's pixels, and each frame copies it in column strips. While the line is still being drawn,
// the strips stop where it does and the last few σ take the fall-off a blur gives a line's end.
//
// Across the line the glow is the blur of a straight band (its curve bends by far less than a
// pixel over the blur's reach), so it is computed rather than blurred: for a pixel at distance d
// from the line, Φ((d + w/2)/σ) − Φ((d − w/2)/σ); along it, an end at signed distance a behind
// the pixel multiplies that by Φ(a/σ), the round cap moving the end out by π/8 of the width.
// Main thread; draws onto painters whose device transform only scales and translates.

#include "core/board/VirtualCanvas.h"

#include <QImage>
#include <QRect>

#include <vector>

class QPainter;

namespace plinket {

class ThreadGlow {
public:
    // Paints the glow of the line's first `fraction` of its arc length onto `painter` (which maps
    // view points), at the painter's opacity.
    void paint(QPainter &painter, const CanvasTransform &transform, double fraction);

    // How many times the whole glow was made (a new outline or device scale makes it again).
    int builds() const { return m_builds; }

private:
    struct Key {
        qint64 values[8] = {};
        bool operator==(const Key &) const = default;
    };
    void build(const Key &key);

    Key m_key;
    bool m_built = false;
    int m_builds = 0;
    // The whole glow in device pixels, premultiplied, its top-left at m_origin.
    QImage m_image;
    QPoint m_origin;
    // Per strip of columns, the rows that hold any glow (image coordinates).
    std::vector<QRect> m_strips;
    // Device outline of the line, and the glow's σ and the stroke's width in device pixels.
    QPointF m_start, m_control, m_end;
    double m_sigma = 0;
    double m_width = 0;
};

} // namespace plinket
