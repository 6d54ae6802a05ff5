#include "core/board/InkEraser.h"

#include "core/board/Wire.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <set>

namespace plinket {

using InkGeometry::ItemTransform;
using InkGeometry::Polyline;

namespace {

InkLine::Extent extentOf(const Polyline &points, std::size_t first, std::size_t end)
{
    InkLine::Extent e{points[first].x(), points[first].y(), points[first].x(), points[first].y()};
    for (std::size_t i = first + 1; i < end; ++i) {
        e.minX = std::min(e.minX, points[i].x()), e.maxX = std::max(e.maxX, points[i].x());
        e.minY = std::min(e.minY, points[i].y()), e.maxY = std::max(e.maxY, points[i].y());
    }
    return e;
}

} // namespace

InkLine::InkLine(QUuid doodleId, std::int64_t strokeIndex, Polyline boardPoints, double strokeWidth)
    : doodle(doodleId)
    , index(strokeIndex)
    , points(std::move(boardPoints))
    , width(strokeWidth)
{
    if (points.empty())
        return;
    m_extent = extentOf(points, 0, points.size());
    if (points.size() < 2)
        return;
    m_chunkExtents.reserve((points.size() - 2) / chunkSegments + 1);
    for (std::size_t start = 0; start + 1 < points.size(); start += chunkSegments)
        m_chunkExtents.push_back(extentOf(points, start, std::min(start + chunkSegments + 1, points.size())));
}

size_t qHash(const InkRef &ref, size_t seed)
{
    return qHashMulti(seed, ref.doodle, ref.index);
}

QDebug operator<<(QDebug d, const InkRef &ref)
{
    QDebugStateSaver saver(d);
    d.nospace() << "InkRef(" << ref.doodle.toString(QUuid::WithoutBraces) << ", " << ref.index << ')';
    return d;
}

namespace InkEraser {

std::vector<InkLine> lines(const Board &board)
{
    QHash<QUuid, const BoardItem *> byId;
    byId.reserve(static_cast<qsizetype>(board.items.size()));
    for (const BoardItem &item : board.items)
        if (!byId.contains(item.id))
            byId.insert(item.id, &item);

    // InkLine's fields are constant, so a growing list would copy every line it moves.
    std::size_t strokeCount = 0;
    for (const BoardItem &item : board.items) {
        if (const DoodlePayload *d = item.payload.doodle())
            strokeCount += d->strokes.size();
    }
    std::vector<InkLine> out;
    out.reserve(strokeCount);
    for (const BoardItem &item : board.items) {
        const DoodlePayload *d = item.payload.doodle();
        if (!d)
            continue;
        const BoardItem *frameItem = &item;
        double rx = 1;
        double ry = 1;
        if (d->on) {
            const auto host = byId.constFind(*d->on);
            if (host == byId.cend())
                continue;
            frameItem = *host;
            const QSizeF size = frameItem->size();
            rx = size.width() / std::max(d->width, 1.0);
            ry = size.height() / std::max(d->height, 1.0);
        }
        const ItemTransform frame(*frameItem);
        const double widthFactor = d->on ? (rx + ry) / 2 : 1;
        for (std::size_t i = 0; i < d->strokes.size(); ++i) {
            const InkStroke &stroke = d->strokes[i];
            Polyline points;
            points.reserve(stroke.points.size());
            for (const QPointF &p : stroke.points)
                points.push_back(frame.boardPoint(d->on ? QPointF(p.x() * rx, p.y() * ry) : p));
            out.emplace_back(item.id, static_cast<std::int64_t>(i), std::move(points), widthFactor * stroke.width);
        }
    }
    return out;
}

namespace {

// The reach with a hair of slack, so that the extent tests below leave borderline cases to the
// exact distance.
double looseReach(double reach)
{
    return reach + 1e-9 * (1 + std::abs(reach));
}

// Whether two extents lie farther apart than `reach` on some axis; then no point of one is
// within reach of the other.
inline bool apart(const InkLine::Extent &a, const InkLine::Extent &b, double reach)
{
    return a.minX - b.maxX > reach || b.minX - a.maxX > reach || a.minY - b.maxY > reach || b.minY - a.maxY > reach;
}

double squaredDistance(QPointF p, QPointF a, QPointF b)
{
    const QPointF c = InkGeometry::closestPoint(p, a, b);
    const double ex = p.x() - c.x();
    const double ey = p.y() - c.y();
    return ex * ex + ey * ey;
}

// Whether the segments ab and pq lie within reach. Decided on squared lengths when they are
// clearly on one side of the reach (hypot is costly and a rub asks this very often); only a
// borderline case takes the exact distance.
bool segmentsWithinReach(QPointF a, QPointF b, QPointF p, QPointF q, double reach)
{
    constexpr double margin = 1e-9;
    if (reach >= 1e-100 && reach <= 1e100) {
        const double least = std::min({squaredDistance(a, p, q), squaredDistance(b, p, q), squaredDistance(p, a, b),
                                       squaredDistance(q, a, b)});
        const double r2 = reach * reach;
        if (least < r2 * (1 - margin))
            return true; // a crossing is nearer still
        if (least > r2 * (1 + margin))
            return InkGeometry::crosses(a, b, p, q); // only a crossing is nearer than the ends
    }
    return InkGeometry::distance(a, b, p, q) <= reach;
}

bool isTouched(const InkLine &line, QPointF a, QPointF b, const InkLine::Extent &segment, double radius)
{
    const double reach = line.width / 2 + radius;
    const double loose = looseReach(reach);
    const Polyline &pts = line.points;
    if (pts.empty() || apart(line.extent(), segment, loose))
        return false;
    if (pts.size() == 1)
        return InkGeometry::distance(pts.front(), a, b) <= reach;
    const std::vector<InkLine::Extent> &chunks = line.chunkExtents();
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        if (apart(chunks[c], segment, loose))
            continue;
        const std::size_t first = c * InkLine::chunkSegments + 1;
        const std::size_t end = std::min(first + InkLine::chunkSegments, pts.size());
        for (std::size_t i = first; i < end; ++i) {
            const QPointF &p = pts[i - 1];
            const QPointF &q = pts[i];
            const InkLine::Extent pq{std::min(p.x(), q.x()), std::min(p.y(), q.y()), std::max(p.x(), q.x()),
                                     std::max(p.y(), q.y())};
            if (!apart(pq, segment, loose) && segmentsWithinReach(a, b, p, q, reach))
                return true;
        }
    }
    return false;
}

} // namespace

QSet<InkRef> touched(QPointF from, QPointF to, double radius, const std::vector<InkLine> &lines)
{
    const InkLine::Extent segment{std::min(from.x(), to.x()), std::min(from.y(), to.y()), std::max(from.x(), to.x()),
                                  std::max(from.y(), to.y())};
    QSet<InkRef> out;
    for (const InkLine &line : lines) {
        if (isTouched(line, from, to, segment, radius))
            out.insert({line.doodle, line.index});
    }
    return out;
}

Erased erasing(const QSet<InkRef> &refs, const Board &board, Date at)
{
    std::map<QString, std::pair<QUuid, std::set<std::int64_t>>> groups; // by identifier text
    for (const InkRef &ref : refs) {
        auto &group = groups[QString::fromStdString(Wire::uuidText(ref.doodle))];
        group.first = ref.doodle;
        group.second.insert(ref.index);
    }

    Erased out;
    // Map order is identifier text order, so both lists come out sorted.
    for (const auto &[text, group] : groups) {
        const QUuid &id = group.first; // a named reference: clang 14 cannot capture a structured binding
        const std::set<std::int64_t> &indexes = group.second;
        const auto it = std::find_if(board.items.begin(), board.items.end(), [&](const BoardItem &i) { return i.id == id; });
        if (it == board.items.end() || !it->payload.doodle())
            continue;
        const std::vector<InkStroke> &strokes = it->payload.doodle()->strokes;
        std::vector<InkStroke> remaining;
        for (std::size_t i = 0; i < strokes.size(); ++i) {
            if (!indexes.contains(static_cast<std::int64_t>(i)))
                remaining.push_back(strokes[i]);
        }
        // Nothing removed: restamping the item would only let it win over the partner's
        // newer version of the same ink.
        if (remaining.size() == strokes.size())
            continue;
        if (remaining.empty()) {
            out.emptied.push_back(*it);
        } else {
            BoardItem kept = *it;
            kept.payload.doodle()->strokes = std::move(remaining);
            kept.updatedAt = at;
            out.kept.push_back(std::move(kept));
        }
    }
    return out;
}

} // namespace InkEraser
} // namespace plinket
