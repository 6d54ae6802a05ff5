#pragma once

// Turns one pen stroke (board points) into ink items: the parts over the item under the pen go
// into that person's ink on the item, the rest onto the glass, joining a nearby glass ink item
// of the same person when it can grow. The board is never changed; the caller stages the
// returned items.

#include "core/board/Board.h"
#include "core/board/BoardItem.h"
#include "core/board/InkGeometry.h"
#include "core/board/Ink.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace plinket::InkPlacement {

// How far (board points) a glass ink item's box reaches out to catch a new stroke.
inline constexpr double joinDistance = 36;
// The simplification tolerance of every stored stroke.
inline constexpr double tolerance = 0.35;
// The spacing of the points tested against the item under the pen.
inline constexpr double densifyStep = 2;

// Whether a local point of an item lies on its visible surface (a sticker reads its cut-out
// mask; every other item answers yes).
using SurfaceTest = std::function<bool(const BoardItem &item, QPointF localPoint)>;
using MakeID = std::function<QUuid()>;

// A stretch of one stroke that lies wholly on the target or wholly off it.
struct Run {
    bool on = false;
    InkGeometry::Polyline points;

    bool operator==(const Run &o) const;
};

bool isDrawable(ItemKind kind);

// The item that ink drawn at the board point lands on: the topmost item hit (ink and location
// windows let the pen through), when its kind takes ink.
std::optional<BoardItem> target(QPointF at, const Board &board, const SurfaceTest &surface);

// The ink items the stroke creates or changes, each once, in the order the stroke first
// touched them, each in its final state. An empty stroke gives nothing and calls neither the
// surface test nor makeID.
std::vector<BoardItem> place(const InkGeometry::Polyline &points, const QString &ink, double width, const Board &board,
                             PartnerID author, Date at, const SurfaceTest &surface,
                             const MakeID &makeID = [] { return QUuid::createUuid(); });

// Cuts a stroke into runs by a point test; neighbouring runs share the midpoint between them.
std::vector<Run> split(const InkGeometry::Polyline &points, const std::function<bool(QPointF)> &isOn);
// Simplified, cut into strokes of at most BoardSpec::maxPointsPerStroke points that share their
// end points, each on the quarter-point grid.
std::vector<InkStroke> pieces(const InkGeometry::Polyline &points, const QString &ink, double width);
// Whether an ink item may take more ink: at most 400 strokes and 24576 bytes of item JSON.
bool fits(const BoardItem &item);
// The board rectangle around the item's four rotated, scaled corners.
QRectF boardBox(const BoardItem &item);
// A glass ink item's frame around stroke bounds: grown by 4, at least 20 each way, whole edges.
QRectF framed(const QRectF &bounds);

} // namespace plinket::InkPlacement
