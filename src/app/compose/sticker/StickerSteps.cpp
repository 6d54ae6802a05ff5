/*
 * Carries a decoded picture from its pixels to the finished sticker in plain functions that share
 * no state; each result is handed to the next. A Cut comes from the picture's own alpha or from a
 * segmenter's mask, and its box and white edge flag settle the rim width. The cut-out is then
 * composed from picture, Cut and rim, and last shrunk and encoded until the PNG is small enough.
 * Pixels are read by byte offset with alpha as the fourth byte, so pictures must arrive as
 * premultiplied RGBA8888. What cannot go on leaves as a StickerCutter::Failure, while an empty
 * optional from ownCut means that a segmenter has to find the subject.
 */
#include "app/compose/sticker/StickerSteps.h"

#include <QColorSpace>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace plinket::stickersteps {

namespace {

constexpr int opaqueAlpha = 128; // from here a pixel belongs to the subject
// The share is of pixels below opaqueAlpha, so a picture that is evenly translucent at alpha 200
// counts as having none.
constexpr double leastTransparentShare = 0.02;
// Held against the difference of the outermost coordinates, so the smallest box that passes is 10
// pixels a side.
constexpr int leastOwnSpan = 9;
// Held against the box's own width and height, so a box of 9 pixels a side passes.
constexpr int leastSegmentedSide = 9;

// The chamfer band and its white test.
constexpr int bandFrom = 7;
constexpr int bandAlpha = 200;
// Scaled by the pixel's alpha before use, because premultiplied white is only as bright as its
// alpha.
constexpr int whiteShareOf255 = 232;
// With fewer band pixels than this the white share says too little, and the edge counts as not
// white.
constexpr int leastBandPixels = 50;
constexpr double leastWhiteShare = 0.8;

int longerSide(const QRect &rect) { return std::max(rect.width(), rect.height()); }

// The view owns nothing: writes through it land in the mask's values, and it holds only while that
// vector is neither resized nor destroyed.
cv::Mat floatView(SoftMask &mask) { return cv::Mat(mask.height, mask.width, CV_32F, mask.values.data()); }

} // namespace

// One pass counts the transparent pixels and boxes the rest; the mask is filled only once both
// tests have passed.
std::optional<Cut> ownCut(const QImage &picture, bool hasAlpha)
{
    if (!hasAlpha || picture.isNull())
        return std::nullopt;
    const int width = picture.width();
    const int height = picture.height();
    qint64 transparent = 0;
    int minX = width, minY = height, maxX = -1, maxY = -1;
    for (int y = 0; y < height; ++y) {
        const uchar *row = picture.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (row[4 * x + 3] < opaqueAlpha) {
                ++transparent;
                continue;
            }
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    // A 1600 × 1000 picture needs 32000 transparent pixels to be cut along its own alpha. This
    // test comes before the one for an empty box, so an entirely transparent picture goes on to
    // fail there as having no subject.
    if (double(transparent) < leastTransparentShare * double(width) * double(height))
        return std::nullopt;
    if (maxX < 0 || maxX - minX < leastOwnSpan || maxY - minY < leastOwnSpan)
        throw StickerCutter::Failure{StickerCutter::Failure::noSubject};

    Cut cut;
    cut.subjectRect = QRect(minX, minY, maxX - minX + 1, maxY - minY + 1);
    cut.mask.width = width;
    cut.mask.height = height;
    // The mask keeps the alpha as a fraction instead of a yes or no, so soft edges survive. Alpha
    // 128 becomes 0.502 and 127 becomes 0.498, so later tests for values above 0.5 pick the same
    // pixels as opaqueAlpha does here.
    cut.mask.values.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar *row = picture.constScanLine(y);
        float *out = cut.mask.values.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x)
            out[x] = float(row[4 * x + 3]) / 255.0f;
    }
    // The band's depth in pixels: a box 430 long gives 8, and anything under 250 gets the least
    // depth of 4.
    const int ring = std::max(4, int(std::floor(0.02 * longerSide(cut.subjectRect))));
    cut.whiteEdge = hasWhiteEdge(picture.constBits(), width, height, picture.bytesPerLine(), ring);
    return cut;
}

