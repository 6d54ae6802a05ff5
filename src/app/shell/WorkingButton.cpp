/*
 * Swaps a button between its own label and a busy text with an animated icon. Both setters end in
 * apply(), which derives text, icon and timer from m_label and m_working. The show and hide
 * handlers start and stop the timer, so it does not tick for a button nobody can see.
 */
#include "app/shell/WorkingButton.h"

#include "widgets/support/Spinner.h"

#include <QPainter>
#include <QPixmap>

namespace plinket {

WorkingButton::WorkingButton(const QString &label, QWidget *parent)
    : GlassButton(label, Weight::primary, ControlSize::large, parent), m_label(label)
{
    setMinimumWidth(labelMinWidth + 2 * int(metrics(ControlSize::large).padding));
    m_turn.setInterval(80);
    connect(&m_turn, &QTimer::timeout, this, [this] {
        // The step runs from 0 to 11 and wraps, so at 80 ms a tick the picture repeats every 960
        // ms.
        m_step = (m_step + 1) % 12;
        drawSpinner();
    });
    apply();
}

void WorkingButton::setLabel(const QString &label)
{
    if (m_label == label)
        return;
    m_label = label;
    apply();
}

void WorkingButton::setWorking(bool working)
{
    if (m_working == working)
        return;
    m_working = working;
    apply();
}

void WorkingButton::apply()
{
    setText(m_working ? workingText() : m_label);
    if (m_working) {
        drawSpinner();
        if (isVisible())
            m_turn.start();
    } else {
        m_turn.stop();
        setIcon(QIcon());
    }
}

void WorkingButton::drawSpinner()
{
    const qreal side = iconSide(controlSize());
    const qreal ratio = std::max(1.0, devicePixelRatioF());
    // Sized in device pixels, rounded up: a side of 18 at ratio 1.5 gives 27. The ratio set next
    // lets the painting go on in logical units.
    QPixmap frame(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))));
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    Spinner::paint(painter, QRectF(0, 0, side, side), Qt::white, m_step);
    painter.end();
    setIcon(QIcon(frame));
}

void WorkingButton::showEvent(QShowEvent *event)
{
    GlassButton::showEvent(event);
    if (m_working)
        m_turn.start();
}

void WorkingButton::hideEvent(QHideEvent *event)
{
    GlassButton::hideEvent(event);
    m_turn.stop();
}

} // namespace plinket
