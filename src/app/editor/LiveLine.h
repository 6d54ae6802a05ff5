#pragma once

// The gesture of one stroke or one rub, in board points: the marker's points smoothed as they
// come (each new point goes 68 % of the way from the last smoothed point to the last pointer
// position; moves under 0.4 points are dropped), and the eraser's path over the board's strokes,
// which are taken once when the rub begins.

#include "core/board/Board.h"
#include "core/board/InkEraser.h"

#include <QPointF>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

namespace plinket {

class LiveLine {
public:
    // Moves closer than this to the last accepted position are dropped.
    static constexpr double minimumMove = 0.4;

    void follow(QPointF p);
    // The stroke so far.
    std::vector<QPointF> drawn() const;
    // Ends the stroke: what was drawn, and a clean slate.
    std::vector<QPointF> finishStroke();

    // The strokes the eraser passed over from its last position to `p` (the board's strokes are
    // read on the first call of a rub).
    QSet<InkRef> rub(QPointF p, const Board &board);
    // The same, the board made only when it is read: a rub under way does not need it again.
    QSet<InkRef> rub(QPointF p, const std::function<Board()> &board);
    void finishRub();

private:
    std::vector<QPointF> m_eased;
    std::optional<QPointF> m_tip;
    std::optional<QPointF> m_lastRub;
    std::vector<InkLine> m_lines;
};

} // namespace plinket
