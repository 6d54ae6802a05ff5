#pragma once

// One seeded run: two computers of one couple (each a SyncClient over its own outbox folder, with
// a board kept as the app keeps it) and the room's hub over its database file, joined by the
// simulated network. Every choice comes from one std::mt19937_64 seeded with the run's seed, and
// nothing waits for real, so a seed replays the same run. (One order is not the run's: a stopping
// room closes its sockets in the order of their addresses, so a trace may list those closes either
// way round; the computers only wait after them, and nothing else follows from it.)
//
// Each step is one of: a batch of edits from one side, delivering messages, cutting a computer's
// connection or bringing it back, waking a client that waits to reconnect, restarting the room on
// its database file (it may stay down for a while), restarting a computer from its outbox on disk.
// After the last step everything comes back and drains; then the room's board and both computers'
// boards must all equal the board the edits made (every acknowledged edit kept, no deleted item
// back). After every step, no board may hold an item whose deletion it has already seen.

#include "SimulatedNetwork.h"

#include "RoomCommitter.h"
#include "core/board/Board.h"
#include "core/sync/CoupleToken.h"
#include "core/sync/DurableOutbox.h"
#include "core/sync/SyncClient.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace plinket::convergence {

class ConvergenceRun;

// One partner's computer, reduced to what the app does with the room: it edits its board and
// sends each batch; a welcome replaces the board, with this computer's unacknowledged batches laid
// over it again; the partner's batches are applied as they come.
class Computer {
public:
    Computer(ConvergenceRun &run, PartnerID side, QString outboxFolder, CoupleToken token);
    ~Computer();

    // Opens the outbox on its folder, makes the client and connects.
    void start();
    // Shuts the client down as the app does when it quits; what it would have written as its
    // snapshot file is what start() begins with (a board read back from JSON knows no deletions).
    void stop();
    bool isRunning() const { return bool(m_client); }

    void edit(std::vector<Op> ops, const QUuid &batchId);
    void wake() { m_sleeper->wake(); }
    bool isWaiting() const { return m_sleeper->isSleeping(); }

    PartnerID side() const { return m_side; }
    const Board &board() const { return m_board; }
    DurableOutbox &outbox() const { return *m_outbox; }
    SyncClient &client() const { return *m_client; }

private:
    QCoro::Task<void> consume(std::shared_ptr<SyncClient> client, std::shared_ptr<bool> ended);
    QCoro::Task<void> sendOne(std::shared_ptr<SyncClient> client, std::vector<Op> ops, QUuid batchId);
    void handle(const ServerMessage &message);

    ConvergenceRun &m_run;
    const PartnerID m_side;
    const QString m_folder;
    const CoupleToken m_token;
    std::shared_ptr<SimulatedTransport> m_transport;
    std::shared_ptr<ManualSleeper> m_sleeper;
    std::shared_ptr<DurableOutbox> m_outbox;
    std::shared_ptr<SyncClient> m_client;
    std::shared_ptr<bool> m_consumerEnded;
    Board m_board;
};

class ConvergenceRun {
public:
    // The run keeps its files (room database, outbox folders) under `folder`.
    ConvergenceRun(quint64 seed, const QString &folder);
    ~ConvergenceRun();

    // Runs the steps, drains and checks. Empty when everything held; otherwise what broke, with
    // the seed and the step.
    QString run(int steps);
    // As the app stacks a board while its people come and go: after `steps` seeded steps, one
    // computer puts up many items in one batch and one more in another, each over all the others,
    // then raises one of the first over them all; the partner's computer leaves and a new computer
    // of the partner's joins. Once everything has drained, the room, both computers and what each
    // would store must hold every item with the same z, so that they stack alike.
    QString runStacking(int steps);

    // ---- For the computers.
    SimulatedNetwork &network() { return m_network; }
    // Lets every coroutine woken so far run, and the room store and acknowledge what it took in.
    void settle();
    // With PLINKET_CONVERGENCE_TRACE set, what happens is printed step by step.
    void trace(const QString &what);
    // The first failure is kept; later ones are dropped.
    void fail(const QString &what);
    // The clock every computer and the room apply with (see the .cpp for why it stands still).
    static Date applyClock();

private:
    struct ItemRecord {
        struct Deletion {
            QUuid batchId;
            PartnerID side;
        };
        std::vector<BoardItem> versions;
        std::vector<Deletion> deletions; // the batches that delete it
        std::int64_t deletedAt = 0;      // the newest deletion's time
        bool dead = false;            // a deletion was made: no version may follow
        bool holdsInk = false;        // ink is drawn on it: it is never deleted
        QSet<QPair<qint64, int>> stamps; // (updatedAt ms, author) of its versions
    };

    void step();
    void steps(int count);
    void editStep(Computer &computer);
    void stackingSteps();
    void send(Computer &computer, std::vector<Op> ops);
    BoardItem placed(Computer &computer, std::int64_t z);
    // The partner's computer leaves for good and a new one of theirs joins, with nothing of its own.
    void replaceComputer(PartnerID side);
    void checkStackedAlike();
    std::optional<Op> newItem(PartnerID side);
    std::optional<Op> editItem(Computer &computer);
    std::optional<Op> deleteItem(Computer &computer, const QUuid &batchId);
    std::optional<Op> changeBackground(Computer &computer, const QUuid &batchId);
    bool mayChangeBackground(PartnerID side) const;
    Date stampFor(const QUuid &id, PartnerID author, std::optional<std::int64_t> wanted);
    void startRoom();
    void stopRoom();
    void drain();
    void checkNoDeletedItemIsBack();
    void checkConverged();
    Board expectedBoard() const;
    std::optional<Board> roomBoard();
    QUuid nextId();
    std::uint64_t below(std::uint64_t n) { return m_random() % n; }
    Computer &computer(PartnerID side) { return *m_computers[std::size_t(side)]; }

    const quint64 m_seed;
    const QString m_folder;
    std::mt19937_64 m_random;
    SimulatedNetwork m_network;
    std::unique_ptr<RoomCommitter> m_committer;
    std::unique_ptr<RoomHub> m_hub;
    QString m_coupleId;
    std::array<std::unique_ptr<Computer>, 2> m_computers;
    int m_replacedComputers = 0;

    int m_step = 0;
    QString m_failure;
    std::int64_t m_nowMs = 0;     // the time of the newest edit
    QHash<QUuid, ItemRecord> m_items;
    std::vector<QUuid> m_itemOrder; // in the order they were made, for choices that replay
    int m_live = 0;                 // items made and not deleted
    std::vector<QUuid> m_dying;     // deleted, perhaps still on a board
    // The background changes in the order they were made, with their side and batch.
    struct BackgroundChange {
        PartnerID side;
        QUuid batchId;
        BackgroundID background;
    };
    std::vector<BackgroundChange> m_backgrounds;
};

} // namespace plinket::convergence
