/*
 * Turns the model's many change signals into one snapshot and one announcement. Each signal leads
 * to markDirty(), which queues a single publish(); that reads the model again, replaces the state
 * and emits changed(). Board roots then call viewInputs() on the snapshot to get what their view
 * draws.
 */
#include "app/model/BoardFeed.h"

#include "app/model/AppModel.h"

namespace plinket {

BoardViewInputs BoardFeedState::viewInputs(BoardMode mode, const QString &couple, bool ambientEnabled) const
{
    BoardViewInputs out;
    out.board = board;
    out.presence = presence;
    out.mode = mode;
    out.decoration = decoration;
    out.callbacks = BoardCallbacks::inert();
    out.coupleId = couple;
    out.environment = environment;
    // This replaces the switch that read() filled in, so that roots sharing one snapshot can
    // differ in it.
    out.environment.ambientEnabled = ambientEnabled;
    return out;
}

// The state is read from m_context, which must therefore be declared before m_state. It is ready
// at once, without a changed() signal.
BoardFeed::BoardFeed(AppModel *model, BoardSurfaceContext context, QObject *parent)
    : QObject(parent), m_model(model), m_context(std::move(context)), m_state(read(model, m_context))
{
    if (!model)
        return;
    for (auto changed : {&AppModel::tokenChanged, &AppModel::boardChanged, &AppModel::presenceChanged,
                         &AppModel::arrivingChanged, &AppModel::fallingChanged, &AppModel::showsBoardOnDesktopChanged,
                          &AppModel::locationSettingsUnavailableChanged})
        connect(model, changed, this, &BoardFeed::markDirty);
    // By the time the queued publish() runs, the guarded pointer is null and the state becomes
    // none.
    connect(model, &QObject::destroyed, this, &BoardFeed::markDirty);
}

BoardFeed::~BoardFeed() = default;

std::optional<BoardFeedState> BoardFeed::read(const AppModel *model, const BoardSurfaceContext &context)
{
    if (!model)
        return std::nullopt;
    BoardFeedState out;
    out.board = model->board();
    out.presence = model->presence();
    out.decoration = BoardDecoration::none();
    out.decoration.arriving = model->arriving();
    out.decoration.falling = model->falling();
    if (model->token())
        out.coupleId = model->token()->coupleId();
    out.showsBoardOnDesktop = model->showsBoardOnDesktop();
    out.environment = context.environmentFor(true);
    out.environment.locationSettingsUnavailable = model->locationSettingsUnavailable();
    return out;
}

void BoardFeed::markDirty()
{
    if (m_pending)
        return;
    m_pending = true;
    // A queued call runs once the turn's other handlers have had their say.
    QMetaObject::invokeMethod(this, &BoardFeed::publish, Qt::QueuedConnection);
}

void BoardFeed::publish()
{
    // Cleared before the signal, so a change made by a listener queues another publish instead of
    // being lost.
    m_pending = false;
    m_state = read(m_model.data(), m_context);
    Q_EMIT changed();
}

} // namespace plinket
