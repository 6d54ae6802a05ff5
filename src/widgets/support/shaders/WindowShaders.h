#pragma once

// The window's six image functions, as the board's shader library carries them. Each makes a
// premultiplied ARGB32 picture of call.pixelSize() pixels; positions are in points (pixel centre ÷
// call.scale). Everything depends on the arguments alone, so equal calls give equal bytes. Rows are
// split over the global thread pool; any thread may call them.
//
// Arguments, in order:
// - "windowFrame" (colour effect): float2 size; 43 frame floats; 5 colours (body, shade, accent,
//   lamp glow, gap). Transparent inside both glass rectangles except where a glazing bar crosses.
// - "windowCurtain" (colour effect over the curtain's reach): float2 backdrop size; 18 curtain floats
//   (5 breath phase, 6 motion flag, 17 the reach's left edge in backdrop points); 3 linen colours.
//   Transparent outside the linen. With entry 6 = 0 entry 5 is not read.
// - "cityPaint" (colour effect): float2 size; colour picture; depth picture; blur radius; strength.
// - "cityWindow" (colour effect): float2 size; colour picture; depth picture; moon picture; sky,
//   camera and weather floats (28 plus 4 per light); 12 sky colours.
// - "windowLens" (layer effect, looks at most 24u points away): float2 size; focus, warmth, fade,
//   halation, u.
// - "windowGlass" (layer effect, looks at most 60 points away): float2 size; time, rain, snow, frost,
//   mist, wind, place seed, scale, heart flag, heart position.

#include "core/system/RowBands.h"
#include "widgets/support/ShaderLibrary.h"

#include <QImage>

class QPainter;
class QPainterPath;

#include <cstdint>
#include <optional>

namespace plinket::WindowShaders {

QImage windowFrame(const ShaderCall &call);
QImage windowCurtain(const ShaderCall &call);
QImage cityPaint(const ShaderCall &call);
QImage cityWindow(const ShaderCall &call);
QImage windowLens(const ShaderCall &call);
QImage windowGlass(const ShaderCall &call);

// The moon's face as the sky's own positions give it (degrees, azimuths on one reference, the
// distance in kilometres; 0 reads as the mean distance): the lit fraction of the disc, from the
// phase angle that the sun–moon elongation and the distance make, and the direction of the bright
// limb in the picture, toward the sun, in radians clockwise from straight up.
struct MoonFace {
    double illumination = 1;
    double limbAngle = 0;
};
MoonFace moonFace(double sunAltitude, double sunAzimuth, double moonAltitude, double moonAzimuth, double distanceKm);
// The lit part of a moon disc of `radius` centred on the origin (y down): the half disc on the
// bright limb's side and the half ellipse of the terminator.
QPainterPath moonLit(double radius, const MoonFace &face);

// What "windowGlass" makes, drawn straight onto a painter into `target` (the layer first, then
// the glass over it): an animated frame needs no picture of its own.
void paintGlass(QPainter &painter, const QRectF &target, const ShaderCall &call);
// Over clear glass (neither misted nor frosted) the still part of "windowGlass" is its layer with
// at most the breath's heart stroked over it: that stroke alone as a small picture at the call's
// scale, and where its top-left lies in the layer's pixels. A null picture without a heart; none
// over misted or frosted glass.
struct GlassMark {
    QImage image;
    QPoint at;
};
std::optional<GlassMark> clearGlassMark(const ShaderCall &call);

// The curtain's sideways swing at backdrop height y (points), for its floats with entries 5 and 6 as
// given: the leading edge moves this many points toward the centre (negative: away). Zero while
// entry 6 is 0. Each row of linen is stretched from its outer edge by this amount, so a still
// rendered with entry 6 = 0 can be moved by drawing its rows stretched (LinenCurtain does).
double curtainSwing(const std::vector<float> &uniforms, double y);
// The linen's outer edge and leading edge, in backdrop points, and its hem (bottom) height.
struct CurtainSpan {
    double outer = 0;
    double leading = 0;
    double hem = 0;
};
CurtainSpan curtainSpan(const std::vector<float> &uniforms);

// Depth pictures: distance in metres in 16 bits, high byte in red and low byte in green, blue 0,
// alpha 255; 65535 means nothing there (sky).
inline constexpr std::uint16_t skyDepth = 65535;
QRgb encodeDepth(std::uint16_t metres);
inline std::uint16_t decodeDepth(QRgb pixel)
{
    return std::uint16_t((qRed(pixel) << 8) | qGreen(pixel));
}

// A premultiplied ARGB32 picture of `pixels` for a pass that writes every pixel (its bytes are not
// to be relied on), in large pages where the system gives them: a relight touches the whole
// picture at once, and its thousands of small page faults would cost more than its own work.
// Its memory goes back to the system with the last copy. Null when there is no memory. Any thread.
QImage freshPicture(QSize pixels);

using plinket::forRows;

} // namespace plinket::WindowShaders
