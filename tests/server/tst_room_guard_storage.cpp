// What the room stores under attack: a couple whose board cannot be stored fails alone, deletions
// are written as they change and bounded per couple without letting a deleted item come back,
// join codes are kept only as keyed digests, the room's files are its user's alone, and pictures
// no board names are pruned.

#include "RoomTestSupport.h"
#include "SqliteRoomStorage.h"
#include "support/BoardSamples.h"
#include "core/sync/Messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace plinket;
using namespace plinket::test;

namespace {

QString str(const Json &j, const char *key)
{
    return j.contains(key) && j[key].is_string() ? QString::fromStdString(j[key].get<std::string>()) : QString();
}

// The room's database with hooks a test sets: a commit that waits, a couple whose board cannot be
// stored, and a count of deletion rows written.
struct Hooks {
    std::atomic<bool> holdCommits = false;
    std::atomic<int> heldCommits = 0;
    QString poisoned;
    std::atomic<qint64> tombstoneRows = 0;
};

class HookedStorage final : public RoomStorage {
public:
    HookedStorage(const QString &path, std::shared_ptr<Hooks> hooks) : m_inner(path), m_hooks(std::move(hooks)) {}

    void transaction(const std::function<void()> &fn) override
    {
        if (m_hooks->holdCommits) {
            ++m_hooks->heldCommits;
            while (m_hooks->holdCommits)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_inner.transaction(fn);
    }
    void insertCouple(const RoomCouple &c, const StoredBoard &b) override { m_inner.insertCouple(c, b); }
    std::optional<RoomCouple> couple(const QString &id) override { return m_inner.couple(id); }
    void updateSlot(const QString &id, PartnerID p, const RoomSlot &s) override { m_inner.updateSlot(id, p, s); }
    void insertInvite(const RoomInvite &i) override { m_inner.insertInvite(i); }
    std::optional<RoomInvite> invite(const QByteArray &h) override { return m_inner.invite(h); }
    void markInviteUsed(const QByteArray &h, std::int64_t at) override { m_inner.markInviteUsed(h, at); }
    void revokeInvites(const QString &id) override { m_inner.revokeInvites(id); }
    bool hasLiveCode(const QString &c, std::int64_t now) override { return m_inner.hasLiveCode(c, now); }
    RoomCode insertCode(const RoomCode &c) override { return m_inner.insertCode(c); }
    std::optional<RoomCode> latestCode(const QString &c) override { return m_inner.latestCode(c); }
    void markCodeUsed(std::int64_t row, std::int64_t at) override { m_inner.markCodeUsed(row, at); }
    std::optional<StoredBoard> board(const QString &id) override { return m_inner.board(id); }
    void saveBoard(const QString &id, const std::string &json, std::int64_t forgotten, std::int64_t logAfter) override
    {
        if (id == m_hooks->poisoned)
            throw RoomStorageError("this board cannot be stored");
        m_inner.saveBoard(id, json, forgotten, logAfter);
    }
    void appendLog(const QString &id, const LoggedBatch &batch) override
    {
        if (id == m_hooks->poisoned)
            throw RoomStorageError("this batch cannot be stored");
        m_inner.appendLog(id, batch);
    }
    void saveTombstones(const QString &id, const TombstoneChanges &c) override
    {
        m_hooks->tombstoneRows += qint64(c.put.size() + c.removed.size()) + (c.replaceAll ? 1 : 0);
        m_inner.saveTombstones(id, c);
    }
    bool hasBatch(const QString &id, const QUuid &b) override { return m_inner.hasBatch(id, b); }
    void insertBatch(const QString &id, const QUuid &b, std::int64_t at) override { m_inner.insertBatch(id, b, at); }
    void prune(std::int64_t codes, std::int64_t batches) override { m_inner.prune(codes, batches); }
    std::vector<LoggedBatch> loggedBatches(const QString &id, std::int64_t after, bool recent) override
    {
        return m_inner.loggedBatches(id, after, recent);
    }
    std::int64_t lastLogSeq() override { return m_inner.lastLogSeq(); }
    void indexEarlierLog() override { m_inner.indexEarlierLog(); }
    void dropEarlierLog(const QString &id, std::int64_t upTo) override { m_inner.dropEarlierLog(id, upTo); }
    void trimLog(std::int64_t before) override { m_inner.trimLog(before); }

private:
    SqliteRoomStorage m_inner;
    std::shared_ptr<Hooks> m_hooks;
};

// A room on 127.0.0.1 over HookedStorage.
struct HookedRoom {
    explicit HookedRoom(int tombstones = 10'000, int checkpointEvery = 256)
    {
        config.listenAddress = QHostAddress::LocalHost;
        config.port = 0;
        config.dataDir = dir.path();
        config.tombstonesPerCouple = tombstones;
        config.checkpointEvery = checkpointEvery;
        start();
    }
    void start()
    {
        server = std::make_unique<RoomServer>(config, clock.clock(), [this] {
            return std::make_unique<HookedStorage>(dir.filePath(QStringLiteral("room.sqlite")), hooks);
        });
        QVERIFY(server->start().isEmpty());
        config.port = server->port();
        http.setBase(server->origin());
    }
    std::pair<Member, Member> pair()
    {
        const Json created = http.post(QStringLiteral("/couples"), Json{{"deviceId", "device-a"}}).json();
        const Member a{str(created, "coupleId"), str(created, "token"), QStringLiteral("a"), {}};
        const Member b = memberFrom(http.post(QStringLiteral("/invites/") + str(created["invite"], "id") + QStringLiteral("/claim"),
                                              Json{{"deviceId", "device-b"}}));
        return {a, b};
    }
    std::unique_ptr<RoomSocket> open(const Member &m)
    {
        auto socket = std::make_unique<RoomSocket>(server->origin(), m.coupleId, m.token, QStringLiteral("device-") + m.slot);
        if (!socket->waitOpen() || !socket->take(QStringLiteral("welcome")))
            return nullptr;
        return socket;
    }
    StoredBoard stored(const QString &coupleId) { return *SqliteRoomStorage(dir.filePath(QStringLiteral("room.sqlite"))).board(coupleId); }

    QTemporaryDir dir;
    FakeClock clock;
    RoomConfig config;
    std::shared_ptr<Hooks> hooks = std::make_shared<Hooks>();
    std::unique_ptr<RoomServer> server;
    HttpTestClient http{QUrl()};
};

// A batch of `count` deletions of items never seen, at times first + 0, 1, 2… seconds.
Json deletions(int from, int count, double first)
{
    std::vector<Op> ops;
    for (int i = 0; i < count; ++i)
        ops.push_back(Op::remove(uuidNumber(from + i), Date(first + i)));
    return ClientMessage::ops(QUuid::createUuid(), ops).toJson();
}

int mode(const QString &path)
{
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

} // namespace

class TestRoomGuardStorage : public QObject {
    Q_OBJECT
private slots:
    // The two couples' batches are committed in one round; one board cannot be stored, and only
    // that couple is told so. (The room tells nothing when a batch joins a round: the test gives
    // both a moment to arrive.)
    void oneCouplesFailedCommitFailsNoOtherCouple()
    {
        HookedRoom room;
        const auto [x, xb] = room.pair();
        const auto [y, yb] = room.pair();
        const auto [z, zb] = room.pair();
        auto sx = room.open(x);
        auto sy = room.open(y);
        auto sz = room.open(z);
        QVERIFY(sx && sy && sz);
        room.hooks->poisoned = x.coupleId;

        // A commit of z waits, so that the next round holds both x and y.
        room.hooks->holdCommits = true;
        sz->send(noteBatch(QUuid::createUuid(), uuidNumber(1), 1));
        QTRY_VERIFY(room.hooks->heldCommits > 0);
        sx->send(noteBatch(QUuid::createUuid(), uuidNumber(1), 1));
        const QUuid ofY = QUuid::createUuid();
        sy->send(noteBatch(ofY, uuidNumber(1), 1));
        QTest::qWait(50);
        room.hooks->holdCommits = false;

        const auto ack = sy->take(QStringLiteral("ack"));
        QVERIFY(ack);
        QCOMPARE(str(*ack, "batchId"), QString::fromStdString(Wire::uuidText(ofY)));
        QVERIFY(sz->take(QStringLiteral("ack")));
        const auto error = sx->take(QStringLiteral("error"));
        QVERIFY(error);
        QCOMPARE(str(*error, "code"), QStringLiteral("storage_failed"));
        QVERIFY(sx->waitClosed());
        QCOMPARE(sx->closeCode(), 1011);
        QVERIFY(sy->isOpen());
        QCOMPARE(room.http.get(QStringLiteral("/couples/") + y.coupleId + QStringLiteral("/snapshot"), y.token).status, 200);
    }

