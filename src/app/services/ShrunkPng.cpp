#include "app/services/ShrunkPng.h"

#include <QColorSpace>
#include <QImageIOHandler>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace plinket {

namespace {

struct Source {
    const QByteArray *bytes = nullptr;
    std::size_t at = 0;
};

void readBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto *source = static_cast<Source *>(png_get_io_ptr(png));
    if (length > std::size_t(source->bytes->size()) - source->at)
        png_error(png, "the bytes end early");
    std::memcpy(out, source->bytes->constData() + source->at, length);
    source->at += length;
}

// Faults end the read quietly; the caller says what failed.
[[noreturn]] void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignoreWarning(png_structp, png_const_charp) {}

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool alpha = false;
    int passes = 1;
    QColorSpace colorSpace;
};

// libpng leaves by a long jump on any fault. The two functions that call it keep only plain
// values in their own frames, so the jump skips no destructor; what they fill lives with the caller.
bool readHeader(png_structp png, png_infop info, Header &header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &header.width, &header.height, &depth, &colourType, &interlace, nullptr, nullptr);
    header.alpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);

    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    double gamma = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) && profile)
        header.colorSpace = QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char *>(profile), qsizetype(profileLength)));
    else if (png_get_valid(png, info, PNG_INFO_sRGB))
        header.colorSpace = QColorSpace::SRgb;
    else if (png_get_gAMA(png, info, &gamma) && gamma > 0)
        header.colorSpace = QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Gamma, float(1 / gamma));

    // Every kind of PNG as 8-bit RGBA, straight alpha: palettes and grey widened, 16 bits narrowed.
    png_set_expand(png);
    png_set_scale_16(png);
    if (!(colourType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    if (!header.alpha)
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    header.passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == std::size_t(header.width) * 4;
}

// Averages the picture's rows, as they come, into the rows of a smaller picture.
class Shrinker {
public:
    Shrinker(QImage &out, int width, int height)
        : row(std::size_t(width) * 4), m_out(out), m_height(height), m_column(std::size_t(width)),
          m_sums(std::size_t(out.width()) * 4), m_counts(std::size_t(out.width()))
    {
        for (int x = 0; x < width; ++x)
            m_column[std::size_t(x)] = int(std::int64_t(x) * out.width() / width);
    }

    // The row buffer libpng writes into.
    std::vector<uchar> row;

    // `row` holds row y of the picture; rows come from the top down.
    void add(int y)
    {
        const int target = int(std::int64_t(y) * m_out.height() / m_height);
        if (target != m_current) {
            flush();
            m_current = target;
        }
        const uchar *p = row.data();
        for (std::size_t x = 0; x < m_column.size(); ++x, p += 4) {
            const std::size_t at = std::size_t(m_column[x]) * 4;
            const std::uint64_t a = p[3];
            m_sums[at] += p[0] * a;
            m_sums[at + 1] += p[1] * a;
            m_sums[at + 2] += p[2] * a;
            m_sums[at + 3] += a;
            ++m_counts[std::size_t(m_column[x])];
        }
    }

    // Rows of the smaller picture that no row fell on (an interlaced picture's last pass has only
    // every other row) repeat the nearest row above, or below at the top. False when no row came.
    bool finish()
    {
        flush();
        if (m_written < 0)
            return false;
        for (int y = m_written + 1; y < m_out.height(); ++y)
            std::memcpy(m_out.scanLine(y), m_out.constScanLine(m_written), std::size_t(m_out.bytesPerLine()));
        return true;
    }

private:
    void flush()
    {
        if (m_current < 0)
            return;
        uchar *out = m_out.scanLine(m_current);
        for (std::size_t x = 0; x < m_counts.size(); ++x) {
            const std::uint64_t n = std::max<std::uint64_t>(m_counts[x], 1);
            const std::uint64_t *sum = &m_sums[x * 4];
            // Premultiplied: each colour's sum already carries its pixels' alpha.
            for (int c = 0; c < 3; ++c)
                out[x * 4 + std::size_t(c)] = uchar((sum[c] + 255 * n / 2) / (255 * n));
            out[x * 4 + 3] = uchar((sum[3] + n / 2) / n);
        }
        for (int y = m_written + 1; y < m_current; ++y)
            std::memcpy(m_out.scanLine(y), out, std::size_t(m_out.bytesPerLine()));
        m_written = m_current;
        std::fill(m_sums.begin(), m_sums.end(), 0);
        std::fill(m_counts.begin(), m_counts.end(), 0);
    }

    QImage &m_out;
    int m_height;
    std::vector<int> m_column; // the smaller picture's column of each column of the picture
    std::vector<std::uint64_t> m_sums; // red, green and blue times alpha, and alpha, per column
    std::vector<std::uint32_t> m_counts;
    int m_current = -1; // the smaller picture's row being summed
    int m_written = -1; // its last row written
};

bool readRows(png_structp png, int passes, int height, Shrinker &shrinker)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // An interlaced picture is read pass by pass: only its last pass writes whole rows, the odd ones.
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            png_read_row(png, shrinker.row.data(), nullptr);
            if (pass == passes - 1 && (passes == 1 || y % 2 == 1))
                shrinker.add(y);
        }
    }
    return true;
}

} // namespace

bool pngShrinks(QSize stored)
{
    return stored.width() <= PNG_USER_WIDTH_MAX && stored.height() <= PNG_USER_HEIGHT_MAX;
}

std::optional<QImage> shrunkPng(const QByteArray &bytes, QSize size)
{
    if (size.isEmpty())
        return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignoreWarning);
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::nullopt;
    }
    Source source{&bytes, 0};
    png_set_read_fn(png, &source, readBytes);
    std::optional<QImage> result;
    Header header;
    if (readHeader(png, info, header) && size.width() <= int(header.width) && size.height() <= int(header.height)) {
        QImage out;
        const QImage::Format format = header.alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBX8888;
        if (QImageIOHandler::allocateImage(size, format, &out)) {
            Shrinker shrinker(out, int(header.width), int(header.height));
            if (readRows(png, header.passes, int(header.height), shrinker) && shrinker.finish()) {
                if (header.colorSpace.isValid())
                    out.setColorSpace(header.colorSpace);
                result = std::move(out);
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

} // namespace plinket
