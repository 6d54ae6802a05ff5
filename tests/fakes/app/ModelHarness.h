#pragma once

// One app model on its own: a temporary folder, a settings file, an in-memory secret store,
// recording desktop windows, scripted room sockets, a snapshot server that answers when told, and
// virtual time (the clock moves only with the fake sleeper).

#include "fakes/FakePlayerEvents.h"
#include "fakes/FakeScriptRunner.h"
#include "fakes/FakeSleeper.h"
#include "fakes/FakeWebSocketTransport.h"
#include "fakes/FakeLocationSource.h"
#include "fakes/FakePlaceNamer.h"
#include "fakes/platform/FakeLocationAuthority.h"
#include "fakes/platform/FakeLoginItem.h"
#include "fakes/platform/FakeNotificationCenter.h"
#include "fakes/platform/FakeSecretStore.h"
#include "fakes/platform/RecordingSettingsPanes.h"
#include "fakes/app/HeldHttpServer.h"
#include "fakes/app/FakeSoundPlayer.h"
#include "fakes/app/RecordingDesktopWindows.h"
#include "app/model/AppModel.h"

#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

namespace plinket::test {

// The virtual clock's start: whole seconds, so stamps round the same on every run.
inline constexpr double harnessEpoch = 1'750'000'000;

// "pk1.<couple>.<slot>.<secret>" with a fixed secret.
QString testToken(const QString &coupleId, PartnerID slot);

// The model's outbox worker, counting the file calls handed to it.
class CountingWorker final : public SerialWorker {
public:
    ~CountingWorker() override { waitForDone(); }
    void post(std::function<void()> job) override
    {
        ++m_posted;
        SerialWorker::post(std::move(job));
    }
    int posted() const { return m_posted; }

private:
    std::atomic<int> m_posted = 0;
};

class ModelHarness {
public:
    // A fresh temporary root, or the given one (to build a model again on the same folder).
    explicit ModelHarness(const QString &root = {});
    ~ModelHarness();

    Date now() const { return Date(harnessEpoch + sleeper->now()); }

    // Builds the model (replacing one built before) with the harness's environment; the desktop
    // windows are handed over unless `withWindows` is false.
    // With `settle` false, nothing that the building started has run yet when it returns.
    AppModel &build(bool withWindows = true, bool settle = true);
    AppModel &model() { return *m_model; }
    void destroyModel() { m_model.reset(); }

    // Stores the token in the secret store and runs the session restore to its end.
    void restoreWith(const QString &token);
    // The socket of the current connection, opened once the client has started connecting.
    std::shared_ptr<FakeWebSocketConnection> room();
    // Hands the message to the model through the current socket and lets it be handled.
    void deliver(const ServerMessage &message);
    // A welcome with this board, the partner online and both places taken.
    void welcome(const Board &board, std::vector<PartnerID> online = {PartnerID::a, PartnerID::b});
    // The "ops" texts sent on every socket so far, as batch identifiers in order.
    QStringList sentBatchIds() const;
    // Runs the task to its end, moving virtual time from one wait to the next while it waits.
    template <typename T>
    void runAdvancing(QCoro::Task<T> task)
    {
        auto done = std::make_shared<bool>(false);
        [](QCoro::Task<T> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
            try {
                co_await t;
            } catch (...) {
            }
            *d = true;
        }(std::move(task), done);
        for (int round = 0; round < 10000 && !*done; ++round) {
            settleAll();
            if (!*done)
                sleeper->advanceToNextDeadline();
        }
        settleAll();
    }
    // Moves virtual time and lets everything that wakes run.
    void advance(double seconds);
    void settle() { settleAll(); }
    // Lets everything that is ready run, the outbox's file calls included, until nothing is left.
    void settleAll();

    QTemporaryDir dir;
    QString root;
    std::unique_ptr<QSettings> settings;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    // This many reads of the token fail (a locked store) before the store answers.
    int tokenReadFailures = 0;
    QNetworkAccessManager network;
    std::shared_ptr<FakeEventLog> log = std::make_shared<FakeEventLog>();
    std::shared_ptr<FakeWebSocketTransport> transport = std::make_shared<FakeWebSocketTransport>(log);
    std::shared_ptr<CountingWorker> outboxWorker = std::make_shared<CountingWorker>();
    // When set, the model talks through this one instead (a real room).
    std::shared_ptr<WebSocketTransport> socketTransport;
    std::shared_ptr<FakeSleeper> sleeper = std::make_shared<FakeSleeper>();
    // The sync client's heartbeat, in seconds; none by default, so that time can pass in silence.
    double heartbeatInterval = 0;
    std::shared_ptr<FakeScriptRunner> scripts = std::make_shared<FakeScriptRunner>();
    FakePlayerEvents players;
    HeldHttpServer snapshots;
    // The address book; none means the model's own null backend.
    std::shared_ptr<ContactCard> contacts;
    std::shared_ptr<RecordingDesktopWindows> windows = std::make_shared<RecordingDesktopWindows>();
    // Platform services: the location authorisation of the model built last (owned by it), its
    // position source and namer, the notification server, settings pages, login item and the
    // web pages opened.
    LocationAuthorization locationStatus = LocationAuthorization::allowed;
    QPointer<FakeLocationAuthority> locationAuthority;
    std::shared_ptr<FakeLocationSource> locationSource = std::make_shared<FakeLocationSource>();
    std::shared_ptr<FakePlaceNamer> placeNamer = std::make_shared<FakePlaceNamer>();
    std::shared_ptr<FakeNotificationCenter> notifications = std::make_shared<FakeNotificationCenter>();
    std::shared_ptr<RecordingSettingsPanes> panes = std::make_shared<RecordingSettingsPanes>();
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    std::shared_ptr<FakeSoundPlayer> sounds = std::make_shared<FakeSoundPlayer>();
    QList<QUrl> openedUrls;

private:
    std::unique_ptr<AppModel> m_model;
};

} // namespace plinket::test
