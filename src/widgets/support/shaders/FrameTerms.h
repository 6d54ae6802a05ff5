#pragma once

// What the window frame ("windowFrame") keeps between two lights of the room. Most of a frame
// picture is clear glass, so a picture is kept as the rectangles that are not (FramePicture); and
// the light changes a handful of numbers that act on each pixel's unlit colour through a factor and
// an offset per column, so the unlit colours of those rectangles are kept once (FrameTerms) and a
// new light is a cheap pass over them. Usable from any thread; FrameTerms is immutable once made.

#include "widgets/support/ShaderLibrary.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

namespace plinket::WindowShaders {

// A picture of `pixels` that is transparent outside its pieces: each piece a rectangle of pixels
// with its picture of the same size. Pieces do not overlap.
struct FramePicture {
    struct Piece {
        QRect rect;
        QImage image;
    };
    QSize pixels;
    std::vector<Piece> pieces;

    bool isNull() const { return pixels.isEmpty(); }
    // The memory the pieces' pictures hold, in bytes.
    size_t bytes() const;
    // Equal sizes, rectangles and pixels.
    bool operator==(const FramePicture &other) const;

    // `image` as pieces: the rows' runs of pixels that are not fully transparent, rows of equal
    // runs joined into rectangles.
    static FramePicture of(const QImage &image);
    // The whole picture, transparent outside the pieces.
    QImage toImage() const;
};

class FrameTerms {
public:
    // The terms of a "windowFrame" call (its arguments as the function reads them). Null when the
    // call makes no picture.
    static std::shared_ptr<const FrameTerms> make(const ShaderCall &call);

    // Whether `uniforms` differ from the kept call's in the light alone (the lamp, the panes'
    // light and daylight, warmth, fade and strength: indices 28 … 36 and 39 … 41).
    bool fits(const std::vector<float> &uniforms) const;
    // The picture under `uniforms`: what "windowFrame" makes of them, as pieces, within a channel
    // step. Null when the uniforms do not fit.
    FramePicture relight(const std::vector<float> &uniforms) const;

    // What a light does to each column, worked out once for a relight done in steps.
    struct Light {
        std::vector<float> factors; // red, green and blue planes of a factor per column
        float offset[3] = {0, 0, 0};
    };
    // Empty factors when the uniforms do not fit.
    Light lightOf(const std::vector<float> &uniforms) const;
    // Whether `picture` has the pixels and pieces these terms make.
    bool shapes(const FramePicture &picture) const;
    // Writes `light` into `picture` (of these terms' shape, its pieces' pixels not shared with
    // another copy) over `work` (pixels) in the rows [first, end), where it moves a byte. Returns
    // the rectangles of pixels that changed. Lets a picture shown be brought to a new light in its
    // own memory a few rows at a time: a fresh picture's pages each cost a fault on first touch.
    std::vector<QRect> relightInPlace(const Light &light, FramePicture &picture, const QRegion &work, int first,
                                      int end) const;

    QSize pixels() const { return m_pixels; }
    // The memory the terms hold, in bytes.
    size_t bytes() const;

    ~FrameTerms();

private:
    FrameTerms();
    // Row py of piece `piece` from column `from` up to `to` under `light`, into `out`.
    void lightSpan(const Light &light, size_t piece, int py, int from, int to, QRgb *out) const;

    std::unique_ptr<const struct FrameScene> m_scene;
    QSize m_pixels;
    // The pieces that are not clear glass (with a pixel of glass around), each with its pixels'
    // unlit colours packed a word each (row by row); all bits set marks a clear pixel.
    struct Piece {
        QRect rect;
        std::vector<std::uint32_t> unlit;
    };
    std::vector<Piece> m_pieces;
    // Rows of equal runs form a band; row py's pieces are those of band m_bandOf[py], from
    // m_bandFirst[band] up to m_bandFirst[band + 1], left to right.
    std::vector<std::uint32_t> m_bandOf;
    std::vector<std::uint32_t> m_bandFirst;
    // The pixels drawn over the light (the fastener), with their colour, row by row.
    struct Fixed {
        QPoint at;
        QRgb colour = 0;
    };
    std::vector<Fixed> m_fixed;
};

} // namespace plinket::WindowShaders
