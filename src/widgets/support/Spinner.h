#pragma once

// A small busy spinner: twelve spokes, the brightest going round, in one colour. It turns only
// while shown.

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace plinket {

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QColor colour, qreal diameter = 16, QWidget *parent = nullptr);

    static void paint(QPainter &painter, const QRectF &circle, const QColor &colour, int step);
    bool isTurning() const { return m_timer.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_colour;
    qreal m_diameter;
    int m_step = 0;
    QTimer m_timer;
};

} // namespace plinket
