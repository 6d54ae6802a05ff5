#pragma once

// The permission rows' model: whether notifications can be shown, whether the person shares
// what is playing, and whether each music player can be read. On Linux nothing asks the person:
// notifications are on when the desktop's server answers, and a running player can be read.
//
// Setting: "sharesMusic" (written at every launch and on every change).
//
// GUI thread only. onMusicChange is called synchronously from setSharesMusic().

#include "core/board/EnumText.h"
#include "core/board/Vocabulary.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/SettingsPanes.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>

class QSettings;

namespace plinket {

class PlayerEvents;

enum class PermissionState { ask, on, off, denied };

template <> struct EnumText<PermissionState> {
    static constexpr std::array<std::pair<PermissionState, const char *>, 4> cases{
        {{PermissionState::ask, "ask"},
         {PermissionState::on, "on"},
         {PermissionState::off, "off"},
         {PermissionState::denied, "denied"}}};
};

class Permissions final : public QObject {
    Q_OBJECT
public:
    using State = PermissionState;
    using Pane = SettingsPane;

    // hasRunBefore: the launch's "didOfferLaunchAtLogin", the default of "sharesMusic". settings
    // and players must outlive the object.
    Permissions(QSettings *settings, bool hasRunBefore, std::shared_ptr<NotificationCenter> notifications,
                PlayerEvents *players, std::shared_ptr<SettingsPanes> panes, QObject *parent = nullptr);

    State notifications() const { return m_notifications; }
    bool sharesMusic() const { return m_sharesMusic; }
    // A different value is written and handed to onMusicChange; the same value does nothing.
    void setSharesMusic(bool value);
    const std::map<MusicSource, State> &players() const { return m_players; }
    // off when not shared, denied when any player is, else on.
    State music() const;
    void setOnMusicChange(std::function<void(bool)> callback) { m_onMusicChange = std::move(callback); }

    // Refused: opens the notifications page and stops. Otherwise asks the server, logs the
    // answer and refreshes.
    QCoro::Task<void> askNotifications();
    QCoro::Task<void> refreshNotifications();
    // Turns sharing on and reads every running player.
    QCoro::Task<void> askMusic();
    void refreshMusic();
    // False when the desktop could not open the page (its backend says why in the log).
    bool open(Pane pane);
    // Whether this desktop has a settings page for the pane.
    bool hasPane(Pane pane) const;

Q_SIGNALS:
    void notificationsChanged();
    void sharesMusicChanged();
    void playersChanged();

private:
    void setNotifications(State value);
    void setPlayer(MusicSource source, State value);

    QSettings *m_settings;
    std::shared_ptr<NotificationCenter> m_center;
    PlayerEvents *m_playerEvents;
    std::shared_ptr<SettingsPanes> m_panes;

    State m_notifications = State::ask;
    bool m_sharesMusic = false;
    std::map<MusicSource, State> m_players;
    std::function<void(bool)> m_onMusicChange;
};

} // namespace plinket
