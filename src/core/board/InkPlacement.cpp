/*
 * Turns one pen line into the ink items it changes or creates. place asks target for a host under
 * the first point, and split cuts the densified line into runs on and off that host. drawOn takes
 * the runs on the host and drawOnGlass the others; each tries to grow an ink item of the same
 * author before it makes a new one, and both get their strokes from pieces. Touched carries a
 * private copy of the board from one step to the next, so the order matters: host ink is recorded
 * before the glass step looks at the board.
 */
#include "core/board/InkPlacement.h"

#include "core/board/BoardSpec.h"
#include "core/board/Placement.h"
#include "core/board/Wire.h"

#include <algorithm>
#include <cmath>

namespace plinket::InkPlacement {

using InkGeometry::ItemTransform;
using InkGeometry::Polyline;

namespace {

// A box as plain limits, so that growing, uniting and comparing boxes is arithmetic on each side
// and a box of no width or height needs no special case.
struct Edges {
    double minX, minY, maxX, maxY;
};

// Sorts the sides, so a rectangle of negative width or height still gives min ≤ max, which meet
// relies on.
Edges edges(const QRectF &r)
{
    return {std::min(r.left(), r.right()), std::min(r.top(), r.bottom()), std::max(r.left(), r.right()),
            std::max(r.top(), r.bottom())};
}

QRectF rect(const Edges &e)
{
    return QRectF(QPointF(e.minX, e.minY), QPointF(e.maxX, e.maxY));
}

Edges grown(Edges e, double by)
{
    return {e.minX - by, e.minY - by, e.maxX + by, e.maxY + by};
}

// Closed test: rectangles that only share an edge or a corner meet.
bool meet(const Edges &a, const Edges &b)
{
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// Kinds the pen looks through: they neither become a host nor cover one. Ink already lying on a
// note therefore does not stop the next line from reaching the note.
bool isHostOrGlassInk(const BoardItem &item)
{
    return item.kind() == ItemKind::doodle || item.kind() == ItemKind::location;
}

// Every point minus the origin, then onto the quarter-point grid.
void rebase(std::vector<InkStroke> &strokes, QPointF origin)
{
    for (InkStroke &stroke : strokes) {
        for (QPointF &p : stroke.points)
            p = QPointF(p.x() - origin.x(), p.y() - origin.y());
        // Both callers pass an origin of whole numbers, taken from framed or 0, so points already
        // on the grid stay on it and repeated growth does not make old ink drift.
        stroke = stroke.quantized();
    }
}

// Moves the strokes out of `more`, whose contents must not be read afterwards.
void append(std::vector<InkStroke> &to, std::vector<InkStroke> &&more)
{
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Holds the ink by reference, so it must not outlive the string given to place.
struct Stroke {
    const QString &ink;
    double width;
};

// The strokes of runs mapped into an item's local frame and stretched by (sx, sy).
std::vector<InkStroke> localStrokes(const std::vector<Polyline> &runs, const ItemTransform &frame, double sx, double sy,
                                    const Stroke &pen)
{
    // Points are stretched before pieces simplifies them, so the simplifying tolerance counts in
    // the ink item's own units.
    std::vector<InkStroke> out;
    for (const Polyline &run : runs) {
        Polyline local;
        local.reserve(run.size());
        for (const QPointF &p : run) {
            const QPointF q = frame.local(p);
            local.emplace_back(q.x() * sx, q.y() * sy);
        }
        append(out, pieces(local, pen.ink, pen.width));
    }
    return out;
}

BoardItem newDoodle(QUuid id, QPointF center, const Board &working, PartnerID author, Date at, DoodlePayload payload)
{
    BoardItem item;
    item.id = id;
    item.center = center;
    item.rotationDegrees = 0;
    item.scale = 1;
    // Asked of the working board, so ink this same line has already put on a host is taken into
    // account.
    item.z = BoardLogic::nextZ(working);
    item.author = author;
    item.createdAt = at;
    item.updatedAt = at;
    item.payload = std::move(payload);
    return item;
}

// The person's ink on the target: their newest ink item there grows when it can take more,
// otherwise a new one covers the target's base frame.
BoardItem drawOn(const BoardItem &target, const std::vector<Polyline> &onRuns, const Board &working, PartnerID author,
                 Date at, const Stroke &pen, const MakeID &makeID)
{
    const QSizeF size = target.size();
    const double w = size.width();
    const double h = size.height();
    const ItemTransform frame(target);

    const BoardItem *existing = nullptr;
    for (const BoardItem &item : working.items) {
        const DoodlePayload *doodle = item.payload.doodle();
        // Glass ink has no `on` and so never equals the target's identifier. Among equal z the
        // first in board order stays.
        if (doodle && doodle->on == target.id && item.author == author && (!existing || item.z > existing->z))
            existing = &item;
    }
    if (existing) {
        BoardItem grownItem = *existing;
        DoodlePayload &d = *grownItem.payload.doodle();
        // The ink box may differ from the host's present size. With a box 200 wide on a host now
        // 100 wide, the factor is 2 and local x 30 is stored as 60; layout on the board scales it
        // back by 100/200. The floor of 1 prevents a division by zero.
        append(d.strokes, localStrokes(onRuns, frame, d.width / std::max(w, 1.0), d.height / std::max(h, 1.0), pen));
        grownItem.updatedAt = at;
        // The growth was made on a copy, so an overfull result is simply dropped and the existing
        // item stays as it was.
        if (fits(grownItem))
            return grownItem;
    }

    // Both factors are 1 unless a side of the host is shorter than 1.
    DoodlePayload payload{w, h, localStrokes(onRuns, frame, w / std::max(w, 1.0), h / std::max(h, 1.0), pen), target.id};
    return newDoodle(makeID(), target.center, working, author, at, std::move(payload));
}

// A glass ink item grown by the runs, or none when it is no ink or would pass the side limit.
std::optional<BoardItem> grow(const BoardItem &glass, const std::vector<Polyline> &runs, Date at, const Stroke &pen)
{
    const DoodlePayload *p = glass.payload.doodle();
    if (!p)
        return std::nullopt;
    const ItemTransform frame(glass);
    std::vector<InkStroke> added = localStrokes(runs, frame, 1, 1, pen);
    const auto b = InkGeometry::bounds(added);
    if (!b)
        return std::nullopt;
    const Edges f = edges(framed(*b));
    // Unites the old box with the new ink, so the item never shrinks. A 100 × 50 box and framed
    // ink from (-20,10) to (60,80) give (-20,0) to (100,80): the new box is 120 × 80, every point
    // moves right by 20, and the centre comes from old local point (40,40).
    const Edges u{std::min(0.0, f.minX), std::min(0.0, f.minY), std::max(p->width, f.maxX), std::max(p->height, f.maxY)};
    const double uw = u.maxX - u.minX;
    const double uh = u.maxY - u.minY;
    // Checked before anything is copied; the caller then starts a new item instead.
    if (uw > BoardSpec::maxDoodleSide || uh > BoardSpec::maxDoodleSide)
        return std::nullopt;

    BoardItem out = glass;
    DoodlePayload &d = *out.payload.doodle();
    append(d.strokes, std::move(added));
    rebase(d.strokes, QPointF(u.minX, u.minY));
    // Measured in the frame before the change, so the old ink stays where it was on the board.
    out.center = frame.boardPoint(QPointF(u.minX + uw / 2, u.minY + uh / 2));
    d.width = uw;
    d.height = uh;
    out.updatedAt = at;
    return out;
}

std::optional<BoardItem> drawOnGlass(const std::vector<Polyline> &offRuns, const Board &working, PartnerID author,
                                     Date at, const Stroke &pen, const MakeID &makeID)
{
    // The runs are joined only to measure them together; the strokes are still built run by run.
    Polyline all;
    for (const Polyline &run : offRuns)
        all.insert(all.end(), run.begin(), run.end());
    const auto box = InkGeometry::boundingBox(all);
    if (!box)
        return std::nullopt;
    const Edges reach = grown(edges(*box), pen.width / 2 + 3);

    // The highest of the person's nearby glass ink; the first in board order among equals.
    const BoardItem *nearest = nullptr;
    for (const BoardItem &item : working.items) {
        const DoodlePayload *doodle = item.payload.doodle();
        if (!doodle || doodle->on || item.author != author)
            continue;
        // Tests upright boxes, not the ink itself, so a line can join an item whose strokes lie
        // farther away than joinDistance.
        if (!meet(grown(edges(boardBox(item)), joinDistance), reach))
            continue;
        if (!nearest || item.z > nearest->z)
            nearest = &item;
    }
    // Only the highest candidate is tried. When it cannot grow, a new item follows, not the next
    // candidate.
    if (nearest) {
        if (auto g = grow(*nearest, offRuns, at, pen); g && fits(*g))
            return g;
    }

    std::vector<InkStroke> strokes;
    for (const Polyline &run : offRuns)
        append(strokes, pieces(run, pen.ink, pen.width));
    const auto b = InkGeometry::bounds(strokes);
    if (!b)
        return std::nullopt;
    const QRectF f = framed(*b);
    // A new item has scale 1 and no rotation, so subtracting the frame's corner is all it takes to
    // turn board points into local ones.
    rebase(strokes, f.topLeft());
    DoodlePayload payload{f.width(), f.height(), std::move(strokes), std::nullopt};
    return newDoodle(makeID(), f.center(), working, author, at, std::move(payload));
}

// The items a stroke touched, in the order of first touch, and the board as they leave it.
class Touched {
public:
    explicit Touched(Board working) : m_working(std::move(working)) {}

    const Board &working() const { return m_working; }

    // Updates the result and the working board together. An item kept twice appears once, in its
    // latest state and at its first position.
    void keep(const BoardItem &item)
    {
        replaceOrAppend(m_items, item);
        replaceOrAppend(m_working.items, item);
    }

    // Empties the result list, so it belongs at the very end.
    std::vector<BoardItem> take() { return std::move(m_items); }

private:
    static void replaceOrAppend(std::vector<BoardItem> &items, const BoardItem &item)
    {
        const auto it = std::find_if(items.begin(), items.end(), [&](const BoardItem &i) { return i.id == item.id; });
        if (it != items.end())
            *it = item;
        else
            items.push_back(item);
    }

    Board m_working;
    std::vector<BoardItem> m_items;
};

} // namespace

bool Run::operator==(const Run &o) const
{
    // Both ends of both lists are given, so runs of different length compare unequal instead of
    // being read past the end.
    return on == o.on
        && std::equal(points.begin(), points.end(), o.points.begin(), o.points.end(),
                      [](QPointF a, QPointF b) { return a.x() == b.x() && a.y() == b.y(); });
}

bool isDrawable(ItemKind kind)
{
    // Without a default, compilers that check enum switches can report a kind that is not listed;
    // the return below the switch covers values outside the enum.
    switch (kind) {
    case ItemKind::note:
    case ItemKind::photo:
    case ItemKind::countdown:
    case ItemKind::timezones:
    case ItemKind::calendar:
    case ItemKind::pomodoro:
    case ItemKind::sticker:
        return true;
    case ItemKind::nowPlayingSlot:
    case ItemKind::location:
    case ItemKind::doodle:
        return false;
    }
    return false;
}

std::optional<BoardItem> target(QPointF at, const Board &board, const SurfaceTest &surface)
{
    // The drawing order of itemsByZ, without copying every item's ink.
    std::vector<const BoardItem *> ordered;
    ordered.reserve(board.items.size());
    for (const BoardItem &item : board.items)
        ordered.push_back(&item);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const BoardItem *a, const BoardItem *b) { return Board::drawsBelow(*a, *b); });
    // Walks from the topmost item down.
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
        const BoardItem &item = **it;
        if (isHostOrGlassInk(item))
            continue;
        const ItemTransform frame(item);
        const QPointF q = frame.local(at);
        // An item whose surface test fails at this point lets the search go on to whatever lies
        // beneath it.
        if (!frame.inFrame(q) || !surface(item, q))
            continue;
        if (isDrawable(item.kind()))
            return item;
        // The first surface hit decides. A nowPlayingSlot on top ends the search, so the line goes
        // to the glass rather than to a drawable item hidden under it.
        return std::nullopt;
    }
    return std::nullopt;
}

