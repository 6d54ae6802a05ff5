// The model's state and settings: building it, its field writers and change handlers.

#include "app/model/AppModel.h"

#include "core/presence/ArtworkLookup.h"
#include "core/presence/MusicWatcher.h"
#include "platform/music/mpris/MprisPlayers.h"
#include "platform/music/mpris/MprisScriptRunner.h"
#include "app/model/PendingUploads.h"
#include "app/services/KeychainStore.h"
#include "app/services/location/LocationCoordinator.h"
#include "app/services/permissions/Permissions.h"
#include "app/services/LocalBoard.h"
#include "app/services/DesktopSwitch.h"
#include "app/services/SettingsReader.h"

#include <QSettings>

namespace plinket {

Q_LOGGING_CATEGORY(lcAppModel, "com.vellumworks.plinket.app")

namespace {

const QString onboardingKey = QStringLiteral("onboardingStep");

QSet<QUuid> itemIds(const Board &board)
{
    QSet<QUuid> ids;
    ids.reserve(qsizetype(board.items.size()));
    for (const BoardItem &item : board.items)
        ids.insert(item.id);
    return ids;
}

// Starts reading the remembered invite link; it is taken only when nobody set the field first.
QCoro::Task<void> readBoardLink(QPointer<AppModel> model, std::shared_ptr<SecretStore> secrets,
                                std::function<void(std::optional<BoardLink>)> take)
{
    KeychainStore keychain(std::move(secrets));
    std::optional<BoardLink> link;
    try {
        link = co_await keychain.link();
    } catch (...) {
    }
    if (model)
        take(std::move(link));
}

} // namespace

AppModel::AppModel(AppModelEnvironment environment, QObject *parent)
    : QObject(parent), m_env(std::move(environment)), m_paths(m_env.root)
{
    Q_ASSERT(m_env.isComplete());
    QSettings &settings = *m_env.settings;

    // 1. Fields at their first values; the names as stored, without writing them back.
    m_session = std::make_unique<RoomSession>(static_cast<RoomSession::Host &>(*this), m_env, m_paths);
    QObject::connect(m_session.get(), &RoomSession::clientChanged, this, &AppModel::syncClientChanged);
    QObject::connect(m_session.get(), &RoomSession::connectionChanged, this, &AppModel::connectionChanged);
    QObject::connect(m_session.get(), &RoomSession::rejectedChanged, this, &AppModel::connectionRejectedChanged);
    QObject::connect(m_session.get(), &RoomSession::pendingBatchesChanged, this, &AppModel::pendingBatchesChanged);
    m_outgoing = std::make_unique<Outgoing>(static_cast<Outgoing::Host &>(*this), *m_session, m_env.now);
    QObject::connect(m_outgoing.get(), &Outgoing::lastSendQueuedChanged, this, &AppModel::lastSendQueuedChanged);
    QObject::connect(m_outgoing.get(), &Outgoing::lastSendFailedChanged, this, &AppModel::lastSendFailedChanged);
    m_uploads = std::make_unique<PendingUploads>(m_env.root);
    m_names = new DisplayNames(settings, this);
    QObject::connect(m_names, &DisplayNames::mineChanged, this, &AppModel::myDisplayNameChanged);
    QObject::connect(m_names, &DisplayNames::shownChanged, this, [this] {
        Q_EMIT partnerNamesChanged();
        onPartnerNamesChanged();
    });
    m_presence = BoardPresence::empty();
    m_publisher = new PresencePublisher(m_env.sleeper, [this] { return m_session->client(); }, this);
    m_weather = new WeatherLookup([this](CancelToken cancel) { return weatherFetcher(std::move(cancel)); }, m_env.now, this);
    QObject::connect(m_weather, &WeatherLookup::arrived, this, &AppModel::takeWeather);
    m_editor = new EditorModel(m_env.now, this);
    m_contacts = m_env.contacts;
    buildMusicWatcher();
    buildLocation();
    m_contactsAccess = m_contacts->access();

    // 2. The application's folders.
    m_paths.ensureDirectories();

    // 3. The permissions, whose music switch defaults to whether this computer ran the app before.
    buildPermissions(settings.value(QStringLiteral("didOfferLaunchAtLogin"), false).toBool());

    // 4. The onboarding step, only as exactly one of the three words.
    if (const QVariant stored = settings.value(onboardingKey); stored.typeId() == QMetaType::QString)
        m_onboarding = enumFromString<OnboardingStep>(stored.toString());

    // 5. Keys of an older version.
    settings.remove(QStringLiteral("openInvite"));
    settings.remove(QStringLiteral("needsInviteNudge"));

    // 6. The remembered invite link arrives when the secret store answers.
    readBoardLink(QPointer(this), m_env.secrets, [this](std::optional<BoardLink> link) {
        if (m_boardLinkSetMeanwhile)
            return;
        m_boardLink = std::move(link);
        emit sharingChanged();
    });

    // 7. The desktop switch, stored directly so that no handler writes it back.
    m_showsBoardOnDesktop = DesktopSwitch::isOn(QSettingsReader(settings));

    // 8. The starter board of a computer that is not paired; no expiry is scheduled for it.
    m_board = LocalBoard::starter(now());

    // 9.–10. What the views and the editor know of it.
    m_presence.names = m_names->shown();
    m_editor->setAuthor(mySlot());
    m_editor->setLiveItemIds(itemIds(m_board));

    // 13. This computer's slot and whether its location is shared.
    m_presence.me = mySlot();
    m_presence.locationSharing = m_location->sharing();

    // 14.–15. Location values and the music switch feed the presence.
    wirePresence();
}

AppModel::~AppModel()
{
    // Ends every wait and the message loop; the outbox files stay for the next launch.
    m_lifetime.cancel();
    // Its watcher goes first, while the model that hears its values is still whole.
    m_location.reset();
    m_expiryTask.cancel();
    m_session->stopListening();
    m_musicTask.cancel();
    m_arrivalClearTask.cancel();
    m_nameTask.cancel();
    m_weather->stop();
    m_publisher->cancel();
    m_session->end();
    QObject::disconnect(m_musicConnection);
    if (m_musicWatcher)
        m_musicWatcher->shutdown();
    // m_snapshots finishes the saves still asked for when it is destroyed.
}

void AppModel::buildMusicWatcher()
{
    auto artwork = std::make_shared<HTTPArtworkFetcher>(m_env.network);
    m_musicWatcher = std::make_unique<MusicWatcher>(m_env.musicScripts, std::move(artwork), 0.3, m_env.sleeper,
                                                    m_env.playerEvents, m_env.now);
}

QUrl AppModel::serverURL() const
{
    const QString text = m_env.settings->value(QStringLiteral("serverURL")).toString();
    if (!text.isEmpty()) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            return url;
    }
    return defaultServerURL;
}

