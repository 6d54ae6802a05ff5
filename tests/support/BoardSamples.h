#pragma once

// Small builders of board values for tests: one item of each kind with fixed, readable values.

#include "core/board/Board.h"

#include <QUuid>

namespace plinket::test {

// A fixed identifier whose canonical text starts with the given hex digits (up to 8), padded
// with zeros: uuidWithPrefix("0a") is 0a000000-0000-4000-8000-000000000000.
inline QUuid uuidWithPrefix(const char *hex)
{
    QString text = QLatin1StringView(hex);
    text = text.leftJustified(8, u'0');
    return QUuid::fromString(text + QStringLiteral("-0000-4000-8000-000000000000"));
}

inline QUuid uuidNumber(int n)
{
    return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// An item at the canvas centre with whole-millisecond times.
inline BoardItem sampleItem(Payload payload, QUuid id = uuidNumber(1), std::int64_t z = 0,
                            Date updatedAt = Date(1700000000.5), PartnerID author = PartnerID::a)
{
    BoardItem item;
    item.id = id;
    item.center = QPointF(800, 500);
    item.rotationDegrees = -2.5;
    item.scale = 1.0;
    item.z = z;
    item.author = author;
    item.createdAt = Date(1700000000);
    item.updatedAt = updatedAt;
    item.payload = std::move(payload);
    return item;
}

inline NotePayload sampleNote(std::optional<Date> expiresAt = Date(1700086400))
{
    return NotePayload{PMNode::doc({PMNode::paragraph({PMNode::textNode(QStringLiteral("hi"))})}),
                       QStringLiteral("blush"), QStringLiteral("pin1"), expiresAt};
}

inline DoodlePayload sampleInk(std::optional<QUuid> on = std::nullopt)
{
    return DoodlePayload{300, 120, {InkStroke{QStringLiteral("red"), 4, {{10, 10}, {20.25, 15.5}, {30, 12}}}}, on};
}

// One payload of every kind, in ItemKind order.
inline std::vector<Payload> samplePayloadsOfEveryKind()
{
    return {
        sampleNote(),
        PhotoPayload{uuidNumber(901), QStringLiteral("the lake"), Date(1690000000), 0.75},
        CountdownPayload{Date(1710000000), QStringLiteral("trip")},
        NowPlayingSlotPayload{PartnerID::b},
        LocationPayload{PartnerID::a},
        TimezonesPayload{TemperatureUnit::fahrenheit},
        CalendarPayload{},
        PomodoroPayload{25, PomodoroPhase::block, Date(1700000100), PartnerID::a, std::nullopt},
        StickerPayload{uuidNumber(902), 2.0},
        sampleInk(),
    };
}

} // namespace plinket::test
