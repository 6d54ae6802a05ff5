/*
 * Finds the settings program for a page and starts it with that page as argument. open() takes its
 * command from command(), which looks the programs up anew on each call, so one installed
 * meanwhile is found. Both the lookup and the start go through replaceable functions.
 */
#include "platform/settings/SettingsPanes.h"

#include "platform/PlatformLog.h"

#include <QProcess>
#include <QStandardPaths>

namespace plinket {

DesktopSettingsPanes::DesktopSettingsPanes(ProgramFinder finder, Launcher launcher)
    : m_finder(std::move(finder))
    , m_launcher(std::move(launcher))
{
    // An empty function would throw when called, so each missing one gets its Qt default.
    if (!m_finder)
        m_finder = [](const QString &name) { return QStandardPaths::findExecutable(name); };
    if (!m_launcher)
        m_launcher = [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        };
}

// GNOME's program is tried first, so it wins where both are installed; the location page has no
// KDE fallback.
std::optional<DesktopSettingsPanes::Command> DesktopSettingsPanes::command(SettingsPane pane) const
{
    const QString gnome = m_finder(QStringLiteral("gnome-control-center"));
    switch (pane) {
    case SettingsPane::location:
        if (!gnome.isEmpty())
            return Command{gnome, {QStringLiteral("location")}};
        return std::nullopt;
    case SettingsPane::notifications:
        if (!gnome.isEmpty())
            return Command{gnome, {QStringLiteral("notifications")}};
        if (const QString kde = m_finder(QStringLiteral("systemsettings")); !kde.isEmpty())
            return Command{kde, {QStringLiteral("kcm_notifications")}};
        return std::nullopt;
    case SettingsPane::automation:
    case SettingsPane::contacts:
        return std::nullopt;
    }
    return std::nullopt;
}

// Gives true only when the launcher reports a start. A missing command and a failed start both
// fall through to the log and return false.
bool DesktopSettingsPanes::open(SettingsPane pane)
{
    const std::optional<Command> what = command(pane);
    if (what && m_launcher(what->program, what->arguments))
        return true;
    // Remembered per page, not per reason: a page that first had no program and later fails to
    // start is logged only the first time.
    if (!m_told.contains(pane)) {
        m_told.append(pane);
        const QByteArray page = toString(pane).toUtf8();
        if (what)
            qCWarning(lcPlatform, "settings: %s did not start, so the %s page stays closed", qPrintable(what->program), page.constData());
        else if (pane == SettingsPane::location || pane == SettingsPane::notifications)
            qCWarning(lcPlatform, "settings: no settings program here has a %s page (looked for gnome-control-center%s)",
                      page.constData(), pane == SettingsPane::notifications ? " and systemsettings" : "");
        else
            qCWarning(lcPlatform, "settings: this desktop has no %s page", page.constData());
    }
    return false;
}

} // namespace plinket
