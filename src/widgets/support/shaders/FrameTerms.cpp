/*
 * Cuts window frame pictures into solid rectangles, and redraws such a picture for a new light
 * without running the whole frame again. make walks a scene once: it finds the clear pixels, joins
 * rows of equal runs into bands of pieces and packs each piece's unlit colours. lightOf turns
 * uniforms into column factors and an offset, which lightSpan applies to a row of a piece. relight
 * does this for a new picture, relightInPlace for part of one that exists. Both match pieces to
 * images by index, so the two lists must keep the same order.
 */
#include "widgets/support/shaders/FrameTerms.h"

#include "core/system/WideLoops.h"
#include "widgets/support/shaders/FrameScene.h"

#include <algorithm>
#include <mutex>

namespace plinket::WindowShaders {

namespace {

// Unlit colours stay within 0 … 1.03. A pixel's three are packed in a word: red and green in 11
// bits each to 1/1024, blue in 10 bits to 1/512. Relit, the rounding moves a channel by at most a
// quarter of a step under the brightest light, so the picture stays within a step of the full
// render's.
constexpr float kRedUnit = 1024.0f, kGreenUnit = 1024.0f, kBlueUnit = 512.0f;
constexpr std::uint32_t kRedMost = 2046, kGreenMost = 2047, kBlueMost = 1023;
// A clear pixel: red's last code is never an unlit colour's.
constexpr std::uint32_t kClear = 0xFFFFFFFFu;

using Runs = std::vector<std::pair<int, int>>; // [first, end) pairs

// The runs of what is not clear in a row or in either row beside it, grown by a pixel to each side:
// a piece then carries a transparent pixel of the clear glass around it, so that drawn stretched it
// blends into the glass at its edges as the whole picture would.
Runs grownRuns(const std::vector<char> *above, const std::vector<char> &row, const std::vector<char> *below)
{
    // A pixel counts when it or one of its eight neighbours is solid, so close runs merge: in a
    // wide row, solid pixels 2 and 5 give [1, 7), while 2 and 6 give [1, 4) and [5, 8). The rows
    // beside it are null at the picture's top and bottom, and must otherwise be as wide as this
    // one.
    const int w = int(row.size());
    const auto solid = [&](int x) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int i = x + dx;
            if (i < 0 || i >= w)
                continue;
            if (row[size_t(i)] || (above && (*above)[size_t(i)]) || (below && (*below)[size_t(i)]))
                return true;
        }
        return false;
    };
    Runs runs;
    for (int px = 0; px < w;) {
        while (px < w && !solid(px))
            ++px;
        const int from = px;
        while (px < w && solid(px))
            ++px;
        if (px > from)
            runs.emplace_back(from, px);
    }
    return runs;
}

// Rows of equal runs joined: each band's rows share their runs, and each run of a band is a piece.
struct Bands {
    std::vector<QRect> rects;           // band by band, left to right
    std::vector<std::uint32_t> bandOf;  // per row
    std::vector<std::uint32_t> first;   // per band, into rects; one more than the bands
};

// Asks runsOf for the rows from the top down and opens a band where the runs differ from the row
// before. Rows A A B B B, with one run in A and two in B, give bandOf 0 0 1 1 1 and first 0 1 3. A
// height of zero gives no rectangles and a single 0 in first.
template <typename RowRuns>
Bands bandsOf(int height, RowRuns &&runsOf)
{
    Bands bands;
    bands.bandOf.resize(size_t(std::max(0, height)));
    Runs last;
    int lastTop = 0;
    const auto close = [&](int end) {
        for (const auto &[a, b] : last)
            bands.rects.emplace_back(a, lastTop, b - a, end - lastTop);
    };
    for (int py = 0; py < height; ++py) {
        Runs runs = runsOf(py);
        // The first row opens a band even when it has no runs and so equals the empty `last`;
        // otherwise the band number taken below would be 0 - 1.
        if (py == 0 || runs != last) {
            if (py > 0)
                close(py);
            // The band above must be closed before this, as a band starts where the rectangles so
            // far end. A band without runs adds none, so it starts where the next one does.
            bands.first.push_back(std::uint32_t(bands.rects.size()));
            last = std::move(runs);
            lastTop = py;
        }
        bands.bandOf[size_t(py)] = std::uint32_t(bands.first.size() - 1);
    }
    if (height > 0)
        close(height);
    // The closing entry lets the last band be read from first[band] up to first[band + 1] like the
    // others.
    bands.first.push_back(std::uint32_t(bands.rects.size()));
    return bands;
}

