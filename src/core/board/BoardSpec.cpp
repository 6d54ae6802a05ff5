/*
 * Checks and adjusts rotations and scales, and works out item sizes. The isValid functions only
 * answer whether a value is within limits, and BoardLogic refuses items by them; the clamp
 * functions bring a value into range instead. Sizes come from a table by kind, or for prints and
 * stickers from a fixed area shaped by the aspect.
 */
#include "core/board/BoardSpec.h"

#include <cmath>

namespace plinket::BoardSpec {

bool isValidRotation(double degrees)
{
    return std::isfinite(degrees) && std::abs(degrees) <= maxRotationDegrees;
}

bool isValidScale(double scale)
{
    return std::isfinite(scale) && scale >= minItemScale && scale <= maxItemScale;
}

double clampRotation(double degrees)
{
    // NaN passes through unchanged; isValidRotation refuses it.
    if (degrees <= -maxRotationDegrees)
        return -maxRotationDegrees;
    if (degrees > maxRotationDegrees)
        return maxRotationDegrees;
    return degrees;
}

double clampScale(double scale)
{
    // Infinity also becomes 1.0 here, not the nearest limit.
    if (!std::isfinite(scale))
        return 1.0;
    if (scale <= minItemScale)
        return minItemScale;
    if (scale > maxItemScale)
        return maxItemScale;
    return scale;
}

double settleScale(double scale)
{
    const double c = clampScale(scale);
    // With a snap of 0.04, 1.03 settles to exactly 1.0 while 1.05 is kept.
    return std::abs(c - 1.0) <= itemScaleSnap ? 1.0 : c;
}

bool canResize(ItemKind kind)
{
    return kind != ItemKind::location && kind != ItemKind::doodle;
}

QSizeF size(ItemKind kind)
{
    switch (kind) {
    case ItemKind::note: return {280, 280};
    case ItemKind::photo: return {290, 362};
    case ItemKind::countdown: return {300, 88};
    case ItemKind::nowPlayingSlot: return {220, 220};
    case ItemKind::location: return {300, 300};
    case ItemKind::timezones: return {380, 180};
    case ItemKind::calendar: return {236, 216};
    case ItemKind::pomodoro: return {236, 150};
    case ItemKind::sticker: return {205, 205};
    case ItemKind::doodle: return {120, 120};
    }
    return {};
}

namespace {
// Width is √(area × a) and height √(area / a), so their ratio is the aspect and their product the
// area, up to rounding. A print at 0.8 gives √84000 and √131250, that is 290 × 362, the photo
// entry in size().
QSizeF sizedByArea(double area, double aspect, double lo, double hi)
{
    double a = aspect;
    if (a <= lo)
        a = lo;
    else if (a > hi)
        a = hi;
    // std::round rounds halves away from zero.
    return {std::round(std::sqrt(area * a)), std::round(std::sqrt(area / a))};
}
} // namespace

QSizeF printSize(std::optional<double> aspect)
{
    if (!aspect)
        return sizedByArea(printArea, defaultPrintAspect, 0.5, 2.0);
    return sizedByArea(printArea, *aspect, 0.5, 2.0);
}

QSizeF stickerSize(double aspect)
{
    return sizedByArea(stickerArea, aspect, 0.4, 2.5);
}

} // namespace plinket::BoardSpec
