/*
 * Turns an expiry time into a tilt angle, an angle into a projective transform, and the tilt's
 * timeline into the moments at which a view should look again. Everything is computed from the
 * arguments and the schedule's two dates.
 */
#include "widgets/items/LettingGo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plinket {

namespace LettingGo {

double angle(std::optional<Date> expiresAt, Date at)
{
    if (!expiresAt)
        return 0;
    const Date from = *expiresAt - window;
    const double span = *expiresAt - from;
    if (!(span > 0))
        return 0;
    // An hour before expiry p is 0.5 and the tilt 12 × 0.5^1.6, about 3.96°.
    const double p = std::clamp((at - from) / span, 0.0, 1.0);
    return maxAngle * std::pow(p, 1.6);
}

QTransform transform(double degrees, QSizeF size)
{
    if (degrees == 0)
        return {};
    const double theta = degrees * std::numbers::pi / 180;
    const double distance = std::max(size.width(), size.height()) / perspective;
    if (!(distance > 0))
        return {};
    // Row-vector form: the top edge's centre is the origin while tilting.
    const QTransform tilt(1, 0, 0, 0, std::cos(theta), -std::sin(theta) / distance, 0, 0, 1);
    const double cx = size.width() / 2;
    return QTransform::fromTranslate(-cx, 0) * tilt * QTransform::fromTranslate(cx, 0);
}

} // namespace LettingGo

std::vector<Date> LettingGoSchedule::entries(Date start) const
{
    std::vector<Date> out{start};
    // A start inside the window counts its minutes from itself, not from the opening. The loop
    // stops short of expiry, so expiry is listed once.
    for (Date cursor = start < from ? from : start + 60; cursor < until; cursor += 60)
        out.push_back(cursor);
    if (start < until)
        out.push_back(until);
    return out;
}

std::optional<Date> LettingGoSchedule::next(Date start, Date now) const
{
    // Strictly later, so a wake-up landing exactly on an entry moves on to the following one.
    for (Date d : entries(start))
        if (d > now)
            return d;
    return std::nullopt;
}

} // namespace plinket