// Adding a half before the cut to an integer rounds to the nearest step: blue 0.7 becomes 358.9,
// is kept as 358 and reads back as about 0.699. The clamp comes before the conversion, which is
// undefined for a double out of range.
inline std::uint32_t code(double v, float unit, std::uint32_t most)
{
    return std::uint32_t(std::clamp(v * unit + 0.5, 0.0, double(most)));
}

// Red takes bits 21 to 31, green 10 to 20 and blue 0 to 9, so white is 1024, 1024 and 512, or
// 0x80100200. The limits in code keep a channel from spilling into its neighbour's bits.
inline std::uint32_t unlitOf(const Rgb &c)
{
    return code(c.r, kRedUnit, kRedMost) << 21 | code(c.g, kGreenUnit, kGreenMost) << 10 | code(c.b, kBlueUnit, kBlueMost);
}

// One row of a piece under the light: the factors are per column, already divided by the units.
PLINKET_WIDE_LOOP void relightRow(QRgb *out, int n, const std::uint32_t *unlit, const float *fr, const float *fg,
                                  const float *fb, float orr, float og, float ob)
{
    for (int i = 0; i < n; ++i) {
        // A clear word goes through the same sums as the others, and its result is then masked to
        // 0, which is full transparency.
        const std::uint32_t u = unlit[i];
        // The codes are used as plain numbers: a factor of 1 arrives as 1/1024 for red, so code
        // 512 gives 0.5 before the offset.
        const QRgb lit = packUnit(float(u >> 21) * fr[i] + orr, float((u >> 10) & 0x7FFu) * fg[i] + og,
                                  float(u & 0x3FFu) * fb[i] + ob);
        // A mask rather than a choice: the loop stays one straight run of vector steps.
        out[i] = lit & (0u - std::uint32_t(u != kClear));
    }
}

} // namespace

size_t FramePicture::bytes() const
{
    size_t sum = 0;
    for (const Piece &p : pieces)
        sum += size_t(p.image.sizeInBytes());
    return sum;
}

// Pieces are compared in order, so pictures that show the same pixels through differently cut
// pieces are unequal.
bool FramePicture::operator==(const FramePicture &other) const
{
    if (pixels != other.pixels || pieces.size() != other.pieces.size())
        return false;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].rect != other.pieces[i].rect || pieces[i].image != other.pieces[i].image)
            return false;
    return true;
}

// Marks the pixels whose alpha is not 0 and lets bandsOf cut the rows. A null image gives a null
// picture; a wholly transparent one keeps its size and has no pieces.
FramePicture FramePicture::of(const QImage &image)
{
    FramePicture picture;
    if (image.isNull())
        return picture;
    // Rows are read as QRgb words below, and shapes accepts this format alone, so other formats
    // are converted before the cut.
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    picture.pixels = source.size();
    const int w = source.width(), h = source.height();
    std::vector<std::vector<char>> solid(size_t(h), std::vector<char>(size_t(w), 0));
    for (int py = 0; py < h; ++py) {
        const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(py));
        for (int px = 0; px < w; ++px)
            solid[size_t(py)][size_t(px)] = qAlpha(line[px]) != 0;
    }
    const Bands bands = bandsOf(h, [&](int py) {
        return grownRuns(py > 0 ? &solid[size_t(py - 1)] : nullptr, solid[size_t(py)],
                         py + 1 < h ? &solid[size_t(py + 1)] : nullptr);
    });
    for (const QRect &r : bands.rects)
        picture.pieces.push_back({r, source.copy(r)});
    return picture;
}

QImage FramePicture::toImage() const
{
    if (isNull())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's memory is not set, so what lies outside the pieces has to be cleared before
    // they are copied in.
    image.fill(Qt::transparent);
    for (const Piece &p : pieces)
        for (int row = 0; row < p.rect.height(); ++row)
            std::copy_n(reinterpret_cast<const QRgb *>(p.image.constScanLine(row)), p.rect.width(),
                        reinterpret_cast<QRgb *>(image.scanLine(p.rect.top() + row)) + p.rect.left());
    return image;
}

// Both are defined here, where FrameScene is a complete type: the header only declares it, and
// deleting m_scene needs the full definition.
FrameTerms::FrameTerms() = default;
FrameTerms::~FrameTerms() = default;

