#pragma once

// The desktop's signals switched by hand: low power, reduce motion and screen sleep. Each emits its
// change signal only on a real change, like the D-Bus backends.

#include "platform/desktopsignals/LowPowerSource.h"
#include "platform/desktopsignals/ReduceMotionSource.h"
#include "platform/desktopsignals/ScreenSleepSource.h"
#include "platform/desktopsignals/SystemSleepSource.h"

namespace plinket::test {

class FakeLowPowerSource final : public LowPowerSource {
    Q_OBJECT
public:
    using LowPowerSource::LowPowerSource;
    bool available = true;
    bool isAvailable() const override { return available; }
    bool isLowPower() const override { return m_value; }
    void set(bool value)
    {
        if (std::exchange(m_value, value) != value)
            emit lowPowerChanged(value);
    }

private:
    bool m_value = false;
};

class FakeReduceMotionSource final : public ReduceMotionSource {
    Q_OBJECT
public:
    using ReduceMotionSource::ReduceMotionSource;
    bool available = true;
    bool isAvailable() const override { return available; }
    bool reduceMotion() const override { return m_value; }
    void set(bool value)
    {
        if (std::exchange(m_value, value) != value)
            emit reduceMotionChanged(value);
    }

private:
    bool m_value = false;
};

class FakeScreenSleepSource final : public ScreenSleepSource {
    Q_OBJECT
public:
    using ScreenSleepSource::ScreenSleepSource;
    bool available = true;
    bool isAvailable() const override { return available; }
    bool isAsleep() const override { return m_value; }
    void set(bool value)
    {
        if (std::exchange(m_value, value) != value)
            emit asleepChanged(value);
    }

private:
    bool m_value = false;
};

// The machine's sleep as a test says it happens.
class FakeSystemSleepSource final : public SystemSleepSource {
    Q_OBJECT
public:
    using SystemSleepSource::SystemSleepSource;
    bool isAvailable() const override { return true; }
    void sleepAndWake()
    {
        emit goingToSleep();
        emit woke();
    }
};

} // namespace plinket::test
