#pragma once

// The tray's menu: a status line, then the everyday ways in (open the board, a quick note, the
// shared timer, bringing the partner over), calling and messaging the partner, the desktop
// switch, the page for the two of you, updates and quitting. One QAction per item, made once and
// updated in place on the model's change signals (a dbusmenu host may never ask before showing
// the menu). Actions read the model again when clicked. Main thread.

#include "app/model/BlockCard.h"
#include "app/shell/BoardCommands.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>

class QAction;
class QMenu;

namespace plinket {

class AppModel;
class SettingsReader;

class MenuBarMenu final : public QObject {
    Q_OBJECT
public:
    // What the menu does that is not the model's. Every empty one does nothing, except where said.
    struct Hooks {
        // Brings the board window to the person (activates first).
        std::function<void()> showBoardWindow;
        // Activates the program without a window (before an update check).
        std::function<void()> activate;
        // Whether the updater has its controller; empty: never, and "Check for Updates…" is absent.
        std::function<bool()> updaterHasController;
        // A check for updates the person asked for.
        std::function<void()> checkForUpdates;
        // The timer's actions on the card; empty: AppModel::block.
        std::function<void(const BlockCard::Action &, const BoardItem &)> block;
        // Empty: BoardCommands::shutDownAndQuit(model).
        BoardCommands::Quit quit;
    };

    enum class Item {
        status,
        openBoard,
        quickNote,
        joinTimer,
        startTimer,
        bringThemOver,
        call,
        message,
        showOnDesktop,
        twoOfYou,
        checkForUpdates,
        quit,
        // In the timer submenu.
        timer25,
        timer60,
        yourOwn,
        coolDown,
    };
    Q_ENUM(Item)

    static inline const QString partnerHandleKey = QStringLiteral("partnerHandle");

    // The model and the settings must outlive the menu.
    MenuBarMenu(AppModel &model, const SettingsReader &settings, Hooks hooks, QObject *parent = nullptr);
    ~MenuBarMenu() override;

    QMenu *menu() const;
    QMenu *timerMenu() const;
    QAction *action(Item item) const;

    // The first line, by the first rule that holds.
    static QString statusLine(const AppModel &model);
    // The link for calling ("tel") or messaging ("sms", or "mailto" for a handle with "@"): the
    // handle trimmed and percent-encoded as a URL path; the bare scheme for an empty handle.
    static QUrl callLink(const QString &handle);
    static QUrl messageLink(const QString &handle);
    // A person's name as a menu title shows it: "&" doubled, so that it is no shortcut mark.
    static QString menuText(const QString &text);

    // Reads the model (and the updater) again for every title, visibility and state.
    void refresh();

private:
    QAction *make(Item item, QMenu *menu, std::function<void()> triggered);
    void showBoardWindow();
    void runBlock(const BlockCard::Action &action, const std::optional<BoardItem> &card);
    void scheduleTimeRefresh();

    AppModel &m_model;
    const SettingsReader &m_settings;
    Hooks m_hooks;
    std::unique_ptr<QMenu> m_menu;
    QMenu *m_timerMenu = nullptr;
    std::map<Item, QAction *> m_actions;
    QAction *m_coolDownDivider = nullptr;
    QAction *m_timerMenuAction = nullptr;
    QTimer m_timeRefresh;
};

} // namespace plinket
