/*
 * Answers the menus' questions about the pomodoro card by reading the model afresh on each call;
 * nothing is kept between calls. The other three functions start from card() and take the time
 * from the model's environment, so a caller can ask again after the delay nextChangeIn() gives.
 */
#include "app/model/BlockCard.h"

#include "app/model/AppModel.h"
#include "core/sync/PomodoroRules.h"

namespace plinket::BlockCard {

std::optional<BoardItem> card(const AppModel &model)
{
    // The board as the editor shows it: a card only staged still counts.
    const Board shown = model.editor()->projected(model.board());
    // With several pomodoro items the first in board order wins.
    for (const BoardItem &item : shown.items)
        if (item.kind() == ItemKind::pomodoro)
            return item;
    return std::nullopt;
}

std::optional<ToJoin> toJoin(const AppModel &model)
{
    const std::optional<BoardItem> item = card(model);
    const PomodoroPayload *p = item ? item->payload.pomodoro() : nullptr;
    if (!p)
        return std::nullopt;
    const Date now = model.environment().now();
    // A block without a known starter is not offered, as there would be nobody to name.
    if (p->phase != PomodoroPhase::block || PomodoroRules::isShared(*p)
        || PomodoroRules::face(*p, now) != PomodoroRules::Face::running || !p->startedBy
        || *p->startedBy == model.mySlot())
        return std::nullopt;
    return ToJoin{model.presence().name(*p->startedBy), *item};
}

bool hasRung(const AppModel &model)
{
    const std::optional<BoardItem> item = card(model);
    const PomodoroPayload *p = item ? item->payload.pomodoro() : nullptr;
    return p && PomodoroRules::face(*p, model.environment().now()) == PomodoroRules::Face::rung;
}

std::optional<double> nextChangeIn(const AppModel &model)
{
    const std::optional<BoardItem> item = card(model);
    const PomodoroPayload *p = item ? item->payload.pomodoro() : nullptr;
    const std::optional<Date> ends = p ? PomodoroRules::endsAt(*p) : std::nullopt;
    if (!ends)
        return std::nullopt;
    const Date now = model.environment().now();
    // The face turns at the end, and a rung block comes to rest a while later.
    for (const Date at : {*ends, *ends + PomodoroRules::restsAfterRinging})
        if (at > now)
            return at - now;
    return std::nullopt;
}

} // namespace plinket::BlockCard
