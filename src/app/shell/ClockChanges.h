#pragma once

// Tells every view that shows the time (each TimedItem in every graphics scene the app shows)
// that the system clock was set or its time zone changed, so they draw the new time at once.
// Main thread.

#include <QObject>

namespace plinket {

class SystemClockEvents;

namespace ClockChanges {

// Every TimedItem of every scene that a QGraphicsView of the application shows, once each.
void noteEverywhere();

// Calls noteEverywhere() on each of the source's announcements, for as long as both live.
void follow(SystemClockEvents &source, QObject *context);

} // namespace ClockChanges

} // namespace plinket
