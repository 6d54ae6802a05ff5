#pragma once

// The send control in the editor's footer: a glass capsule holding a wax seal with a heart and the
// word "send". A badge on the seal counts the staged changes, or shows a clock while the last send
// waits in the outbox. A press calls the action at once and plays a stamp: the capsule presses in,
// then springs past its size with a slight tilt while a ring pulses out of the seal. With nothing
// staged it shrinks away, fades out and lets clicks through.
//
// The seal holds no model: its owner hands it the count, whether the last send was queued and the
// action, and keeps them current. The stamp's two beats wait on the view clock and are never
// called off; the springs are animated values whose times tests set.

#include "core/board/Wire.h" // Date
#include "widgets/support/AnimatedValue.h"

#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace plinket {

class ClockWakeup;
class ViewClock;

class SendSeal : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal spacing = 9;
    static constexpr qreal leadingPadding = 7;
    static constexpr qreal trailingPadding = 20;
    static constexpr qreal verticalPadding = 6;
    static constexpr qreal fontSize = 17;
    static constexpr qreal hiddenScale = 0.6;
    // The stamp's beats: pressed, then stamping.
    static constexpr double pressSeconds = 0.09;
    static constexpr double stampSeconds = 0.16;
    static constexpr double pulseSeconds = 0.55;
    static constexpr double shakeSeconds = 0.5;
    static constexpr qreal shakeAmplitude = 6;
    // The badge: at least this square, moved this far right and up from the seal's top-trailing corner.
    static constexpr qreal badgeSide = 17;
    static constexpr qreal badgeShiftX = 6;
    static constexpr qreal badgeShiftY = 5;
    static constexpr qreal badgeFontSize = 11;
    // Between a count's digits and each rounded end of a badge wider than 17, and the digits' own
    // spacing, drawn in from the face's.
    static constexpr qreal badgeDigitsInset = 3;
    static constexpr qreal badgeTracking = -1.2;
    static QString word() { return tr("send"); }

    // What the badge shows: the count, or the clock while the last send waits.
    struct Badge {
        enum class Kind { count, clock };
        Kind kind = Kind::count;
        int count = 0;

        QString text() const; // the count as shown; "" for the clock
        bool operator==(const Badge &) const = default;
    };
    // The badge for these inputs; none while nothing is staged and nothing waits.
    static std::optional<Badge> badgeFor(int count, bool queued);
    // The badge's own size: 17 × 17, wider for a count whose digits need more.
    static QSizeF badgeSize(const Badge &badge);
    // Where the badge sits on a seal drawn in `seal`.
    static QRectF badgeRect(const QRectF &seal, const Badge &badge);

    // "one thing" for 1, else "N things".
    static QString accessibleValueFor(int count);
    // "send N change", plural unless N is 1.
    static QString toolTipFor(int count);

    // The ring's scale and opacity at a phase of its pulse (0 at rest before any, 1 after).
    static qreal pulseScale(qreal phase) { return 0.6 + 0.9 * phase; }
    static qreal pulseOpacity(qreal phase) { return phase == 0 ? 0 : (1 - phase) * 0.7; }

    // The capsule's size (the widget's), and how far paint() reaches past it (the glass's shadow,
    // the stamp's growth and tilt, the shake).
    static QSizeF capsuleSize();
    static qreal outsideMargin();
    // The seal's 40 × 40 frame inside a capsule drawn in `capsule` (before any motion).
    static QRectF sealRect(const QRectF &capsule);
    static QPainterPath capsuleShape(const QRectF &capsule);

    // What one frame shows; paint() draws it.
    struct Look {
        qreal opacity = 1;       // of everything
        qreal scale = 1;         // about the capsule's centre: showing × pressing or stamping
        qreal rotation = 0;      // degrees, about the centre
        qreal shakeOffset = 0;   // across
        qreal pulse = 0;         // the ring's phase
        std::optional<Badge> badge;
        qreal badgePop = 1;      // 0 gone … 1 shown; the pop's tint shows in between
    };
    static void paint(QPainter &painter, const QRectF &capsule, const Look &look);
    // The seal alone in its 40 × 40 frame: shadow, disc, heart and the ring at `pulse`.
    static void paintSeal(QPainter &painter, const QRectF &seal, qreal pulse);
    // The look once every motion has settled.
    static Look restingLook(int count, bool queued);

    // The clock outlives the seal.
    explicit SendSeal(ViewClock &clock, QWidget *parent = nullptr);
    ~SendSeal() override;

    int count() const { return m_count; }
    bool isQueued() const { return m_queued; }
    void setCount(int count);
    void setQueued(bool queued);
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    // The press: with something staged, calls the action and then plays the stamp.
    void send();

    bool isPressed() const { return m_pressed; }
    bool isStamping() const { return m_stamping; }
    int shakeTrigger() const { return m_shakeTrigger; }
    int pulseTrigger() const { return m_pulseTrigger; }
    QString accessibleValue() const { return accessibleValueFor(m_count); }

    // The motions, for tests to set their times: showing (0 → 1), the press-and-stamp scale, the
    // tilt, the ring's phase, the shake (0 → 1 while it plays) and the badge's pop.
    AnimatedValue &showing() { return m_showing; }
    AnimatedValue &stampScale() { return m_scale; }
    AnimatedValue &tilt() { return m_tilt; }
    AnimatedValue &pulse() { return m_pulse; }
    AnimatedValue &shake() { return m_shake; }
    AnimatedValue &badgePop() { return m_badgePop; }
    Look look() const;

    QSize sizeHint() const override;
    // Only the count shows the seal: a show() from its place while nothing is staged leaves it
    // hidden, out of the place's hit area.
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void after(Date at, std::function<void()> step);
    void setPressed(bool pressed);
    void setStamping(bool stamping);
    void moveScale(const DS::Animation &motion);
    void followBadge();
    void showingSettled();

    ViewClock &m_clock;
    int m_count = 0;
    bool m_queued = false;
    std::function<void()> m_action;
    bool m_pressed = false;
    bool m_stamping = false;
    int m_shakeTrigger = 0;
    int m_pulseTrigger = 0;
    bool m_tracking = false;
    // The badge being shown, kept while it pops out.
    std::optional<Badge> m_badge;
    AnimatedValue m_showing{0};
    AnimatedValue m_scale{1};
    AnimatedValue m_tilt{0};
    AnimatedValue m_pulse{0};
    AnimatedValue m_shake{1};
    AnimatedValue m_badgePop{0};
    // The stamp's waits, each kept until it has run.
    std::map<quint64, std::unique_ptr<ClockWakeup>> m_waits;
    quint64 m_nextWait = 0;
};

} // namespace plinket
