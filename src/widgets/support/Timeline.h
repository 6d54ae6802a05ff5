#pragma once

// A periodic timeline for a view that shows time: it ticks at start + k × interval (k whole) while
// it runs, and a view draws from its date() instead of holding a timer of its own. It runs only
// while its view is shown and it is not paused (the ambient gate closed, for example); while it
// stands, date() keeps the last tick's date, so the view keeps its last picture.

#include "core/board/Wire.h" // Date

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;
class QGraphicsObject;

namespace plinket {

class ClockWakeup;
class ViewClock;

// Main thread only. The clock must outlive the timeline.
class Timeline : public QObject {
    Q_OBJECT
public:
    explicit Timeline(ViewClock &clock, QObject *parent = nullptr);
    ~Timeline() override;

    // Ticks at start + k × interval. An interval that is not a positive finite number makes no
    // ticks at all. Setting the same schedule again changes nothing; a new one takes effect at
    // once (date() moves to the new schedule's entry for now and ticked() is emitted when it moved).
    void setPeriodic(Date start, double interval);
    double interval() const { return m_interval; }

    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // Whether the view is on screen; a timeline starts hidden unless it follows a widget.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    // shown follows the widget's show and hide events (and its visibility now).
    void follow(QWidget *view);
    // shown follows the item's visibility (isVisible(), so a hidden parent hides it too).
    void follow(QGraphicsObject *item);

    // Shown, not paused and with a schedule: it ticks.
    bool isRunning() const;

    // The date to draw: the latest entry at or before the clock's time when the timeline last
    // ran or was scheduled.
    Date date() const { return m_date; }

    // The clock the timeline runs on.
    ViewClock &clock() const { return m_clock; }

    // While running: the next tick is the first entry at or after `date`, and never before the
    // entry after date(). A view that knows its next ticks would change nothing on screen sleeps
    // through them; a date already past asks for the next entry as usual.
    void skipUntil(Date date);

signals:
    // A new entry is due; `date` equals date().
    void ticked(plinket::Date date);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Entries are counted by a whole index k (held in a double): entry k is start + k × interval.
    Date entry(double index) const;
    // The index of the latest entry at or before `t`.
    double indexAtOrBefore(Date t) const;
    void restart();
    void arm(double after);
    void wake(double index);
    void moveTo(double index);

    ViewClock &m_clock;
    Date m_start;
    double m_interval = 0;
    bool m_paused = false;
    bool m_shown = false;
    Date m_date;
    // The index of m_date's entry; meaningful while there is a schedule.
    double m_index = 0;
    std::unique_ptr<ClockWakeup> m_wakeup;
    QPointer<QGraphicsObject> m_item;
};

} // namespace plinket
