#pragma once

// The tray's handles. A `TrayHandle` stands for one widget: a click asks for it to be placed, a drag
// of 3 points carries it out, and a handle whose widget is already up refuses with a small tilt. The
// `MarkerHandle` picks up the drawing marker. Both report intent through functions their owner sets,
// with points and frames in the reference widget's coordinates, and change nothing else.

#include "app/compose/tray/TrayControl.h"
#include "app/compose/tray/TrayPayload.h"
#include "design/DesignTrayIcons.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace plinket {

class AnimatedValue;
class ClockWakeup;
class ViewClock;

// One handle's state: placeable with the payload it yields, or placed with the reason it refuses.
struct IconState {
    std::optional<TrayPayload> payload;
    QString reason;

    static IconState placeable(const TrayPayload &payload) { return {payload, {}}; }
    static IconState placed(const QString &reason) { return {std::nullopt, reason}; }
    bool isPlaceable() const { return payload.has_value(); }
    bool operator==(const IconState &) const = default;
};

QDebug operator<<(QDebug d, const IconState &state);

// The drawing of a handle: the icon at its scale, turn and opacity, the label under it.
struct HandleLook {
    WidgetIcon icon = WidgetIcon::photo;
    QString label;
    qreal scale = 1;
    qreal angle = 0; // degrees, clockwise
    qreal opacity = 1;
};

namespace TrayHandleGeometry {
// The label's line height in the display face at 13.
qreal labelHeight();
// The handle's size: 58 wide, the icon's box, the gap and the label.
QSizeF size();
// The icon image's frame (39.1 square) in the handle's own coordinates.
QRectF iconFrame();
void paint(QPainter &painter, const HandleLook &look);
} // namespace TrayHandleGeometry

class TrayHandle : public TrayControl {
    Q_OBJECT
public:
    static constexpr qreal liftDistance = 3;
    static constexpr double refusalSeconds = 0.25;
    static constexpr qreal refusalAngle = 2.5;

    std::function<void(const TrayPayload &, const QRectF &frame, QPointF pointer)> onLift;
    std::function<void(const TrayPayload &, QPointF pointer)> onMove;
    std::function<void(const TrayPayload &, QPointF pointer)> onDrop;
    std::function<void(const TrayPayload &, const QRectF &frame)> onPlace;

    // The clock outlives the handle.
    TrayHandle(WidgetIcon icon, IconState state, ViewClock &clock, QWidget *parent = nullptr);
    ~TrayHandle() override;

    WidgetIcon icon() const { return m_icon; }
    const IconState &state() const { return m_state; }
    // Updates in place: a press or a carry under way goes on.
    void setState(const IconState &state);
    // Points and frames are reported in this widget's coordinates (the window when none is set).
    void setReference(QWidget *reference) { m_reference = reference; }

    bool isPressed() const { return m_pressed; }
    bool isOut() const { return m_out; }
    bool isRefusing() const { return m_refusal; }
    // The icon's frame in the reference's coordinates, before hover and press.
    QRectF frame() const;
    // Where the scale is going: 0.9 pressed, 1.1 hovered (placeable, not out), else 1.
    qreal scale() const;
    AnimatedValue &scaleValue() const { return *m_scale; }
    AnimatedValue &opacityValue() const { return *m_opacity; }
    AnimatedValue &angleValue() const { return *m_angle; }
    HandleLook look() const;


    QSize sizeHint() const override;
    void accessiblePress() override;

protected:
    void hoverChanged() override { follow(); }
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointF toReference(QPointF local) const;
    void change(QPointF translation, QPointF location);
    void refuse();
    void follow();

    WidgetIcon m_icon;
    IconState m_state;
    ViewClock &m_clock;
    QPointer<QWidget> m_reference;
    bool m_pressed = false;
    bool m_out = false;
    bool m_refusal = false;
    // The gesture under way: whether a button is down, where it went down, and what was
    // lifted, which a carry keeps to its release whatever the state becomes.
    bool m_down = false;
    QPointF m_downAt;
    std::optional<TrayPayload> m_lifted;
    std::unique_ptr<AnimatedValue> m_scale;
    std::unique_ptr<AnimatedValue> m_opacity;
    std::unique_ptr<AnimatedValue> m_angle;
    std::unique_ptr<ClockWakeup> m_refusalEnd;
};

class MarkerHandle : public TrayControl {
    Q_OBJECT
public:
    static constexpr qreal hoverAngle = -6;

    std::function<void()> onPickUp;

    explicit MarkerHandle(QWidget *parent = nullptr);
    ~MarkerHandle() override;

    bool isPressed() const { return m_pressed; }
    qreal scale() const;
    qreal angle() const { return isHovering() ? hoverAngle : 0; }
    AnimatedValue &scaleValue() const { return *m_scale; }
    AnimatedValue &angleValue() const { return *m_angle; }
    HandleLook look() const;

    QSize sizeHint() const override;
    void accessiblePress() override;

protected:
    void hoverChanged() override { follow(); }
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void follow();

    bool m_pressed = false;
    std::unique_ptr<AnimatedValue> m_scale;
    std::unique_ptr<AnimatedValue> m_angle;
};

} // namespace plinket
