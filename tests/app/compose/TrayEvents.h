/*
 * Builds mouse, enter and leave events at fractional positions and sends each one straight to a
 * widget, which has handled it by the time the helper returns. No helper remembers an earlier one,
 * so a test that drags must call press, moveTo and release in that order itself.
 */
#pragma once

// Hand-built pointer events for the tray's tests: QTest's helpers take whole points only, and the
// lift threshold is tested at 2.9 and 3.0.

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

namespace plinket::test {

inline void mouse(QWidget *widget, QEvent::Type type, QPointF local, Qt::MouseButton button = Qt::LeftButton)
{
    // The buttons still held after the event: none after a release, while a move reports its
    // button as down, so moveTo makes a drag and not a hover.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                     : type == QEvent::MouseMove       ? Qt::MouseButtons(button)
                                                                       : Qt::MouseButtons(button);
    QMouseEvent event(type, local, widget->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : button,
                      buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

inline void press(QWidget *w, QPointF p) { mouse(w, QEvent::MouseButtonPress, p); }
inline void moveTo(QWidget *w, QPointF p) { mouse(w, QEvent::MouseMove, p); }
inline void release(QWidget *w, QPointF p) { mouse(w, QEvent::MouseButtonRelease, p); }
inline void click(QWidget *w, QPointF p)
{
    press(w, p);
    release(w, p);
}

inline void enter(QWidget *w, QPointF p = {1, 1})
{
    QEnterEvent event(p, w->mapTo(w->window(), p), w->mapToGlobal(p));
    QCoreApplication::sendEvent(w, &event);
}

inline void leave(QWidget *w)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(w, &event);
}

} // namespace plinket::test
