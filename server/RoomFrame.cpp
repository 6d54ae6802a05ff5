/*
 * Turns socket text into typed frames, turns messages back into text, and filters a batch before
 * the board's rules run. A wire failure while reading becomes an Unreadable value, so the caller
 * branches on the variant instead of catching. Encoding does let WireError through to its caller.
 * The filter moves the accepted operations out together with their places in the sender's batch,
 * so that a later refusal can still name the place the sender knows.
 */
#include "RoomFrame.h"

#include "core/board/BoardSpec.h"

#include <algorithm>
#include <string_view>

namespace plinket::RoomFrame {

Frame read(QByteArrayView text)
{
    if (text == QByteArrayView("hb"))
        return Heartbeat{};
    if (text == QByteArrayView("hb-ack"))
        return HeartbeatAck{};
    try {
        return ClientMessage::fromJson(
            Wire::parse(std::string_view(text.data(), std::size_t(text.size())), maxObjectMembers));
    } catch (const WireError &error) {
        return Unreadable{QStringLiteral("the room could not read that message: ")
                          + QString::fromStdString(error.description())};
    }
}

QByteArray encode(const ServerMessage &message)
{
    return QByteArray::fromStdString(Wire::dump(message.toJson()));
}

QByteArray encodeOps(const QUuid &batchId, PartnerID author, const std::string &encodedOps)
{
    Json message = ServerMessage(ServerMessage::Ops{batchId, author, {}}).toJson();
    std::string text = Wire::dump(message);
    // "ops" is the message's last member: its empty list is the end of the text.
    static constexpr std::string_view kEmptyEnd = "\"ops\":[]}";
    if (text.size() >= kEmptyEnd.size() && std::string_view(text).substr(text.size() - kEmptyEnd.size()) == kEmptyEnd) {
        // Drops the three characters "[]}" and puts the encoded list and a new brace there, so a
        // tail of "ops":[]} with the list [7] becomes "ops":[7]}.
        text.resize(text.size() - 3);
        text.reserve(text.size() + encodedOps.size() + 1);
        text += encodedOps;
        text += '}';
        return QByteArray::fromStdString(text);
    }
    message["ops"] = Wire::parse(encodedOps);
    return QByteArray::fromStdString(Wire::dump(message));
}

bool hasWritableTimes(const Op &op)
{
    const auto at = op.timestamp();
    if (!at)
        return true;
    try {
        Wire::milliseconds(*at);
        return true;
    } catch (const WireError &) {
        return false;
    }
}

Kept keep(std::vector<Op> ops, const Board &board, std::int64_t forgottenBefore)
{
    Kept out;
    const std::size_t count = ops.size();
    if (std::int64_t(count) > BoardSpec::maxOpsPerBatch) {
        out.ops = std::move(ops);
        return out;
    }
    out.ops.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!hasWritableTimes(ops[i])) {
            out.refused.append(QStringLiteral("#%1 unwritableTime").arg(i));
            continue;
        }
        // With forgottenBefore at 1000, an unknown item stamped 1000 is dropped and one stamped
        // 1001 is kept. An item on the board, or one with a remembered tombstone, is left to the
        // rules.
        if (const auto *u = ops[i].asUpsert(); u && forgottenBefore > 0
            && Wire::milliseconds(u->item.updatedAt) <= forgottenBefore
            && !board.tombstones.contains(u->item.id)
            && std::none_of(board.items.begin(), board.items.end(),
                            [&](const BoardItem &item) { return item.id == u->item.id; }))
            continue; // deleted long ago, as far as the room can tell: like a stale resend
        // Counts places in the sender's batch, not in out.ops: when #0 is refused, positions
        // starts with 1.
        out.positions.push_back(std::int64_t(i));
        out.ops.push_back(std::move(ops[i]));
    }
    return out;
}

} // namespace plinket::RoomFrame
