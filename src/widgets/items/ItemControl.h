#pragma once

// The small controls of the pomodoro card and the calendar page: the filled capsule ("start",
// "cool down · 15", the page's connect button), the outline capsule ("join timer"), a quiet
// plain button ("done") and the picker's words. Each is a child item that draws itself, tracks
// the pointer where its look says so and calls `onClick` when clicked.

#include "widgets/support/AnimatedValue.h"
#include "widgets/support/ButtonItem.h"

#include <functional>

namespace plinket {

class ItemControl : public ButtonItem {
    Q_OBJECT
public:
    enum class Kind { filledCapsule, outlineCapsule, plain, pickWord };

    struct Look {
        Kind kind = Kind::filledCapsule;
        QString title;
        qreal fontSize = 13;        // pick words: 24 or 17
        QMarginsF padding{12, 6, 12, 6};
        bool chosen = false;        // pick words: ink and underlined, else taupe

        bool operator==(const Look &) const = default;
    };

    static Look filledCapsule(const QString &title, QMarginsF padding = QMarginsF(12, 6, 12, 6));
    static Look outlineCapsule(const QString &title);
    static Look plain(const QString &title);
    static Look pickWord(const QString &title, qreal size, bool chosen);

    static constexpr qreal hoverScale = 1.04;
    static constexpr qreal underlineHeight = 2.5;

    // The control's frame and its first baseline from the top, unscaled.
    static QSizeF sizeOf(const Look &look);
    static qreal baselineOf(const Look &look);
    // Paints the control in its frame at the origin; `scale` about the centre (the hover swell)
    // and `underline` the opacity of a pick word's underline.
    static void paint(QPainter &painter, const Look &look, qreal scale, qreal underline);

    explicit ItemControl(const Look &look, QGraphicsItem *parent = nullptr);

    void setLook(const Look &look);
    const Look &look() const { return m_look; }
    QSizeF size() const { return sizeOf(m_look); }
    qreal baseline() const { return baselineOf(m_look); }

    // Whether changes of the hover swell and the underline animate (off with reduce motion).
    void setAnimated(bool animated) { m_animated = animated; }
    // What a click does, callable from tests.
    void click();

    AnimatedValue &swell() { return m_swell; }
    AnimatedValue &underline() { return m_underline; }

    std::function<void()> onClick;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    // Only the filled capsule swells under the pointer.
    bool answersHover() const override { return m_look.kind == Kind::filledCapsule; }
    void hoverChanged(bool hovering) override;
    bool activatesAt(const QPointF &pos) const override { return QRectF(QPointF(), size()).contains(pos); }
    void activate() override { click(); }

private:
    Look m_look;
    bool m_animated = true;
    AnimatedValue m_swell{1};
    AnimatedValue m_underline{0};
};

} // namespace plinket
