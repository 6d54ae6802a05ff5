#include "widgets/support/shaders/LitWindows.h"

#include "widgets/support/shaders/PixelMaths.h"

#include <QCache>
#include <QHashFunctions>
#include <QMutex>

namespace plinket::WindowShaders {

namespace {

// A pixel is a window's when it is darker than the facade around it by this share, and by at least
// `darkerBy` steps (a plain wall's grain is not a window).
constexpr double darkerShare = 0.8;
constexpr int darkerBy = 10;
// A window is small against the photo, squarish and mostly fills the box around it; a leafy patch
// is greener than it is red or blue.
constexpr int leastArea = 4;
constexpr double mostAspect = 4;
constexpr double leastFill = 0.6;
constexpr double greenness = 1.08;
constexpr std::uint32_t rankSalt = 0x11f7;

struct Patch {
    std::uint32_t first = 0; // its first pixel in reading order: where its rank comes from
    int area = 0;
    int left = 0, right = 0, top = 0, bottom = 0;
    double r = 0, g = 0, b = 0;
};

bool looksLikeAWindow(const Patch &p, int mostArea)
{
    const int w = p.right - p.left + 1, h = p.bottom - p.top + 1;
    if (p.area < leastArea || p.area > mostArea || w < 2 || h < 2)
        return false;
    if (double(std::max(w, h)) / std::min(w, h) > mostAspect || double(p.area) / (w * h) < leastFill)
        return false;
    return p.g <= greenness * std::max(p.r, p.b);
}

} // namespace

std::shared_ptr<const LitWindows> LitWindows::find(const QImage &colourIn, const QImage &depthIn)
{
    auto map = std::make_shared<LitWindows>();
    if (colourIn.isNull() || depthIn.isNull())
        return map;
    const QImage colour = colourIn.convertToFormat(QImage::Format_ARGB32);
    const QImage depth = depthIn.convertToFormat(QImage::Format_ARGB32);
    const int w = colour.width(), h = colour.height();
    const size_t n = size_t(w) * size_t(h);
    map->size = colour.size();
    map->ranks.assign(n, 0);

    // What is there (opaque enough, not sky) and how light it is, in steps.
    std::vector<std::uint8_t> light(n), solid(n);
    forRows(h, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const auto *c = reinterpret_cast<const QRgb *>(colour.constScanLine(y));
            const auto *d = reinterpret_cast<const QRgb *>(depth.constScanLine(std::min(y * depth.height() / h, depth.height() - 1)));
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                const QRgb p = c[x];
                solid[i] = qAlpha(p) >= 128 && decodeDepth(d[std::min(x * depth.width() / w, depth.width() - 1)]) != skyDepth;
                light[i] = std::uint8_t((2126 * qRed(p) + 7152 * qGreen(p) + 722 * qBlue(p)) / 10000);
            }
        }
    });

    // The facade around each pixel: the mean lightness of what is there in a box several windows
    // across (a twelfth of the photo each way), from sums over every rectangle from the corner.
    const int reach = std::max(6, int(std::lround(std::min(w, h) / 12.0)));
    const size_t stride = size_t(w) + 1;
    std::vector<std::uint32_t> sumLight(stride * (size_t(h) + 1), 0), sumSolid(stride * (size_t(h) + 1), 0);
    for (int y = 0; y < h; ++y) {
        std::uint32_t rowLight = 0, rowSolid = 0;
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            rowLight += solid[i] ? light[i] : 0;
            rowSolid += solid[i];
            sumLight[(size_t(y) + 1) * stride + size_t(x) + 1] = sumLight[size_t(y) * stride + size_t(x) + 1] + rowLight;
            sumSolid[(size_t(y) + 1) * stride + size_t(x) + 1] = sumSolid[size_t(y) * stride + size_t(x) + 1] + rowSolid;
        }
    }
    const auto boxSum = [&](const std::vector<std::uint32_t> &sum, int x0, int y0, int x1, int y1) {
        return sum[size_t(y1) * stride + size_t(x1)] - sum[size_t(y0) * stride + size_t(x1)]
               - sum[size_t(y1) * stride + size_t(x0)] + sum[size_t(y0) * stride + size_t(x0)];
    };
    // 1: darker than its facade; 2: already gathered into a patch.
    std::vector<std::uint8_t> dark(n, 0);
    forRows(h, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const int y0 = std::max(0, y - reach), y1 = std::min(h, y + reach + 1);
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                if (!solid[i])
                    continue;
                const int x0 = std::max(0, x - reach), x1 = std::min(w, x + reach + 1);
                const std::uint32_t count = boxSum(sumSolid, x0, y0, x1, y1);
                const double mean = double(boxSum(sumLight, x0, y0, x1, y1)) / count;
                dark[i] = light[i] < mean * darkerShare && light[i] + darkerBy < mean;
            }
        }
    });

    // Each patch of touching dark pixels, gathered one at a time; a window's pixels all take its rank.
    const int mostArea = std::max(64, int(n / 250));
    std::vector<std::uint32_t> members, pending;
    for (size_t start = 0; start < n; ++start) {
        if (dark[start] != 1)
            continue;
        Patch patch;
        patch.first = std::uint32_t(start);
        patch.left = patch.right = int(start % size_t(w));
        patch.top = patch.bottom = int(start / size_t(w));
        members.clear();
        pending.assign(1, std::uint32_t(start));
        dark[start] = 2;
        while (!pending.empty()) {
            const std::uint32_t i = pending.back();
            pending.pop_back();
            members.push_back(i);
            const int x = int(i % std::uint32_t(w)), y = int(i / std::uint32_t(w));
            const QRgb p = reinterpret_cast<const QRgb *>(colour.constScanLine(y))[x];
            ++patch.area;
            patch.r += qRed(p);
            patch.g += qGreen(p);
            patch.b += qBlue(p);
            patch.left = std::min(patch.left, x);
            patch.right = std::max(patch.right, x);
            patch.top = std::min(patch.top, y);
            patch.bottom = std::max(patch.bottom, y);
            const auto visit = [&](int nx, int ny) {
                const size_t j = size_t(ny) * size_t(w) + size_t(nx);
                if (dark[j] == 1) {
                    dark[j] = 2;
                    pending.push_back(std::uint32_t(j));
                }
            };
            if (x > 0)
                visit(x - 1, y);
            if (x + 1 < w)
                visit(x + 1, y);
            if (y > 0)
                visit(x, y - 1);
            if (y + 1 < h)
                visit(x, y + 1);
        }
        if (!looksLikeAWindow(patch, mostArea))
            continue;
        const double rank = hash(patch.first % std::uint32_t(w), patch.first / std::uint32_t(w), rankSalt);
        const auto stored = std::uint8_t(1 + std::min(253, int(rank * 254)));
        for (std::uint32_t i : members)
            map->ranks[i] = stored;
        ++map->windows;
    }
    return map;
}

std::shared_ptr<const LitWindows> LitWindows::of(const QImage &colour, const QImage &depth)
{
    // Kept by what the pictures hold: a photo kept packed hands out a fresh copy of its pictures
    // for every composite, and hashing them costs a sliver of finding the windows again.
    const auto contents = [](const QImage &image) {
        return qHashMulti(qHashBits(image.constBits(), size_t(image.sizeInBytes())), image.width(), image.height(),
                          int(image.format()));
    };
    using Key = std::pair<size_t, size_t>;
    using Kept = std::shared_ptr<const LitWindows>;
    static QMutex mutex;
    // A map is a byte per photo pixel: a few photos' worth.
    static QCache<Key, Kept> kept(24 * 1024); // kilobytes
    const Key key{contents(colour), contents(depth)};
    {
        QMutexLocker lock(&mutex);
        if (const Kept *hit = kept.object(key))
            return *hit;
    }
    Kept made = find(colour, depth);
    QMutexLocker lock(&mutex);
    kept.insert(key, new Kept(made), int(made->ranks.size() / 1024) + 1);
    return made;
}

} // namespace plinket::WindowShaders
