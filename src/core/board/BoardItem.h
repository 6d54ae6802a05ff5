#pragma once

// One thing pinned to the board: identity, place, rotation, scale, stacking order, author and
// times, plus the payload of its kind.

#include "core/board/Payloads.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace plinket {

struct BoardItem {
    QUuid id;                   // the item's identity for its whole life
    QPointF center;             // centre on the 1600 × 1000 canvas, in points
    double rotationDegrees = 0; // about the centre, in degrees
    double scale = 1.0;         // factor on the base size
    std::int64_t z = 0;         // stacking order: larger is drawn later, on top
    PartnerID author = PartnerID::a; // who last wrote the item
    Date createdAt;             // when the item was first made
    Date updatedAt;             // when this version was written; last writer wins on it
    Payload payload;

    // Exact comparison of all nine fields (QPointF's own == is fuzzy).
    bool operator==(const BoardItem &o) const;

    // The payload's kind.
    ItemKind kind() const { return payload.kind(); }
    // The unscaled size in points: an ink item's box, a sticker's or photo's size by its aspect,
    // otherwise the size table.
    QSizeF size() const;
    // size() × scale.
    QSizeF scaledSize() const;
    // The unrotated box of scaledSize() centred on center.
    QRectF frame() const;
    // For ink, the item it is drawn on (none on the glass); none for every other kind.
    std::optional<QUuid> drawnOn() const;
    // For a note, when it comes down (none when kept); none for every other kind.
    std::optional<Date> expiresAt() const;
    // True only for a note whose expiresAt is at or before `at`.
    bool hasExpired(Date at) const;

    // Keys "id", "kind", "center"{"x","y"}, "rotationDegrees", "scale" (left out when exactly
    // 1.0), "z", "author", "createdAt", "updatedAt", "payload". Nothing is checked against the
    // board limits. Throws WireError(invalidValue) for a non-finite number anywhere in the item
    // (and the other refusals of the rich-text and ink writers).
    Json toJson() const;
    // Reads "id", "center", "rotationDegrees", "scale" (absent or null: 1.0), "z", "author",
    // "createdAt", "updatedAt", "kind", "payload", in that order; the first failure is thrown
    // (WireError). An unknown "kind" fails; no limit is checked.
    static BoardItem fromJson(const Json &json);

    // For readers that must survive kinds added by later versions: the kind named by an item
    // element, or none when its "kind" text is no kind this version knows. Throws WireError
    // when the element is no object or holds no "kind" text.
    static std::optional<ItemKind> peekKind(const Json &json);
};

QDebug operator<<(QDebug d, const BoardItem &item);

} // namespace plinket
