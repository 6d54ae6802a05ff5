#pragma once

// What the views that show time share: their environment, one timeline of the view clock at the
// view's cadence, a count of the repaints they ask for and of the clock changes they were told of.
// A subclass draws from the timeline's date and repaints in tick() only what the tick changed.

#include "widgets/support/BoardEnvironment.h"
#include "widgets/support/Timeline.h"

#include <QGraphicsObject>

#include <memory>

namespace plinket {

// Main thread.
class TimedItem : public QGraphicsObject {
    Q_OBJECT
public:
    explicit TimedItem(const BoardEnvironment &environment, QGraphicsItem *parent = nullptr);
    ~TimedItem() override;

    void setEnvironment(const BoardEnvironment &environment);
    const BoardEnvironment &environment() const { return m_environment; }

    Timeline &timeline() const { return *m_timeline; }
    // Seconds between ticks; 0 while the view has nothing that moves.
    double cadence() const { return m_cadence; }

    // Repaints this view asked for since it was made (or the count was reset).
    int repaintRequests() const { return m_repaints; }
    void resetRepaintRequests() { m_repaints = 0; }
    // System clock or calendar day changes seen; nothing is drawn from the count.
    int clockGeneration() const { return m_clockGeneration; }

public slots:
    // The system clock was set or the calendar day turned: counted, and the view draws the new
    // time at once instead of waiting for its next tick.
    void noteClockChanged();

protected:
    // Ticks every `interval` seconds from now on; the same interval keeps the running schedule, a
    // new one (or 0, no ticks) takes effect at once.
    void setCadence(double interval);
    // Pauses the timeline (its date then stays at the last tick).
    void setTimelinePaused(bool paused) { m_timeline->setPaused(paused); }
    // update() that counts; an empty rectangle means the whole view. A rectangle must hold all
    // that changes, inside the view's outline (which stays as it was).
    void requestRepaint(const QRectF &rect = QRectF());

    // A new timeline date; the subclass repaints what it changed.
    virtual void tick(Date date) = 0;
    // The clock was set or the day turned while no ticks run: the view shows the present. By
    // default it repaints.
    virtual void clockSetWhileStill() { requestRepaint(); }
    virtual void environmentChanged(const BoardEnvironment &previous) { Q_UNUSED(previous); }

private:
    void buildTimeline();

    BoardEnvironment m_environment;
    std::unique_ptr<Timeline> m_timeline;
    double m_cadence = 0;
    int m_repaints = 0;
    int m_clockGeneration = 0;
};

} // namespace plinket
