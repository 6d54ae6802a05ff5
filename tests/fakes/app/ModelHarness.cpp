/*
 * Assembles an app model from fakes and drives it without real waiting. build() fills the
 * environment with the harness's own objects, so a test can script and inspect them while the
 * model uses them. Messages go in through the current fake socket, and sent texts are read back
 * from the sockets. Progress comes from alternating two steps: settleAll() runs what is ready,
 * then the fake sleeper moves virtual time.
 */
#include "fakes/app/ModelHarness.h"

#include "fakes/TaskRunning.h"
#include "platform/contacts/ContactCard.h"

#include <QNetworkReply>

namespace plinket::test {

namespace {

// The harness's store, failing the first reads of the token when the test asks for it.
class FlakySecrets final : public SecretStore {
public:
    FlakySecrets(std::shared_ptr<FakeSecretStore> store, int *failures) : m_store(std::move(store)), m_failures(failures) {}
    QCoro::Task<SecretRead> read(QString account) override
    {
        // Only reads of this account use up a failure: with the counter at 2, the first two fail
        // and the third reaches the store.
        if (account == QLatin1String("joinToken") && *m_failures > 0) {
            --*m_failures;
            co_return SecretRead::failure(-25308, QStringLiteral("locked"));
        }
        co_return co_await m_store->read(account);
    }
    QCoro::Task<SecretOutcome> write(QString account, QByteArray bytes) override
    {
        co_return co_await m_store->write(account, bytes);
    }
    QCoro::Task<SecretOutcome> remove(QString account) override { co_return co_await m_store->remove(account); }

private:
    std::shared_ptr<FakeSecretStore> m_store;
    // Points at the harness's counter, so a test can change it after the model is built; the
    // harness must outlive this store.
    int *m_failures;
};

} // namespace

QString testToken(const QString &coupleId, PartnerID slot)
{
    return QStringLiteral("pk1.%1.%2.s3cretfortests").arg(coupleId, slot == PartnerID::a ? QStringLiteral("a") : QStringLiteral("b"));
}

// The member dir is declared before root, so the temporary folder exists when its path is asked
// for here.
ModelHarness::ModelHarness(const QString &givenRoot) : root(givenRoot.isEmpty() ? dir.path() : givenRoot)
{
    settings = std::make_unique<QSettings>(root + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    // Snapshot fetches go to a server that answers only when the test says so.
    settings->setValue(QStringLiteral("serverURL"), snapshots.url().toString());
    // The public services go nowhere (a closed port refuses at once): nothing leaves this computer.
    settings->setValue(QStringLiteral("openMeteoURL"), QStringLiteral("http://127.0.0.1:1"));
    settings->setValue(QStringLiteral("geocoderURL"), QStringLiteral("http://127.0.0.1:1"));
}

ModelHarness::~ModelHarness()
{
    // The model goes first because its environment holds plain pointers to the settings, the
    // network and the player events.
    m_model.reset();
    // A snapshot fetch still in flight holds its client: end it before the network goes, or its
    // coroutine would wait for ever.
    snapshots.drain(200);
    // Aborting finishes a reply, and settling the events afterwards lets whatever was waiting on
    // it resume.
    for (QNetworkReply *reply : network.findChildren<QNetworkReply *>())
        reply->abort();
    settleEvents();
}

AppModel &ModelHarness::build(bool withWindows, bool settle)
{
    // The old model is gone before its successor opens the same root and settings.
    m_model.reset();
    AppModelEnvironment env;
    env.root = root;
    env.settings = settings.get();
    env.secrets = std::make_shared<FlakySecrets>(secrets, &tokenReadFailures);
    env.network = &network;
    env.transport = socketTransport ? socketTransport : std::static_pointer_cast<WebSocketTransport>(transport);
    env.sleeper = sleeper;
    // Capturing the shared pointer keeps the sleeper alive as long as the clock. A sleeper reading
    // 60 gives 1750000060.
    env.now = [sleeper = sleeper] { return Date(harnessEpoch + sleeper->now()); };
    env.syncConfiguration.heartbeatInterval = heartbeatInterval;
    env.outboxWorker = outboxWorker;
    env.musicScripts = scripts;
    env.playerEvents = &players;
    env.contacts = contacts ? contacts : std::make_shared<NullContactCards>();
    // The model owns the authority; the harness keeps a QPointer, which turns null when the model
    // deletes it.
    env.locationAuthority = [this]() -> std::unique_ptr<LocationAuthority> {
        auto authority = std::make_unique<FakeLocationAuthority>(locationStatus);
        locationAuthority = authority.get();
        return authority;
    };
    env.locationPipeline = [this](std::function<void()>) {
        return std::pair<std::shared_ptr<LocationSource>, std::shared_ptr<PlaceNaming>>(locationSource, placeNamer);
    };
    env.notifications = notifications;
    env.settingsPanes = panes;
    env.loginItem = loginItem;
    env.sounds = sounds;
    env.openUrl = [this](const QUrl &url) { openedUrls.append(url); };
    m_model = std::make_unique<AppModel>(std::move(env));
    if (withWindows)
        m_model->setWallpaper(windows);
    if (settle)
        settleAll();
    // Forgets the calls recorded while building, so a test sees only those that follow.
    windows->reset();
    return *m_model;
}

void ModelHarness::restoreWith(const QString &token)
{
    secrets->items.insert(QStringLiteral("joinToken"), token.toUtf8());
    runAdvancing(m_model->restoreSession());
}

std::shared_ptr<FakeWebSocketConnection> ModelHarness::room()
{
    // Settling first lets a connection attempt already under way reach the transport, so the last
    // connection is the current one.
    settleAll();
    return transport->lastConnection();
}

void ModelHarness::deliver(const ServerMessage &message)
{
    room()->deliverText(QString::fromStdString(Wire::dump(message.toJson())));
    settleAll();
}

void ModelHarness::welcome(const Board &board, std::vector<PartnerID> online)
{
    ServerMessage::Welcome w;
    w.board = board;
    w.roster = std::move(online);
    deliver(w);
}

QStringList ModelHarness::sentBatchIds() const
{
    QStringList ids;
    for (const auto &connection : transport->connections()) {
        for (const QString &text : connection->sentTexts()) {
            // Heartbeats are skipped before parsing; of the rest, only texts of type "ops" carry a
            // batch to list.
            if (text == SyncClient::heartbeatFrame)
                continue;
            const Json json = Wire::parse(text.toStdString());
            if (json.value("type", "") == "ops")
                ids.append(QString::fromStdString(json.at("batchId").get<std::string>()).toLower());
        }
    }
    return ids;
}

void ModelHarness::settleAll()
{
    // A finished file job can wake code that posts another, so one pass may not be enough. If the
    // count goes from 3 to 4 during a round, a further round runs; the loop ends when a round
    // posts nothing.
    for (;;) {
        const int posted = outboxWorker->posted();
        outboxWorker->waitForDone();
        settleEvents();
        if (outboxWorker->posted() == posted)
            return;
    }
}

void ModelHarness::advance(double seconds)
{
    // Work that is ready may still have to start its wait, so it runs before time moves.
    settleAll();
    sleeper->advance(seconds);
    settleAll();
}

} // namespace plinket::test