void AppModel::setLiveItemIds()
{
    m_editor->setLiveItemIds(itemIds(m_board));
}

void AppModel::saveSnapshot()
{
    if (!m_boardStore)
        return;
    const BoardStore store = *m_boardStore;
    m_snapshots.save(store.coupleId(), m_board, [store](const Board &board) { store.save(board); });
}

// ---- Field writers.

namespace {
template <typename T>
bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void AppModel::setToken(const std::optional<CoupleToken> &value)
{
    const PartnerID slotBefore = mySlot();
    if (!(m_token == value)) {
        m_token = value;
        if (mySlot() != slotBefore)
            followMySlot();
        Q_EMIT tokenChanged();
    }
    // Edits held for another couple, or kept after leaving, must never reach a board.
    m_outgoing->dropHeldBatchesOfOtherCouples();
}

// What is kept by slot moves with this computer before anyone hears of its new slot: a view that
// read the new token beside the old slot's presence, names or faces would show this computer's
// own person as the partner.
void AppModel::followMySlot()
{
    BoardPresence p = m_presence;
    p.me = mySlot();
    p.names = m_names->remembered(mySlot());
    const bool moved = assign(m_presence, p);
    // Both faces now stand in the other person's place, this computer's own first; the next
    // reading of the address book puts them back.
    if (m_faceSetter) {
        m_faceSetter(std::nullopt, partner());
        m_faceSetter(std::nullopt, mySlot());
    }
    m_names->setShown(p.names);
    if (moved)
        Q_EMIT presenceChanged();
}

void AppModel::setBoard(Board value)
{
    const std::optional<Date> before = m_board.nextExpiry();
    if (!(m_board == value)) {
        m_board = std::move(value);
        Q_EMIT boardChanged();
    }
    if (m_board.nextExpiry() != before)
        scheduleExpiry();
}

void AppModel::setPresence(const BoardPresence &value)
{
    if (assign(m_presence, value))
        Q_EMIT presenceChanged();
}

void AppModel::setArriving(const QSet<QUuid> &value)
{
    if (assign(m_arriving, value))
        Q_EMIT arrivingChanged();
}

void AppModel::setFalling(const QSet<QUuid> &value)
{
    if (assign(m_falling, value))
        Q_EMIT fallingChanged();
}

void AppModel::setWallpaper(std::shared_ptr<DesktopWindows> wallpaper)
{
    m_wallpaper = std::move(wallpaper);
    Q_EMIT wallpaperChanged();
}

void AppModel::setBoardStore(const std::optional<BoardStore> &value)
{
    m_boardStore = value;
}

void AppModel::setQuickNoteRequest(int value)
{
    if (assign(m_quickNoteRequest, value))
        Q_EMIT quickNoteRequestChanged();
}

void AppModel::setQuickNoteText(const std::optional<QString> &value)
{
    if (assign(m_quickNoteText, value))
        Q_EMIT quickNoteTextChanged();
}

void AppModel::setPendingPicture(const std::optional<PendingPicture> &value)
{
    if (assign(m_pendingPicture, value))
        Q_EMIT pendingPictureChanged();
}

void AppModel::setMarkerRequest(int value)
{
    if (assign(m_markerRequest, value))
        Q_EMIT markerRequestChanged();
}

void AppModel::setPairing(const PairingPhase &value)
{
    if (assign(m_pairing, value))
        Q_EMIT pairingChanged();
}

void AppModel::setArrival(const std::optional<Arrival> &value)
{
    if (assign(m_arrival, value))
        Q_EMIT arrivalChanged();
}

void AppModel::setOnboarding(const std::optional<OnboardingStep> &value)
{
    if (assign(m_onboarding, value))
        Q_EMIT onboardingChanged();
    if (m_onboarding)
        m_env.settings->setValue(onboardingKey, toString(*m_onboarding));
    else
        m_env.settings->remove(onboardingKey);
}

void AppModel::setPresentingBoardPage(bool value)
{
    if (assign(m_isPresentingBoardPage, value))
        Q_EMIT isPresentingBoardPageChanged();
}

void AppModel::setMyDisplayName(const QString &value)
{
    if (m_names->setMine(value, mySlot()))
        sayMyName(m_names->mine().trimmed());
}

void AppModel::setBoardLink(const std::optional<BoardLink> &value)
{
    m_boardLinkSetMeanwhile = true;
    m_boardLink = value;
    emit sharingChanged();
}

void AppModel::setKeychainLocked(bool value)
{
    if (assign(m_keychainLocked, value))
        Q_EMIT keychainLockedChanged();
}

void AppModel::setShowsBoardOnDesktop(bool value)
{
    if (m_showsBoardOnDesktop == value)
        return;
    m_showsBoardOnDesktop = value;
    Q_EMIT showsBoardOnDesktopChanged();
    m_env.settings->setValue(DesktopSwitch::key, value);
    if (m_wallpaper)
        m_wallpaper->setEnabled(value);
}

} // namespace plinket
