#include "support/BoardEnvironment.h"

namespace plinket {

AmbientGate::AmbientGate(QObject *parent) : QObject(parent), m_open(m_environment.ambientAllowed())
{
    m_watched = &m_environment.monitor();
    connect(m_watched, &AmbientMotionMonitor::lowPowerChanged, this, &AmbientGate::update);
}

void AmbientGate::setEnvironment(const BoardEnvironment &environment)
{
    m_environment = environment;
    AmbientMotionMonitor *monitor = &m_environment.monitor();
    if (monitor != m_watched) {
        if (m_watched)
            disconnect(m_watched, nullptr, this, nullptr);
        m_watched = monitor;
        connect(m_watched, &AmbientMotionMonitor::lowPowerChanged, this, &AmbientGate::update);
    }
    update();
}

void AmbientGate::update()
{
    const bool open = m_environment.ambientAllowed();
    if (open == m_open)
        return;
    m_open = open;
    emit openChanged(open);
}

} // namespace plinket