    // Thousands of deletions in batches of 100, each followed by a checkpoint: each writes what
    // changed, not every deletion the board holds; after a restart they are all still known.
    void deletionsAreStoredAsTheyChange()
    {
        HookedRoom room(10'000, 1);
        const auto [a, b] = room.pair();
        auto sa = room.open(a);
        QVERIFY(sa);
        constexpr int kBatches = 30;
        for (int i = 0; i < kBatches; ++i) {
            sa->send(deletions(i * 100, 100, 1'749'000'000 + i * 100));
            QVERIFY(sa->take(QStringLiteral("ack")));
        }
        // Every deletion once (and one mark of a first whole write): the whole set at each commit
        // would be fifteen times as many.
        QVERIFY2(room.hooks->tombstoneRows <= kBatches * 100 + kBatches,
                 qPrintable(QString::number(room.hooks->tombstoneRows)));
        QCOMPARE(room.stored(a.coupleId).tombstones.size(), kBatches * 100);

        sa.reset();
        room.server.reset();
        room.start();
        auto sb = room.open(b);
        QVERIFY(sb);
        BoardItem old = sampleItem(sampleNote(std::nullopt), uuidNumber(1234), 1, Date(1'749'000'000), PartnerID::b);
        sb->send(ClientMessage::ops(QUuid::createUuid(), {Op::upsert(old)}).toJson());
        QVERIFY(sb->take(QStringLiteral("ack")));
        const Board board = Board::fromJson(room.http.get(QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/snapshot"), a.token).json());
        QVERIFY(board.items.empty());
    }

    // Beyond the bound the oldest deletions are forgotten, but an old upsert of one of those
    // items still stays down, also after a restart; new items are taken.
    void deletionsAreBoundedWithoutResurrection()
    {
        HookedRoom room(1000, 1);
        const auto [a, b] = room.pair();
        auto sa = room.open(a);
        auto sb = room.open(b);
        QVERIFY(sa && sb);
        for (int i = 0; i < 15; ++i) {
            sa->send(deletions(i * 100, 100, 1'749'000'000 + i * 100));
            QVERIFY(sa->take(QStringLiteral("ack")));
        }
        const StoredBoard stored = room.stored(a.coupleId);
        QCOMPARE(stored.tombstones.size(), 1000);
        QVERIFY(!stored.tombstones.contains(uuidNumber(0)));
        QVERIFY(stored.tombstones.contains(uuidNumber(1499)));
        QCOMPARE(stored.forgottenBefore, std::int64_t(1'749'000'499'000));

        const auto resend = [&](RoomSocket &socket) {
            // Item 3 was deleted at 1,749,000,003 s; this version is older.
            BoardItem old = sampleItem(sampleNote(std::nullopt), uuidNumber(3), 1, Date(1'749'000'002), PartnerID::b);
            socket.send(ClientMessage::ops(QUuid::createUuid(), {Op::upsert(old)}).toJson());
            return socket.take(QStringLiteral("ack")).has_value();
        };
        QVERIFY(resend(*sb));
        QVERIFY(sa->noneOf(QStringLiteral("ops")));
        BoardItem fresh = sampleItem(sampleNote(std::nullopt), uuidNumber(9000), 1, Date(1'750'000'000), PartnerID::b);
        sb->send(ClientMessage::ops(QUuid::createUuid(), {Op::upsert(fresh)}).toJson());
        QVERIFY(sa->take(QStringLiteral("ops")));

        sa.reset();
        sb.reset();
        room.server.reset();
        room.start();
        auto again = room.open(b);
        QVERIFY(again);
        QVERIFY(resend(*again));
        const Board board = Board::fromJson(room.http.get(QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/snapshot"), a.token).json());
        QCOMPARE(board.items.size(), std::size_t(1));
        QCOMPARE(board.items.front().id, uuidNumber(9000));
    }

    // The digits of a join code are nowhere in the database, and they still work after a restart;
    // the database, the key and the pictures are readable by the room's user only.
    void codesAreKeptAsKeyedDigestsAndFilesArePrivate()
    {
        RoomFixture room;
        const Member a = room.createCouple(QStringLiteral("device-a"));
        const QString code = str(room.http().post(QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/codes"),
                                                  Json::object(), a.token).json(),
                                 "code");
        QCOMPARE(code.size(), 6);
        QCOMPARE(room.http().send("PUT", QStringLiteral("/couples/%1/media/%2").arg(a.coupleId, Wire::uuidText(uuidNumber(1)).c_str()),
                                  QByteArray("\x89PNG\r\n\x1a\n....", 12), a.token, {{"content-type", "image/png"}})
                     .status,
                 200);

        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(room.dataDir() + QStringLiteral("/room.sqlite")).constData(), &db,
                                 SQLITE_OPEN_READONLY, nullptr),
                 SQLITE_OK);
        sqlite3_stmt *q = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "SELECT code FROM codes", -1, &q, nullptr), SQLITE_OK);
        int rows = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            const QString stored = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
            QVERIFY(!stored.contains(code));
            QCOMPARE(stored.size(), 64);
            ++rows;
        }
        sqlite3_finalize(q);
        sqlite3_close(db);
        QCOMPARE(rows, 1);

        QCOMPARE(mode(room.dataDir() + QStringLiteral("/room.sqlite")), 0600);
        QCOMPARE(mode(room.dataDir() + QStringLiteral("/code.key")), 0600);
        QCOMPARE(mode(room.dataDir() + QStringLiteral("/media")), 0700);
        QCOMPARE(mode(room.dataDir() + QStringLiteral("/media/") + a.coupleId), 0700);
        QCOMPARE(mode(room.dataDir() + QStringLiteral("/media/") + a.coupleId + u'/' + Wire::uuidText(uuidNumber(1)).c_str()), 0600);

        room.restart();
        HttpTestClient http(room.url());
        const HttpResult joined = http.post(QStringLiteral("/codes/") + code + QStringLiteral("/claim"), Json{{"v", 2}, {"deviceId", "device-b"}});
        QCOMPARE(joined.status, 200);
    }

    // Pictures that no item names and that are older than 30 days go at the regular pruning;
    // named ones and new ones stay.
    void picturesNoBoardNamesArePruned()
    {
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        const auto put = [&](int n) {
            return room.http().send("PUT", QStringLiteral("/couples/%1/media/%2").arg(a.coupleId, Wire::uuidText(uuidNumber(n)).c_str()),
                                    QByteArray("\x89PNG\r\n\x1a\n....", 12), a.token, {{"content-type", "image/png"}}).status;
        };
        for (int n : {1, 2, 3})
            QCOMPARE(put(n), 200);
        RoomSocket sa(room.url(), a.coupleId, a.token);
        QVERIFY(sa.waitOpen());
        const BoardItem photo = sampleItem(PhotoPayload{uuidNumber(1), QStringLiteral("the lake"), Date(1690000000), 0.75},
                                           uuidNumber(50), 1, Date(1'749'999'000));
        sa.send(ClientMessage::ops(QUuid::createUuid(), {Op::upsert(photo)}).toJson());
        QVERIFY(sa.take(QStringLiteral("ack")));

        const QString folder = room.dataDir() + QStringLiteral("/media/") + a.coupleId + u'/';
        const QDateTime longAgo = QDateTime::fromMSecsSinceEpoch(room.clock().now() - 31LL * 24 * 3600 * 1000);
        for (int n : {1, 2}) {
            QFile file(folder + QString::fromStdString(Wire::uuidText(uuidNumber(n))));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
        room.restart(); // the room prunes as it starts, and every six hours
        QVERIFY(QFile::exists(folder + QString::fromStdString(Wire::uuidText(uuidNumber(1)))));
        QVERIFY(!QFile::exists(folder + QString::fromStdString(Wire::uuidText(uuidNumber(2)))));
        QVERIFY(QFile::exists(folder + QString::fromStdString(Wire::uuidText(uuidNumber(3)))));
    }
};

QTEST_GUILESS_MAIN(TestRoomGuardStorage)
#include "tst_room_guard_storage.moc"
