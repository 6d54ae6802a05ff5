#pragma once

// The widgets' own resources (city-view page, star catalogue, moon picture, the board's shader
// library), compiled in under ":/Widgets_Widgets.bundle/" and looked for in the same folders as
// the design system's bundle.

#include <QString>
#include <QStringList>

namespace plinket::WidgetsBundle {

inline constexpr char name[] = "Widgets_Widgets.bundle";

// The bundle's folder, found once per process in the design bundle's candidate folders. A program
// without it cannot draw its windows: the process stops with "unable to find bundle named
// Widgets_Widgets".
const QString &path();

// The first of `folders` that holds a folder named `name`, or an empty string.
QString find(const QStringList &folders);

} // namespace plinket::WidgetsBundle
