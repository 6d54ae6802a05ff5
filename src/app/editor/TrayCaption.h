#pragma once

// The one-line hint under the tray: the tray hands' label on a capsule of glass. Without a label it
// keeps its height (it shows one space) but fades out and shrinks toward its top edge. It never
// takes the pointer.

#include "widgets/support/AnimatedValue.h"

#include <QWidget>

namespace plinket {

class TrayHands;

class TrayCaption : public QWidget {
    Q_OBJECT
public:
    // What one frame shows; paint() draws it.
    struct Look {
        QString text;
        QRectF capsule;    // the unscaled capsule
        qreal opacity = 1; // of everything, shadow included
        qreal scale = 1;   // about the middle of the capsule's top edge
    };
    static void paint(QPainter &painter, const Look &look);

    static constexpr qreal fontSize = 15;
    static constexpr qreal paddingX = 14;
    static constexpr qreal paddingY = 5;
    static constexpr qreal hiddenScale = 0.92;
    // How far paint() reaches past the capsule (the glass's shadow).
    static qreal outsideMargin();
    // The capsule's size around `text`.
    static QSizeF capsuleSize(const QString &text);

    // `hands` outlives the caption.
    explicit TrayCaption(TrayHands &hands, QWidget *parent = nullptr);

    // The label, or one space while there is none.
    QString text() const;
    // 0 without a label, 1 with one, moving between them on the hover motion.
    AnimatedValue &shown() { return m_shown; }
    Look look() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    TrayHands &m_hands;
    QString m_text;
    // A child, so that whoever settles the view's motions finds it.
    AnimatedValue m_shown;
};

} // namespace plinket
