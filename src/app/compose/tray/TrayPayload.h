#pragma once

// What a tray icon puts on the board, and what the tray is told of the board: which one-of-a-kind
// cards are already up, whose record is missing, and the window's background.

#include "core/board/Board.h"

#include <QDebug>
#include <QMetaType>
#include <QSizeF>

#include <optional>

namespace plinket {

struct TrayPayload {
    enum class Kind { note, photo, countdown, timezones, calendar, pomodoro, record };

    Kind kind = Kind::note;
    // Whose record, for a record; unused otherwise.
    PartnerID slot = PartnerID::a;

    static TrayPayload of(Kind kind) { return {kind, PartnerID::a}; }
    static TrayPayload record(PartnerID slot) { return {Kind::record, slot}; }

    // The item's size on the canvas, for finding it a spot and for its ghost.
    QSizeF size() const;

    bool operator==(const TrayPayload &o) const { return kind == o.kind && (kind != Kind::record || slot == o.slot); }
};

size_t qHash(const TrayPayload &payload, size_t seed = 0);
QDebug operator<<(QDebug d, const TrayPayload &payload);

struct TrayInputs {
    bool countdownPlaced = false;
    bool timezonesPlaced = false;
    bool calendarPlaced = false;
    bool pomodoroPlaced = false;
    // The first of (me, partner) whose record is not up; none when both are.
    std::optional<PartnerID> missingRecord;
    BackgroundID background = BackgroundID::oat;

    bool operator==(const TrayInputs &) const = default;

    // What the tray is told of `board` (the projected board, so staged items count).
    static TrayInputs of(const Board &board, PartnerID me, PartnerID partner);
};

} // namespace plinket
Q_DECLARE_METATYPE(plinket::TrayPayload)
