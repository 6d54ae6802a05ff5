#pragma once

// The tray heart. Qt decides once, at the first tray query of the process, whether a
// StatusNotifier host exists and keeps that answer, so an icon made before the panel is up
// would stay hidden for good: the tray waits until "org.kde.StatusNotifierWatcher" is on the bus
// and reports a host (its IsStatusNotifierHostRegistered property, or its
// StatusNotifierHostRegistered signal), and only then makes the QSystemTrayIcon. Without a host
// (GNOME without the AppIndicator extension, offscreen) there is no icon, said once in the log,
// and the program goes on. Every D-Bus call here is asynchronous. Main thread.

#include "app/shell/MenuBarLabel.h"
#include "platform/tray/StatusNotifierHostWatch.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QSystemTrayIcon;

namespace plinket {

class AppModel;
class MenuBarMenu;

class MenuBarTray final : public QObject {
    Q_OBJECT
public:
    // `showBoardWindow` runs on a host's plain activation (a left click). The model and the menu
    // must outlive the tray.
    MenuBarTray(AppModel &model, MenuBarMenu &menu, std::function<void()> showBoardWindow,
                const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~MenuBarTray() override;

    // Null until a host is on the bus.
    QSystemTrayIcon *trayIcon() const { return m_icon; }
    StatusNotifierHostWatch *hostWatch() const { return m_watch; }
    MenuBarLabel::Heart heart() const { return m_heart; }
    // The scale of the frame shown; 1 at rest.
    double bounceScale() const;
    bool isBouncing() const { return m_bounceFrame >= 0; }

Q_SIGNALS:
    // The icon was made (a host appeared).
    void iconCreated();

private:
    void createIcon();
    void update();
    void stepBounce();
    void showFrame();

    AppModel &m_model;
    MenuBarMenu &m_menu;
    std::function<void()> m_showBoardWindow;
    StatusNotifierHostWatch *m_watch = nullptr;
    QSystemTrayIcon *m_icon = nullptr;
    MenuBarLabel::Heart m_heart = MenuBarLabel::Heart::outline;
    bool m_partnerOnline = false;
    int m_bounceFrame = -1;
    QTimer m_bounce;
};

} // namespace plinket
