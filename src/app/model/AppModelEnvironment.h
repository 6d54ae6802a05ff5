#pragma once

// Everything from outside that the app model is built with, so that a test can give each model
// its own folder, settings, secrets, network, sockets and clock. Every field is required: the
// program's composition root (app/shell/Backends) makes the desktop's backends, tests hand in
// fakes, and the model chooses none of its own.

#include "core/board/Wire.h"
#include "core/sync/Sleeping.h"
#include "core/sync/SyncClient.h"
#include "core/sync/WebSocketTransport.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QSettings;

namespace plinket {

class ContactCard;
class LocationAuthority;
class LocationSource;
class LoginItem;
class NotificationCenter;
class PlaceNaming;
class PlayerEvents;
class SettingsPanes;
class SoundPlayer;
class ScriptRunner;
class SecretStore;

struct AppModelEnvironment {
    // The application folder (snapshots, media, outbox): AppPaths::standardRoot() in the program.
    QString root;
    // The user's settings; not owned, must outlive the model.
    QSettings *settings = nullptr;
    // Where the couple token and the invite link are kept.
    std::shared_ptr<SecretStore> secrets;
    // Shared HTTP access (snapshot fetches, pairing requests); not owned, must outlive the model.
    QNetworkAccessManager *network = nullptr;
    // Opens the room's WebSocket for each sync client.
    std::shared_ptr<WebSocketTransport> transport;
    // Every wait of the model and its sync client goes through it.
    std::shared_ptr<Sleeping> sleeper;
    // The wall clock.
    std::function<Date()> now = [] { return Date::now(); };
    // The sync client's heartbeat, backoff and retransmission.
    SyncClient::Configuration syncConfiguration;
    // The thread on which each couple's outbox writes its files; when empty each outbox makes its own.
    std::shared_ptr<SerialWorker> outboxWorker;
    // The music players. The events object is not owned and must outlive the model.
    std::shared_ptr<ScriptRunner> musicScripts;
    PlayerEvents *playerEvents = nullptr;
    // The address book, for faces.
    std::shared_ptr<ContactCard> contacts;

    // Platform services.
    // The location authorisation; called once, when the model is built.
    std::function<std::unique_ptr<LocationAuthority>()> locationAuthority;
    // The position source and place namer of each location watcher. The source is told when the
    // system refuses it through the function given.
    std::function<std::pair<std::shared_ptr<LocationSource>, std::shared_ptr<PlaceNaming>>(std::function<void()> refused)>
        locationPipeline;
    std::shared_ptr<NotificationCenter> notifications;
    std::shared_ptr<SettingsPanes> settingsPanes;
    std::shared_ptr<LoginItem> loginItem;
    // The end of a focus block is heard through it.
    std::shared_ptr<SoundPlayer> sounds;
    // Opens a web page in the person's browser.
    std::function<void(const QUrl &)> openUrl;

    // What the backends above need kept for as long as the model (the desktop's music players,
    // which the scripts and events point into); released after everything else of the model.
    std::vector<std::shared_ptr<void>> keepAlive;

    // Whether every field is set.
    bool isComplete() const
    {
        return settings && secrets && network && transport && sleeper && now && musicScripts && playerEvents
            && contacts && locationAuthority && locationPipeline && notifications && settingsPanes && loginItem
            && sounds && openUrl;
    }
};

} // namespace plinket
