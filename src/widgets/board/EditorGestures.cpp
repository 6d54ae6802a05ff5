/*
 * Turns the running totals of a drag, rotate or pinch into a preview in the shared gesture state,
 * and reports the result through a callback at the end. The first change of a drag or rotation
 * stores a grip, and later totals are added to that start, not to the last preview. Ending works
 * the value out afresh from the total it is given, reports it, then clears the preview.
 */
#include "widgets/board/EditorGestures.h"

#include <cmath>

namespace plinket {

double BoardRotation::settle(double r)
{
    // 1.5 gives 0, 2.5 stays 2.5, and -20 ends at -15.
    const double a = std::abs(r) <= 2 ? 0 : r;
    const double b = r <= 15 ? a : 15;
    return r <= -15 ? -15 : b;
}

double ItemScale::settle(double v)
{
    // NaN fails every comparison below, so without this it would come out unchanged.
    if (!std::isfinite(v))
        return 1;
    v = std::max(v, 0.5);
    if (v > 2)
        v = 2;
    if (std::abs(v - 1) <= 0.04)
        v = 1;
    return v;
}

QDebug operator<<(QDebug d, const Grip &grip)
{
    QDebugStateSaver saver(d);
    d.nospace() << "Grip(" << grip.centre << ", " << grip.rotation << (grip.turns ? ", turns)" : ", moves)");
    return d;
}

void EditorGestures::click() const
{
    m_callbacks.onSelect(m_item.id);
}

void EditorGestures::doubleClick(bool shift) const
{
    if (shift && m_item.kind() == ItemKind::photo)
        m_callbacks.onReplaceMedia(m_item.id);
    else
        m_callbacks.onActivate(m_item.id);
}

QPointF EditorGestures::centreFor(QPointF translation) const
{
    const double k = m_transform.scale;
    // Needs a grip: both callers make sure of one first.
    const QPointF centre = m_state.grip->centre;
    if (k <= 0)
        return centre;
    // At scale 0.5, 30 view points of travel move the centre by 60 canvas points.
    return centre + translation / k;
}

void EditorGestures::dragChanged(QPointF translation, QPointF pointer, bool turns)
{
    if (!m_state.grip) {
        m_state.grip = Grip{m_item.center, m_item.rotationDegrees, turns};
        if (!turns)
            m_callbacks.onDragBegan(m_item.id);
    }
    if (m_state.grip->turns) {
        // From 10°, 40 points to the right add 10°, and the sum of 20 is held at 15.
        m_state.turned = BoardRotation::settle(m_state.grip->rotation + translation.x() * turnPerPoint);
        return;
    }
    const QPointF centre = centreFor(translation);
    m_state.held = centre;
    m_callbacks.onDragChanged(m_item.id, centre, pointer);
}

void EditorGestures::dragEnded(QPointF translation, QPointF pointer)
{
    if (!m_state.grip)
        return;
    if (m_state.grip->turns)
        m_callbacks.onRotateEnded(m_item.id, BoardRotation::settle(m_state.grip->rotation + translation.x() * turnPerPoint));
    else
        m_callbacks.onDragEnded(m_item.id, centreFor(translation), pointer);
    // Cleared only after the callback, which still runs with the preview in place.
    m_state.held.reset();
    m_state.turned.reset();
    m_state.grip.reset();
}

void EditorGestures::rotateChanged(double rotation)
{
    const double base = m_state.grip ? m_state.grip->rotation : m_item.rotationDegrees;
    // Fixes the starting angle, since each rotation passed in is the total so far.
    if (!m_state.grip)
        m_state.grip = Grip{m_item.center, base, true};
    m_state.turned = BoardRotation::settle(base + rotation);
}

void EditorGestures::rotateEnded(double rotation)
{
    const double base = m_state.grip ? m_state.grip->rotation : m_item.rotationDegrees;
    m_callbacks.onRotateEnded(m_item.id, BoardRotation::settle(base + rotation));
    m_state.turned.reset();
    m_state.grip.reset();
}

void EditorGestures::pinchChanged(double magnification)
{
    if (!canResize(m_item.kind()))
        return;
    // Magnification is a total too, so the item's own scale has to stay put until the pinch ends.
    m_state.resizing = ItemScale::settle(m_item.scale * magnification);
}

void EditorGestures::pinchEnded(double magnification)
{
    if (!canResize(m_item.kind()))
        return;
    m_callbacks.onScaleEnded(m_item.id, ItemScale::settle(m_item.scale * magnification));
    m_state.resizing.reset();
}

} // namespace plinket
