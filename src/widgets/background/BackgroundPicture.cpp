#include "widgets/background/BackgroundPicture.h"

#include "widgets/support/BoardShaders.h"
#include "widgets/support/ShaderLibrary.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace plinket::BackgroundPicture {

namespace {
constexpr double period = 90;
constexpr double amplitude = 0.03;
constexpr double middleStop = 0.52;
constexpr double glowOpacity = 0.18;
constexpr double glowRadius = 900;
} // namespace

double breath(Date t)
{
    const double phase = std::fmod(t.seconds, period) / period;
    return amplitude * std::sin(2 * M_PI * phase);
}

void paint(QPainter &painter, const QRectF &rect, const BackgroundPreset &preset, double s, double seed)
{
    painter.save();
    // Stops are laid in the rectangle's own unit square, so the middle stop runs corner to corner
    // along the other diagonal whatever the rectangle's shape.
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, preset.base);
    gradient.setColorAt(middleStop + s, preset.breathe);
    gradient.setColorAt(1, preset.base);
    painter.fillRect(rect, gradient);

    if (preset.breathe != preset.base) {
        QRadialGradient glow(rect.center(), glowRadius);
        QColor from = preset.breathe;
        from.setAlphaF(float(glowOpacity + 2 * s));
        QColor to = preset.breathe;
        to.setAlpha(0);
        glow.setColorAt(0, from);
        glow.setColorAt(1, to);
        painter.setCompositionMode(QPainter::CompositionMode_SoftLight);
        painter.fillRect(rect, glow);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    if (BoardShaders::hasLibrary() && BoardShaders::grainEnabled() && preset.grain > 0)
        ShaderLibrary::application().apply(QStringLiteral("paperGrain"), painter, rect,
                                           {float(preset.grain), float(seed)});
    painter.restore();
}

Key key(BackgroundID background, double seed, const QRectF &rect, qreal dpr, double s)
{
    const double length = std::hypot(rect.width(), rect.height()) * dpr;
    return {background, seed, (rect.size() * dpr).toSize(), qint64(std::llround(s * length)),
            int(std::lround((glowOpacity + 2 * s) * 255))};
}

const QImage &Cache::picture(const Key &k, const QRectF &rect, qreal dpr, double s)
{
    if (k == key && !image.isNull())
        return image;
    key = k;
    image = QImage(k.pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paint(p, QRectF(QPointF(0, 0), rect.size()), BackgroundPreset::preset(k.background), s, k.seed);
    return image;
}

} // namespace plinket::BackgroundPicture
