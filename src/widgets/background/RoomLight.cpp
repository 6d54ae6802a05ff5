/*
 * Turns a sun altitude and the weather into the colour and daylight that come through a pane, and
 * gives the strength of the lamp that makes up for a dark sky. A view goes from through to
 * throughView to forSun, where the key table is blended and then greyed, while a curtain or a
 * missing pane takes its daylight from the lamp alone. Nothing is kept between calls.
 */
#include "widgets/background/RoomLight.h"

#include "widgets/support/Skylight.h"
#include "widgets/support/TimezonesFormatting.h"

#include <algorithm>
#include <cmath>

namespace plinket {

// forSun walks neighbouring pairs, so altitudes must strictly descend: two equal ones would match
// no altitude.
const std::array<RoomLight::Key, 7> RoomLight::keys{{
    {30, {1.00f, 0.98f, 0.95f}},
    {8, {1.00f, 0.92f, 0.80f}},
    {2, {1.00f, 0.76f, 0.55f}},
    {-2, {0.95f, 0.62f, 0.55f}},
    {-6, {0.62f, 0.58f, 0.78f}},
    {-12, {0.32f, 0.34f, 0.52f}},
    {-18, {0.22f, 0.24f, 0.40f}},
}};

namespace {

double smooth(double t) { return t * t * (3 - 2 * t); }

} // namespace

double RoomLight::lampForAltitude(double altitude)
{
    // At −4° the share is 6 / 12 = 0.5 and the lamp 0.5; at −1° it is 0.25 and the lamp about
    // 0.16.
    return smooth(std::clamp((2 - altitude) / 12, 0.0, 1.0));
}

double RoomLight::lamp(const BoardPresence &presence, Date at, const QTimeZone &localZone)
{
    if (presence.me) {
        if (const auto found = presence.here.find(*presence.me); found != presence.here.end())
            return lampForAltitude(Skylight::sun(found->second.lat, found->second.lon, at).altitude);
    }
    const auto moment = TimezonesFormatting::dateTime(at, localZone);
    const int hour = moment ? moment->time().hour() : 0;
    return lampForAltitude(hour >= 7 && hour <= 18 ? 20 : -20);
}

RoomLight RoomLight::through(const WindowLayoutPane *pane, Date at, double lamp)
{
    if (!pane || pane->content.kind == WindowLayoutPaneContent::Kind::curtain || !pane->content.here)
        return throughCurtain(lamp);
    return throughView(*pane->content.here, at);
}

RoomLight RoomLight::throughCurtain(double lamp)
{
    return {curtainColor, float(1 - lamp)};
}

RoomLight RoomLight::throughView(const Here &place, Date at)
{
    return forSun(Skylight::sun(place.lat, place.lon, at).altitude, WindowWeather::from(place.weather));
}

RoomLight RoomLight::forSun(double altitude, const WindowWeather &weather)
{
    // Below the last key no pair matches and this colour stays.
    std::array<float, 3> color = keys.back().color;
    if (altitude >= keys.front().altitude) {
        color = keys.front().color;
    } else {
        for (size_t k = 0; k + 1 < keys.size(); ++k) {
            const Key &upper = keys[k];
            const Key &lower = keys[k + 1];
            if (lower.altitude < altitude && altitude <= upper.altitude) {
                // At 5°, between the keys 8 and 2, t is 0.5 and the colour (1.00, 0.84, 0.675).
                const double t = (upper.altitude - altitude) / (upper.altitude - lower.altitude);
                for (size_t c = 0; c < 3; ++c)
                    color[c] = float(double(upper.color[c]) + (double(lower.color[c]) - double(upper.color[c])) * t);
                break;
            }
        }
    }
    // Cloud and fog take up to 60 % of the colour's saturation away.
    const double cover = std::max({weather.cloudLow, 0.8 * weather.cloudMid, weather.fog});
    const double grey = 0.3 * color[0] + 0.6 * color[1] + 0.1 * color[2];
    for (float &channel : color)
        channel = float(channel + (grey - channel) * 0.6 * cover);
    // Daylight starts at −8° and is full at 6°; at −1° it is 0.5.
    const double s = std::clamp((altitude + 8) / 14, 0.0, 1.0);
    return {color, float(smooth(s))};
}

QDebug operator<<(QDebug d, const RoomLight &light)
{
    QDebugStateSaver saver(d);
    d.nospace() << "RoomLight(" << light.color[0] << ", " << light.color[1] << ", " << light.color[2] << " day "
                << light.day << ")";
    return d;
}

} // namespace plinket
