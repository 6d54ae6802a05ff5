// The pomodoro card's actions: a new payload by the card's rules, sent at once past the draft,
// and the end sound once per block end.

#include "app/model/AppModel.h"

#include "app/services/sound/SoundPlayer.h"
#include "core/sync/PomodoroRules.h"

#include <QTimer>

namespace plinket {

namespace {

PomodoroPayload acted(const BlockCard::Action &action, const PomodoroPayload &p, PartnerID me, Date now)
{
    return std::visit(
        [&](const auto &a) -> PomodoroPayload {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, BlockCard::Start>)
                return PomodoroRules::started(p, a.minutes, me, now);
            else if constexpr (std::is_same_v<A, BlockCard::Join>)
                return PomodoroRules::joined(p, me, now);
            else if constexpr (std::is_same_v<A, BlockCard::CoolDown>)
                return PomodoroRules::coolingDown(p, me, now);
            else
                return PomodoroRules::rested(p);
        },
        action);
}

} // namespace

void AppModel::block(const BlockCard::Action &action, const BoardItem &item)
{
    const PomodoroPayload *p = item.payload.pomodoro();
    if (!p)
        return;
    const Date at = now();
    const PomodoroPayload next = acted(action, *p, mySlot(), at);
    if (next == *p)
        return;
    BoardItem card = item;
    card.payload = Payload(next);
    card.author = mySlot();
    card.updatedAt = Wire::date(Wire::milliseconds(at));
    // The card goes now, past the draft: a staged copy (a move, say) rides along and leaves it.
    m_editor->dropStaged(card.id);
    QTimer::singleShot(0, this, [this, card] { sendNow({Op::upsert(card)}); });
}

void AppModel::blockRang(const BoardItem &item)
{
    const PomodoroPayload *p = item.payload.pomodoro();
    const std::optional<Date> ends = p ? PomodoroRules::endsAt(*p) : std::nullopt;
    if (!ends || m_lastBlockRang == ends)
        return;
    setLastBlockRang(ends);
    if (PomodoroRules::includes(*p, mySlot()))
        m_env.sounds->play(SoundPlayer::complete);
}

void AppModel::setLastBlockRang(const std::optional<Date> &value)
{
    if (m_lastBlockRang == value)
        return;
    m_lastBlockRang = value;
    Q_EMIT lastBlockRangChanged();
}

} // namespace plinket