// The pieces are cut from the scene's geometry first and filled as clear; only then can frameRows
// write unlit colours into them. The rule for clear used in the cut has to agree with the kinds
// frameRows reports, because a pixel that is not clear is written into the piece found for its
// column.
std::shared_ptr<const FrameTerms> FrameTerms::make(const ShaderCall &call)
{
    std::optional<FrameScene> scene = FrameScene::of(call);
    if (!scene)
        return nullptr;
    const FrameScene &s = *scene;
    // Made with new because the constructor is private, which make_shared could not reach.
    std::shared_ptr<FrameTerms> terms(new FrameTerms);
    terms->m_pixels = QSize(s.pw, s.ph);

    // What is clear in a row follows from whether it crosses each side's glass and a bar: eight
    // kinds of row at most, each worked out once, and so the runs of each three rows running.
    const auto kindOf = [&](int py) {
        // The row's centre in the scene's units: row 9 at scale 2 is 4.75. Bits 0 and 1 stand for
        // the glass of side 0 and side 1, bit 2 for a bar, so a row through both glasses and no
        // bar is kind 3.
        const double y = (py + 0.5) / s.scale;
        return size_t(s.glassRow(0, y)) | size_t(s.glassRow(1, y)) << 1 | size_t(s.barAcross(y)) << 2;
    };
    std::array<std::vector<char>, 8> solid;
    for (size_t kind = 0; kind < solid.size(); ++kind) {
        const bool glassRow[2] = {(kind & 1) != 0, (kind & 2) != 0};
        const bool barRow = (kind & 4) != 0;
        solid[kind].resize(size_t(s.pw));
        for (int px = 0; px < s.pw; ++px) {
            const FrameScene::Column &c = s.columns[size_t(px)];
            // Clear needs the row and the column both in the glass of that column's side, and
            // neither on a bar. A row on a bar is therefore solid over its whole width.
            solid[kind][size_t(px)] = !(glassRow[c.side] && c.inGlass && !barRow && !c.onBar);
        }
    }
    std::vector<size_t> kinds(size_t(s.ph));
    for (int py = 0; py < s.ph; ++py)
        kinds[size_t(py)] = kindOf(py);
    // The index (above * 9 + below) * 8 + kind runs from 0 to 647. For kind 3 with 3 above and 7
    // below it is (27 + 7) * 8 + 3 = 275.
    std::array<std::optional<Runs>, 9 * 9 * 8> runsOf; // kinds above (8: none), here and below
    const Bands bands = bandsOf(s.ph, [&](int py) {
        const size_t above = py > 0 ? kinds[size_t(py - 1)] : 8, below = py + 1 < s.ph ? kinds[size_t(py + 1)] : 8;
        std::optional<Runs> &runs = runsOf[(above * 9 + below) * 8 + kinds[size_t(py)]];
        if (!runs)
            runs = grownRuns(above < 8 ? &solid[above] : nullptr, solid[kinds[size_t(py)]],
                             below < 8 ? &solid[below] : nullptr);
        // Returned as a copy, so that bandsOf can move it into `last` and leave the table's entry
        // whole for later rows.
        return *runs;
    });
    for (const QRect &r : bands.rects) {
        Piece piece{r, {}};
        // Clear until the walk below finds the pixel is not.
        piece.unlit.assign(size_t(r.width()) * size_t(r.height()), kClear);
        terms->m_pieces.push_back(std::move(piece));
    }
    terms->m_bandOf = bands.bandOf;
    terms->m_bandFirst = bands.first;

    // Guards m_fixed, which the row ranges share. The unlit words need no lock, as ranges that do
    // not overlap write different words.
    std::mutex fixedMutex;
    forRows(s.ph, [&](int first, int end) {
        // row(y) has to come before that row's pixels, and the pixels from left to right, because
        // `piece` only moves forward within the band.
        struct Sink {
            FrameTerms &t;
            std::vector<Fixed> fixed;
            int py = 0;
            size_t piece = 0, last = 0;
            void row(int y)
            {
                py = y;
                const std::uint32_t band = t.m_bandOf[size_t(y)];
                piece = t.m_bandFirst[band];
                last = t.m_bandFirst[band + 1];
            }
            void pixel(int px, FramePixel kind, const Rgb &c)
            {
                if (kind == FramePixel::clear)
                    return;
                // QRect::right() is the last column inside, so a piece at left 10 and of width 6
                // is passed at column 16.
                while (piece < last && px >= t.m_pieces[piece].rect.right() + 1)
                    ++piece;
                Piece &p = t.m_pieces[piece];
                const size_t i = size_t(py - p.rect.top()) * size_t(p.rect.width()) + size_t(px - p.rect.left());
                // The unlit word stays kClear, so relightRow writes 0 for this pixel and lightSpan
                // then lays the stored colour over it.
                if (kind == FramePixel::fixed) {
                    fixed.push_back({QPoint(px, py), packOpaque(c)});
                    return;
                }
                p.unlit[i] = unlitOf(c);
            }
        } sink{*terms, {}};
        frameRows(s, first, end, sink);
        const std::lock_guard lock(fixedMutex);
        terms->m_fixed.insert(terms->m_fixed.end(), sink.fixed.begin(), sink.fixed.end());
    });
    // The ranges can finish in varying order, while the binary search in lightSpan needs the list
    // by row and then by column.
    std::sort(terms->m_fixed.begin(), terms->m_fixed.end(), [](const Fixed &a, const Fixed &b) {
        return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    // Moved out last, since `s` refers to the scene inside the optional and the steps above read
    // it.
    terms->m_scene = std::make_unique<const FrameScene>(std::move(*scene));
    return terms;
}

// Compared without tolerance, as the pieces and colours kept were worked out from these values. A
// NaN among them never fits, being unequal to itself.
bool FrameTerms::fits(const std::vector<float> &uniforms) const
{
    const std::vector<float> &kept = m_scene->u;
    if (uniforms.size() != kept.size())
        return false;
    for (size_t i = 0; i < kept.size(); ++i)
        if (!FrameScene::isLight(i) && uniforms[i] != kept[i])
            return false;
    return true;
}

// The three planes hold pw values each, so green for column px is at pw + px. Dividing by the
// units here spares relightRow that work for each pixel.
FrameTerms::Light FrameTerms::lightOf(const std::vector<float> &uniforms) const
{
    Light light;
    if (!fits(uniforms))
        return light;
    const FrameScene &s = *m_scene;
    light.factors.resize(size_t(s.pw) * 3);
    float *fr = light.factors.data(), *fg = fr + s.pw, *fb = fg + s.pw;
    Rgb offset;
    for (int px = 0; px < s.pw; ++px) {
        const FrameLight at = s.lightAt(px, uniforms);
        fr[px] = float(at.factor.r / kRedUnit);
        fg[px] = float(at.factor.g / kGreenUnit);
        fb[px] = float(at.factor.b / kBlueUnit);
        // One offset serves the whole picture and the last column's is kept, so this counts on
        // lightAt giving the same offset for each column.
        offset = at.offset;
    }
    light.offset[0] = float(offset.r);
    light.offset[1] = float(offset.g);
    light.offset[2] = float(offset.b);
    return light;
}

// Compares sizes, rectangles and formats but no pixels, which keeps it cheap enough to run at each
// step of relightInPlace.
bool FrameTerms::shapes(const FramePicture &picture) const
{
    if (picture.pixels != m_pixels || picture.pieces.size() != m_pieces.size())
        return false;
    for (size_t i = 0; i < m_pieces.size(); ++i)
        if (picture.pieces[i].rect != m_pieces[i].rect || picture.pieces[i].image.size() != m_pieces[i].rect.size()
            || picture.pieces[i].image.format() != QImage::Format_ARGB32_Premultiplied)
            return false;
    return true;
}

// Row py and the columns [from, to) must lie within the piece, and `out` needs room for to - from
// words; out[0] is column `from`.
void FrameTerms::lightSpan(const Light &light, size_t piece, int py, int from, int to, QRgb *out) const
{
    const Piece &p = m_pieces[piece];
    const QRect &r = p.rect;
    const int pw = m_pixels.width();
    const float *fr = light.factors.data(), *fg = fr + pw, *fb = fg + pw;
    // Unlit words count from the piece's corner, factors from the picture's left edge. In a piece
    // at (10, 4) of width 6, row 5 from column 12 starts at word 6 + 2 = 8 but at factor 12.
    const std::uint32_t *unlit = p.unlit.data() + size_t(py - r.top()) * size_t(r.width()) + size_t(from - r.left());
    relightRow(out, to - from, unlit, fr + from, fg + from, fb + from,
               light.offset[0], light.offset[1], light.offset[2]);
    // The fastener lies over the light.
    const auto firstFixed = std::lower_bound(m_fixed.begin(), m_fixed.end(), QPoint(from, py), [](const Fixed &f, QPoint at) {
        return f.at.y() != at.y() ? f.at.y() < at.y() : f.at.x() < at.x();
    });
    for (auto f = firstFixed; f != m_fixed.end() && f->at.y() == py && f->at.x() < to; ++f)
        out[f->at.x() - from] = f->colour;
}

FramePicture FrameTerms::relight(const std::vector<float> &uniforms) const
{
    const Light light = lightOf(uniforms);
    if (light.factors.empty())
        return {};
    FramePicture picture;
    picture.pixels = m_pixels;
    picture.pieces.reserve(m_pieces.size());
    // The images are all made before the rows are shared out, so the loop below changes pixels and
    // not the list. They are not cleared first, because lightSpan writes each column of their
    // rows.
    for (const Piece &piece : m_pieces) {
        QImage image(piece.rect.size(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return {};
        picture.pieces.push_back({piece.rect, std::move(image)});
    }
    forRows(m_pixels.height(), [&](int first, int end) {
        for (int py = first; py < end; ++py) {
            const std::uint32_t band = m_bandOf[size_t(py)];
            for (std::uint32_t i = m_bandFirst[band]; i < m_bandFirst[band + 1]; ++i) {
                const QRect &r = m_pieces[i].rect;
                lightSpan(light, i, py, r.left(), r.right() + 1,
                          reinterpret_cast<QRgb *>(picture.pieces[i].image.scanLine(py - r.top())));
            }
        }
    });
    return picture;
}

// Works out each row in a buffer and copies only the stretch that differs. An empty result can
// mean that nothing moved, that the row range was empty, or that the light or the picture did not
// fit.
std::vector<QRect> FrameTerms::relightInPlace(const Light &light, FramePicture &picture, const QRegion &work,
                                              int first, int end) const
{
    std::vector<QRect> changed;
    if (light.factors.size() != size_t(m_pixels.width()) * 3 || !shapes(picture))
        return changed;
    first = std::max(first, 0);
    end = std::min(end, m_pixels.height());
    if (end <= first)
        return changed;
    std::vector<QRgb> row;
    // Clipping to the picture keeps w.top() and w.bottom() valid as indexes into m_bandOf,
    // whatever region is passed.
    for (const QRect &w : work & QRect(0, first, m_pixels.width(), end - first)) {
        const std::uint32_t firstBand = m_bandOf[size_t(w.top())], lastBand = m_bandOf[size_t(w.bottom())];
        // Pieces are stored band by band, so neighbouring bands form one index range: with
        // m_bandFirst 0 2 5, bands 0 and 1 are pieces 0 to 4. Some can lie beside w, hence the
        // test for an empty span.
        for (std::uint32_t i = m_bandFirst[firstBand]; i < m_bandFirst[lastBand + 1]; ++i) {
            const QRect span = m_pieces[i].rect & w;
            if (span.isEmpty())
                continue;
            QImage &image = picture.pieces[i].image;
            const QPoint origin = m_pieces[i].rect.topLeft();
            row.resize(size_t(span.width()));
            QRect moved;
            for (int py = span.top(); py <= span.bottom(); ++py) {
                lightSpan(light, i, py, span.left(), span.right() + 1, row.data());
                auto *out = reinterpret_cast<QRgb *>(image.scanLine(py - origin.y())) + (span.left() - origin.x());
                int a = 0, b = span.width();
                while (a < b && out[a] == row[size_t(a)])
                    ++a;
                if (a == b)
                    continue;
                // This needs no bound: out[a] differs, so b stops at a + 1 at the latest. If
                // columns 2 and 5 of 8 differ, a is 2, b is 6 and four pixels are copied.
                while (out[b - 1] == row[size_t(b - 1)])
                    --b;
                std::copy(row.begin() + a, row.begin() + b, out + a);
                // The rows are joined into one bounding box per piece and work rectangle, which
                // can take in pixels that did not change.
                moved |= QRect(span.left() + a, py, b - a, 1);
            }
            if (!moved.isEmpty())
                changed.push_back(moved);
        }
    }
    return changed;
}

// Counts the elements in use, not the spare capacity of the vectors.
size_t FrameTerms::bytes() const
{
    size_t sum = sizeof(*this) + m_bandOf.size() * sizeof(std::uint32_t) + m_bandFirst.size() * sizeof(std::uint32_t)
                 + m_fixed.size() * sizeof(Fixed);
    for (const Piece &p : m_pieces)
        sum += p.unlit.size() * sizeof(std::uint32_t);
    if (m_scene)
        sum += m_scene->columns.size() * sizeof(FrameScene::Column) + m_scene->u.size() * sizeof(float);
    return sum;
}

} // namespace plinket::WindowShaders