// The first point alone chooses the host: a line that begins on the glass stays there whole, even
// where it later crosses a note. No points give no items.
std::vector<BoardItem> place(const Polyline &points, const QString &ink, double width, const Board &board,
                             PartnerID author, Date at, const SurfaceTest &surface, const MakeID &makeID)
{
    if (points.empty())
        return {};
    const Stroke pen{ink, width};
    Touched touched(board);

    std::vector<Polyline> onRuns;
    std::vector<Polyline> offRuns;
    const std::optional<BoardItem> host = target(points.front(), board, surface);
    if (!host) {
        offRuns.push_back(points);
    } else {
        struct Cover {
            const BoardItem *item;
            ItemTransform frame;
        };
        // Gathered once because isOn runs for each densified point. The pointers stay valid since
        // `board` is not changed here; edits go to the copy in `touched`.
        std::vector<Cover> covering;
        for (const BoardItem &item : board.items) {
            if (item.z > host->z && !isHostOrGlassInk(item))
                covering.push_back({&item, ItemTransform(item)});
        }
        const ItemTransform hostFrame(*host);
        // A point counts as on the host only where the host's surface is there and no higher
        // item's surface covers it, so a line passing under a photo is cut at the photo's edges.
        const auto isOn = [&](QPointF p) {
            const QPointF q = hostFrame.local(p);
            if (!hostFrame.inFrame(q) || !surface(*host, q))
                return false;
            for (const Cover &c : covering) {
                const QPointF cq = c.frame.local(p);
                if (c.frame.inFrame(cq) && surface(*c.item, cq))
                    return false;
            }
            return true;
        };
        // Densifying first catches an edge crossed between two distant pen points; pieces later
        // removes the surplus points.
        for (Run &run : split(InkGeometry::densify(points, densifyStep), isOn))
            (run.on ? onRuns : offRuns).push_back(std::move(run.points));
        if (!onRuns.empty())
            touched.keep(drawOn(*host, onRuns, touched.working(), author, at, pen, makeID));
    }
    if (!offRuns.empty()) {
        if (auto glass = drawOnGlass(offRuns, touched.working(), author, at, pen, makeID))
            touched.keep(*glass);
    }
    return touched.take();
}

