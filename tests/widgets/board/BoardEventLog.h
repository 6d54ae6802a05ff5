/*
 * Drives item layers with synthetic mouse input and records, as text, what they report back. A
 * test hands the result of EventLog::callbacks() to the layers it puts in a Stage's scene, plays
 * gestures through press, move, release, doubleClick or drag, then compares the log's lines. Those
 * gestures all end in send(), which delivers to the view's viewport before it returns, so lines
 * logged directly by the handlers are there as soon as the gesture call is over.
 */
#pragma once

// Callbacks that write what they were told into a list of lines, so a test compares the whole
// conversation with the one it expects; and a view with a scene of its own to host item layers.

#include "widgets/support/BoardCallbacks.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QStringList>

#include <cmath>

namespace plinket::test {

// Rounds to thousandths, so 12.34567 becomes "12.346" and tiny arithmetic noise never reaches a
// compared line. QString::number then keeps six significant digits, so 1234.567 prints as
// "1234.57".
inline QString number(double v)
{
    return QString::number(std::round(v * 1000) / 1000);
}

inline QString point(QPointF p)
{
    return QStringLiteral("(%1,%2)").arg(number(p.x()), number(p.y()));
}

struct EventLog {
    QStringList lines;
    // The lambdas capture this, so the log must outlive whatever holds the callbacks and must not
    // be moved or copied meanwhile. Item ids are dropped, as is the second point of the drag
    // callbacks.
    BoardCallbacks callbacks()
    {
        BoardCallbacks c;
        // A selected id and an empty one, a deselection, give the same line.
        c.onSelect = [this](std::optional<QUuid>) { lines << QStringLiteral("select"); };
        c.onDragBegan = [this](QUuid) { lines << QStringLiteral("dragBegan"); };
        c.onDragChanged = [this](QUuid, QPointF centre, QPointF) { lines << QStringLiteral("dragChanged ") + point(centre); };
        c.onDragEnded = [this](QUuid, QPointF centre, QPointF) { lines << QStringLiteral("dragEnded ") + point(centre); };
        c.onRotateEnded = [this](QUuid, double r) { lines << QStringLiteral("rotateEnded ") + number(r); };
        c.onScaleEnded = [this](QUuid, double s) { lines << QStringLiteral("scaleEnded ") + number(s); };
        c.onKeep = [this](QUuid, bool keep) { lines << QStringLiteral("keep ") + (keep ? "true" : "false"); };
        c.onActivate = [this](QUuid) { lines << QStringLiteral("activate"); };
        c.onReplaceMedia = [this](QUuid) { lines << QStringLiteral("replaceMedia"); };
        c.onDelete = [this](QUuid) { lines << QStringLiteral("delete"); };
        c.onWipeInk = [this](QUuid) { lines << QStringLiteral("wipeInk"); };
        c.onCaptionBegin = [this](QUuid) { lines << QStringLiteral("captionBegin"); };
        c.onCaptionCommit = [this](QUuid, QString text) { lines << QStringLiteral("captionCommit ") + text; };
        return c;
    }
};

// A 1600 × 1000 scene at the identity canvas transform in a view that shows it whole, 1:1.
struct Stage {
    // Declared before the view, which is built on its address and is destroyed first.
    QGraphicsScene scene{0, 0, 1600, 1000};
    QGraphicsView view{&scene};
    Stage()
    {
        view.setFrameStyle(0);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.resize(1600, 1000);
        view.setSceneRect(0, 0, 1600, 1000);
        view.show();
    }
    // Rounded to whole pixels, since the mouse helpers take a QPoint.
    QPoint at(QPointF scenePoint) const { return view.mapFromScene(scenePoint); }

    // Mouse events as the window system sends them: buttons, modifiers and global positions.
    void send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent event(type, QPointF(pos), QPointF(view.viewport()->mapToGlobal(pos)), button, buttons, modifiers);
        QCoreApplication::sendEvent(view.viewport(), &event);
    }
    void press(QPoint p, Qt::KeyboardModifiers m = {}) { send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, m); }
    // As in Qt's own events, a move names no button of its own but lists the left one as held,
    // which makes it a drag.
    void move(QPoint p, Qt::KeyboardModifiers m = {}) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, m); }
    // The button set is the state after the event, hence empty.
    void release(QPoint p, Qt::KeyboardModifiers m = {}) { send(QEvent::MouseButtonRelease, p, Qt::LeftButton, {}, m); }
    void doubleClick(QPoint p, Qt::KeyboardModifiers m = {})
    {
        // Qt sends the double click in place of the second press, so the order is press, release,
        // double click, release.
        press(p, m);
        release(p, m);
        send(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton, m);
        release(p, m);
    }
    void drag(QPoint from, const std::vector<QPoint> &through, Qt::KeyboardModifiers m = {})
    {
        press(from, m);
        for (QPoint p : through)
            move(p, m);
        // With no points to pass through this is a plain click at the start.
        release(through.empty() ? from : through.back(), m);
    }
};

} // namespace plinket::test
