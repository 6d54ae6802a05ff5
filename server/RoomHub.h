#pragma once

// The WebSocket room of every couple: greets each connection with the board and who is there,
// answers heartbeats, applies batches of operations with BoardLogic to the room's board, passes
// them and presence on to the partner, and commits every change before it acknowledges it.
//
// A hub and its couples' sockets live on one event thread; the room runs several hubs, each couple
// always on the same one. Commits run on a thread of their own (RoomCommitter), shared by the
// hubs, and are grouped: what the rooms change
// while one commit waits for the disk is stored by the next, then acknowledged.
//
// What is stored of a batch is the batch itself, appended to the couple's log. The whole board is
// stored only at checkpoints: after `checkpointEvery` batches, once the oldest batch not in one is
// `checkpointAfter` old, and when the room closes. A room opening reads the last checkpoint and
// applies the batches logged after it, as they were applied the first time (RoomBoardLog). The partner
// receives a batch as soon as it is applied, before the commit: the sender's outbox keeps it until
// the acknowledgement, so a failed commit only means the sender sends it again (and applying it
// twice gives the same board). A failed commit drops the room's board from memory and closes
// the couple's connections, so that both computers start again from what is stored.
//
// A sender never hears its own batch back, but it does hear the deletions that beat its upserts
// (as the partner's, in an "ops" message to it alone): a computer back from away lays its
// unacknowledged batches over the welcome's board, which carries no deletions, and would show an
// item the partner deleted meanwhile for as long as it stays connected.

#include "PairingService.h"
#include "RoomBoardLog.h"
#include "RoomCommitter.h"
#include "RoomClock.h"
#include "RoomStorage.h"
#include "core/board/Board.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace plinket {

struct ServerMessage;
struct SlotNames;

class RoomPeer;

class RoomHub : public QObject {
    Q_OBJECT
public:
    // Large enough for a full batch of the largest items.
    static constexpr qint64 maxMessageBytes = 4 * 1024 * 1024;
    // Deletions older than this are forgotten; an upsert older still is refused by nobody then.
    static constexpr std::int64_t tombstoneLifetimeMs = 365LL * 24 * 3600 * 1000;

