/*
 * Graphics effects that recolour an item's picture or run it through a shader, and keep the result
 * between paints. Each effect's draw hands a function to the shared cached draw, which calls it
 * only when the source or the effect's numbers have changed, then paints the kept pixmap. The
 * setters store new numbers and ask for an update; the next draw compares them with the numbers
 * last drawn. The pixel functions take all they need as arguments, so they also work on images and
 * rows outside a draw.
 */
#include "widgets/support/PaperEffectItems.h"

#include "widgets/support/ShaderLibrary.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace plinket {

// `make` gets the source's pixels and the logical position of their top-left corner. A null source
// draws nothing and leaves the kept picture alone.
void CachedPictureEffect::drawCached(QPainter *painter, bool numbersChanged,
                                     const std::function<QImage(const QImage &, QPointF)> &make)
{
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    // A pixmap's cache key changes with its content, so a source drawn anew is filtered again,
    // while a paint with the same source reuses the picture.
    if (source.cacheKey() != m_source || numbersChanged || m_cached.isNull()) {
        m_cached = QPixmap::fromImage(make(source.toImage(), QPointF(offset)));
        // Gives the picture the source's logical size whatever ratio `make` left on it: 400 pixels
        // at a ratio of 2 cover 200 units.
        m_cached.setDevicePixelRatio(source.devicePixelRatio());
        m_source = source.cacheKey();
    }
    // The picture is drawn turned and scaled with the item: smoothly, as the item itself would be.
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(offset, m_cached);
    painter->restore();
}

DevelopEffect::DevelopEffect(QObject *parent) : CachedPictureEffect(parent) {}

void DevelopEffect::setGrade(const Grade &grade)
{
    if (grade == m_grade)
        return;
    m_grade = grade;
    update();
}

// Takes an unpremultiplied colour. Clamping waits for the last step, so brightness can bring back
// what contrast pushed out of range: a grey of 204 (0.8) at contrast 2 and brightness -0.3 goes to
// 1.1, then back to 0.8; clamped early, it would end at 0.7.
QRgb DevelopEffect::graded(QRgb c, const Grade &grade)
{
    double rgb[3] = {qRed(c) / 255.0, qGreen(c) / 255.0, qBlue(c) / 255.0};
    const double luma = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    for (double &v : rgb) {
        v = luma + (v - luma) * grade.saturation;
        v = (v - 0.5) * grade.contrast + 0.5;
        v = v + grade.brightness;
        v = std::clamp(v, 0.0, 1.0);
    }
    return qRgba(int(std::lround(rgb[0] * 255)), int(std::lround(rgb[1] * 255)), int(std::lround(rgb[2] * 255)),
                 qAlpha(c));
}

namespace {

// Saturation alone: each channel is a fixed blend of itself and the luma, in 16.16 fixed point.
// Up to full colour the blend is convex, so it needs no clamp, and it is linear, so premultiplied
// pixels are graded as they are; beyond full colour it goes by tables, clamped.
class SaturationBlend {
public:
    explicit SaturationBlend(qreal saturation) : m_convex(saturation >= 0 && saturation <= 1)
    {
        constexpr double one = 65536;
        // The four weights add up to 65536, give or take rounding: at a saturation of 0.5 they are
        // 32768, 6966, 23436 and 2366, and a full red (255, 0, 0) becomes (155, 27, 27).
        m_self = quint32(std::lround(std::clamp(saturation, 0.0, 1.0) * one));
        m_red = quint32(std::lround((1 - std::clamp(saturation, 0.0, 1.0)) * 0.2126 * one));
        m_green = quint32(std::lround((1 - std::clamp(saturation, 0.0, 1.0)) * 0.7152 * one));
        m_blue = quint32(std::lround((1 - std::clamp(saturation, 0.0, 1.0)) * 0.0722 * one));
        // Filled only for a saturation outside 0 to 1, so clamped() must not be used on a convex
        // blend. Signed, since 1 - saturation is negative beyond full colour.
        if (!m_convex)
            for (int v = 0; v < 256; ++v) {
                m_tableSelf[v] = qint32(std::lround(saturation * v * one));
                m_tableRed[v] = qint32(std::lround((1 - saturation) * 0.2126 * v * one));
                m_tableGreen[v] = qint32(std::lround((1 - saturation) * 0.7152 * v * one));
                m_tableBlue[v] = qint32(std::lround((1 - saturation) * 0.0722 * v * one));
            }
    }
    bool isConvex() const { return m_convex; }

