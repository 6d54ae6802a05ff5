#pragma once

// The application model: one object on the GUI thread that holds this computer's session (its
// couple token and room connection), the live board and its snapshot, what the views know of both
// people, and the state of the pairing and onboarding screens, and that carries out the flows of
// the running program. Views read it and connect to its change signals; none talks to the network.
//
// The program makes one model and hands it to whoever needs it; there is no global instance, so
// two models (each with its own environment) can run in one test process.
//
// Change signals: one per field that something follows, emitted only when an assignment changes
// the value (fields nobody follows yet have none). The desktop windows and the sync client are the
// exceptions: their signals fire on every assignment.
//
// Threads: every member is called on the GUI thread. Snapshots are written by a thread of the
// model's own (see SnapshotWriter); the destructor waits for the saves still asked for.

#include "app/model/AppModelEnvironment.h"
#include "app/model/AppModelTypes.h"
#include "app/model/BlockCard.h"
#include "app/model/DesktopWindows.h"
#include "app/model/DisplayNames.h"
#include "app/model/EditorModel.h"
#include "app/model/Outgoing.h"
#include "app/model/PendingLink.h"
#include "app/model/PresencePublisher.h"
#include "app/model/RoomSession.h"
#include "app/model/WeatherLookup.h"
#include "app/model/SnapshotWriter.h"
#include "app/services/AppPaths.h"
#include "app/services/BoardStore.h"
#include "app/compose/sticker/Sticker.h"

#include "widgets/support/BoardImageStore.h"

#include "core/sync/BoardPresence.h"
#include "core/board/Board.h"
#include "core/presence/TaskSlot.h"
#include "core/sync/CoupleToken.h"
#include "core/sync/Messages.h"
#include "core/sync/SyncClient.h"

#include <QImage>
#include <QLoggingCategory>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plinket {

Q_DECLARE_LOGGING_CATEGORY(lcAppModel)

class DurableOutbox;
class LocationCoordinator;
class LoginItem;
class PendingUploads;
class Permissions;
class WeatherFetching;
class MusicWatcher;

class AppModel final : public QObject, private RoomSession::Host, private Outgoing::Host {
    Q_OBJECT

public:
    // Where scripts/run starts the room server, until a public room exists.
    static inline const QUrl defaultServerURL = QUrl(QStringLiteral("http://127.0.0.1:8787"));
    // Operations in one batch to the room; a longer draft goes as several batches.
    static constexpr std::size_t maxOpsPerSend = Outgoing::maxOpsPerSend;

    // Builds the model's initial state from the environment's settings and secret store. Touches
    // neither the couple token nor the network.
    explicit AppModel(AppModelEnvironment environment, QObject *parent = nullptr);
    ~AppModel() override;

    const AppModelEnvironment &environment() const { return m_env; }
    const AppPaths &paths() const { return m_paths; }

    // ---- State and settings.

    // The "serverURL" setting when set and a URL; otherwise defaultServerURL. Read anew each time.
    QUrl serverURL() const;
    // This computer's slot: the token's, or a while there is none.
    PartnerID mySlot() const { return m_token ? m_token->partner() : PartnerID::a; }
    // The other person's slot.
    PartnerID partner() const { return other(mySlot()); }

