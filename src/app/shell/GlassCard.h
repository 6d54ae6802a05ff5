#pragma once

// The glass card the first-run window and the onboarding steps stand on: panel glass in a rounded
// rectangle of radius 30, its shadow drawn inside the widget's own margin so nothing is cut. The
// content goes in the layout the card makes, inside the glass by `padding`. Main thread.

#include <QMargins>
#include <QWidget>

class QVBoxLayout;

namespace plinket {

class GlassCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal corner = 30;
    // Room around the glass for its shadow.
    static int shadowMargin();

    // `contentWidth` fixes the content's width; the glass is that plus the padding.
    GlassCard(int contentWidth, QMargins padding, QWidget *parent = nullptr);

    QVBoxLayout *contentLayout() const { return m_layout; }
    // The glass, in the card's coordinates.
    QRect glassRect() const;
    int contentWidth() const { return m_contentWidth; }
    void setContentWidth(int width);

    // As tall as the content at the fixed width: wrapped lines count.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_contentWidth;
    QMargins m_padding;
    QVBoxLayout *m_layout;
};

} // namespace plinket
