#pragma once

// The transient marks laid over the board's items: the selection, staged and arriving items,
// captions being edited, hidden, falling and landing items and ink under the eraser.

#include "core/board/InkEraser.h"

#include <QDebug>
#include <QSet>
#include <QUuid>

#include <optional>

namespace plinket {

struct BoardDecoration {
    std::optional<QUuid> selection;
    QSet<QUuid> staged;   // edited and not yet sent: they wear the unsent bead
    QSet<QUuid> arriving; // just written by the partner
    std::optional<QUuid> dragging;
    int sendGeneration = 0; // the editor's count of sends
    std::optional<QUuid> captionEditing;
    QSet<QUuid> hidden;  // drawn fully transparent
    QSet<QUuid> falling; // coming down before their deletion is applied
    QSet<QUuid> landing; // just put down from the tray, still settling
    QSet<InkRef> erasing; // strokes under the eraser

    bool operator==(const BoardDecoration &) const = default;

    static BoardDecoration none() { return {}; }

    // The indexes of the strokes of `doodle` that are under the eraser.
    QSet<int> erasingStrokes(const QUuid &doodle) const;
};

size_t qHash(const BoardDecoration &decoration, size_t seed = 0) noexcept;
QDebug operator<<(QDebug d, const BoardDecoration &decoration);

} // namespace plinket
