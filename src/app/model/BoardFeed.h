#pragma once

// The one road from the model to every board the program shows. The feed listens to the model's
// changes (and to the environment's, when told), and at the end of an event-loop turn that had
// any builds one value of everything the boards draw from and announces it once; the board
// window's root and each desktop window's root then hand it to their views with one call each.
// However many changes a turn brings (a welcome sets the board, the presence and the names), the
// views build once. Main thread.

#include "core/board/Board.h"
#include "widgets/support/BoardDecoration.h"
#include "core/sync/BoardPresence.h"
#include "widgets/support/BoardEnvironment.h"
#include "app/model/BoardSurfaceContext.h"
#include "widgets/board/BoardView.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace plinket {

class AppModel;

// What every board root draws from, read from the model once.
struct BoardFeedState {
    // The board as applied: the editor's unsent draft is not in it.
    Board board;
    BoardPresence presence;
    // Only the arriving and falling marks; everything else empty.
    BoardDecoration decoration;
    // The held token's couple; none while unpaired.
    std::optional<QString> coupleId;
    bool showsBoardOnDesktop = true;
    // The context's environment with its stores filled in; the ambient switch is each root's.
    BoardEnvironment environment;

    // What a root in `mode` hands its view; the callbacks are inert until a root sets its own.
    BoardViewInputs viewInputs(BoardMode mode, const QString &coupleId, bool ambientEnabled) const;
};

class BoardFeed final : public QObject {
    Q_OBJECT
public:
    // Reads the model at once; follows it until it goes, then holds none.
    BoardFeed(AppModel *model, BoardSurfaceContext context, QObject *parent = nullptr);
    ~BoardFeed() override;

    // The model's state as of the last announcement; none once the model is gone.
    const std::optional<BoardFeedState> &state() const { return m_state; }
    // Whether a change waits for the end of the turn.
    bool isPending() const { return m_pending; }
    const BoardSurfaceContext &context() const { return m_context; }

    // The environment of the moment changed (the desktop's reduce-motion setting): the boards
    // take it with the turn's other changes.
    void environmentChanged() { markDirty(); }

    // The shared reading: the model's state now, with the context's environment; none without a
    // model.
    static std::optional<BoardFeedState> read(const AppModel *model, const BoardSurfaceContext &context);

Q_SIGNALS:
    // Once per turn that changed anything; state() holds the new value.
    void changed();

private:
    void markDirty();
    void publish();

    QPointer<AppModel> m_model;
    BoardSurfaceContext m_context;
    std::optional<BoardFeedState> m_state;
    bool m_pending = false;
};

} // namespace plinket