    struct Limits {
        std::chrono::milliseconds pingInterval{30'000};
        std::chrono::milliseconds idleTimeout{90'000};
        // What may wait to be written to one socket; beyond it the socket is closed with 1013.
        qint64 sendBufferBytes = 16LL * 1024 * 1024;
        // Deletions kept per couple, the newest.
        int tombstones = 10'000;
        int checkpointEvery = 256;
        std::chrono::milliseconds checkpointAfter{120'000};
        // Checkpoints one hub hands over in one job; the others wait for the next.
        int checkpointsPerJob = 2;
    };
    // Close code of a socket that did not read what the room sent it.
    static constexpr int closeCodeTryAgainLater = 1013;

    // `storage` (on the room's database) serves only this hub's thread; the committer, shared by
    // every hub, stores what the rooms change.
    RoomHub(std::unique_ptr<RoomStorage> storage, RoomCommitter &committer, RoomClock clock, Limits limits,
            QObject *parent = nullptr);
    // Hands what is still queued to the committer and closes every connection ("going away").
    ~RoomHub() override;

    // Takes a connection (moved to the hub's thread) whose unread request asks to become a
    // WebSocket at couples/<id>/ws: answers 401 without a current token of that couple, else
    // completes the upgrade and greets the socket. Every call below runs on the hub's thread.
    void upgrade(QTcpSocket *connection);
    // Takes an open socket of couples/<coupleId>/ws whose upgrade carried `authorization`, and
    // greets it. Without a current token of that couple it returns false and drops the peer
    // unanswered (the upgrade path answers 401 before it gets here).
    bool join(std::unique_ptr<RoomPeer> peer, const QString &coupleId, QByteArrayView authorization);

    bool isOnline(const QString &coupleId, PartnerID slot) const;
    // A couple's tokens, names or places changed: connections whose token is no longer current
    // are closed with 1008, and the others learn the new roster.
    void coupleChanged(const QString &coupleId);
    // Both places were filled for the first time: the red thread is tied.
    void pairCompleted(const QString &coupleId);
    // The board as the room holds it: the committed one, or newer by one commit round.
    std::optional<std::string> boardJson(const QString &coupleId);

    // Hands every change made since the last call to the committer (normally the event loop does
    // this right after the messages that made them).
    void commitPending();

private:
    class Connection;
    static QString describe(const Connection &c);
    struct Room {
        std::optional<Board> board;
        std::int64_t forgottenBefore = 0; // see StoredBoard
        std::vector<Connection *> members;
        std::array<std::optional<QByteArray>, 2> presence; // the last presence of each place, as sent
        int rounds = 0;                                    // commits on their way that hold this board
        // Batches applied since the last checkpoint handed to the committer, oldest first.
        std::vector<RoomBoardLog::Unfolded> unfolded;
        // Of those, the ones held by checkpoints on their way.
        std::size_t folding = 0;
        bool changedOutsideBatches = false; // the board changed in a way no batch in the log says
        bool checkpointQueued = false;
    };

    void adopt(std::unique_ptr<RoomPeer> peer, const RoomCaller &caller);
    void adoptPending();
    Room *loadRoom(const QString &coupleId);
    void welcome(Connection *c, Room &room);
    // The places that hold a token, and the names, as the couple's record has them.
    void describeCouple(const QString &coupleId, std::vector<PartnerID> &paired, SlotNames &names);
    void onMessage(Connection *c, const QByteArray &text);
    void onOps(Connection *c, const QUuid &batchId, std::vector<Op> ops);
    // Hands the sender of these upserts the deletions that beat them.
    void sendDeletionsBeating(Connection *c, const Board &board, const std::vector<std::pair<QUuid, Date>> &upserts);
    void queueCheckpoint(const QString &coupleId);
    void onPresence(Connection *c, const QByteArray &relayed);
    void onClosed(Connection *c);
    void queueCommit(const QString &coupleId, std::optional<RoomCommitter::Logged> batch = std::nullopt);
    void onCommitted(const QList<quint64> &rounds, const QStringList &failed);
    void sendRoster(const QString &coupleId, const Connection *except = nullptr);
    ServerMessage roster(const QString &coupleId);
    std::vector<PartnerID> online(const Room &room) const;
    void relay(Room &room, const Connection *from, const QByteArray &text);
    void sendError(Connection *c, const QString &code, const QString &message);
    void sweep();
    // Runs fn from an event handler: a failure (the database, say) is logged and told to the
    // connection when there is one, and never reaches the event loop.
    void guarded(Connection *c, const std::function<void()> &fn);
    void forgetRoomIfIdle(const QString &coupleId);

    std::unique_ptr<RoomStorage> m_ownStorage;
    RoomStorage &m_storage;
    RoomCommitter &m_committer;
    RoomClock m_clock;
    Limits m_limits;
    QHash<QString, Room> m_rooms;
    QSet<Connection *> m_connections;
    struct Round {
        QStringList couples;
        std::vector<std::pair<QString, QUuid>> batches;
        QHash<QString, std::size_t> folded; // per couple, how many batches its checkpoint holds
    };
    QHash<quint64, Round> m_rounds; // handed to the committer, not yet reported
    // Batches applied but not yet stored, with the connections that wait for their acknowledgement.
    QHash<QString, QHash<QUuid, std::vector<QPointer<Connection>>>> m_inFlight;
    QStringList m_dirty;                                 // couples changed since the last round
    QHash<QString, std::vector<RoomCommitter::Logged>> m_dirtyBatches; // and their batches
    QStringList m_checkpointsDue;                        // couples whose board is to be stored whole
    QStringList m_forgotten;                             // rooms closed since the last round
    QWebSocketServer *m_upgrades; // completes handshakes on this thread
    QHash<QString, QPointer<QTcpSocket>> m_upgrading; // their connections, by peer endpoint
    QTimer m_commitTimer;
    QTimer m_sweepTimer;
};

} // namespace plinket
