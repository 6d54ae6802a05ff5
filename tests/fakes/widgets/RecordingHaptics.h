#pragma once

// Records every haptic tap asked for while it lives; the silent performer comes back after it.

#include "widgets/support/Haptics.h"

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

} // namespace plinket::test