// Two sweeps give each opaque pixel its distance to the nearest edge, counted as 3 for a straight
// step and 4 for a diagonal one, so dividing by 3 gives roughly pixels. The pixels in the band are
// then tested for white. Holes inside the subject count as edges as well.
bool hasWhiteEdge(const uchar *pixels, int width, int height, qsizetype bytesPerLine, int ring)
{
    if (width <= 0 || height <= 0)
        return false;
    const auto alphaAt = [&](int x, int y) { return int(pixels[y * bytesPerLine + 4 * x + 3]); };
    std::vector<quint16> distance(std::size_t(width) * std::size_t(height));
    const auto at = [&](int x, int y) -> quint16 & { return distance[std::size_t(y) * std::size_t(width) + std::size_t(x)]; };
    // Outside the picture counts as 0, so the border is an edge too.
    const auto value = [&](int x, int y) -> int { return x < 0 || y < 0 || x >= width || y >= height ? 0 : at(x, y); };
    // 32767 stands for not yet reached: larger than the distances that matter, and with room in 16
    // bits.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            at(x, y) = alphaAt(x, y) >= opaqueAlpha ? 32767 : 0;

    // Going down and to the right, the left and upper neighbours already hold this sweep's result,
    // which lets one pass carry distances across the whole picture.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int d = at(x, y);
            if (d == 0)
                continue;
            d = std::min({d, value(x - 1, y) + 3, value(x, y - 1) + 3, value(x - 1, y - 1) + 4, value(x + 1, y - 1) + 4});
            at(x, y) = quint16(d);
        }
    // The opposite order brings in the edges to the right and below. It has to run second, as it
    // takes the minimum with what the first sweep left.
    for (int y = height - 1; y >= 0; --y)
        for (int x = width - 1; x >= 0; --x) {
            int d = at(x, y);
            if (d == 0)
                continue;
            d = std::min({d, value(x + 1, y) + 3, value(x, y + 1) + 3, value(x + 1, y + 1) + 4, value(x - 1, y + 1) + 4});
            at(x, y) = quint16(d);
        }

    int band = 0;
    int white = 0;
    for (int y = 0; y < height; ++y) {
        const uchar *row = pixels + y * bytesPerLine;
        for (int x = 0; x < width; ++x) {
            const int d = at(x, y);
            const int alpha = row[4 * x + 3];
            // Along a straight edge the distances run 3, 6, 9, 12, so with a ring of 4 the band is
            // the third and fourth pixel in. The outermost two are left out, since an edge's
            // blending would spoil the white test.
            if (d < bandFrom || d > 3 * ring || alpha < bandAlpha)
                continue;
            ++band;
            // At alpha 200 each colour has to reach 200 × 232 / 255, which is 181 in whole
            // numbers.
            const int least = alpha * whiteShareOf255 / 255;
            if (row[4 * x] >= least && row[4 * x + 1] >= least && row[4 * x + 2] >= least)
                ++white;
        }
    }
    return band >= leastBandPixels && double(white) >= leastWhiteShare * double(band);
}

