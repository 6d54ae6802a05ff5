#pragma once

// The eraser removes whole strokes of ink, anyone's: it lays every stroke out on the board,
// finds the strokes one movement of the eraser passes over, and turns the hit strokes into
// changed and emptied ink items.

#include "core/board/Board.h"
#include "core/board/BoardItem.h"
#include "core/board/InkGeometry.h"

#include <QDebug>
#include <QHashFunctions>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <cstdint>
#include <vector>

namespace plinket {

// One stroke laid out on the board.
class InkLine {
public:
    InkLine(QUuid doodle, std::int64_t index, InkGeometry::Polyline points, double width);

    // The ink item that holds the stroke.
    const QUuid doodle;
    // The stroke's position in that item's strokes, from 0.
    const std::int64_t index;
    // The stroke's points in board coordinates.
    const InkGeometry::Polyline points;
    // The stroke's width on the board.
    const double width;

    // Extents of the points, whole and per run of chunkSegments segments, kept so that a rub
    // passes distant lines and distant parts of a line by cheaply.
    struct Extent {
        double minX, minY, maxX, maxY;
    };
    static constexpr std::size_t chunkSegments = 16;
    const Extent &extent() const { return m_extent; }
    const std::vector<Extent> &chunkExtents() const { return m_chunkExtents; }

private:
    Extent m_extent{};
    std::vector<Extent> m_chunkExtents;
};

// A reference to one stroke of one ink item.
struct InkRef {
    QUuid doodle;
    std::int64_t index = 0;

    bool operator==(const InkRef &) const = default;
};

size_t qHash(const InkRef &ref, size_t seed = 0);
QDebug operator<<(QDebug d, const InkRef &ref);

namespace InkEraser {

// The items to stage after a rub: ink that keeps some strokes (upserts) and ink that lost
// all of them (deletes), each sorted by identifier text.
struct Erased {
    std::vector<BoardItem> kept;
    std::vector<BoardItem> emptied;
};

// Every stroke of every ink item, in board coordinates. Ink on an item that is not on the
// board gives no lines.
std::vector<InkLine> lines(const Board &board);

// The lines that the eraser, moving from `from` to `to` with the given radius, passes over.
QSet<InkRef> touched(QPointF from, QPointF to, double radius, const std::vector<InkLine> &lines);

// Removes the named strokes. An item that keeps strokes comes back updated at `at`; one left
// without strokes comes back unchanged in `emptied`. References to anything missing, and ink
// items none of whose strokes were named validly, change nothing.
Erased erasing(const QSet<InkRef> &refs, const Board &board, Date at);

} // namespace InkEraser
} // namespace plinket
