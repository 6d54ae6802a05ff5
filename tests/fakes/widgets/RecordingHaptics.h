#pragma once

// Records every haptic feedback asked for, with its pattern and time. While one lives it is the
// performer; its end restores the silent one. One at a time.

#include "widgets/support/Haptics.h"

#include <QDebug>

#include <vector>

namespace plinket::test {

class RecordingHaptics {
public:
    struct Event {
        Haptics::Pattern pattern;
        Haptics::Time time;
        bool operator==(const Event &) const = default;
    };

    RecordingHaptics()
    {
        Haptics::setPerformer([this](Haptics::Pattern p, Haptics::Time t) { m_events.push_back({p, t}); });
    }
    ~RecordingHaptics() { Haptics::setPerformer({}); }
    RecordingHaptics(const RecordingHaptics &) = delete;
    RecordingHaptics &operator=(const RecordingHaptics &) = delete;

    const std::vector<Event> &events() const { return m_events; }
    void clear() { m_events.clear(); }

private:
    std::vector<Event> m_events;
};

inline QDebug operator<<(QDebug d, const RecordingHaptics::Event &e)
{
    QDebugStateSaver saver(d);
    const char *pattern = e.pattern == Haptics::Pattern::generic     ? "generic"
                          : e.pattern == Haptics::Pattern::alignment ? "alignment"
                                                                     : "levelChange";
    d.nospace() << pattern << '@' << (e.time == Haptics::Time::now ? "now" : "drawCompleted");
    return d;
}

} // namespace plinket::test