// isOn is asked once for each point, in order, and neighbouring runs always differ in `on`.
std::vector<Run> split(const Polyline &points, const std::function<bool(QPointF)> &isOn)
{
    std::vector<Run> runs;
    if (points.empty())
        return runs;
    runs.push_back({isOn(points.front()), {points.front()}});
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF p = points[i - 1];
        const QPointF c = points[i];
        const bool on = isOn(c);
        if (on == runs.back().on) {
            runs.back().points.push_back(c);
        } else {
            // The true edge lies somewhere between the two points, so the middle stands for it and
            // goes into both runs, leaving no gap. For x values 0 and 10 on, 20 off, the runs are
            // 0, 10, 15 and 15, 20.
            const QPointF m((p.x() + c.x()) / 2, (p.y() + c.y()) / 2);
            runs.back().points.push_back(m);
            runs.push_back({on, {m, c}});
        }
    }
    return runs;
}

// Simplifies the whole line before cutting it, so chunk borders do not influence which points
// survive. If the limit were 4, six remaining points would give points 0 to 3 and 3 to 5. The
// limit must be at least 2, or `start` would never advance.
std::vector<InkStroke> pieces(const Polyline &points, const QString &ink, double width)
{
    const Polyline s = InkGeometry::simplify(points, tolerance);
    std::vector<InkStroke> out;
    const std::size_t n = s.size();
    const auto chunk = static_cast<std::size_t>(BoardSpec::maxPointsPerStroke);
    std::size_t start = 0;
    while (start < n) {
        const std::size_t end = std::min(start + chunk, n);
        InkStroke stroke{ink, width, Polyline(s.begin() + static_cast<std::ptrdiff_t>(start),
                                              s.begin() + static_cast<std::ptrdiff_t>(end))};
        out.push_back(stroke.quantized());
        // Needed before stepping back by one: otherwise the last point would be cut off as a new
        // chunk again and again.
        if (end == n)
            break;
        // The next chunk starts where this one ends, so the line stays unbroken.
        start = end - 1;
    }
    return out;
}

