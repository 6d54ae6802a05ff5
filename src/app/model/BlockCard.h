#pragma once

// The pomodoro card as the menus see it: the first pomodoro item of the board as the editor
// shows it (the model's board with the draft over it), whether the partner's block waits to be
// joined, and whether the block has rung, all at the model's current time. Main thread.

#include "core/board/BoardItem.h"

#include <QString>

#include <optional>
#include <variant>

namespace plinket {

class AppModel;

namespace BlockCard {

// What to do to the card.
struct Start {
    int minutes = 0;
    bool operator==(const Start &) const = default;
};
struct Join {
    bool operator==(const Join &) const = default;
};
struct CoolDown {
    bool operator==(const CoolDown &) const = default;
};
struct Rest {
    bool operator==(const Rest &) const = default;
};
using Action = std::variant<Start, Join, CoolDown, Rest>;

struct ToJoin {
    QString name; // the starter's name as the board words it
    BoardItem item;
};

std::optional<BoardItem> card(const AppModel &model);
// The card while a block the partner started runs, nobody has joined it and this computer is not
// its starter.
std::optional<ToJoin> toJoin(const AppModel &model);
// The card's face is the rung one now; false without a card.
bool hasRung(const AppModel &model);
// When what the three above answer can next change with time alone; none when it cannot.
std::optional<double> nextChangeIn(const AppModel &model);

} // namespace BlockCard
} // namespace plinket
