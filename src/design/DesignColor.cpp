/*
 * Adjusts a colour's opacity, mixes two colours and writes one as text, converting to RGB first in
 * each case. A mix takes both colours through linear light into OKLab, interpolates there and
 * returns through the inverse steps. Nothing is shared between calls.
 */
#include "design/DesignColor.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace plinket::DS {

QColor withOpacity(const QColor &color, qreal opacity)
{
    QColor result = color.toRgb();
    // Springs overshoot their ends: an opacity past 0…1 shows as its end, and Qt would warn of it.
    result.setAlphaF(float(std::clamp(result.alphaF() * opacity, 0.0, 1.0)));
    return result;
}

namespace {

struct Lab {
    double L, a, b;
};

// Undoes the sRGB curve for a component in 0…1, with a straight segment near black: 0.5 becomes
// about 0.214.
double toLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double toGamma(double c)
{
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// The OKLab transform of Björn Ottosson (2020), from linear sRGB.
Lab toOklab(const QColor &color)
{
    const double r = toLinear(color.redF()), g = toLinear(color.greenF()), b = toLinear(color.blueF());
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

QColor fromOklab(const Lab &lab, double opacity)
{
    // Cubing undoes the cube roots of toOklab and keeps the sign of a negative base.
    const double l = std::pow(lab.L + 0.3963377774 * lab.a + 0.2158037573 * lab.b, 3);
    const double m = std::pow(lab.L - 0.1055613458 * lab.a - 0.0638541728 * lab.b, 3);
    const double s = std::pow(lab.L - 0.0894841775 * lab.a - 1.2914855480 * lab.b, 3);
    const double r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    const double g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    const double b = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
    // A mixed colour can fall outside sRGB. Each channel is then cut to its own nearest end, so
    // the hue may shift slightly.
    auto channel = [](double linear) { return std::clamp(toGamma(std::clamp(linear, 0.0, 1.0)), 0.0, 1.0); };
    return rgbF(channel(r), channel(g), channel(b), std::clamp(opacity, 0.0, 1.0));
}

} // namespace

QColor mixPerceptual(const QColor &from, const QColor &to, qreal fraction)
{
    const Lab a = toOklab(from.toRgb()), b = toOklab(to.toRgb());
    // The fraction is not clamped, so an overshoot extrapolates: 1.1 between opacities 0 and 1
    // gives 1.1, which fromOklab cuts to 1.
    const double t = fraction;
    const Lab mixed{a.L + (b.L - a.L) * t, a.a + (b.a - a.a) * t, a.b + (b.b - a.b) * t};
    // Opacity is mixed apart from the colour, without premultiplying, so a fully transparent end
    // still pulls the mix toward its hidden colour.
    const double opacity = from.alphaF() + (to.alphaF() - from.alphaF()) * t;
    return fromOklab(mixed, opacity);
}

QString cssHex(const QColor &color)
{
    return color.toRgb().name(QColor::HexRgb).toLower();
}

} // namespace plinket::DS