    const std::optional<CoupleToken> &token() const override { return m_token; }
    const Board &board() const override { return m_board; }
    const BoardPresence &presence() const override { return m_presence; }
    const SyncClient::ConnectionState &connection() const { return m_session->connection(); }
    qsizetype pendingBatches() const { return m_session->pendingBatches(); }
    bool lastSendQueued() const { return m_outgoing->lastSendQueued(); }
    // Some edits could not be stored in the outbox yet; they are kept here and stored again at
    // the next send or connection.
    bool lastSendFailed() const { return m_outgoing->lastSendFailed(); }
    EditorModel *editor() const { return m_editor; }
    const QSet<QUuid> &arriving() const { return m_arriving; }
    const QSet<QUuid> &falling() const { return m_falling; }
    bool showsBoardOnDesktop() const { return m_showsBoardOnDesktop; }
    // Asking for the location settings opened nothing on this desktop: the curtain then says
    // what to switch on instead.
    bool locationSettingsUnavailable() const { return m_locationSettingsUnavailable; }
    void setShowsBoardOnDesktop(bool value);
    const std::map<PartnerID, QString> &partnerNames() const { return m_names->shown(); }
    const std::shared_ptr<SyncClient> &syncClient() const { return m_session->client(); }
    DesktopWindows *wallpaper() const { return m_wallpaper.get(); }
    // The launch hands over the desktop windows' controller here.
    void setWallpaper(std::shared_ptr<DesktopWindows> wallpaper);
    const std::optional<BoardStore> &boardStore() const { return m_boardStore; }
    int quickNoteRequest() const { return m_quickNoteRequest; }
    void setQuickNoteRequest(int value);
    const std::optional<QString> &quickNoteText() const { return m_quickNoteText; }
    void setQuickNoteText(const std::optional<QString> &value);
    const std::optional<PendingPicture> &pendingPicture() const { return m_pendingPicture; }
    void setPendingPicture(const std::optional<PendingPicture> &value);
    int markerRequest() const { return m_markerRequest; }
    void setMarkerRequest(int value);
    const PairingPhase &pairing() const { return m_pairing; }
    void setPairing(const PairingPhase &value);
    const std::optional<Arrival> &arrival() const { return m_arrival; }
    const std::optional<OnboardingStep> &onboarding() const { return m_onboarding; }
    void setOnboarding(const std::optional<OnboardingStep> &value);
    bool isPresentingBoardPage() const { return m_isPresentingBoardPage; }
    void setPresentingBoardPage(bool value);
    const QString &myDisplayName() const { return m_names->mine(); }
    void setMyDisplayName(const QString &value);
    const QString &partnerDisplayName() const { return m_names->partners(); }
    bool isSettling() const { return m_isSettling; }
    const std::optional<BoardLink> &boardLink() const { return m_boardLink; }
    // For the invite-link flows; a value set here wins over the one read at start-up.
    void setBoardLink(const std::optional<BoardLink> &value);
    const std::optional<ShareCode> &shareCode() const { return m_shareCode; }
    // How long the room let shareCode live, in seconds: its expiry less the time it came.
    std::optional<double> shareCodeLifetime() const { return m_shareCodeLifetime; }
    bool isMintingCode() const { return m_isMintingCode; }
    bool connectionRejected() const { return m_session->isRejected(); }
    bool keychainLocked() const { return m_keychainLocked; }
    ContactsAccess contactsAccess() const { return m_contactsAccess; }

    // ---- The image store's loaders; both may outlive the model and then answer nothing.

    using MediaLoader = std::function<QCoro::Task<MediaLoadResult>(QUuid)>;
    using ArtworkLoaderFunction = std::function<QCoro::Task<std::optional<QImage>>(QUrl)>;
    // A photo or sticker: the media cache, else (while paired) the couple's media at the room.
    // Not found only when the room answers 404; unavailable without a couple and the picture
    // not cached, for a failed or cancelled fetch, any other status, and once the model is gone.
    MediaLoader mediaLoader();
    // mediaLoader in the shape BoardImageStore::setMediaLoader takes: `done` is called once, on
    // the main thread, and with unavailable should the load throw.
    BoardImageStore::MediaLoader imageStoreMediaLoader();
    // Album artwork from the URL a presence carries; does not use the model.
    ArtworkLoaderFunction artworkLoader() const;

    // ---- Names.

    // As DisplayNames says.
    static bool isSameName(const QString &a, const QString &b) { return DisplayNames::isSameName(a, b); }
    static std::map<PartnerID, QString> names(PartnerID me, const QString &mine, const QString &theirs)
    {
        return DisplayNames::names(me, mine, theirs);
    }
    // The names part, for tests.
    DisplayNames &displayNames() const { return *m_names; }

    // ---- Faces.

    // Where faces go: the board's image store (a face, or none to remove it, for a slot).
    using FaceSetter = std::function<void(const std::optional<QImage> &, PartnerID)>;
    void setFaceSetter(FaceSetter setter) { m_faceSetter = std::move(setter); }
    // Reads both people's pictures from the address book into the image store, when allowed.
    void refreshFaces();
    // Asks the desktop for the address book, keeps the answer, then reads the faces.
    QCoro::Task<void> requestContactsAccess();

