#pragma once

// This computer's edits on their way to the room: each batch applied here first (shown, saved),
// then stored in the room session's outbox and sent, in batches of at most maxOpsPerSend, each
// awaited. A batch the outbox could not store is not lost: it is held here, in order, for the
// couple it was made for, and stored again (ahead of newer batches) at the next send and the next
// connection. Part of the app model, which owns it and forwards its signals. Main thread.

#include "core/board/Board.h"
#include "core/sync/CoupleToken.h"
#include "core/sync/SyncClient.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace plinket {

class RoomSession;

class Outgoing final : public QObject {
    Q_OBJECT
public:
    // Operations in one batch to the room; a longer edit goes as several batches.
    static constexpr std::size_t maxOpsPerSend = 100;

    // What the part reads and changes of the model it serves.
    class Host {
    public:
        virtual ~Host() = default;
        virtual const std::optional<CoupleToken> &token() const = 0;
        virtual const Board &board() const = 0;
        // The board with this computer's edits: shown, its items made the editor's live ones,
        // and saved.
        virtual void showBoard(Board board) = 0;
    };

    // The session must outlive the part.
    Outgoing(Host &host, RoomSession &session, std::function<Date()> now, QObject *parent = nullptr);

    // The last draft sent is still queued, or was held back; false again once the outbox has
    // nothing left to send.
    bool lastSendQueued() const { return m_lastSendQueued; }
    // Some edits could not be stored in the outbox yet; they are held here.
    bool lastSendFailed() const { return m_lastSendFailed; }

    // The draft's operations, those of notes that have expired dropped, applied and sent.
    QCoro::Task<void> sendDraft(std::vector<Op> draft);
    // Operations applied and sent at once.
    QCoro::Task<void> sendNow(std::vector<Op> ops);
    // Hands the new connection the batches held back, in order; nothing when none are held.
    void storeHeld();
    // The operations held for the couple of the token held, oldest batch first.
    std::vector<std::vector<Op>> heldBatches() const;
    // Edits held for another couple, or kept after leaving, must never reach a board.
    void dropHeldBatchesOfOtherCouples();

Q_SIGNALS:
    void lastSendQueuedChanged();
    void lastSendFailedChanged();

private:
    // A batch that could not be stored in the outbox, kept for the couple it was made for.
    struct UnstoredBatch {
        QString coupleId;
        QUuid batchId;
        std::vector<Op> ops;
    };
    struct StartedSend {
        UnstoredBatch batch;
        QCoro::Task<SyncClient::SendOutcome> task;
    };
    // How applyAndSend ended: without a client (what a token allows is held back), every batch
    // taken by the room or some still queued, or with the part gone.
    enum class SendEnd { noClient, sent, queued, gone };

    // Hands the client, in order, the batches held back earlier and then `batches`. Returns the
    // sends started, to be finished in order with finishSend().
    std::vector<StartedSend> storeInOrder(std::vector<std::vector<Op>> batches);
    // Awaits the send; a batch the outbox could not store is held back and nothing is returned.
    // The outbox fails every batch queued behind one it could not store, so from the first such
    // batch on everything is held back in order.
    static QCoro::Task<std::optional<SyncClient::SendOutcome>> finishSend(QPointer<Outgoing> self, StartedSend send);
    static QCoro::Task<void> awaitHeldSends(QPointer<Outgoing> self, std::vector<StartedSend> sends);
    void holdBack(std::vector<Op> ops, const QUuid &batchId);
    // The one sequence of this computer's edits: applied here, saved and shown, then stored and
    // sent in batches, each awaited.
    QCoro::Task<SendEnd> applyAndSend(std::vector<Op> ops);
    QString coupleId() const;
    // The room has taken every edit: the outbox is empty and none are held back.
    bool nothingWaits() const;
    void setLastSendQueued(bool value);
    void setLastSendFailed(bool value);

    Host &m_host;
    RoomSession &m_session;
    std::function<Date()> m_now;
    std::vector<UnstoredBatch> m_unstored;
    bool m_lastSendQueued = false;
    bool m_lastSendFailed = false;
};

} // namespace plinket
