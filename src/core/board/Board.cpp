/*
 * Looks things up among a board's items and carries the board, and the operations on it, to and
 * from JSON. The look-ups scan the items in stored order and return a pointer into them, or null,
 * so a pointer must not be kept across a change to the list. Drawing order is worked out on a copy
 * by itemsByZ(). An Op is an upsert, a delete or a new background, and its JSON names which under
 * "op".
 */
#include "core/board/Board.h"

#include "core/board/JsonDebug.h"

#include <algorithm>
#include <cstring>

namespace plinket {

namespace {

// QUuid's own operator< looks at the variant first; the board orders by the 16 bytes as
// written, which is the order of the canonical texts. The fields hold those bytes big-endian.
bool idBytesBelow(const QUuid &a, const QUuid &b)
{
    // The first three fields are compared as numbers, since their bytes in memory follow the
    // machine's order. On a little-endian one, 00000001 is stored as 01 00 00 00 and 00000100 as
    // 00 01 00 00, so a memcmp of the whole id would put them the wrong way round. data4 is a
    // plain byte array and can be compared directly.
    if (a.data1 != b.data1)
        return a.data1 < b.data1;
    if (a.data2 != b.data2)
        return a.data2 < b.data2;
    if (a.data3 != b.data3)
        return a.data3 < b.data3;
    return std::memcmp(a.data4, b.data4, sizeof a.data4) < 0;
}

// The return type follows the constness of `items`, which lets both item() overloads share this.
// front() is only named inside decltype and never called, so an empty list is fine.
template <typename Items, typename Pred>
auto firstWhere(Items &items, Pred &&pred) -> decltype(&items.front())
{
    const auto it = std::find_if(items.begin(), items.end(), pred);
    return it == items.end() ? nullptr : &*it;
}

} // namespace

// ---- Board

bool Board::drawsBelow(const BoardItem &a, const BoardItem &b)
{
    // Equal z falls back to the id, so the order of two such items doesn't depend on where they
    // stand in the list.
    if (a.z != b.z)
        return a.z < b.z;
    return idBytesBelow(a.id, b.id);
}

std::vector<BoardItem> Board::itemsByZ() const
{
    std::vector<BoardItem> out = items;
    // Sorts the copy, leaving the stored order alone; items equal in both z and id keep that
    // order.
    std::stable_sort(out.begin(), out.end(), drawsBelow);
    return out;
}

const BoardItem *Board::item(const QUuid &id) const
{
    return firstWhere(items, [&](const BoardItem &i) { return i.id == id; });
}

BoardItem *Board::item(const QUuid &id)
{
    return firstWhere(items, [&](const BoardItem &i) { return i.id == id; });
}

const BoardItem *Board::nowPlayingSlot(PartnerID slot) const
{
    return firstWhere(items, [&](const BoardItem &i) {
        // Null for a payload of another kind, hence the check before the slot is read.
        const auto *p = i.payload.nowPlayingSlot();
        return p && p->slot == slot;
    });
}

const BoardItem *Board::locationWindow(PartnerID slot) const
{
    return firstWhere(items, [&](const BoardItem &i) {
        const auto *p = i.payload.location();
        return p && p->slot == slot;
    });
}

std::optional<Date> Board::nextExpiry() const
{
    std::optional<Date> earliest;
    for (const BoardItem &i : items) {
        const auto expiry = i.expiresAt();
        // Nothing is compared with the present, so an expiry already past can be the one returned.
        // With no expiring item the result is empty.
        if (expiry && (!earliest || *expiry < *earliest))
            earliest = expiry;
    }
    return earliest;
}

Json Board::toJson() const
{
    Json out = Json::object();
    out.emplace("v", Wire::protocolVersion);
    out.emplace("background", Wire::string(toString(background)));
    // Left out altogether when unset; fromJson() reads it as optional, unlike updatedAt.
    if (threadTiedAt)
        out.emplace("threadTiedAt", Wire::time(*threadTiedAt));
    out.emplace("updatedAt", Wire::time(updatedAt));
    out.emplace("items", Wire::array(items, [](const BoardItem &i) { return i.toJson(); }));
    return out;
}

Board Board::fromJson(const Json &json)
{
    Wire::requireObject(json, "board");
    Board board;
    board.background = Wire::readEnum<BackgroundID>(json, "background", enumFromString<BackgroundID>);
    board.threadTiedAt = Wire::readOptionalTime(json, "threadTiedAt");
    board.updatedAt = Wire::readTime(json, "updatedAt");
    const Json &elements = Wire::requireArray(json, "items");
    // Room for every element, though fewer may be kept, as the loop skips some.
    board.items.reserve(elements.size());
    for (const Json &element : elements) {
        // Kinds added by later versions are set aside, so that an older computer still reads
        // the rest of the board.
        if (BoardItem::peekKind(element))
            board.items.push_back(BoardItem::fromJson(element));
    }
    return board;
}

// ---- Op

std::optional<QUuid> Op::itemId() const
{
    if (const auto *u = asUpsert())
        return u->item.id;
    if (const auto *d = asDelete())
        return d->itemId;
    return std::nullopt;
}

// The time an operation carries: the item's updatedAt for an upsert, deletedAt for a delete. A
// background change carries none, so callers must handle an empty result.
std::optional<Date> Op::timestamp() const
{
    if (const auto *u = asUpsert())
        return u->item.updatedAt;
    if (const auto *d = asDelete())
        return d->deletedAt;
    return std::nullopt;
}

Json Op::toJson() const
{
    Json out = Json::object();
    if (const auto *u = asUpsert()) {
        out.emplace("op", "upsert");
        out.emplace("item", u->item.toJson());
    } else if (const auto *d = asDelete()) {
        out.emplace("op", "delete");
        out.emplace("itemId", Wire::uuid(d->itemId));
        out.emplace("deletedAt", Wire::time(d->deletedAt));
    } else if (const auto *b = asSetBackground()) {
        out.emplace("op", "setBackground");
        out.emplace("background", Wire::string(toString(b->background)));
    }
    return out;
}

Op Op::fromJson(const Json &json)
{
    Wire::requireObject(json, "op");
    const QString op = Wire::readString(json, "op");
    if (op == QLatin1StringView("upsert"))
        return upsert(BoardItem::fromJson(Wire::require(json, "item")));
    if (op == QLatin1StringView("delete")) {
        // One statement each: the order of function arguments is unspecified, and the first
        // failure in reading order is the one reported.
        const QUuid itemId = Wire::readUuid(json, "itemId");
        return remove(itemId, Wire::readTime(json, "deletedAt"));
    }
    if (op == QLatin1StringView("setBackground"))
        return setBackground(Wire::readEnum<BackgroundID>(json, "background", enumFromString<BackgroundID>));
    // An unknown operation is an error, whereas Board::fromJson() passes over an item of unknown
    // kind.
    throw WireError(WireError::Kind::dataCorrupted, "op", "Cannot initialize Op from invalid value " + op.toStdString());
}

QDebug operator<<(QDebug d, const Board &board) { return debugJson(d, "Board", board); }
QDebug operator<<(QDebug d, const Op &op) { return debugJson(d, "Op", op); }

} // namespace plinket