    // ---- Joining, starting a board, invites and codes, leaving.

    // Claims an invite or a code and adopts the answer; true when this computer joined.
    QCoro::Task<bool> join(JoinDoor door, std::optional<PartnerID> as, bool quietly);
    // Installs a couple token: keeps it, moves to its couple's board and connects. Throws, with
    // nothing changed, when the text is no token or the secret store refuses it.
    QCoro::Task<void> pair(QString tokenText);
    // Creates a couple at the room and pairs with it; nothing while a token is held.
    QCoro::Task<void> startOurBoard();
    // The remembered link, offered for coming back while unpaired or refused.
    std::optional<BoardLink> comeBackLink() const;
    // The couple's invite link, minted when none of this couple is kept; none on failure. When
    // `asker` is cancelled first, the request stops and its link, should one come, is not kept.
    QCoro::Task<std::optional<BoardLink>> ensureBoardLink(CancelToken asker = {});
    QCoro::Task<void> replaceBoardLink();
    // The link as the person shares it.
    std::optional<QUrl> shareURL() const;
    QString shareMessage(const std::optional<ShareCode> &code) const;
    QCoro::Task<std::optional<ShareCode>> mintShareCode();
    // shareCode while it has not expired. A code the room says was used (asked whenever it says
    // who is on the board) is let go: what is shared carries only a code that still works.
    std::optional<ShareCode> liveShareCode() const;
    // Tells the room (waiting at most 5 seconds) and goes back to the unpaired starter board.
    QCoro::Task<void> leaveBoard();
    // Lets the partner's computers go; this computer stays on the board.
    QCoro::Task<void> releasePartner();

    // ---- Links from outside.

    // A "plinket:" link, as written (actions are case-sensitive, so never a host-lowered copy).
    void handleDeepLink(const QString &text);
    // An invite web link ("/for/…?i=…") on a product domain or the configured room's host.
    void handleUniversalLink(const QString &text);
    // A joining link that arrived while paired waits here for the person's yes.
    const std::optional<PendingLink> &pendingLink() const { return m_pendingLink; }
    void confirmPendingLink();
    void dismissPendingLink();

    // ---- Session restore.

    // Runs the session restore again (the first-run screen's retry); returns at once.
    void retryKeychain();
    QCoro::Task<void> restoreSession();

    // ---- Sending.

    // Takes the editor's draft, drops notes that have expired, applies the rest here and sends it.
    QCoro::Task<void> sendDraft();
    // Keeps a note up for good (kept) or lets it come down 24 hours from now.
    void keep(const QUuid &id, bool kept);

    // ---- For the app's other flows (pairing, leaving), and for tests.

    void handle(const ServerMessage &message) { m_session->handle(message); }
    void connect();
    void apply(const std::vector<Op> &ops, PartnerID author) override;
    QCoro::Task<void> sendNow(std::vector<Op> ops);
    // Saves still running or waiting finish; for tests and benchmarks.
    void waitForSnapshots() { m_snapshots.waitIdle(); }
    SnapshotWriter &snapshotWriter() { return m_snapshots; }
    // Whether a note-expiry wait is scheduled.
    bool isExpiryScheduled() const { return m_expiryTask.isActive(); }
    // How many whole-board changes from the room or this computer have been made; a fetched
    // board is dropped when this moved while it was under way.
    quint64 boardChangeCount() const { return m_session->boardChanges(); }
    // The room session part, for tests.
    RoomSession &roomSession() const { return *m_session; }

    // ---- Platform services, launch and shut-down, presence, weather, window key and calendar.

