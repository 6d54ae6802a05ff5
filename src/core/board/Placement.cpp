/*
 * Works out where and how items sit on a board: a tilt derived from an identifier, an open spot
 * for a new item, a place at the top of the stack, and which notes are due to come down. The
 * functions keep no state and take the board as const, so a result has no effect until the caller
 * applies it. openSpot compares plain boxes through centredBox and sharedArea, while nextZ and
 * bumpingZ share the overflow guard in above.
 */
#include "core/board/Placement.h"

#include "core/board/BoardSpec.h"
#include "core/board/Fnv1a.h"
#include "core/board/Wire.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace plinket::BoardLogic {

// The tilt depends on nothing but the id, so an item gets the same tilt each time without it
// having to be stored.
double seededTilt(const QUuid &id)
{
    // The bytes in the order of the identifier's text.
    const double u = Fnv1a::unitInterval(Fnv1a::bytes(id.toRfc4122()));
    // Spreads u evenly around zero: 0 gives the full negative tilt, 0.5 gives none and 0.75 gives
    // half the positive tilt.
    return (2 * u - 1) * BoardSpec::seededTiltDegrees;
}

namespace {

struct Box {
    double minX, minY, maxX, maxY;
};

// The edges are sorted, so a negative width or height still gives a box with min no greater than
// max.
Box centredBox(QPointF center, double w, double h)
{
    const double x0 = center.x() - w / 2, x1 = x0 + w;
    const double y0 = center.y() - h / 2, y1 = y0 + h;
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// Boxes spanning 0 to 10 and 8 to 20 on both axes share 2 × 2 = 4. Both sides must be positive, or
// two negative gaps would multiply into a false overlap.
double sharedArea(const Box &a, const Box &b)
{
    const double w = std::min(a.maxX, b.maxX) - std::max(a.minX, b.minX);
    const double h = std::min(a.maxY, b.maxY) - std::max(a.minY, b.minY);
    return w > 0 && h > 0 ? w * h : 0;
}

// One above z, held at the largest integer.
std::int64_t above(std::int64_t z)
{
    return z == std::numeric_limits<std::int64_t>::max() ? z : z + 1;
}

} // namespace

// Tries the canvas centre and seven widening rings, 169 points in all, and returns the cheapest.
// It always gives a point, even when every candidate overlaps something.
QPointF openSpot(QSizeF size, const Board &board)
{
    constexpr double margin = 24;
    constexpr int rings = 8;
    constexpr double ringStep = 64;
    constexpr double overlapWeight = 100000;
    const QPointF centre = BoardSpec::canvasRect.center();
    const double canvasW = BoardSpec::canvasSize.width();
    const double canvasH = BoardSpec::canvasSize.height();

    const double w = size.width();
    const double h = size.height();
    std::vector<Box> occupied;
    occupied.reserve(board.items.size());
    for (const BoardItem &item : board.items) {
        const QSizeF s = item.size();
        occupied.push_back(centredBox(item.center, s.width() * item.scale, s.height() * item.scale));
    }
    // The floor of 1 keeps the division below from dividing by zero for an empty size.
    const double area = std::max(w * h, 1.0);
    // Limits for the item's centre: a width of 100 keeps it at least 50 + 24 = 74 from either
    // side.
    const double loX = w / 2 + margin, hiX = canvasW - w / 2 - margin;
    const double loY = h / 2 + margin, hiY = canvasH - h / 2 - margin;

    QPointF best = centre;
    double bestCost = std::numeric_limits<double>::infinity();
    for (int k = 0; k < rings; ++k) {
        const double r = ringStep * k;
        // Outer rings get more points, 12 on the first and 36 on the last, so the gaps between
        // them grow more slowly.
        const int n = k == 0 ? 1 : 4 * k + 8;
        for (int j = 0; j < n; ++j) {
            const double a = 2 * M_PI * j / n;
            // Rings are stretched sideways: the first reaches 96 across but 64 up and down.
            double x = centre.x() + 1.5 * r * std::cos(a);
            double y = centre.y() + r * std::sin(a);
            // Raised to the lower bound first, so an item too large for its bounds sits at the
            // upper one.
            x = std::min(std::max(x, loX), hiX);
            y = std::min(std::max(y, loY), hiY);
            const Box candidate = centredBox(QPointF(x, y), w, h);
            double shared = 0;
            for (const Box &box : occupied)
                shared += sharedArea(box, candidate);
            // Overlap outweighs distance: covering 1% of the item costs 1000, more than the last
            // ring's widest reach of 672.
            const double cost = std::hypot(x - centre.x(), y - centre.y()) + overlapWeight * shared / area;
            // A strict comparison keeps the earlier point on a tie, so inner rings win.
            if (cost < bestCost) {
                bestCost = cost;
                best = QPointF(x, y);
            }
        }
    }
    return best;
}

std::int64_t nextZ(const Board &board)
{
    if (board.items.empty())
        return 1;
    // Starts from a real item rather than 0, so a board whose z values are -5 and -3 gives -2.
    std::int64_t top = board.items.front().z;
    for (const BoardItem &item : board.items)
        top = std::max(top, item.z);
    return above(top);
}

// The item's own z is ignored, so repeated calls do not push it ever higher: with others at 2 and
// 4 it gets 5, even if it was at 9.
BoardItem bumpingZ(const BoardItem &item, const Board &board)
{
    bool any = false;
    std::int64_t top = 0;
    for (const BoardItem &other : board.items) {
        if (other.id == item.id)
            continue;
        top = any ? std::max(top, other.z) : other.z;
        any = true;
    }
    BoardItem out = item;
    out.z = any ? above(top) : 1;
    return out;
}

std::vector<Op> expiryOps(const Board &board, Date now)
{
    Date rounded = now;
    try {
        rounded = Wire::truncatedToMilliseconds(now);
    } catch (const WireError &) {
        // A time with no millisecond count: compare it as it is.
    }
    std::vector<Op> out;
    for (const BoardItem &item : board.items) {
        const NotePayload *note = item.payload.note();
        // A note is due at the very moment of expiresAt, not only after it.
        if (!note || !note->expiresAt || !(*note->expiresAt <= rounded))
            continue;
        // The removal is never dated before the item's last change, even when now lies behind
        // updatedAt.
        out.push_back(Op::remove(item.id, std::max(item.updatedAt, rounded)));
    }
    return out;
}

// Filters out only upserts of items already expired at now; other operations, removals included,
// keep their order.
std::vector<Op> droppingExpired(const std::vector<Op> &ops, Date now)
{
    std::vector<Op> out;
    out.reserve(ops.size());
    for (const Op &op : ops) {
        const UpsertOp *upsert = op.asUpsert();
        if (upsert && upsert->item.hasExpired(now))
            continue;
        out.push_back(op);
    }
    return out;
}

} // namespace plinket::BoardLogic
