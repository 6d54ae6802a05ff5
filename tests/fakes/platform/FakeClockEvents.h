#pragma once

// Clock events under the test's control: announce a clock set or a zone change on demand.

#include "platform/desktopsignals/SystemClockEvents.h"

namespace plinket::test {

class FakeClockEvents final : public SystemClockEvents {
    Q_OBJECT
public:
    using SystemClockEvents::SystemClockEvents;
    bool isAvailable() const override { return true; }

    void setClock() { Q_EMIT clockSet(); }
    void changeZone() { Q_EMIT timeZoneChanged(); }
    // How many connections listen, so a test can see a view subscribe and let go.
    int listeners() const { return receivers(SIGNAL(clockSet())) + receivers(SIGNAL(timeZoneChanged())); }
};

} // namespace plinket::test
