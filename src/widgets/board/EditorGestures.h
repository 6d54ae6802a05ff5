#pragma once

// The editing input of one item: clicks, the drag that moves it, the Alt-drag that turns it (or the
// Ctrl-drag, for desktops whose window manager keeps Alt-drag to move windows), the trackpad's
// rotate and pinch. While a gesture runs it writes the layer's view state (where the
// item is held, how far it is turned, the scale it is being given) so the item follows the hand;
// the edit reaches the editor only through the callbacks. Nothing here changes the board.
//
// Plain logic over the layer's state: the item layer feeds it the pointer's travel and the
// gestures' accumulated values. Main thread.

#include "widgets/support/BoardCallbacks.h"
#include "core/board/BoardItem.h"
#include "core/board/VirtualCanvas.h"

#include <QDebug>
#include <QPointF>

#include <optional>

namespace plinket {

namespace BoardRotation {
// Within 2° of upright snaps to 0; held within −15…15.
double settle(double degrees);
} // namespace BoardRotation

// How the current drag or rotate gesture began.
struct Grip {
    QPointF centre;       // the item's centre then, canvas points
    double rotation = 0;  // the item's rotation then, degrees
    bool turns = false;   // the gesture turns the item rather than moving it

    bool operator==(const Grip &o) const
    {
        return centre.x() == o.centre.x() && centre.y() == o.centre.y() && rotation == o.rotation && turns == o.turns;
    }
};
QDebug operator<<(QDebug d, const Grip &grip);

// The view state a layer keeps for the gestures.
struct GestureState {
    std::optional<QPointF> held;   // the centre while moved, canvas points
    std::optional<double> turned;  // degrees while turned
    std::optional<double> resizing; // the scale while resized
    std::optional<Grip> grip;
};

namespace ItemScale {
// A scale from a gesture: not finite → 1, held within 0.5…2, within 0.04 of 1 → 1.
double settle(double scale);
} // namespace ItemScale

class EditorGestures {
public:
    // Degrees per view point of horizontal travel while turning.
    static constexpr double turnPerPoint = 0.25;
    // Whether a drag that begins with these keys held turns the item: Alt, or Ctrl, since many
    // window managers (openbox's default among them) take Alt-drag for moving windows and never
    // pass it on.
    static bool turnsWith(Qt::KeyboardModifiers modifiers)
    {
        return modifiers.testAnyFlags(Qt::AltModifier | Qt::ControlModifier);
    }
    // View points of travel before a press becomes a drag (screen coordinates).
    static constexpr double dragStartDistance = 2;
    // The rotate gesture's and the pinch's thresholds.
    static constexpr double rotateStartDegrees = 1;
    static constexpr double pinchStartDelta = 0.01;

    EditorGestures(GestureState &state, const BoardItem &item, const CanvasTransform &transform,
                   const BoardCallbacks &callbacks)
        : m_state(state), m_item(item), m_transform(transform), m_callbacks(callbacks)
    {
    }

    // Clicks. A double click with Shift on a photo asks to replace its picture.
    void click() const;
    void doubleClick(bool shift) const;

    // A drag's change and end: translation in view points since the press, the pointer's global
    // position. `turns` (the keys of turnsWith() held) is read only at the first change.
    void dragChanged(QPointF translation, QPointF pointer, bool turns);
    void dragEnded(QPointF translation, QPointF pointer);

    // The trackpad's rotate gesture: the accumulated rotation in degrees (clockwise positive).
    void rotateChanged(double rotation);
    void rotateEnded(double rotation);

    // The pinch: the accumulated magnification (1 at the start).
    void pinchChanged(double magnification);
    void pinchEnded(double magnification);

    static bool canResize(ItemKind kind) { return kind != ItemKind::location && kind != ItemKind::doodle; }

private:
    QPointF centreFor(QPointF translation) const;

    GestureState &m_state;
    const BoardItem &m_item;
    const CanvasTransform &m_transform;
    const BoardCallbacks &m_callbacks;
};

} // namespace plinket
