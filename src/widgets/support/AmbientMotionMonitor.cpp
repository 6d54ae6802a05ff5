#include "widgets/support/AmbientMotionMonitor.h"

#include "platform/desktopsignals/LowPowerSource.h"

#include <QDBusConnection>

namespace plinket {

namespace {
AmbientMotionMonitor *sharedMonitor = nullptr;
}

AmbientMotionMonitor &AmbientMotionMonitor::shared()
{
    if (!sharedMonitor) // never released, like the process it serves
        sharedMonitor = new PowerSourceMonitor(LowPowerSource::create(QDBusConnection::systemBus()));
    return *sharedMonitor;
}

bool AmbientMotionMonitor::sharedExists()
{
    return sharedMonitor != nullptr;
}

PowerSourceMonitor::PowerSourceMonitor(std::unique_ptr<LowPowerSource> source, QObject *parent)
    : AmbientMotionMonitor(parent)
    , m_source(std::move(source))
    , m_lowPower(m_source->isLowPower())
{
    connect(m_source.get(), &LowPowerSource::lowPowerChanged, this, [this](bool lowPower) {
        if (lowPower == m_lowPower)
            return;
        m_lowPower = lowPower;
        emit lowPowerChanged(lowPower);
    });
}

PowerSourceMonitor::~PowerSourceMonitor() = default;

bool isAmbientAllowed(bool enabled, bool reduceMotion, const AmbientMotionMonitor *monitor)
{
    if (!enabled || reduceMotion)
        return false;
    return !(monitor ? monitor : &AmbientMotionMonitor::shared())->isLowPower();
}

} // namespace plinket
