/*
 * Walks from the application's widgets to its graphics views and their scenes, and tells each
 * TimedItem there; follow() runs that walk on either of the source's two signals.
 */
#include "app/shell/ClockChanges.h"

#include "widgets/items/TimedItem.h"
#include "platform/desktopsignals/SystemClockEvents.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QSet>

namespace plinket {

void ClockChanges::noteEverywhere()
{
    // A set, because two views can show one scene and its items are to be told once.
    QSet<QGraphicsScene *> scenes;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *view = qobject_cast<QGraphicsView *>(widget); view && view->scene())
            scenes.insert(view->scene());
    }
    for (QGraphicsScene *scene : std::as_const(scenes)) {
        for (QGraphicsItem *item : scene->items()) {
            // toGraphicsObject() gives null for a plain item, and the cast passes the null on.
            if (auto *timed = qobject_cast<TimedItem *>(item->toGraphicsObject()))
                timed->noteClockChanged();
        }
    }
}

void ClockChanges::follow(SystemClockEvents &source, QObject *context)
{
    QObject::connect(&source, &SystemClockEvents::clockSet, context, &ClockChanges::noteEverywhere);
    QObject::connect(&source, &SystemClockEvents::timeZoneChanged, context, &ClockChanges::noteEverywhere);
}

} // namespace plinket
