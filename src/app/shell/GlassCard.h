#pragma once

// The glass card the first-run window and the onboarding steps stand on: panel glass in a rounded
// rectangle of radius 30, its shadow drawn inside the widget's own margin so nothing is cut. The
// content goes in the layout the card makes, inside the glass by `padding`; the glass buttons in it
// cast their shadows through the card's GlassShadows layer, uncut by the boxes that hold them.
// Given a picture of what lies under it, the glass shows it frosted. Main thread.

#include "design/Glass.h"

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
    // What lies under the card: a picture of it (any pixel ratio) and the rectangle it covers in
    // the card's coordinates. A null picture leaves the glass its light veil alone.
    void setBackdrop(const QImage &picture, const QRectF &covers);
    const QImage &backdrop() const { return m_backdrop.image; }
    // The glass, in the card's coordinates.
    QRect glassRect() const;
    int contentWidth() const { return m_contentWidth; }
    void setContentWidth(int width);

    // As tall as the content at the fixed width: wrapped lines count.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The card keeps its own width whatever a layout offers it, so a layout above takes its size
    // hint, the height at that width: asked for a height at the width it offers, the card's layout
    // would wrap its words to fewer lines than the card shows.
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_contentWidth;
    QMargins m_padding;
    QVBoxLayout *m_layout;
    GlassBackdrop m_backdrop;
};

} // namespace plinket
