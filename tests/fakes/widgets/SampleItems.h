#pragma once

// Board items of every kind for view tests: a fixed identifier unless one is given, the centre of
// the canvas, and a plain payload of the kind.

#include "core/board/BoardItem.h"

#include <QUuid>

namespace plinket::test {

// The identifier whose 16 bytes are all zero: the one the worked seed examples use.
inline QUuid zeroUuid() { return QUuid(); }

inline Payload samplePayload(ItemKind kind)
{
    switch (kind) {
    case ItemKind::note: return NotePayload{{}, QStringLiteral("butter"), QStringLiteral("masking"), std::nullopt};
    case ItemKind::photo: return PhotoPayload{};
    case ItemKind::countdown: return CountdownPayload{Date(1'700'086'400), QStringLiteral("trip")};
    case ItemKind::nowPlayingSlot: return NowPlayingSlotPayload{};
    case ItemKind::location: return LocationPayload{};
    case ItemKind::timezones: return TimezonesPayload{};
    case ItemKind::calendar: return CalendarPayload{};
    case ItemKind::pomodoro: return PomodoroPayload{25, PomodoroPhase::resting, {}, {}, {}};
    case ItemKind::sticker: return StickerPayload{};
    case ItemKind::doodle: {
        DoodlePayload ink;
        ink.width = 120;
        ink.height = 80;
        return ink;
    }
    }
    return NotePayload{};
}

inline BoardItem sampleItem(ItemKind kind, const QUuid &id = zeroUuid())
{
    BoardItem item;
    item.id = id;
    item.center = QPointF(800, 500);
    item.payload = samplePayload(kind);
    return item;
}

} // namespace plinket::test
