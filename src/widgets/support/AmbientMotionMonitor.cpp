#include "support/AmbientMotionMonitor.h"

namespace plinket {

AmbientMotionMonitor &AmbientMotionMonitor::shared()
{
    static NormalPowerMonitor monitor;
    return monitor;
}

bool isAmbientAllowed(bool enabled, bool reduceMotion, const AmbientMotionMonitor &monitor)
{
    return enabled && !reduceMotion && !monitor.isLowPower();
}

} // namespace plinket
