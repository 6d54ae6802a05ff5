/*
 * Turns pointer positions into a smoothed stroke, and eraser positions into the strokes they
 * touch. Both gestures keep state between calls, which finishStroke and finishRub clear for the
 * next one.
 */
#include "app/editor/LiveLine.h"

#include "design/DesignInk.h"

#include <cmath>

namespace plinket {

void LiveLine::follow(QPointF p)
{
    if (m_eased.empty() || !m_tip) {
        m_eased = {p};
        m_tip = p;
        return;
    }
    if (std::hypot(p.x() - m_tip->x(), p.y() - m_tip->y()) < minimumMove)
        return;
    const QPointF last = m_eased.back();
    // Eases toward the previous tip, not p, so the smoothed points run one position behind; drawn
    // adds the raw tip to close the gap.
    m_eased.push_back(last + (*m_tip - last) * (1 - DS::Ink::streamline));
    m_tip = p;
}

std::vector<QPointF> LiveLine::drawn() const
{
    if (!m_tip || m_eased.empty())
        return {};
    if (m_eased.size() == 1 && m_eased.front().x() == m_tip->x() && m_eased.front().y() == m_tip->y())
        return {*m_tip};
    std::vector<QPointF> out = m_eased;
    out.push_back(*m_tip);
    return out;
}

std::vector<QPointF> LiveLine::finishStroke()
{
    std::vector<QPointF> out = drawn();
    m_eased.clear();
    m_tip.reset();
    return out;
}

QSet<InkRef> LiveLine::rub(QPointF p, const Board &board)
{
    return rub(p, [&board] { return board; });
}

QSet<InkRef> LiveLine::rub(QPointF p, const std::function<Board()> &board)
{
    // No last position means a new rub; strokes added during it go unseen until finishRub resets
    // this.
    if (!m_lastRub)
        m_lines = InkEraser::lines(board());
    const QPointF from = m_lastRub.value_or(p);
    m_lastRub = p;
    return InkEraser::touched(from, p, DS::Ink::eraserRadius, m_lines);
}

void LiveLine::finishRub()
{
    m_lastRub.reset();
    m_lines.clear();
}

} // namespace plinket