    LocationCoordinator *location() const { return m_location.get(); }
    Permissions *permissions() const { return m_permissions.get(); }
    // Once the application has finished launching: desktop windows, music, location, faces, the
    // login item on the first launch, the permission states and the session restore.
    void start();
    // At quit: stops the room's messages and the music, closes the desktop windows and starts
    // the room connection's shut-down. A second call changes nothing more.
    void shutdown();
    // The application came to the front: permissions, contacts access and location re-read.
    void applicationBecameActive();
    // This computer's now playing and place, as the music watcher and the location coordinator
    // hand them over; each schedules a presence message.
    void publishNowPlaying(const std::optional<NowPlaying> &value);
    void publishHere(const std::optional<Here> &value);
    // Sends this computer's presence at once (after a welcome); a delayed send still goes out.
    void republishPresence() override;
    // The map key for the city views: waits up to 20 s for a token, then asks the room.
    QCoro::Task<std::optional<QString>> windowKey();
    // Asks the room for the calendar-connection page and opens it.
    QCoro::Task<void> connectCalendar();
    void openMyWindow();
    void closeMyWindow();
    void openLocationPrivacySettings();

    // ---- Pictures, the pomodoro card and the partner's notifications.

    // Where new pictures go to be shown at once: the board's image store.
    using MediaSetter = std::function<void(const QImage &, const QUuid &)>;
    void setMediaSetter(MediaSetter setter) { m_mediaSetter = std::move(setter); }
    // Prepares the bytes as a photo print, caches and shows it, stages and selects a new item, and
    // uploads it while paired; the item's id, or none when the bytes make no picture. The model
    // may be gone when it ends (then none).
    QCoro::Task<std::optional<QUuid>> addPhoto(QByteArray bytes, QPointF at);
    // The same for a cut-out sticker; never fails.
    QUuid addSticker(const Sticker &sticker, QPointF at);
    // Media ids of the held couple's pictures not uploaded yet, as listed now; for tests.
    QList<QUuid> pendingUploads() const;
    // Uploads every listed picture of the couple held that is not on its way already.
    void retryUploads();

    // An action on the pomodoro card as its caller saw it; a change goes to the room at once.
    void block(const BlockCard::Action &action, const BoardItem &item);
    // The card reports that its block rang: the end sound, once per block end, if this computer
    // takes part in it.
    void blockRang(const BoardItem &item);
    const std::optional<Date> &lastBlockRang() const { return m_lastBlockRang; }

    // The desktop notification about a batch of the partner's items, and its body text.
    void notify(const std::vector<BoardItem> &items);
    QString summary(const std::vector<BoardItem> &items) const;

Q_SIGNALS:
    void tokenChanged();
    void boardChanged();
    void presenceChanged();
    void connectionChanged();
    void pendingBatchesChanged();
    void lastSendQueuedChanged();
    void lastSendFailedChanged();
    void arrivingChanged();
    void fallingChanged();
    void showsBoardOnDesktopChanged();
    void locationSettingsUnavailableChanged();
    void partnerNamesChanged();
    void syncClientChanged();
    void wallpaperChanged();
    void quickNoteRequestChanged();
    void quickNoteTextChanged();
    void pendingPictureChanged();
    void markerRequestChanged();
    void pairingChanged();
    void onboardingChanged();
    void isPresentingBoardPageChanged();
    void myDisplayNameChanged();
    void isSettlingChanged();
    void connectionRejectedChanged();
    void arrivalChanged();
    void keychainLockedChanged();
    void lastBlockRangChanged();
    void contactsAccessChanged();
    // The board link, the join code or whether one is being minted changed.
    void sharingChanged();
    void pendingLinkChanged();

private:
    // Field writers: each emits its signal only for a different value.
    void setToken(const std::optional<CoupleToken> &value);
    // The presence's own slot, the names by slot and the faces follow a change of this computer's
    // slot; part of setToken.
    void followMySlot();
    void setBoard(Board value);
    void setPresence(const BoardPresence &value) override;
    void setArriving(const QSet<QUuid> &value);
    void setFalling(const QSet<QUuid> &value);
    void setBoardStore(const std::optional<BoardStore> &value);
    void setArrival(const std::optional<Arrival> &value);
    void setKeychainLocked(bool value);

    Date now() const { return m_env.now(); }
    void saveSnapshot();
    void setLiveItemIds();

    // What the room session changes here (RoomSession::Host).
    void showBoard(Board board) override;
    void replaceBoard(Board board) override;
    void adoptPaired(const std::vector<PartnerID> &paired) override;
    void adoptNames(const SlotNames &names) override;
    std::vector<std::vector<Op>> heldBatches() const override;

