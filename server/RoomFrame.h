#pragma once

// What the room makes of one WebSocket text frame from a computer, before any room or socket is
// involved: a heartbeat, a message, or text it cannot read; and which operations of a batch it
// keeps before the board's rules see them. Kept apart from the hub so that it can be driven
// with arbitrary bytes.

#include "core/board/Board.h"
#include "core/sync/Messages.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace plinket::RoomFrame {

// No object of a room message has anywhere near this many keys.
inline constexpr std::size_t maxObjectMembers = 1000;

// "hb": answered with "hb-ack".
struct Heartbeat {
    bool operator==(const Heartbeat &) const = default;
};
// "hb-ack": the computer answered the room's heartbeat; nothing to do.
struct HeartbeatAck {
    bool operator==(const HeartbeatAck &) const = default;
};
// Text that is no message: answered with "bad_message" and this text.
struct Unreadable {
    QString message;
    bool operator==(const Unreadable &) const = default;
};

using Frame = std::variant<Heartbeat, HeartbeatAck, ClientMessage, Unreadable>;

// Never throws WireError: whatever the text, the frame says what to answer.
Frame read(QByteArrayView text);

// Compact wire text of a message to a computer.
QByteArray encode(const ServerMessage &message);
// The same text as encode() of an "ops" message, from its operations already encoded as a list (as
// the log stores them), so that a batch passed on whole is not encoded a second time.
QByteArray encodeOps(const QUuid &batchId, PartnerID author, const std::string &encodedOps);

// Whether an operation's times can be written back as whole milliseconds.
bool hasWritableTimes(const Op &op);

// The operations of a batch the room passes to the board's rules, and why it dropped the others.
struct Kept {
    std::vector<Op> ops;
    // The place in the batch of each kept operation; empty when the batch was kept whole (a batch
    // over the cap is refused whole by the rules, so it is not filtered first).
    std::vector<std::int64_t> positions;
    // "#<place> unwritableTime" for each operation whose times could not be stored.
    QStringList refused;
};

// Drops what the room refuses before the rules see it: times that could not be stored, and
// upserts of items whose deletion the room no longer remembers (deleted at or before
// `forgottenBefore`, in milliseconds; 0 when nothing was forgotten).
Kept keep(std::vector<Op> ops, const Board &board, std::int64_t forgottenBefore);

} // namespace plinket::RoomFrame
