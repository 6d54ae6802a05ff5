#pragma once

// The frame in which the board shows one item: the item's view at its base size with its tapes and
// the ink drawn on it, composed into one picture with the paper tooth, the room light and a shadow
// that follows the item's state; turned, scaled and placed at its centre on the canvas; with the
// marks of editing (selection halo, unsent bead, delete mark, scale grip, comes-down label), the
// arrival effect, hovering, the item menu and the editing gestures.
//
// The scene is in canvas points: the layer sits at the item's centre (or where the hand holds it)
// and the view applies the canvas transform; transform.scale is used for the sizes of the marks
// (kept constant on screen) and to turn the pointer's travel into canvas points. The board view
// keeps one layer per item id and hands it new inputs with setInputs(), so the view state (a
// gesture under way, hovering, settling) survives. Main thread.

#include "widgets/support/BoardCallbacks.h"
#include "widgets/support/BoardDecoration.h"
#include "core/board/BoardItem.h"
#include "widgets/support/BoardMode.h"
#include "widgets/board/EditorGestures.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/BoardEnvironment.h"

#include <QGraphicsObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QGraphicsSimpleTextItem;

namespace plinket {

class DeleteMark;
class DrawnInk;
class ItemChrome;
class ItemTapes;
class LayerPictureEffect;
class ScaleGrip;

class ItemLayer : public QGraphicsObject {
    Q_OBJECT
public:
    struct Inputs {
        BoardItem item;
        std::vector<BoardItem> ink; // the doodles hosted on the item, in z order
        CanvasTransform transform;
        BoardMode mode = BoardMode::editor;
        BoardDecoration decoration;
        BoardCallbacks callbacks;
        QColor light = Qt::white; // the room light, multiplied over the item
    };

    // `content` is the item's own view, drawing its base size with its top-left corner at its
    // origin; the layer takes it over.
    ItemLayer(const Inputs &inputs, QGraphicsItem *content, QGraphicsItem *parent = nullptr);
    ~ItemLayer() override;

    // `tintInPlace`: a change of the room light's tint alone is not drawn now (see
    // LayerPictureEffect::setLook).
    void setInputs(const Inputs &inputs, bool tintInPlace = false);
    const Inputs &inputs() const { return m_inputs; }
    // The clock of the comes-down words.
    void setEnvironment(const BoardEnvironment &environment);
    // Who repaints where a part of the item's view was drawn anew in its picture (scene
    // coordinates); by default the scene there.
    void setPartRepaint(std::function<void(const QRectF &sceneArea)> repaint) { m_partRepaint = std::move(repaint); }

    QGraphicsItem *content() const { return m_content; }

    // View state and what follows from it.
    const GestureState &gestureState() const { return m_state; }
    bool isHovering() const;
    bool isSelected() const;
    bool isUnsent() const;
    bool isHeld() const;
    // A single click waiting out the double-click interval before it reports.
    bool hasPendingClick() const { return m_clickTimer.isActive(); }
    bool isSettled() const { return m_settled; }
    bool showsDelete() const;
    bool showsGrip() const;
    double itemScale() const;
    // max(canvas scale × item scale, 0.01): view points per layer unit before the held lift.
    qreal magnification() const;
    double grain() const;

    // The scale grip's drag: translation in view points.
    void pull(QPointF translation);
    void endPull(QPointF translation);
    double pulled(QPointF translation, double base) const;

    // The trackpad's gestures, as the view hands them over (see ItemGestureRouter): increments.
    void nativeGesture(Qt::NativeGestureType type, qreal value);

    // The comes-down label's words when shown, else empty.
    QString comesDownWords() const;

    // The stroke indexes of `doodle` under the eraser.
    static QSet<int> lines(const QSet<InkRef> &refs, const QUuid &doodle);

    // Parts, for tests and the gallery.
    DeleteMark *deleteMark() const { return m_delete; }
    ScaleGrip *scaleGrip() const { return m_grip; }
    QGraphicsSimpleTextItem *comesDownLabel() const { return m_label; }
    LayerPictureEffect *picture() const { return m_picture; }
    ItemChrome &chrome() const { return *m_chrome; }
    const std::vector<DrawnInk *> &inkViews() const { return m_inkViews; }
    // The item's base frame in layer coordinates: centred on the origin.
    QRectF frame() const;
    // Where its picture draws (its view, tapes and ink, raised as its look raises them), in layer
    // coordinates, shadows left out.
    QRectF pictured() const;
    // Where the item's picture, as last drawn, wholly hides what lies beneath it (scene
    // coordinates; empty when nowhere): shown, whole, not faded.
    QPolygonF hidesOnScene() const;
    // The fall's progress, 0 … 1 (the gallery shows it part-way).
    AnimatedValue &fall() { return m_fall; }
    // Jumps every motion of the layer to its end (tests, the gallery).
    void finishMotion();

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;

private:
    // Runs a gesture step on a copy of the view state, then takes it (telling Qt first when the
    // hit area changes with it).
    void withGestures(const std::function<void(EditorGestures &)> &run, bool animated);
    void setState(const GestureState &next, bool animated);
    // `tintInPlace`: see setInputs().
    void refresh(bool animate, bool tintInPlace = false);
    void refreshInk();
    void refreshMarks(bool animate);
    void applyTransform();
    void setHovering(bool hovering);

    Inputs m_inputs;
    BoardEnvironment m_environment;
    GestureState m_state;
    bool m_hovering = false;
    bool m_settled = false;
    std::optional<double> m_pullBase;

    // Pointer bookkeeping of the gestures.
    bool m_pressed = false;
    bool m_dragging = false;
    QTimer m_clickTimer;
    double m_gestureRotation = 0;
    double m_gestureMagnification = 1;
    bool m_rotating = false;
    bool m_pinching = false;

    QGraphicsObject *m_body;      // the base frame, top-left at its origin
    QGraphicsObject *m_composite; // content, tapes, ink: one picture
    QGraphicsItem *m_content;
    ItemTapes *m_tapes;
    std::vector<DrawnInk *> m_inkViews;
    LayerPictureEffect *m_picture;
    std::unique_ptr<ItemChrome> m_chrome;
    DeleteMark *m_delete;
    ScaleGrip *m_grip;
    QGraphicsSimpleTextItem *m_label;
    QString m_labelWords;
    std::function<void(const QRectF &)> m_partRepaint;

    // Motions.
    AnimatedValue m_x, m_y;      // the centre on the canvas
    AnimatedValue m_rotation;    // degrees
    AnimatedValue m_scale;       // the item's scale
    AnimatedValue m_lift{0};     // 0 … 1: the held scale
    AnimatedValue m_fall{0};     // 0 … 1: the fall
    AnimatedValue m_deleteShown{0};
    AnimatedValue m_gripShown{0};
    AnimatedValue m_labelShown{0};
    bool m_falling = false;
};

} // namespace plinket