    // Names.
    void onPartnerNamesChanged();
    void sayMyName(const QString &name);

    static QCoro::Task<MediaLoadResult> loadMedia(QPointer<AppModel> model, QUuid id);

    // Never paired and holding no token: takes up an invite the room holds for this computer, if any.
    QCoro::Task<void> attemptHandoff();
    // The arrival shown now goes once it has shown for its time, unless a newer one came.
    void clearArrivalSoon();

    // Pairing.
    PairingClient pairingClient() const;
    // The room-call ritual, for the couple this computer holds (a token must be held): the call is
    // made with the token, this computer's pairing client and the model's lifetime, and whatever
    // it throws is kept as its failure (wrapped: a task cannot carry an exception_ptr as its value).
    template <typename T>
    struct RoomAnswer {
        std::optional<T> value; // none when the call failed
        std::exception_ptr failure;
    };
    template <typename T>
    using RoomCall = std::function<QCoro::Task<T>(const PairingClient &, const CoupleToken &, CancelToken)>;
    template <typename T>
    QCoro::Task<RoomAnswer<T>> callRoom(RoomCall<T> call);
    // The ritual for the room's operations that answer nothing: only the failure, or none.
    using CoupleCall = QCoro::Task<void> (PairingClient::*)(QString, QString, CancelToken) const;
    struct CallOutcome {
        std::exception_ptr failure;
    };
    QCoro::Task<CallOutcome> callForCouple(CoupleCall call);
    void setSettling(bool value);
    void setShareCode(const std::optional<ShareCode> &value);
    void setMintingCode(bool value);
    void setContactsAccess(ContactsAccess value);
    void setPendingLink(const std::optional<PendingLink> &value);
    QCoro::Task<void> adoptJoined(PairingClient::Joined joined, bool wasPaired);
    QCoro::Task<void> keep(PairingClient::Invite link, QString coupleId);
    QCoro::Task<void> rememberLink(QString inviteId, QString coupleId);
    void unlink();
    void forgetPreviousBoard();
    BoardPresence freshPresence() const;
    // Whether this computer is on a board, or was and its token has not been read back yet.
    bool isPaired() const;
    // Runs a link now: no question asked.
    void actOnDeepLink(const QString &text);
    void actOnUniversalLink(const QString &text);
    // Whether a link would move this computer to a board (a claim or a token) and must ask first.
    bool needsConsent(const PendingLink &link) const;
    // Runs a link, or holds it for a yes when it would move this computer to another board.
    void route(const PendingLink &link);
    void act(const PendingLink &link);
    // The invite identifier of an invite link (a "join-invite" link or a web link), else none.
    std::optional<QString> inviteOf(const PendingLink &link) const;
    // An invite link of the board this computer is on (or was on, while refused) runs without a
    // question: the room says which board the link is of before anything is claimed.
    QCoro::Task<void> askAboutInvite(PendingLink link, QString inviteId);

    // Restore. `store` must outlive the call (the caller's local does).
    QCoro::Task<std::optional<Board>> loadSnapshot(const BoardStore &store);

    // The partner's operations and falls.
    static QCoro::Task<void> fall(QPointer<AppModel> model, std::vector<Op> ops, Date at, CancelToken cancel);
    static QCoro::Task<void> clearArrivingLater(QPointer<AppModel> model, CancelToken cancel);

    // Expiry.
    void scheduleExpiry(std::optional<double> after = std::nullopt);
    static QCoro::Task<void> expiryTask(QPointer<AppModel> model, double delay, CancelToken cancel);
    QCoro::Task<void> bringDownExpiredNotes(CancelToken cancel);

    // Music (started by the launch's music flow).
    void buildMusicWatcher();

    // Platform services and presence.
    void buildLocation();
    void buildPermissions(bool hasRunBefore);
    void wirePresence();
    void startMusic();
    void sendPresence();
    void refreshWeather();
    std::shared_ptr<WeatherFetching> weatherFetcher(CancelToken cancel) const;
    void enableLaunchAtLoginOnce();
    static QCoro::Task<void> refreshPermissions(QPointer<AppModel> model);
    void takeWeather(double lat, double lon, const Weather &weather);
    void setMyCalendarStatus(CalendarStatus status);