    // Premultiplied or not alike; a transparent pixel keeps what it holds.
    void row(QRgb *pixels, int count) const
    {
        for (int x = 0; x < count; ++x) {
            const quint32 c = pixels[x];
            const quint32 r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
            // 32768 is half of one in 16.16, so the shifts below round to nearest.
            const quint32 luma = m_red * r + m_green * g + m_blue * b + 32768;
            const quint32 graded = (c & 0xff000000u) | (((m_self * r + luma) >> 16) << 16)
                                   | (((m_self * g + luma) >> 16) << 8) | ((m_self * b + luma) >> 16);
            pixels[x] = (c >> 24) != 0 ? graded : c;
        }
    }
    // One unpremultiplied colour, beyond full colour.
    QRgb clamped(QRgb c) const
    {
        // At a saturation of 2, a full red has a luma share of about -54: red comes to 456 and is
        // cut to 255, green and blue fall below zero and are cut to 0.
        const qint32 luma = m_tableRed[qRed(c)] + m_tableGreen[qGreen(c)] + m_tableBlue[qBlue(c)];
        const auto channel = [&](int v) { return std::clamp((m_tableSelf[v] + luma + 32768) >> 16, 0, 255); };
        return qRgba(channel(qRed(c)), channel(qGreen(c)), channel(qBlue(c)), qAlpha(c));
    }

private:
    bool m_convex;
    quint32 m_self = 0, m_red = 0, m_green = 0, m_blue = 0;
    std::array<qint32, 256> m_tableSelf{}, m_tableRed{}, m_tableGreen{}, m_tableBlue{};
};

template <typename Grade1>
void gradeEach(QRgb *pixels, int count, bool premultiplied, const Grade1 &grade)
{
    for (int x = 0; x < count; ++x) {
        const QRgb c = pixels[x];
        const int alpha = qAlpha(c);
        if (alpha == 0)
            continue;
        // At full alpha the premultiplied and plain forms are equal, so the conversion there and
        // back is skipped.
        pixels[x] = premultiplied && alpha != 255 ? qPremultiply(grade(qUnpremultiply(c))) : grade(c);
    }
}

} // namespace

void DevelopEffect::gradeRow(QRgb *pixels, int count, const Grade &grade, bool premultiplied)
{
    // Contrast turns about 0.5 and brightness adds a constant, so neither is right on
    // premultiplied values; only saturation alone can take the quick row.
    if (grade.contrast == 1 && grade.brightness == 0) {
        const SaturationBlend blend(grade.saturation);
        if (blend.isConvex())
            blend.row(pixels, count);
        else
            gradeEach(pixels, count, premultiplied, [&blend](QRgb c) { return blend.clamped(c); });
        return;
    }
    gradeEach(pixels, count, premultiplied, [&grade](QRgb c) { return graded(c, grade); });
}

QImage DevelopEffect::graded(const QImage &image, const Grade &grade)
{
    // Unpremultiplied, to match the false passed below. scanLine() detaches shared pixels, so the
    // caller's image is not changed.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        gradeRow(reinterpret_cast<QRgb *>(out.scanLine(y)), out.width(), grade, false);
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void DevelopEffect::draw(QPainter *painter)
{
    // The kept picture stays as it is here, ready for a return to its grade over the same source.
    if (m_grade.isIdentity()) {
        drawSource(painter);
        return;
    }
    const bool changed = !(m_grade == m_cachedGrade);
    m_cachedGrade = m_grade;
    drawCached(painter, changed, [this](const QImage &picture, QPointF) { return graded(picture, m_grade); });
}

PaperToothEffect::PaperToothEffect(double seed, double amount, QObject *parent)
    : CachedPictureEffect(parent), m_seed(seed), m_amount(amount)
{
}

void PaperToothEffect::setTooth(double seed, double amount)
{
    if (seed == m_seed && amount == m_amount)
        return;
    m_seed = seed;
    m_amount = amount;
    update();
}

QImage PaperToothEffect::toothed(QImage picture, QPointF origin, double seed, double amount)
{
    // Working on the moved-in picture saves a copy when the caller gives up its own.
    QImage out = std::move(picture);
    out.convertTo(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    // Puts `origin` on the picture's first pixel, so the shader is given the item's logical
    // coordinates, for a whole picture or a piece of one.
    p.translate(-origin);
    ShaderLibrary::board().apply(QStringLiteral("paperTooth"), p,
                                 QRectF(origin, QSizeF(out.size()) / out.devicePixelRatio()), {float(seed), float(amount)});
    return out;
}

void PaperToothEffect::draw(QPainter *painter)
{
    // Written as a negation, so a NaN amount also draws the plain source.
    if (!ShaderLibrary::hasShaders() || !(m_amount > 0)) {
        drawSource(painter);
        return;
    }
    const bool changed = m_seed != m_cachedSeed || m_amount != m_cachedAmount;
    m_cachedSeed = m_seed;
    m_cachedAmount = m_amount;
    drawCached(painter, changed, [this](const QImage &picture, QPointF origin) {
        return toothed(picture, origin, m_seed, m_amount);
    });
}

} // namespace plinket
