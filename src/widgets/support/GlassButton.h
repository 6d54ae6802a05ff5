#pragma once

// The text button of the board page and the first-run, onboarding, picture and pairing screens: a
// label in the display face on a capsule of glass that swells a little under the pointer, sinks
// when pressed and fades when disabled. Quiet buttons are cream glass with ink; primary buttons are
// accent glass with white.
//
// An icon (QAbstractButton::icon) is drawn before the label, or alone, tinted the label's colour.
// The text is read for a mnemonic as a push button's is (MnemonicText): "&&" shows one "&".
//
// The widget's rectangle is the capsule (its layout size); the glass's shadow and the swell reach
// past it and are drawn by a graphics effect the button installs on itself. Under a host that keeps
// a GlassShadows layer, the shadow round the capsule is the layer's to draw, so the boxes the
// button sits in do not cut it.

#include "widgets/support/AnimatedValue.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPainterPath>

namespace plinket {

class GlassButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Weight { quiet, primary };
    Q_ENUM(Weight)
    enum class ControlSize { mini, small, regular, large, extraLarge };
    Q_ENUM(ControlSize)

    // Label font size, horizontal padding on each side and least height, in logical pixels.
    struct Metrics {
        qreal fontSize = 0;
        qreal padding = 0;
        qreal minHeight = 0;
        bool operator==(const Metrics &) const = default;
    };
    static Metrics metrics(ControlSize size);

    // What one frame of a button shows; paint() draws it.
    struct Look {
        QString text; // as shown, the mnemonic's marker left out
        Weight weight = Weight::quiet;
        ControlSize size = ControlSize::regular;
        QRectF capsule;    // the unscaled capsule
        qreal scale = 1;   // about the capsule's centre
        qreal opacity = 1; // of the glass and its shadow; of the label too, but see enabled
        QIcon icon;        // none when null
        // A disabled primary label is not faded with its glass: it turns a deep accent, read
        // against the faded fill, so that a label such as "one moment…" stays legible.
        bool enabled = true;
        // Whether the shadow round the capsule is drawn here or left to a layer over the screen
        // (GlassShadows), which draws it uncut.
        enum class Shadow { whole, underGlass } shadow = Shadow::whole;
    };
    // Draws shadow, glass and the label elided to one line. The shadow and a scale above 1 reach
    // past the capsule by at most shadowMargin().
    static void paint(QPainter &painter, const Look &look);
    static qreal shadowMargin();
    // The icon's side and the gap between it and the label, for a control size.
    static qreal iconSide(ControlSize size);
    static constexpr qreal iconGap = 6;
    // Where the icon and the label are drawn in a capsule (an empty rect for what is not there).
    static std::pair<QRectF, QRectF> contentRects(const Look &look);
    // The label's colour, which the icon takes too.
    static QColor labelColor(Weight weight, bool enabled = true);
    // The glass a look shows (its capsule at its scale) and how opaque, for the shadow layer.
    static QPainterPath glassShape(const Look &look);

    // The control size is fixed here; it cannot change later.
    explicit GlassButton(const QString &text, Weight weight = Weight::quiet, ControlSize size = ControlSize::regular,
                         QWidget *parent = nullptr);

    Weight weight() const { return m_weight; }
    void setWeight(Weight weight);
    ControlSize controlSize() const { return m_size; }

    bool isHovering() const { return m_hovering; }
    // The pointer's enter and leave events set it; exposed for the views that track hover themselves.
    void setHovering(bool hovering);

    // 0.96 while pressed, else 1.02 while hovering, else 1; the same when disabled.
    qreal targetScale() const;
    // The animated scale, hover changes easing out over 0.15 s, press changes on a spring.
    AnimatedValue &scale() { return m_scale; }
    Look look() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void follow(bool pressChanged);

    Weight m_weight;
    ControlSize m_size;
    bool m_hovering = false;
    bool m_wasDown = false;
    AnimatedValue m_scale{1};
};

} // namespace plinket
