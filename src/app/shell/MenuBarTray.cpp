/*
 * Keeps a tray icon in step with the partner's presence and the connection, and bounces it when
 * the partner comes or goes. The model's signals lead to update(), which records the heart and the
 * online flag whether or not an icon exists; the host watch leads to createIcon(), which shows the
 * state recorded by then. A change of the online flag starts the timer, stepBounce() moves through
 * the scales, and showFrame() draws the result.
 */
#include "app/shell/MenuBarTray.h"

#include "app/model/AppModel.h"
#include "app/shell/MenuBarMenu.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace plinket {

MenuBarTray::MenuBarTray(AppModel &model, MenuBarMenu &menu, std::function<void()> showBoardWindow,
                         const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_model(model), m_menu(menu), m_showBoardWindow(std::move(showBoardWindow))
{
    m_bounce.setInterval(1000 / MenuBarLabel::bounceFramesPerSecond);
    connect(&m_bounce, &QTimer::timeout, this, &MenuBarTray::stepBounce);
    for (auto changed : {&AppModel::presenceChanged, &AppModel::connectionChanged, &AppModel::tokenChanged})
        connect(&m_model, changed, this, &MenuBarTray::update);
    // Reads the state before there is an icon, so a partner already online at the start causes no
    // bounce.
    update();

    m_watch = new StatusNotifierHostWatch(bus, this);
    connect(m_watch, &StatusNotifierHostWatch::hostAvailable, this, &MenuBarTray::createIcon);
    connect(m_watch, &StatusNotifierHostWatch::noHostYet, this, [] {
        qCInfo(lcAppModel) << "no tray host on the session bus; the heart shows once a panel offers one";
    });
}

MenuBarTray::~MenuBarTray() = default;

double MenuBarTray::bounceScale() const
{
    const QList<double> &scales = MenuBarLabel::bounceScales();
    // Frame -1 means at rest and falls outside the list, which gives 1.0.
    return m_bounceFrame >= 0 && m_bounceFrame < scales.size() ? scales[m_bounceFrame] : 1.0;
}

void MenuBarTray::createIcon()
{
    // The host watch may report a host again; the first icon is kept.
    if (m_icon)
        return;
    m_icon = new QSystemTrayIcon(this);
    m_icon->setToolTip(tr("plinket"));
    m_icon->setContextMenu(m_menu.menu());
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_showBoardWindow)
            m_showBoardWindow();
    });
    showFrame();
    m_icon->show();
    qCInfo(lcAppModel) << "tray heart shown";
    Q_EMIT iconCreated();
}

void MenuBarTray::update()
{
    const bool online = m_model.presence().isOnline(m_model.partner());
    const bool connected = m_model.connection() == SyncClient::ConnectionState::connected();
    const MenuBarLabel::Heart heart = MenuBarLabel::heart(online, connected);
    // Stores the new value and compares the old one in one step, so a repeated signal with nothing
    // new draws nothing.
    const bool onlineChanged = std::exchange(m_partnerOnline, online) != online;
    const bool heartChanged = std::exchange(m_heart, heart) != heart;
    if (onlineChanged && m_icon) {
        // A change in mid-bounce begins again at the first scale.
        m_bounceFrame = 0;
        m_bounce.start();
    }
    if (heartChanged || onlineChanged)
        showFrame();
}

void MenuBarTray::stepBounce()
{
    // With four scales, frames 0 to 3 are drawn and the next step gives -1, so the last picture is
    // at scale 1.
    if (++m_bounceFrame >= MenuBarLabel::bounceScales().size()) {
        m_bounceFrame = -1;
        m_bounce.stop();
    }
    showFrame();
}

void MenuBarTray::showFrame()
{
    if (m_icon)
        m_icon->setIcon(MenuBarLabel::icon(m_heart, bounceScale()));
}

} // namespace plinket
