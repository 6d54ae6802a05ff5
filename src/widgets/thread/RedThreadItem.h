#pragma once

// The red thread over the board in the seconds after the two people tied it: a red line drawn
// across the canvas from its left edge to its right, sagging below the middle, a bow knot that
// springs in near its middle, a glow under the line; the picture holds, fades, and from 6.7 s
// after the tie the item paints nothing, has no size and runs no timer.
//
// Time is counted from the tie alone, whenever the item is made: a tie in the future (another
// computer's clock ahead of this one) counts as 0 s, so the line waits undrawn until the tie
// comes and ends 6.7 s after it. Every window, and a window made again, then shows the same frame
// at the same moment, and none plays a tie a second time.
//
// The item lives in canvas points like the items below it, and its transform is the inverse of
// the canvas transform, so it paints in view points. It takes no input of any kind: clicks and
// hovering reach whatever lies beneath. A timeline of 1/60 s redraws it, while it is shown and
// unfinished, and only where the picture changed; one wake-up at the end finishes it.
//
// The host either keeps it in its scene, or (the desktop, where the items are one kept picture)
// paints it itself over that picture and repaints where repaintNeeded() says. Main thread; the
// clock must outlive the item.

#include "core/board/VirtualCanvas.h"
#include "core/board/Wire.h"
#include "widgets/thread/RedThreadGeometry.h"
#include "widgets/thread/ThreadPicture.h"

#include <QGraphicsObject>

#include <memory>

namespace plinket {

class ClockWakeup;
class Timeline;
class ViewClock;

class RedThreadItem final : public QGraphicsObject {
    Q_OBJECT
public:
    RedThreadItem(Date tiedAt, ViewClock &clock, QGraphicsItem *parent = nullptr);
    ~RedThreadItem() override;

    // The board's tie the item was made for, and the moment it plays from.
    Date tiedAt() const { return m_tiedAt; }
    ViewClock &clock() const { return m_clock; }

    void setCanvasTransform(const CanvasTransform &transform);
    const CanvasTransform &canvasTransform() const { return m_transform; }

    bool isFinished() const { return m_finished; }
    // The frame the item shows now (that of its timeline's last tick).
    const RedThread::Frame &frame() const { return m_frame; }
    // Null once finished.
    Timeline *timeline() const { return m_timeline; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option = nullptr, QWidget *widget = nullptr) override;

    // One frame of the thread onto a painter that maps view points (the bench, the gallery).
    static void paintFrame(QPainter &painter, const CanvasTransform &transform, const RedThread::Frame &frame,
                           ThreadPicture &picture);

signals:
    // A part of the picture changed (item coordinates, which are view points).
    void repaintNeeded(const QRectF &area);
    void finished();

private:
    void show(Date at);
    void waitForTheTie(Date at);
    void finish();

    Date m_tiedAt;
    ViewClock &m_clock;
    // Seconds after the tie at which the item was made.
    double m_madeAt = 0;
    CanvasTransform m_transform{0, {}};
    QRectF m_reach;
    RedThread::Frame m_frame;
    bool m_finished = false;
    Timeline *m_timeline = nullptr;
    std::unique_ptr<ClockWakeup> m_end;
    ThreadPicture m_picture;
};

} // namespace plinket
