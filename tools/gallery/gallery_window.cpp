// The gallery's pictures of the sky glyphs and the clocks-and-weather card.

#include "Gallery.h"

#include "widgets/items/SkyGlyph.h"
#include "widgets/items/TimezonesView.h"
#include "platform/desktopsignals/SystemClockEvents.h"

#include <QPainter>

namespace plinket::gallery {
namespace {

// 2024-07-15 13:07 UTC: a summer afternoon in Berlin, morning in Chicago.
constexpr Date kMoment(1'721'048'820);

// The weather is left unset for the caller to assign. Both times count back from kMoment: since by
// a day, sampledAt by two minutes.
Here place(QString label, std::optional<QString> city, QString tz, double lat, double lon)
{
    Here h;
    h.lat = lat;
    h.lon = lon;
    h.label = std::move(label);
    h.city = std::move(city);
    h.tz = std::move(tz);
    h.since = kMoment - 86400.0;
    h.sampledAt = kMoment - 120.0;
    return h;
}

// The age is in seconds before kMoment, so a larger one means an older reading; the default of 600
// puts sampledAt at 12:57 UTC. A null hi or lo leaves that bound out.
Weather weather(double tempC, int code, bool isDay, std::optional<double> hi, std::optional<double> lo, double age = 600)
{
    Weather w;
    w.tempC = tempC;
    w.code = code;
    w.isDay = isDay;
    w.hiC = hi;
    w.loC = lo;
    w.sampledAt = kMoment - age;
    return w;
}

// Builds a new presence on each call, so a renderer can change its copy without touching another
// picture. Both sides get a place with weather, and the stale picture below relies on that when it
// dereferences the weather of b.
BoardPresence full()
{
    BoardPresence p = BoardPresence::empty();
    p.me = PartnerID::a;
    p.names[PartnerID::a] = QStringLiteral("Ana");
    p.names[PartnerID::b] = QStringLiteral("Sam");
    p.locationSharing = LocationSharing::sharing;
    Here berlin = place(QStringLiteral("Kreuzberg"), QStringLiteral("Berlin"), QStringLiteral("Europe/Berlin"), 52.5, 13.4);
    berlin.weather = weather(21.4, 2, true, 24.0, 13.2);
    Here chicago = place(QStringLiteral("Logan Square"), QStringLiteral("Chicago"), QStringLiteral("America/Chicago"), 41.9, -87.7);
    chicago.weather = weather(17.8, 63, true, 22.1, 15.0);
    p.here[PartnerID::a] = berlin;
    p.here[PartnerID::b] = chicago;
    return p;
}

QImage cardPicture(const BoardPresence &presence, bool editable, TemperatureUnit units = TemperatureUnit::celsius,
                   const QLocale &locale = QLocale(QLocale::English, QLocale::UnitedStates))
{
    // The view gets bare pointers to both objects; being static, they outlive it and serve every
    // call.
    static StillClock clock(kMoment);
    static NullClockEvents events;
    BoardEnvironment environment;
    environment.clock = &clock;
    TimezonesView view({TimezonesPayload{units}, presence, editable, {}, {}}, environment, &events);
    // Zone and locale are handed in, so the machine's own settings do not decide what these two
    // give the card.
    view.setLocalZone([] { return QTimeZone("Europe/Berlin"); });
    view.setLocale(locale);
    // A margin shows the edge and the card's own corners.
    QImage image = canvas(QSizeF(400, 200), QColor(0xEF, 0xE8, 0xDA));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(10, 10);
    view.paint(&painter, nullptr, nullptr);
    return image;
}

// The call to add runs while statics are initialised, so the renderer is in the map before main
// walks it. The bool only gives that call a place to stand.
const bool glyphs = add("skyglyph", [](Sink &sink) {
    for (Sky sky : allCases<Sky>()) {
        // The grid's square, grown to wherever the ink reaches past it.
        const QRectF room = SkyGlyph::inkRect(sky, 64).toAlignedRect();
        QImage image = canvas(room.size(), Qt::white);
        QPainter painter(&image);
        // Ink may start left of or above the origin. With a room whose top left is (-3, -2), the
        // shift is (3, 2) and the corner lands on the image's origin.
        painter.translate(-room.topLeft());
        SkyGlyph::draw(painter, sky, 64);
        painter.end();
        sink.write(toString(sky), image);
    }
});

const bool card = add("timezones", [](Sink &sink) {
    sink.write("full", cardPicture(full(), true));
    sink.write("full-fahrenheit", cardPicture(full(), true, TemperatureUnit::fahrenheit));
    sink.write("24-hour", cardPicture(full(), true, TemperatureUnit::celsius, QLocale(QLocale::German, QLocale::Germany)));
    // Below zero on one side, three digits on the other.
    BoardPresence extremes = full();
    // The three digits appear in Fahrenheit, where 41.2 °C is 106.16 °F. There -12.4 °C becomes
    // 9.68 °F, and of this side's values only the low, -19.5 °C or -3.1 °F, stays below zero.
    extremes.here[PartnerID::a].weather = weather(-12.4, 73, true, -8.0, -19.5);
    extremes.here[PartnerID::b].weather = weather(41.2, 0, true, 44.0, 29.0);
    sink.write("extremes", cardPicture(extremes, true));
    sink.write("extremes-fahrenheit", cardPicture(extremes, true, TemperatureUnit::fahrenheit));

    BoardPresence stale = full();
    // The reading is three hours and one second old. Its low of 15.0 stays when the high is
    // cleared, so the picture also shows a single bound.
    stale.here[PartnerID::b].weather->sampledAt = kMoment - 10801.0;
    stale.here[PartnerID::b].weather->hiC.reset();
    sink.write("stale-right", cardPicture(stale, true));

    BoardPresence noWeather = full();
    noWeather.here[PartnerID::b].weather.reset();
    noWeather.here[PartnerID::b].city.reset();
    sink.write("no-weather", cardPicture(noWeather, true));

    BoardPresence nobody = full();
    nobody.here.clear();
    // The order matters after the loop: nobody keeps the last value, sharing, and unpaired copies
    // it for the not-connected picture.
    for (auto [sharing, name] : {std::pair{LocationSharing::closed, "closed"}, {LocationSharing::asking, "asking"},
                                 {LocationSharing::denied, "denied"}, {LocationSharing::sharing, "sharing"}}) {
        nobody.locationSharing = sharing;
        sink.write(QStringLiteral("empty-%1").arg(QLatin1String(name)), cardPicture(nobody, true));
        // Two of the four states are drawn again with editing off, which makes six pictures in
        // all.
        if (sharing == LocationSharing::closed || sharing == LocationSharing::denied)
            sink.write(QStringLiteral("empty-%1-not-editable").arg(QLatin1String(name)), cardPicture(nobody, false));
    }
    BoardPresence unpaired = nobody;
    unpaired.paired = {PartnerID::a};
    unpaired.names.clear();
    sink.write("not-connected", cardPicture(unpaired, true));
});

} // namespace
} // namespace plinket::gallery
