#pragma once

// The strip above the board: the widget tray, or the pen case while a tool is in hand. The one
// shown gives the place its size. Main thread.
//
// A swap is a blurred cross-fade on a critically damped spring: the one leaving fades, blurs and
// shrinks to 0.96; the one coming grows from 0.96 out of a blur. The controls are live at once;
// while the swap runs, pictures of both are drawn in their place.
//
// Both stand on one glass capsule, whose shadow reaches well past the place: the place casts it
// through a widget of its own laid just under it in its parent, so the place's rectangle does not
// cut it. The tray and the pen case draw only their glass.

#include "widgets/support/AnimatedValue.h"

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <optional>

namespace plinket {

class TrayPlace : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal swapScale = 0.96;
    static const DS::Animation swapMotion;

    // Takes both over as its children.
    TrayPlace(QWidget *tray, QWidget *penCase, QWidget *parent = nullptr);
    ~TrayPlace() override;

    void showPenCase(bool shown);
    bool showsPenCase() const { return m_penShown; }
    QWidget *tray() const { return m_tray; }
    QWidget *penCase() const { return m_penCase; }

    // 0 when a swap starts, 1 when it is over (and at rest).
    AnimatedValue &swap() { return m_swap; }
    bool isSwapping() const { return !m_leaving.sharp.isNull(); }

    // What a swap draws at progress p: one side's picture, how opaque, how blurred (0…1) and how large.
    struct Side {
        qreal opacity = 1;
        qreal blur = 0;
        qreal scale = 1;
        bool operator==(const Side &) const = default;
    };
    static Side leaving(qreal p);
    static Side coming(qreal p);

    // How opaque the whole place is drawn, through an effect, shadow and all; none: at rest, as
    // it is, with no effect.
    void setOpacity(std::optional<qreal> opacity);
    // The glass capsules that show now, in the place's coordinates, each with how opaque it is:
    // the one of the tray or the pen case, or both as they swap.
    struct Capsule {
        QPainterPath shape;
        qreal opacity = 1;
    };
    QList<Capsule> capsules() const;
    // The capsules' shadow, under the place in its parent; null while it has none.
    QWidget *shadow() const { return m_shadow; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Stage;
    class SwapEffect;
    class Shadow;
    struct Picture {
        QImage sharp;
        QImage blurred;
        QRectF capsule; // the glass in the picture, in its logical pixels
    };

    QWidget *current() const { return m_penShown ? m_penCase : m_tray; }
    QWidget *other() const { return m_penShown ? m_tray : m_penCase; }
    void place();
    Picture picture() const;
    void finishSwap();
    void paintSwap(QPainter &painter) const;
    // Where a side's picture is drawn at progress p: the transform from its picture into the place.
    QTransform sideTransform(const Picture &picture, const Side &side) const;
    void followShadow();
    // Where the place takes the pointer (and draws), in its coordinates: every pixel of the glass
    // that shows, so that the board answers in the rectangle's corners past the round ends; the
    // whole place while a swap runs, as its blurred pictures reach past the glass.
    QRegion hitArea() const;
    void followHitArea();

    QWidget *m_stage;
    QWidget *m_tray;
    QWidget *m_penCase;
    bool m_penShown = false;
    // A child, so that whoever settles the view's motions finds it.
    AnimatedValue m_swap{1, this};
    Picture m_leaving;
    Picture m_coming;
    QSize m_leavingHint;
    QPointer<QWidget> m_shadow;
    qreal m_opacity = 1;
};

} // namespace plinket
