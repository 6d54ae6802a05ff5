#pragma once

// The widgets' own resources (city-view page, star catalogue, moon picture, the board's shader
// library), compiled in under ":/Widgets_Widgets.bundle/" and found like the design system's.

#include <QString>
#include <QStringList>

namespace plinket::WidgetsBundle {

inline constexpr const char *name = "Widgets_Widgets";

// The bundle's folder, found once per process: the first of candidates() that exists. A program
// without it cannot draw its windows: the process stops with "unable to find bundle named
// Widgets_Widgets".
const QString &path();

// The places looked at, in order: the data folder beside the executable
// (<exe dir>/../share/plinket), the compiled-in resources, the executable's folder; each with
// "Widgets_Widgets.bundle" appended.
QStringList candidates(const QString &executableDir);

// The first candidate that is a folder, or empty.
QString firstExisting(const QStringList &candidates);

} // namespace plinket::WidgetsBundle
