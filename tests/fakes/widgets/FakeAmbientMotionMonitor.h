#pragma once

// A power monitor a test switches by hand; it emits lowPowerChanged only on a real change.

#include "widgets/support/AmbientMotionMonitor.h"

namespace plinket::test {

class FakeAmbientMotionMonitor final : public AmbientMotionMonitor {
    Q_OBJECT
public:
    using AmbientMotionMonitor::AmbientMotionMonitor;

    bool isLowPower() const override { return m_lowPower; }
    void setLowPower(bool lowPower)
    {
        if (lowPower == m_lowPower)
            return;
        m_lowPower = lowPower;
        emit lowPowerChanged(lowPower);
    }

private:
    bool m_lowPower = false;
};

} // namespace plinket::test
