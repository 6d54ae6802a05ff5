/*
 * Caches the computer's low-power flag, seeded from a source and then updated by its signal, and
 * combines it with two settings to allow or refuse ambient motion.
 */
#include "widgets/support/AmbientMotionMonitor.h"

#include "platform/desktopsignals/LowPowerSource.h"

namespace plinket {

PowerSourceMonitor::PowerSourceMonitor(std::unique_ptr<LowPowerSource> source, QObject *parent)
    : AmbientMotionMonitor(parent)
{
    follow(std::move(source));
}

PowerSourceMonitor::PowerSourceMonitor(SourceMaker make, QObject *parent)
    : AmbientMotionMonitor(parent), m_make(std::move(make))
{
}

PowerSourceMonitor::~PowerSourceMonitor() = default;

bool PowerSourceMonitor::isLowPower() const
{
    if (!m_source && m_make) {
        // Started on first read: the answer is the source's from here on.
        auto *self = const_cast<PowerSourceMonitor *>(this);
        // The exchange empties m_make before the maker runs, so it is called at most once; if it
        // returns null, later reads keep answering false.
        self->follow(std::exchange(self->m_make, {})());
    }
    return m_lowPower;
}

void PowerSourceMonitor::follow(std::unique_ptr<LowPowerSource> source)
{
    m_source = std::move(source);
    if (!m_source)
        return;
    m_lowPower = m_source->isLowPower();
    connect(m_source.get(), &LowPowerSource::lowPowerChanged, this, [this](bool lowPower) {
        if (lowPower == m_lowPower)
            return;
        // Stored before the emit, so a slot that calls isLowPower() already reads the new value.
        m_lowPower = lowPower;
        emit lowPowerChanged(lowPower);
    });
}

bool isAmbientAllowed(bool enabled, bool reduceMotion, const AmbientMotionMonitor *monitor)
{
    if (!enabled || reduceMotion)
        return false;
    return !(monitor && monitor->isLowPower());
}

} // namespace plinket
