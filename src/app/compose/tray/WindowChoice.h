#pragma once

// The small controls beside the tray's handles: a window swatch that picks the board's background,
// the switch that shows the board on the desktop, and the still ground behind the tray and the
// corner's capsule.

#include "app/compose/tray/TrayControl.h"
#include "design/DesignWindowStyles.h"

#include <functional>
#include <memory>

namespace plinket {

class AnimatedValue;
class ClockWakeup;
class ViewClock;

// One window style in miniature, ringed while it is the board's; a click reports, then the
// swatch dips and springs back.
class WindowChoice : public TrayControl {
    Q_OBJECT
public:
    static constexpr double breatheSeconds = 0.18;
    static constexpr qreal breatheScale = 1.08;
    static constexpr qreal ringRadius = 6.5;
    // Room around the 30 × 24 swatch for the ring grown under the pointer.
    static constexpr qreal margin = 7;

    std::function<void()> action;

    // The clock outlives the swatch.
    WindowChoice(DS::Window::Style style, ViewClock &clock, QWidget *parent = nullptr);
    ~WindowChoice() override;

    const DS::Window::Style &style() const { return m_style; }
    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);
    bool isBreathing() const { return m_breathe; }
    qreal scale() const;
    AnimatedValue &scaleValue() const { return *m_scale; }
    AnimatedValue &ringValue() const { return *m_ring; }

    // The swatch's own rectangle, in the widget's coordinates; it alone takes the pointer.
    QRectF swatchRect() const;
    static QColor ringColor(const DS::Window::Style &style);
    // The swatch with `topLeft` its corner, scaled about its centre, its ring at `ringOpacity`.
    static void paint(QPainter &painter, const DS::Window::Style &style, QPointF topLeft, qreal scale,
                      qreal ringOpacity);

    QSize sizeHint() const override;
    void accessiblePress() override;
    bool accessibleSelected() const override { return m_current; }

protected:
    // Hovering follows the swatch's own shape, from the pointer's first move over it.
    void enterEvent(QEnterEvent *) override {}
    void hoverChanged() override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool hits(QPointF p) const;
    void click();

    DS::Window::Style m_style;
    ViewClock &m_clock;
    bool m_current = false;
    bool m_breathe = false;
    bool m_down = false;
    std::unique_ptr<AnimatedValue> m_scale;
    std::unique_ptr<AnimatedValue> m_ring;
    // Each click's own reset; a later one does not cancel an earlier one.
    std::vector<std::unique_ptr<ClockWakeup>> m_resets;
};

// "show the board on my desktop": shows the value its owner sets; a click asks for the opposite.
class WallpaperSwitch : public TrayControl {
    Q_OBJECT
public:
    static constexpr QSizeF trackSize{32, 18};
    static constexpr qreal knobSize = 14;
    static constexpr qreal knobInset = 2;
    static constexpr qreal hoverScale = 1.05;
    // The widget's room around the track on each side, for the track grown under the pointer.
    static constexpr int growRoom = 2;


    explicit WallpaperSwitch(QWidget *parent = nullptr);
    ~WallpaperSwitch() override;

    bool isOn() const { return m_on; }
    void setOn(bool on);
    AnimatedValue &onValue() const { return *m_onValue; }
    AnimatedValue &scaleValue() const { return *m_scale; }

    // The track at `track`, `on` from 0 (off) to 1 (on), scaled about its centre.
    static void paint(QPainter &painter, const QRectF &track, qreal on, qreal scale);

    QSize sizeHint() const override;
    void accessiblePress() override;
    QString accessibleValue() const override;

signals:
    // Asks for `on`, the opposite of the value shown.
    void toggled(bool on);

protected:
    void hoverChanged() override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:

    bool m_on = false;
    bool m_down = false;
    std::unique_ptr<AnimatedValue> m_onValue;
    std::unique_ptr<AnimatedValue> m_scale;
};

// The window manager keeps the title bar, so nothing drags the window by its content; this
// transparent ground behind the tray's controls (and the corner's capsule) takes the presses that
// land between them, with their moves and release, so they reach neither the window nor the board.
class WindowDragBlocker : public QWidget {
    Q_OBJECT
public:
    explicit WindowDragBlocker(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace plinket