bool fits(const BoardItem &item)
{
    const DoodlePayload *doodle = item.payload.doodle();
    if (!doodle || doodle->strokes.size() > static_cast<std::size_t>(BoardSpec::maxStrokesPerDoodle))
        return false;
    try {
        // Measures the whole encoded item, not just its strokes, against the byte budget. An item
        // that cannot be encoded, for instance for a non-finite coordinate, counts as not fitting.
        return Wire::encode(item).size() <= static_cast<std::size_t>(BoardSpec::doodleBudgetBytes);
    } catch (const WireError &) {
        return false;
    }
}

// The upright box around the four transformed corners. A 40 × 20 item at scale 1 turned by 90
// degrees gives a box 20 wide and 40 high about the same centre.
QRectF boardBox(const BoardItem &item)
{
    const ItemTransform frame(item);
    const QSizeF s = frame.size();
    Edges e{};
    bool first = true;
    for (const QPointF corner : {QPointF(0, 0), QPointF(s.width(), 0), QPointF(0, s.height()), QPointF(s.width(), s.height())}) {
        const QPointF p = frame.boardPoint(corner);
        if (first) {
            e = {p.x(), p.y(), p.x(), p.y()};
            first = false;
        } else {
            e = {std::min(e.minX, p.x()), std::min(e.minY, p.y()), std::max(e.maxX, p.x()), std::max(e.maxY, p.y())};
        }
    }
    return rect(e);
}

// Bounds from (10,10) to (50,12) grow to (6,6)–(54,16); the height of 10 is short of 20, so each
// side gains 5, giving (6,1)–(54,21).
QRectF framed(const QRectF &bounds)
{
    constexpr double margin = 4;
    constexpr double least = 20;
    Edges e = grown(edges(bounds), margin);
    if (const double w = e.maxX - e.minX; w < least) {
        e.minX -= (least - w) / 2;
        e.maxX += (least - w) / 2;
    }
    if (const double h = e.maxY - e.minY; h < least) {
        e.minY -= (least - h) / 2;
        e.maxY += (least - h) / 2;
    }
    // Rounds outwards, so the frame never cuts into the margin and its corners are whole numbers.
    return rect({std::floor(e.minX), std::floor(e.minY), std::ceil(e.maxX), std::ceil(e.maxY)});
}

} // namespace plinket::InkPlacement
