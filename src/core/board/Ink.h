#pragma once

// Freehand ink: the strokes of one ink item and the item's payload. Stroke points are stored
// on a grid of quarter points and written as whole quarter-point steps.

#include "core/board/Wire.h"

#include <QDebug>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace plinket {

// One continuous line, in the ink item's own coordinates (points, y downwards).
struct InkStroke {
    QString ink;               // "c": the ink it was drawn with; any text is kept
    double width = 0;          // "s": line width in the ink item's points
    std::vector<QPointF> points; // "p": in drawing order

    // Exact floating-point comparison of every field (QPointF's own == is fuzzy).
    bool operator==(const InkStroke &o) const;

    // A copy whose every coordinate v is round(v × 4) × 0.25, halves away from zero.
    InkStroke quantized() const;

    // {"c","s","p"}; "p" holds round(x×4), round(y×4) of the first point, then the steps from
    // each grid point to the next. Throws WireError(invalidValue) for a non-finite width or
    // coordinate, or one whose quarter-point value or step does not fit 64 bits.
    Json toJson() const;
    // Throws WireError: dataCorrupted "points come in pairs" for an odd or short "p" (so an
    // empty stroke can be written but never read back), dataCorrupted when a running sum leaves
    // 64 bits, and the strict readers' errors for anything else.
    static InkStroke fromJson(const Json &json);
};

// The content of one ink item: its box, its strokes and, when drawn onto another item, that
// item's identifier.
struct DoodlePayload {
    double width = 0;   // "w"
    double height = 0;  // "h"
    std::vector<InkStroke> strokes; // "strokes"
    std::optional<QUuid> on;        // "on": absent means drawn on the glass

    bool operator==(const DoodlePayload &) const = default;

    // The box, width × height: the ink item's base size.
    QSizeF size() const { return {width, height}; }

    // {"w","h","strokes"} and "on" only when present (never null). No limit is checked.
    // Throws WireError(invalidValue) as InkStroke::toJson and for a non-finite box.
    Json toJson() const;
    // "w", "h", "strokes" required; "on" absent or null gives none. No limit is checked.
    // Throws WireError.
    static DoodlePayload fromJson(const Json &json);
};

QDebug operator<<(QDebug d, const InkStroke &s);
QDebug operator<<(QDebug d, const DoodlePayload &p);

} // namespace plinket
