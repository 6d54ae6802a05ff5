#pragma once

// What a pane's composite ("cityWindow", then "windowLens" when the style has a lens) keeps between
// two lights of the sky. The light moves slowly and changes a handful of numbers (the sun, the
// moon, the stars, the time of day), never the photo, the camera, the weather or the lens; so the
// photo as the pane's pixels sample it, its depth where the weather needs it and the places
// where a lit window may show are kept once, and a new light is a cheap pass over them. Usable
// from any thread; immutable once made.

#include "widgets/support/ShaderLibrary.h"

#include <QImage>
#include <QRegion>

#include <memory>
#include <optional>
#include <vector>

namespace plinket::WindowShaders {

// The four lens values and the unit of "windowLens".
struct LensLook {
    float focus = 0;
    float warmth = 0;
    float fade = 0;
    float halation = 0;
    float unit = 0;
    bool operator==(const LensLook &) const = default;
};

// How many pixels the lens's soft copy averages into one, on the CPU and the GPU alike.
int lensFactor(const LensLook &lens, qreal scale);

class CityTerms {
public:
    // The terms of a "cityWindow" call (its arguments as the shader reads them), with `lens` over
    // it or none. Null when the call makes no picture.
    static std::shared_ptr<const CityTerms> make(const ShaderCall &city, std::optional<LensLook> lens);

    // Whether `uniforms` differ from the kept call's in the light alone (indices 0 … 5, 19, 24 and
    // the lights from 28 on).
    bool fits(const std::vector<float> &uniforms) const;
    // The composite under `uniforms`: what the full composite makes of them, within a channel step
    // or two. Null when they do not fit.
    QImage relight(const std::vector<float> &uniforms) const;
    // The same only over `shown` (pixels) and as far around it as the lens reads; every other
    // pixel is `previous`'s. The whole relight when `previous` is not a picture of this size.
    QImage relight(const std::vector<float> &uniforms, const QRegion &shown, const QImage &previous) const;
    // How far around a pixel the composite reads the pixels under the lens.
    int reach() const;
    // What the light of `uniforms` gives the pixels, rounded far below a channel step: two lights
    // with equal keys make the same picture (the night from one step to the next, under a sky that
    // hides the stars). Empty when they do not fit.
    std::vector<double> lightKey(const std::vector<float> &uniforms) const;

    QSize pixels() const { return m_pixels; }
    // The memory the terms hold, in bytes (the moon and palette are shared).
    size_t bytes() const;

    // Per pixel row, the spans [first, end) a pass works on.
    using RowSpans = std::vector<std::vector<std::pair<int, int>>>;

private:
    CityTerms() = default;
    // Null `work`: every pixel.
    void skyPass(QImage &image, const struct CityScene &s, const RowSpans *work) const;
    void photoPass(QImage &image, const struct CityScene &s, const RowSpans *work) const;
    void findSkyRuns();

    QSizeF m_size;
    qreal m_scale = 1;
    QSize m_pixels;
    std::vector<float> m_uniforms;
    std::vector<QColor> m_palette;
    QImage m_moon;
    std::optional<LensLook> m_lens;
    // Per pixel, row by row: the photo's premultiplied sample where something is there (not sky),
    // else 0. An alpha of 255 hides the sky under it.
    std::vector<QRgb> m_photo;
    // The runs of each pixel row the photo does not hide, as (first, end) pairs: row py's are
    // m_skyRuns[m_rowRuns[py]] up to m_skyRuns[m_rowRuns[py + 1]].
    std::vector<std::uint32_t> m_skyRuns;
    std::vector<std::uint32_t> m_rowRuns;
    // Per pixel, kept only when the weather fades the distance: the depth in metres.
    std::vector<std::uint16_t> m_distance;
    // The pixels where a lit window can show after dark, in pixel order, with their window's rank,
    // which the night's share is measured against.
    struct Window {
        std::uint32_t index = 0;
        double rank = 0;
    };
    std::vector<Window> m_windows;
};

} // namespace plinket::WindowShaders