std::optional<QRect> subjectBox(const SoftMask &mask)
{
    int minX = mask.width, minY = mask.height, maxX = -1, maxY = -1;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            // Written as a negated comparison so that a NaN is skipped too.
            if (!(mask.at(x, y) > 0.5f))
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    if (maxX < 0)
        return std::nullopt;
    return QRect(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

Cut segmentedCut(SoftMask mask, double groundReach)
{
    // The box is taken before the mask is moved away and before its values are steepened. The ramp
    // leaves 0.5 where it is (3 × 0.5 − 1) and keeps the order of values, so the box fits the
    // steepened mask as well.
    const std::optional<QRect> box = subjectBox(mask);
    if (!box || box->width() < leastSegmentedSide || box->height() < leastSegmentedSide)
        throw StickerCutter::Failure{StickerCutter::Failure::noSubject};
    Cut cut;
    cut.subjectRect = *box;
    cut.mask = std::move(mask);
    // Setting this, even to 0, is what makes cutOut regrow the edge colours; an own-alpha cut
    // leaves it empty.
    cut.groundReach = std::max(0.0, groundReach);
    // A third or less is out, two thirds or more in, a straight ramp between.
    for (float &value : cut.mask.values)
        value = std::clamp(3.0f * value - 1.0f, 0.0f, 1.0f);
    return cut;
}

double rimWidth(const Cut &cut)
{
    if (cut.whiteEdge)
        return 0;
    // The floor of 7 holds for boxes up to 205 pixels long; a 500 pixel box gets 17.
    return std::max(7.0, 0.034 * longerSide(cut.subjectRect));
}

QRect cropRect(const QRect &subjectRect, double rim)
{
    // Floor and ceil both round away from the box, also at negative coordinates. With a rim of 7
    // the growth is 13.5, so a box from 20 to 120 becomes 6 to 134.
    const double grow = 1.5 * rim + 3;
    const int left = int(std::floor(subjectRect.x() - grow));
    const int top = int(std::floor(subjectRect.y() - grow));
    const int right = int(std::ceil(subjectRect.x() + subjectRect.width() + grow));
    const int bottom = int(std::ceil(subjectRect.y() + subjectRect.height() + grow));
    return QRect(left, top, right - left, bottom - top);
}

SoftMask dilated(const SoftMask &mask, double radius)
{
    SoftMask out{mask.width, mask.height, std::vector<float>(mask.values.size(), 0.0f)};
    if (mask.width <= 0 || mask.height <= 0)
        return out;
    // The distance to the nearest value above 0.5, exact (not a 3 × 3 or 5 × 5 approximation).
    cv::Mat far(mask.height, mask.width, CV_8UC1);
    // distanceTransform measures to the nearest zero, so the subject is marked 0 and everything
    // else 255.
    for (int y = 0; y < mask.height; ++y) {
        uchar *row = far.ptr<uchar>(y);
        for (int x = 0; x < mask.width; ++x)
            row[x] = mask.at(x, y) > 0.5f ? 0 : 255;
    }
    // Without a single zero there is nothing to measure to, so an empty mask stays empty.
    if (cv::countNonZero(far) == far.total())
        return out;
    cv::Mat distance;
    cv::distanceTransform(far, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
    for (int y = 0; y < mask.height; ++y) {
        const float *row = distance.ptr<float>(y);
        float *dst = out.values.data() + std::size_t(y) * std::size_t(mask.width);
        for (int x = 0; x < mask.width; ++x)
            dst[x] = double(row[x]) <= radius ? 1.0f : 0.0f;
    }
    return out;
}

namespace {

// The subject's colours over `window` (premultiplied RGBA, its rows one after another; nothing
// outside the picture): the picture's own, but with a ground reach, those of the mask's edge (its
// soft part and its whole part within the reach of it) grown outward a pixel at a time from the
// rest of the whole part, each the mean of its neighbours already known, so that the ground's
// colour never enters the edge. An edge pixel that none of them reaches keeps the picture's colour.
std::vector<uchar> subjectColours(const QImage &picture, const SoftMask &mask, const QRect &window,
                                  std::optional<double> groundReach)
{
    const int w = window.width(), h = window.height();
    std::vector<uchar> colours(std::size_t(w) * std::size_t(h) * 4, 0);
    const QRect inside = window.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        std::copy_n(picture.constScanLine(y) + 4 * inside.left(), 4 * inside.width(),
                    colours.begin() + std::ptrdiff_t((std::size_t(y - window.top()) * std::size_t(w) + std::size_t(inside.left() - window.left())) * 4));
    // An own-alpha cut is done here, with the picture's colours unchanged.
    if (!groundReach)
        return colours;

    // How far each whole pixel lies from the nearest that is not.
    const QRect known = inside.translated(-window.topLeft());
    // Pixels outside the picture stay 0, so where the subject runs into the picture's border, that
    // border counts as an edge too.
    cv::Mat whole(h, w, CV_8UC1, cv::Scalar(0));
    for (int y = known.top(); y <= known.bottom(); ++y)
        for (int x = known.left(); x <= known.right(); ++x)
            whole.at<uchar>(y, x) = mask.values[std::size_t(y) * std::size_t(w) + std::size_t(x)] >= 1 ? 255 : 0;
    cv::Mat depth;
    cv::distanceTransform(whole, depth, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);

    // 2: known, 1: an edge pixel still to grow, 0: neither.
    std::vector<uchar> state(std::size_t(w) * std::size_t(h), 0);
    std::vector<std::size_t> edge;
    for (int y = known.top(); y <= known.bottom(); ++y)
        for (int x = known.left(); x <= known.right(); ++x) {
            const std::size_t at = std::size_t(y) * std::size_t(w) + std::size_t(x);
            if (mask.values[at] <= 0)
                continue;
            // The outermost whole pixels have depth 1 and soft ones 0. A reach of 1.5 thus regrows
            // the soft pixels and the first whole layer, while a reach of 0 regrows the soft ones
            // alone.
            state[at] = double(depth.at<float>(y, x)) > *groundReach ? 2 : 1;
            if (state[at] == 1)
                edge.push_back(at);
        }
    std::vector<std::pair<std::size_t, std::array<uchar, 4>>> ring;
    while (!edge.empty()) {
        ring.clear();
        std::vector<std::size_t> waiting;
        for (const std::size_t at : edge) {
            const int x = int(at % std::size_t(w)), y = int(at / std::size_t(w));
            int sum[4] = {0, 0, 0, 0};
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if ((dx == 0 && dy == 0) || x + dx < 0 || y + dy < 0 || x + dx >= w || y + dy >= h)
                        continue;
                    const std::size_t next = std::size_t(y + dy) * std::size_t(w) + std::size_t(x + dx);
                    if (state[next] != 2)
                        continue;
                    for (std::size_t c = 0; c < 4; ++c)
                        sum[c] += colours[4 * next + c];
                    ++count;
                }
            // None of its neighbours is known yet, so the pixel waits for a later ring.
            if (count == 0) {
                waiting.push_back(at);
                continue;
            }
            std::array<uchar, 4> mean{};
            // Adding half the count rounds to nearest: a sum of 10 over 4 neighbours gives 3.
            for (std::size_t c = 0; c < 4; ++c)
                mean[c] = uchar((sum[c] + count / 2) / count);
            ring.push_back({at, mean});
        }
        // What is left touches no known pixel and never will, so without this exit the loop would
        // not end.
        if (ring.empty())
            break;
        // A ring is known only once it is whole, so each grows from the one inside it alone.
        for (const auto &[at, colour] : ring) {
            std::copy(colour.begin(), colour.end(), colours.begin() + std::ptrdiff_t(4 * at));
            state[at] = 2;
        }
        edge = std::move(waiting);
    }
    return colours;
}

} // namespace

// Works in three coordinate systems: the output's, the picture's (offset by the crop's corner) and
// the window's, which indexes mask, rim and colours alike. The rim must be the one meant for this
// cut, since crop, window and blur all follow from it.
QImage cutOut(const QImage &picture, const Cut &cut, double rim)
{
    const QRect crop = cropRect(cut.subjectRect, rim);
    // The work is done in a window around the crop: the mask above 0.5 lies inside the subject's
    // box, so the dilated mask is 0 from `rim` beyond it and the blur needs its reach around the
    // crop only. Outside the picture the canvas is black (no subject).
    const double sigma = 0.45 * rim;
    // The blur's kernel reaches about 4 sigma to each side. A rim of 10 has a sigma of 4.5, so the
    // window extends 20 pixels past the crop and its own border does not disturb the rim.
    const int reach = rim > 0 ? int(std::ceil(4 * sigma)) + 2 : 0;
    const QRect window = crop.adjusted(-reach, -reach, reach, reach);

    SoftMask mask{window.width(), window.height(), std::vector<float>(std::size_t(window.width()) * std::size_t(window.height()), 0.0f)};
    const QRect inside = window.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            mask.values[std::size_t(y - window.top()) * std::size_t(window.width()) + std::size_t(x - window.left())] = cut.mask.at(x, y);

    SoftMask rimMask;
    if (rim > 0) {
        rimMask = dilated(mask, rim);
        // The view already has the size and type the blur asks for, so the result is written
        // straight into rimMask.values. The ramp after it is 0 up to about 0.371 and 1 from about
        // 0.514, which turns the wide blur into a rounded outline with a narrow soft edge.
        cv::Mat soft = floatView(rimMask);
        cv::GaussianBlur(soft, soft, cv::Size(), sigma, sigma, cv::BORDER_CONSTANT);
        for (float &value : rimMask.values)
            value = std::clamp(7.0f * value - 2.6f, 0.0f, 1.0f);
    }

    const std::vector<uchar> colours = subjectColours(picture, mask, window, cut.groundReach);

    QImage out(crop.size(), QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull())
        throw StickerCutter::Failure{StickerCutter::Failure::unreadable};
    out.setColorSpace(QColorSpace::SRgb);
    for (int y = 0; y < crop.height(); ++y) {
        uchar *row = out.scanLine(y);
        const int py = crop.top() + y;
        const std::size_t windowRow = std::size_t(py - window.top()) * std::size_t(window.width());
        for (int x = 0; x < crop.width(); ++x) {
            const int px = crop.left() + x;
            const std::size_t at = windowRow + std::size_t(px - window.left());
            float subject[4] = {0, 0, 0, 0};
            // The crop may hang over the picture's border; out there the subject adds nothing and
            // only the rim can show.
            if (picture.rect().contains(px, py)) {
                const uchar *source = colours.data() + 4 * at;
                const float m = mask.values[at];
                for (int c = 0; c < 4; ++c)
                    subject[c] = float(source[c]) * m;
            }
            // Source-over: the subject layer over the white of the rim layer.
            const float white = rim > 0 ? 255.0f * rimMask.values[at] * (1.0f - subject[3] / 255.0f) : 0.0f;
            // The same white is added to all four bytes, because premultiplied white has colours
            // equal to its alpha. Where the rim is full and the subject's alpha is 102, the white
            // adds 255 × 0.6 = 153 and the pixel becomes opaque.
            for (int c = 0; c < 4; ++c)
                row[4 * x + c] = uchar(std::clamp(std::lround(subject[c] + white), 0L, 255L));
        }
    }
    return out;
}

QSize sizeFor(QSize cropped, int target)
{
    const int longer = std::max(cropped.width(), cropped.height());
    // A picture is never enlarged to reach the target.
    if (longer <= target)
        return cropped;
    // For 1000 × 333 and a target of 800 the scale is 0.8, and 266.4 rounds up to 267. A very thin
    // strip still keeps at least 1 pixel.
    const double scale = double(target) / double(longer);
    // The extent widened outward; the small allowance keeps an exact product from rounding up.
    const auto side = [scale](int length) { return std::max(1, int(std::ceil(length * scale - 1e-9))); };
    return QSize(side(cropped.width()), side(cropped.height()));
}

namespace {

QImage scaledTo(const QImage &cropped, QSize size)
{
    if (size == cropped.size())
        return cropped;
    // Wraps the image's own pixels without a copy; the const_cast is sound because resize only
    // reads its source.
    const cv::Mat source(cropped.height(), cropped.width(), CV_8UC4, const_cast<uchar *>(cropped.constBits()), std::size_t(cropped.bytesPerLine()));
    QImage out(size, QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull())
        throw StickerCutter::Failure{StickerCutter::Failure::unreadable};
    out.setColorSpace(QColorSpace::SRgb);
    // The target wraps the output's memory and already has the right size and type, so resize
    // fills the image directly.
    cv::Mat target(out.height(), out.width(), CV_8UC4, out.bits(), std::size_t(out.bytesPerLine()));
    cv::resize(source, target, target.size(), 0, 0, cv::INTER_LANCZOS4);
    // Lanczos rings; a colour above its alpha is no premultiplied pixel.
    for (int y = 0; y < out.height(); ++y) {
        uchar *row = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x)
            for (int c = 0; c < 3; ++c)
                row[4 * x + c] = std::min(row[4 * x + c], row[4 * x + 3]);
    }
    return out;
}

} // namespace

// Encodes, checks the byte count and tries again smaller; only the encoded result tells whether a
// size fits.
Sticker sized(const QImage &cropped, const StickerCutter::PngEncoder &encode)
{
    const int longer = std::max(cropped.width(), cropped.height());
    int target = std::min(longer, stickerSide);
    for (;;) {
        // Each try scales from the full crop and not from the try before, so resampling losses do
        // not add up.
        QImage image = scaledTo(cropped, sizeFor(cropped.size(), target));
        std::optional<QByteArray> png = encode(image);
        if (!png)
            throw StickerCutter::Failure{StickerCutter::Failure::unreadable};
        // From 800 the targets run 680, 578, 491, 417, 354, 301. At 320 or below the result is
        // returned whatever its byte count, which is also what ends the loop.
        if (png->size() > mostPNGBytes && target > leastRetryTarget) {
            target = int(std::lround(target * 0.85));
            continue;
        }
        return Sticker{std::move(image), std::move(*png)};
    }
}

} // namespace plinket::stickersteps
