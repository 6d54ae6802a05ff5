#include "widgets/support/PaperEffectItems.h"

#include "widgets/support/ShaderLibrary.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace plinket {

void CachedPictureEffect::drawCached(QPainter *painter, bool numbersChanged,
                                     const std::function<QImage(const QImage &, QPointF)> &make)
{
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    if (source.cacheKey() != m_source || numbersChanged || m_cached.isNull()) {
        m_cached = QPixmap::fromImage(make(source.toImage(), QPointF(offset)));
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

QImage DevelopEffect::graded(const QImage &image, const Grade &grade)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if (qAlpha(line[x]) != 0)
                line[x] = graded(line[x], grade);
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void DevelopEffect::draw(QPainter *painter)
{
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
    QImage out = std::move(picture);
    out.convertTo(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.translate(-origin);
    ShaderLibrary::board().apply(QStringLiteral("paperTooth"), p,
                                 QRectF(origin, QSizeF(out.size()) / out.devicePixelRatio()), {float(seed), float(amount)});
    return out;
}

void PaperToothEffect::draw(QPainter *painter)
{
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
