#pragma once

// Screens a test puts to sleep and wakes by hand; asleepChanged is emitted on every set().

#include "system/ScreenSleepSource.h"

namespace plinket::test {

class FakeScreenSleep final : public ScreenSleepSource {
    Q_OBJECT
public:
    using ScreenSleepSource::ScreenSleepSource;
    bool isAvailable() const override { return true; }
    bool isAsleep() const override { return m_asleep; }
    void set(bool asleep)
    {
        m_asleep = asleep;
        emit asleepChanged(asleep);
    }

private:
    bool m_asleep = false;
};

} // namespace plinket::test
