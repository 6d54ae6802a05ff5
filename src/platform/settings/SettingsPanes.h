#pragma once

// The desktop's settings panel, opened on the page a permission row points at. Programs are
// started with an argument list, never through a shell.

#include "core/board/EnumText.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace plinket {

enum class SettingsPane { location, automation, contacts, notifications };

template <> struct EnumText<SettingsPane> {
    static constexpr std::array<std::pair<SettingsPane, const char *>, 4> cases{
        {{SettingsPane::location, "location"},
         {SettingsPane::automation, "automation"},
         {SettingsPane::contacts, "contacts"},
         {SettingsPane::notifications, "notifications"}}};
};

class SettingsPanes {
public:
    virtual ~SettingsPanes() = default;
    // Opens the page; false when this desktop has none for it or its program did not start.
    virtual bool open(SettingsPane pane) = 0;
    // Whether this desktop has a page for the pane at all.
    virtual bool hasPane(SettingsPane) const { return true; }
};

// GNOME's and KDE's settings programs, whichever is installed.
class DesktopSettingsPanes final : public SettingsPanes {
public:
    struct Command {
        QString program;
        QStringList arguments;
        bool operator==(const Command &) const = default;
    };
    // The full path of an installed program, or empty.
    using ProgramFinder = std::function<QString(const QString &name)>;
    // Starts the program detached; false when it could not be started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;

    // Defaults: QStandardPaths::findExecutable and QProcess::startDetached.
    explicit DesktopSettingsPanes(ProgramFinder finder = {}, Launcher launcher = {});

    // What would be started for the pane; none for automation and contacts, which Linux has no
    // page for, and none when no settings program is installed.
    std::optional<Command> command(SettingsPane pane) const;
    // Says in the log why a page cannot be opened, the first time for each page.
    bool open(SettingsPane pane) override;
    bool hasPane(SettingsPane pane) const override { return command(pane).has_value(); }

private:
    ProgramFinder m_finder;
    Launcher m_launcher;
    QList<SettingsPane> m_told;
};

} // namespace plinket
