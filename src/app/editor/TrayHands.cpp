/*
 * Keeps the tray's hint and ghost and signals their changes. Both setters compare before the move
 * replaces the old value and signal after it, so a slot reads the new state.
 */
#include "app/editor/TrayHands.h"

namespace plinket {

bool TrayHands::Ghost::operator==(const Ghost &o) const
{
    // QPointF's and QRectF's own == are fuzzy: a ghost that moved a little has changed.
    auto same = [](QPointF a, QPointF b) { return a.x() == b.x() && a.y() == b.y(); };
    // The presence of both spots is matched first, so a set spot here means the other is set too
    // and can be dereferenced.
    return payload == o.payload && id == o.id && same(home.topLeft(), o.home.topLeft())
           && home.width() == o.home.width() && home.height() == o.home.height() && same(location, o.location)
           && overBoard == o.overBoard && spot.has_value() == o.spot.has_value() && (!spot || same(*spot, *o.spot))
           && goingHome == o.goingHome;
}

TrayHands::TrayHands(QObject *parent) : QObject(parent) {}

void TrayHands::setLabel(std::optional<QString> label)
{
    const bool changed = label != m_label;
    m_label = std::move(label);
    if (changed)
        emit labelChanged();
}

void TrayHands::setGhost(std::optional<Ghost> ghost)
{
    const bool changed = ghost != m_ghost;
    m_ghost = std::move(ghost);
    if (changed)
        emit ghostChanged();
}

void TrayHands::modifyGhost(const std::function<void(Ghost &)> &change)
{
    if (!m_ghost)
        return;
    change(*m_ghost);
    emit ghostChanged();
}

} // namespace plinket
