#pragma once

// The timeline of a view that moves by itself: periodic, shown while its item is visible, and
// running only while the ambient gate is open and the view's own condition holds (read from
// `moving`). Each tick repaints the item; the view draws from date(), which stands still while the
// timeline is paused. Main thread.

#include "widgets/support/BoardEnvironment.h"
#include "widgets/support/Timeline.h"

#include <QObject>

#include <functional>

class QGraphicsObject;

namespace plinket {

class AmbientTimeline : public QObject {
    Q_OBJECT
public:
    // `moving` is read by refresh() (never from the constructor, so it may read members of the
    // item constructed after this); it usually asks isGateOpen().
    AmbientTimeline(const BoardEnvironment &environment, QGraphicsObject *item, double interval,
                    std::function<bool()> moving);
    ~AmbientTimeline() override;

    // A new environment for the gate; the timeline follows at once.
    void setEnvironment(const BoardEnvironment &environment);
    bool isGateOpen() const { return m_gate.isOpen(); }
    // Pauses or runs the timeline as `moving` says now: call when what it reads has changed.
    void refresh();

    Timeline &timeline() { return m_timeline; }
    Date date() const { return m_timeline.date(); }

    // Off: a tick repaints nothing by itself, and the item repaints what its frame changed.
    void setRepaintsItem(bool repaints);

signals:
    // The gate opened or closed; the timeline already follows.
    void gateChanged(bool open);

private:
    AmbientGate m_gate;
    Timeline m_timeline;
    std::function<bool()> m_moving;
    QGraphicsObject *m_item;
    QMetaObject::Connection m_repaint;
};

} // namespace plinket
