#pragma once

// The red thread's line and the soft glow under it (a Gaussian blur, σ = 6 × s, of the line's
// stroke in DS::thread at 0.5). Blurring a stroke that spans the whole screen every frame costs
// far more than a frame has, and Qt strokes a long translucent line (the fade) or any line onto a
// non-premultiplied image slowly, so both are made once per outline and device scale, in the
// device's pixels, and each frame copies them in column strips. While the line is still being
// drawn the strips stop a little before its end: the glow's last few σ take the fall-off a blur
// gives a line's end, and the line's last piece is stroked exactly, in the columns left over.
//
// Across the line the glow is the blur of a straight band (its curve bends by far less than a
// pixel over the blur's reach), so it is computed rather than blurred: for a pixel at distance d
// from the line, Φ((d + w/2)/σ) − Φ((d − w/2)/σ); along it, an end at signed distance a behind
// the pixel multiplies that by Φ(a/σ), the round cap moving the end out by π/8 of the width.
// Main thread; draws onto painters whose device transform only scales and translates.

#include "core/board/VirtualCanvas.h"

#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QRect>

#include <vector>

class QPainter;

namespace plinket {

class ThreadPicture {
public:
    // Paints the glow, then the line, of the line's first `fraction` of its arc length onto
    // `painter` (which maps view points), at the painter's opacity.
    void paint(QPainter &painter, const CanvasTransform &transform, double fraction);

    // How many times the pictures were made (a new outline or device scale makes them again).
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
    // The whole glow and the whole line in device pixels, premultiplied, in strips of columns: each
    // strip's rectangle (relative to m_origin) holds the rows it touches, its image those pixels.
    struct Strip {
        QRect rect;
        QImage image;
    };
    QRgb glowAt(int column, int row) const;

    QPoint m_origin;
    std::vector<Strip> m_glow;
    std::vector<Strip> m_line;
    // Device outline of the line, and the glow's σ and the stroke's width in device pixels.
    QPointF m_start, m_control, m_end;
    double m_sigma = 0;
    double m_width = 0;
    QPen m_pen;
};

} // namespace plinket
