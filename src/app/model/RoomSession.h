#pragma once

// The room session: this computer's connection to its couple's room (the sync client and its
// outbox), the loop that reads the room's messages, the board fetched on connecting, and what each
// message changes: the welcome's board and roster, relayed batches, presence, calendar days, the
// tied thread, the room's refusal of the token. Part of the app model, which owns it, forwards its
// signals and gives it the model's side through a Host. Main thread.

#include "core/board/Board.h"
#include "core/presence/TaskSlot.h"
#include "core/sync/BoardPresence.h"
#include "core/sync/CoupleToken.h"
#include "core/sync/Messages.h"
#include "core/sync/SyncClient.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace plinket {

class DurableOutbox;
struct AppModelEnvironment;
class AppPaths;

class RoomSession final : public QObject {
    Q_OBJECT
public:
    // What the session reads and changes of the model it serves.
    class Host {
    public:
        virtual ~Host() = default;
        virtual const std::optional<CoupleToken> &token() const = 0;
        virtual const Board &board() const = 0;
        virtual const BoardPresence &presence() const = 0;
        virtual void setPresence(const BoardPresence &presence) = 0;
        // A whole board (from the room: with this computer's unstored and unacknowledged edits
        // already laid over it): shown, its items made the editor's live ones, and saved.
        virtual void showBoard(Board board) = 0;
        // A board changed in place (the tied thread): shown and saved.
        virtual void replaceBoard(Board board) = 0;
        // A partner's (or this computer's echoed) batch.
        virtual void apply(const std::vector<Op> &ops, PartnerID author) = 0;
        virtual void adoptPaired(const std::vector<PartnerID> &paired) = 0;
        virtual void adoptNames(const SlotNames &names) = 0;
        virtual void republishPresence() = 0;
        // A welcome has been taken in.
        virtual void welcomed() {}
        // The room said who is on the board (a welcome or a roster), once that was taken in.
        virtual void rosterHeard() {}
        // The batches this computer could not store yet, for the couple it holds, oldest first.
        virtual std::vector<std::vector<Op>> heldBatches() const = 0;
    };

    // The environment and the paths must outlive the session.
    RoomSession(Host &host, const AppModelEnvironment &environment, const AppPaths &paths, QObject *parent = nullptr);
    ~RoomSession() override;

    const std::shared_ptr<SyncClient> &client() const { return m_client; }
    // The current client's outbox, or null.
    DurableOutbox *outbox() const { return m_outbox.get(); }
    const SyncClient::ConnectionState &connection() const { return m_connection; }
    // The room no longer knows this computer's token.
    bool isRejected() const { return m_rejected; }
    void setRejected(bool value);
    // Batches in the outbox, read in memory.
    qsizetype pendingBatches() const { return m_pendingBatches; }
    void refreshPendingCount();
    // How many whole-board changes from the room or this computer were made; a fetched board is
    // dropped when this moved while it was under way.
    quint64 boardChanges() const { return m_boardChanges; }
    void noteBoardChange() { ++m_boardChanges; }

    // Replaces the client (closing the old one) with one for `token` at `url`, with its outbox.
    // False, with no client and nothing on disk for a refused address, when it cannot be made.
    bool open(const QUrl &url, const CoupleToken &token);
    // Connects the client opened last, reads its messages and fetches the board.
    void listen();
    // Stops the messages and shuts the client down; the connection goes idle.
    void close();
    // At quit: the messages stop now, and the client's shut-down starts on the next turn.
    void stopListening() { m_messageTask.cancel(); }
    void shutDownLater();
    // As the model goes: the messages stop and the client is shut down now, once; no signal.
    void end();

    // One message from the room.
    void handle(const ServerMessage &message);

Q_SIGNALS:
    void clientChanged();
    void connectionChanged();
    void rejectedChanged();
    void pendingBatchesChanged();

private:
    static QCoro::Task<void> messageLoop(QPointer<RoomSession> session, std::shared_ptr<SyncClient> client,
                                         CancelToken cancel);
    static QCoro::Task<void> fetchBoard(QPointer<RoomSession> session, std::shared_ptr<SyncClient> client);
    void adopt(Board board);
    void dropClient();
    void setClient(std::shared_ptr<SyncClient> client);
    QMetaObject::Connection m_clientState;
    void setConnection(const SyncClient::ConnectionState &value);
    void setPendingBatches(qsizetype value);

    Host &m_host;
    const AppModelEnvironment &m_env;
    const AppPaths &m_paths;
    std::shared_ptr<SyncClient> m_client;
    std::shared_ptr<DurableOutbox> m_outbox; // the current client's
    SyncClient::ConnectionState m_connection = SyncClient::ConnectionState::idle();
    bool m_rejected = false;
    qsizetype m_pendingBatches = 0;
    quint64 m_boardChanges = 0;
    bool m_ended = false;
    TaskSlot m_messageTask;
};

} // namespace plinket
