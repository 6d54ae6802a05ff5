#pragma once

// Colour helpers of the design system: 0xRRGGBB words, opacities, and the one perceptual mix.

#include <QColor>
#include <QtGlobal>

namespace plinket::DS {

// An opaque sRGB colour from a 0xRRGGBB word; the top byte is ignored.
constexpr QColor hex(quint32 rgb)
{
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

namespace detail {
constexpr ushort unit16(double x)
{
    return x <= 0 ? 0 : x >= 1 ? 0xFFFF : ushort(x * 65535.0 + 0.5);
}
} // namespace detail

// The sRGB colour of a 0xRRGGBB word at an opacity in 0…1.
constexpr QColor hex(quint32 rgb, double opacity)
{
    return QColor(QColor::Rgb, detail::unit16(opacity), ushort(((rgb >> 16) & 0xFF) * 0x101),
                  ushort(((rgb >> 8) & 0xFF) * 0x101), ushort((rgb & 0xFF) * 0x101));
}

// An sRGB colour from components in 0…1 (kept at 16 bits, as the room tints are given finer than bytes).
constexpr QColor rgbF(double red, double green, double blue, double opacity = 1.0)
{
    return QColor(QColor::Rgb, detail::unit16(opacity), detail::unit16(red), detail::unit16(green),
                  detail::unit16(blue));
}

constexpr QColor black(double opacity) { return hex(0x000000, opacity); }
constexpr QColor white(double opacity) { return hex(0xFFFFFF, opacity); }

// The colour with its opacity multiplied by `opacity`, kept within 0…1.
QColor withOpacity(const QColor &color, qreal opacity);

// Mixes `from` toward `to` by `fraction` (0 gives `from`, 1 gives `to`) in OKLab: lightness and the
// two opponent axes are interpolated linearly, opacity too. White and black at 0.5 give #636363,
// where a plain sRGB mix would give #808080.
QColor mixPerceptual(const QColor &from, const QColor &to, qreal fraction);

// "#rrggbb" in lower case (opacity ignored).
QString cssHex(const QColor &color);

} // namespace plinket::DS
