#pragma once

// The shared board as one value, and the operations that change it.

#include "core/board/BoardItem.h"

#include <QHash>
#include <QUuid>

#include <optional>
#include <variant>
#include <vector>

namespace plinket {

struct Board {
    BackgroundID background = BackgroundID::butter;
    std::optional<Date> threadTiedAt; // when the red thread was tied; none while it is not
    Date updatedAt;                   // the newest change applied (only BoardLogic::apply moves it)
    std::vector<BoardItem> items;     // in the order they were added; a replaced item keeps its place
    // Deletion time of each deleted item. Kept in memory only: never written, and a board read
    // from JSON has none.
    QHash<QUuid, Date> tombstones;

    bool operator==(const Board &) const = default;

    // The items in drawing order, bottom first: z ascending, equal z by identifier bytes
    // ascending (the order of the canonical texts); stable for exact duplicates.
    std::vector<BoardItem> itemsByZ() const;
    // The drawing order itself, for sorting other lists of items the same way.
    static bool drawsBelow(const BoardItem &a, const BoardItem &b);

    // The first item in list order with the identifier; nullptr when none. The pointer is valid
    // until `items` changes.
    const BoardItem *item(const QUuid &id) const;
    BoardItem *item(const QUuid &id);
    // The first record slot (list order, not z order) showing that person's music; nullptr when none.
    const BoardItem *nowPlayingSlot(PartnerID slot) const;
    // The first location window (list order) showing that person's place; nullptr when none.
    const BoardItem *locationWindow(PartnerID slot) const;
    bool isThreadTied() const { return threadTiedAt.has_value(); }
    // The earliest expiresAt among the notes that have one; none when no note comes down.
    std::optional<Date> nextExpiry() const;

    // {"v":1,"background","threadTiedAt" (only when tied),"updatedAt","items"}; tombstones are
    // never written. Throws WireError(invalidValue) when an item cannot be written.
    Json toJson() const;
    // "v" is not read. Item elements of kinds this version does not know are skipped; an element
    // that is no object or has no "kind" text, or a known item that fails to read, fails the
    // whole board (WireError). The result has no tombstones.
    static Board fromJson(const Json &json);
};

// A deleted item's identifier with its deletion time.
struct Tombstone {
    QUuid itemId;
    Date deletedAt;
    bool operator==(const Tombstone &) const = default;
};

// The alternatives of an operation. (Delete is spelled with a capital because `delete` is a
// keyword.)
struct UpsertOp {
    BoardItem item;
    bool operator==(const UpsertOp &) const = default;
};
struct DeleteOp {
    QUuid itemId;
    Date deletedAt;
    bool operator==(const DeleteOp &) const = default;
};
struct SetBackgroundOp {
    BackgroundID background = BackgroundID::butter;
    bool operator==(const SetBackgroundOp &) const = default;
};

using OpVariant = std::variant<UpsertOp, DeleteOp, SetBackgroundOp>;

// One change to a board: put a whole item, delete an item, or set the background.
struct Op : OpVariant {
    using OpVariant::OpVariant;

    bool operator==(const Op &o) const
    {
        return static_cast<const OpVariant &>(*this) == static_cast<const OpVariant &>(o);
    }

    static Op upsert(BoardItem item) { return UpsertOp{std::move(item)}; }
    static Op remove(const QUuid &itemId, Date deletedAt) { return DeleteOp{itemId, deletedAt}; }
    static Op setBackground(BackgroundID background) { return SetBackgroundOp{background}; }

    // The carried alternative, or nullptr.
    const UpsertOp *asUpsert() const { return std::get_if<UpsertOp>(this); }
    const DeleteOp *asDelete() const { return std::get_if<DeleteOp>(this); }
    const SetBackgroundOp *asSetBackground() const { return std::get_if<SetBackgroundOp>(this); }

    // An upsert's item id or a delete's itemId; none for setBackground.
    std::optional<QUuid> itemId() const;
    // An upsert's item updatedAt or a delete's deletedAt; none for setBackground.
    std::optional<Date> timestamp() const;

    // {"op":"upsert","item":…}, {"op":"delete","itemId":…,"deletedAt":ms} or
    // {"op":"setBackground","background":…}. Throws WireError(invalidValue) as BoardItem::toJson.
    Json toJson() const;
    // Any other "op" text fails (dataCorrupted); an upsert of an unknown item kind fails.
    // Throws WireError.
    static Op fromJson(const Json &json);
};

QDebug operator<<(QDebug d, const Board &board);
QDebug operator<<(QDebug d, const Op &op);

} // namespace plinket