    // Pictures and the pomodoro card.
    void setLastBlockRang(const std::optional<Date> &value);
    void welcomed() override;
    // The join code offered here is asked after: someone may have come by it.
    void rosterHeard() override;
    QCoro::Task<void> checkShareCode();
    // Starts the upload of a listed picture unless one runs; `bytes` none: read from the cache.
    void startUpload(const QUuid &mediaId, std::optional<QByteArray> bytes);
    static QCoro::Task<void> upload(QPointer<AppModel> model, CoupleToken token, QUuid mediaId,
                                    std::optional<QByteArray> bytes);
    // Reads the couple's list of uploads into memory once; false when the model went meanwhile.
    static QCoro::Task<bool> loadUploads(QPointer<AppModel> model, QString coupleId);
    static QCoro::Task<void> retryUploadsOf(QPointer<AppModel> model, QString coupleId);
    // Lists and uploads a new picture while paired.
    void uploadNew(const QUuid &mediaId, const QByteArray &bytes);
    QUuid stagePicture(Payload payload, QPointF at);

    AppModelEnvironment m_env;
    AppPaths m_paths;
    SnapshotWriter m_snapshots;

    std::optional<CoupleToken> m_token;
    Board m_board;
    BoardPresence m_presence;
    EditorModel *m_editor = nullptr;
    QSet<QUuid> m_arriving;
    QSet<QUuid> m_falling;
    TaskSlot m_expiryTask;
    bool m_showsBoardOnDesktop = true;
    bool m_locationSettingsUnavailable = false;
    // The connection to the room: its client and outbox, and the messages it reads.
    std::unique_ptr<RoomSession> m_session;
    // This computer's edits on their way to the room, and those held back.
    std::unique_ptr<Outgoing> m_outgoing;
    std::shared_ptr<DesktopWindows> m_wallpaper;
    std::unique_ptr<MusicWatcher> m_musicWatcher;
    TaskSlot m_musicTask;
    TaskSlot m_arrivalClearTask;
    std::optional<BoardStore> m_boardStore;
    int m_quickNoteRequest = 0;
    std::optional<QString> m_quickNoteText;
    std::optional<PendingPicture> m_pendingPicture;
    int m_markerRequest = 0;
    PairingPhase m_pairing;
    std::optional<Arrival> m_arrival;
    std::optional<OnboardingStep> m_onboarding;
    bool m_isPresentingBoardPage = false;
    DisplayNames *m_names = nullptr;
    PresencePublisher *m_publisher = nullptr;
    WeatherLookup *m_weather = nullptr;
    TaskSlot m_nameTask;
    bool m_isSettling = false;
    std::optional<BoardLink> m_boardLink;
    std::optional<ShareCode> m_shareCode;
    std::optional<double> m_shareCodeLifetime;
    bool m_isMintingCode = false;
    bool m_keychainLocked = false;
    ContactsAccess m_contactsAccess = ContactsAccess::notDetermined;
    std::shared_ptr<ContactCard> m_contacts;
    std::unique_ptr<LocationCoordinator> m_location;
    std::unique_ptr<Permissions> m_permissions;
    std::shared_ptr<LoginItem> m_loginItem;
    QMetaObject::Connection m_musicConnection;
    bool m_activationObserved = false;
    // After shutdown() the music is never watched again.
    bool m_shutDown = false;
    FaceSetter m_faceSetter;
    MediaSetter m_mediaSetter;
    std::optional<Date> m_lastBlockRang;
    std::unique_ptr<PendingUploads> m_uploads;
    std::optional<PendingLink> m_pendingLink;
    // Counts the joining links that arrive while paired, so that one the room was asked about gives
    // way to a newer one.
    int m_linkTurn = 0;

    // Cancelled when the model goes: ends the waits of tasks that no field holds.
    CancelSource m_lifetime;
    bool m_boardLinkSetMeanwhile = false;
};

} // namespace plinket
