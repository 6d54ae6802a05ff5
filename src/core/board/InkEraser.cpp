#include "board/InkEraser.h"

#include "board/Wire.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <set>

namespace plinket {

using InkGeometry::ItemTransform;
using InkGeometry::Polyline;

InkLine::InkLine(QUuid doodleId, std::int64_t strokeIndex, Polyline boardPoints, double strokeWidth)
    : doodle(doodleId)
    , index(strokeIndex)
    , points(std::move(boardPoints))
    , width(strokeWidth)
    , m_box(InkGeometry::boundingBox(points).value_or(QRectF()))
{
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

    std::vector<InkLine> out;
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

// Whether the boxes lie farther apart than `reach` on some axis; then no point of one is
// within reach of the other. A hair of slack keeps borderline cases for the exact test.
bool apart(const QRectF &a, const QRectF &b, double reach)
{
    const double r = reach + 1e-9 * (1 + std::abs(reach));
    return a.left() - b.right() > r || b.left() - a.right() > r || a.top() - b.bottom() > r || b.top() - a.bottom() > r;
}

bool isTouched(const InkLine &line, QPointF a, QPointF b, const QRectF &segmentBox, double radius)
{
    const double reach = line.width / 2 + radius;
    const Polyline &pts = line.points;
    if (pts.empty() || apart(line.box(), segmentBox, reach))
        return false;
    if (pts.size() == 1)
        return InkGeometry::distance(pts.front(), a, b) <= reach;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        if (InkGeometry::distance(a, b, pts[i - 1], pts[i]) <= reach)
            return true;
    }
    return false;
}

} // namespace

QSet<InkRef> touched(QPointF from, QPointF to, double radius, const std::vector<InkLine> &lines)
{
    const QRectF segmentBox = *InkGeometry::boundingBox({from, to});
    QSet<InkRef> out;
    for (const InkLine &line : lines) {
        if (isTouched(line, from, to, segmentBox, radius))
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
        const auto &[id, indexes] = group;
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
