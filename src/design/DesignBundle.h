#pragma once

// The design system's resource bundle (fonts, their licences, tray icons) and the font registration.
// The bundle is compiled into plinket_design under ":/DesignSystem_DesignSystem.bundle"; a folder of
// the same name in the data folder beside the executable (<exe dir>/../share/plinket) takes its place.

#include <QString>
#include <QStringList>

namespace plinket {

namespace DesignSystemBundle {

inline constexpr char name[] = "DesignSystem_DesignSystem.bundle";

// The folders searched, in order: <exe dir>/../share/plinket, ":/", <exe dir>. Without a
// QCoreApplication the executable's folder is unknown and only ":/" is searched.
QStringList candidateFolders();

// The first candidate that holds a folder named `name`, or an empty string.
QString find(const QStringList &candidates);

// The bundle's folder, found once and kept; the process stops with "unable to find bundle named
// DesignSystem_DesignSystem" when there is none (which cannot happen in a built program: it is
// compiled in).
const QString &current();

} // namespace DesignSystemBundle

namespace FontRegistry {

// The font files of a bundle folder to register, in order: its top-level *.ttf, then Fonts/*.ttf
// (each sorted by name), keeping only the first file of each file name, so a top-level file hides
// the one of the same name under Fonts.
QStringList fontFiles(const QString &bundleFolder);

// Registers the current bundle's fonts with the application, once per process; later calls do
// nothing. Needs a QGuiApplication: without one it registers nothing and tries again next time.
// Files the font database refuses are skipped silently. Safe from any thread.
void ensureRegistered();

// The QFontDatabase ids the registration produced (empty before it ran).
QList<int> registeredIds();

} // namespace FontRegistry

} // namespace plinket
