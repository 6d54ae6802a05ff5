/*
 * Draws a ring of fading spokes and moves the brightest on by one at each timer tick. The show and
 * hide events start and stop the timer, and the step is kept in between, so the ring goes on where
 * it stopped. paint() is static and takes its state as arguments, with a step from 0 up.
 */
#include "widgets/support/Spinner.h"

#include "design/DesignColor.h"

#include <QPainter>

#include <cmath>

namespace plinket {

namespace {
constexpr int spokes = 12;
}

Spinner::Spinner(QColor colour, qreal diameter, QWidget *parent) : QWidget(parent), m_colour(colour), m_diameter(diameter)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(tr("working"));
    // Twelve steps of 80 ms make one turn in 0.96 s.
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
}

void Spinner::paint(QPainter &painter, const QRectF &circle, const QColor &colour, int step)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal r = circle.width() / 2;
    const qreal width = std::max(1.5, r * 0.22);
    painter.translate(circle.center());
    for (int i = 0; i < spokes; ++i) {
        // The spoke at `step` brightest, fading behind it.
        const int behind = (step - i + spokes) % spokes;
        painter.setPen(QPen(DS::withOpacity(colour, 1.0 - behind * 0.07), width, Qt::SolidLine, Qt::RoundCap));
        const qreal angle = i * 2 * M_PI / spokes;
        const QPointF dir(std::sin(angle), -std::cos(angle));
        // Half the pen width is held back so the round cap ends on the circle: at diameter 16, r
        // is 8, the pen 1.76 wide, and the line runs from 4 to 7.12.
        painter.drawLine(dir * r * 0.5, dir * (r - width / 2));
    }
    painter.restore();
}

QSize Spinner::sizeHint() const
{
    const int side = int(std::ceil(m_diameter));
    return {side, side};
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QRectF circle(0, 0, m_diameter, m_diameter);
    circle.moveCenter(QRectF(rect()).center());
    paint(painter, circle, m_colour, m_step);
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

} // namespace plinket
