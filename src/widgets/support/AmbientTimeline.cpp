/*
 * Drives an item's repaints from a periodic timeline, which is paused while the `moving` callback
 * returns false; the callback is asked again on each gate change or new environment.
 */
#include "widgets/support/AmbientTimeline.h"

#include <QGraphicsObject>

namespace plinket {

AmbientTimeline::AmbientTimeline(const BoardEnvironment &environment, QGraphicsObject *item, double interval,
                                 std::function<bool()> moving)
    : m_timeline(environment.viewClock()), m_moving(std::move(moving)), m_item(item)
{
    m_gate.setEnvironment(environment);
    m_timeline.setPeriodic(Date(0), interval);
    m_timeline.follow(item);
    connect(&m_gate, &AmbientGate::openChanged, this, [this](bool open) {
        // Refreshed first, so gateChanged listeners find the pause state already updated.
        refresh();
        emit gateChanged(open);
    });
    setRepaintsItem(true);
}

AmbientTimeline::~AmbientTimeline() = default;

void AmbientTimeline::setEnvironment(const BoardEnvironment &environment)
{
    m_gate.setEnvironment(environment);
    refresh();
}

void AmbientTimeline::setRepaintsItem(bool repaints)
{
    // The live connection doubles as the on/off state; a second connect would update the item
    // twice per tick.
    if (repaints == bool(m_repaint))
        return;
    if (!repaints) {
        disconnect(m_repaint);
        m_repaint = {};
        return;
    }
    QGraphicsObject *item = m_item;
    m_repaint = connect(&m_timeline, &Timeline::ticked, item, [item] { item->update(); });
}

void AmbientTimeline::refresh()
{
    m_timeline.setPaused(!m_moving());
}

} // namespace plinket
