#include "widgets/support/BoardEnvironment.h"

namespace plinket {

AmbientGate::AmbientGate(QObject *parent) : QObject(parent) {}

bool AmbientGate::isOpen() const
{
    if (!m_open)
        const_cast<AmbientGate *>(this)->m_open = const_cast<AmbientGate *>(this)->watch();
    return *m_open;
}

void AmbientGate::setEnvironment(const BoardEnvironment &environment)
{
    m_environment = environment;
    update();
}

bool AmbientGate::watch()
{
    // The power monitor is followed (and read, which starts it) only while the other two inputs
    // let motion run: a board with motion turned off never starts watching the power profile.
    AmbientMotionMonitor *monitor = nullptr;
    if (m_environment.ambientEnabled && !m_environment.reduceMotion)
        monitor = m_environment.ambientMonitor;
    if (monitor != m_watched) {
        if (m_watched)
            disconnect(m_watched, nullptr, this, nullptr);
        m_watched = monitor;
        if (m_watched)
            connect(m_watched, &AmbientMotionMonitor::lowPowerChanged, this, &AmbientGate::update);
    }
    return m_environment.ambientAllowed();
}

void AmbientGate::update()
{
    // Unread so far: compared with the default environment's answer at normal power.
    const bool before = m_open.value_or(true);
    const bool open = watch();
    m_open = open;
    if (before == open)
        return;
    emit openChanged(open);
}

} // namespace plinket
