// The clocks-and-weather card with both columns full: warm (its kept picture), cold (a new
// leading unit: every text laid out and drawn again) and its minute tick as a frame (the clocks
// move, the rest of the picture is kept).

#include "ItemPaintCases.h"

#include "widgets/items/TimezonesView.h"
#include "widgets/support/ViewClock.h"
#include "platform/desktopsignals/SystemClockEvents.h"

#include <algorithm>
#include <memory>

namespace plinket::bench {
namespace {

constexpr Date kStart(1'721'048'820); // 2024-07-15 13:07 UTC

// A clock that moves only when the bench says so, running what falls due.
class SteppedClock final : public ViewClock {
public:
    Date now() const override { return m_now; }
    // The entry is shared by the clock's list and the returned handle, so either may go first.
    // Destroying the handle only empties the callback; the entry itself stays listed until the
    // next advance() sweeps it out.
    std::unique_ptr<ClockWakeup> wakeAt(Date at, std::function<void()> wake) override
    {
        auto entry = std::make_shared<Entry>(Entry{at, std::move(wake)});
        m_entries.push_back(entry);
        return std::make_unique<Handle>(entry);
    }
    void advance(double seconds)
    {
        m_now = m_now + seconds;
        // Due entries are taken off the list before any callback runs, because a callback may call
        // wakeAt() again and grow m_entries in the middle of the sweep. A wake asked for by a
        // callback waits for the next advance(), even if its time has already come.
        std::vector<std::shared_ptr<Entry>> due;
        std::erase_if(m_entries, [&](const std::shared_ptr<Entry> &e) {
            if (!e->wake)
                return true; // cancelled
            if (e->at > m_now)
                return false;
            due.push_back(e);
            return true;
        });
        for (const auto &e : due) {
            // Moving the callback out first lets it destroy its own handle while it runs. An entry
            // whose handle was destroyed by an earlier callback in this pass is empty by now and
            // is skipped.
            if (auto wake = std::exchange(e->wake, nullptr))
                wake();
        }
    }

private:
    struct Entry {
        Date at;
        std::function<void()> wake;
    };
    class Handle final : public ClockWakeup {
    public:
        explicit Handle(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        ~Handle() override { m_entry->wake = nullptr; }

    private:
        std::shared_ptr<Entry> m_entry;
    };
    Date m_now = kStart;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

// Sample times count back from kStart, not from the real time, so each run gets the same inputs.
// The day's range follows from the temperature: 21.4 gives a high of 24.4 and a low of 14.4.
Here place(QString city, QString tz, double lat, double lon, double tempC, int code)
{
    Here h;
    h.lat = lat;
    h.lon = lon;
    h.label = city;
    h.city = city;
    h.tz = std::move(tz);
    h.sampledAt = kStart - 60.0;
    Weather w;
    w.tempC = tempC;
    w.code = code;
    w.hiC = tempC + 3;
    w.loC = tempC - 7;
    w.sampledAt = kStart - 600.0;
    h.weather = w;
    return h;
}

TimezonesView::Inputs bothFull(TemperatureUnit units)
{
    BoardPresence presence = BoardPresence::empty();
    presence.me = PartnerID::a;
    presence.names[PartnerID::a] = QStringLiteral("Ana");
    presence.names[PartnerID::b] = QStringLiteral("Sam");
    presence.here[PartnerID::a] = place(QStringLiteral("Berlin"), QStringLiteral("Europe/Berlin"), 52.5, 13.4, 21.4, 2);
    presence.here[PartnerID::b] = place(QStringLiteral("Chicago"), QStringLiteral("America/Chicago"), 41.9, -87.7, 17.8, 63);
    return {TimezonesPayload{units}, presence, true, {}, {}};
}

const bool registered = registerItemPaintCases([] {
    // Static, since the view and the frame callback use the clock after this function has
    // returned.
    static SteppedClock clock;
    static NullClockEvents events;
    BoardEnvironment environment;
    environment.clock = &clock;
    auto view = std::make_shared<TimezonesView>(bothFull(TemperatureUnit::celsius), environment, &events);
    auto fahrenheit = std::make_shared<bool>(false);

    ItemPaintCase full;
    full.name = "timezones_full";
    full.size = QSizeF(TimezonesContent::width, TimezonesContent::height);
    full.paint = [view](QPainter &painter) { view->paint(&painter, nullptr, nullptr); };
    // The unit flips on every call, so the inputs always differ from the last ones: the view
    // starts in Celsius, and the first call sets Fahrenheit.
    full.invalidate = [view, fahrenheit] {
        *fahrenheit = !*fahrenheit;
        view->setInputs(bothFull(*fahrenheit ? TemperatureUnit::fahrenheit : TemperatureUnit::celsius));
    };
    full.frame = [view](QPainter &painter) {
        // kStart lies on a whole minute, so each step lands on the next one: 13:07:00, then
        // 13:08:00 UTC.
        clock.advance(60); // one minute tick: new clock texts
        view->paint(&painter, nullptr, nullptr);
    };
    full.frameGoalMs = 1.0;
    return std::vector<ItemPaintCase>{full};
});

} // namespace
} // namespace plinket::bench
