#include "app/shell/WindowBlur.h"

#include "design/Glass.h"

#include <QPainter>

namespace plinket {

WindowBlur::WindowBlur(std::function<QImage()> picture, QWidget *parent)
    : QWidget(parent), m_picture(std::move(picture))
{
    setObjectName(QStringLiteral("windowBlur"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_throttle.setSingleShot(true);
    m_throttle.setInterval(refreshInterval);
    connect(&m_throttle, &QTimer::timeout, this, [this] {
        if (m_pending && isVisible()) {
            m_pending = false;
            take();
        }
    });
    connect(&m_radius, &AnimatedValue::valueChanged, this, [this] { blurNow(); });
    // Back at 0: nothing to show, nothing kept.
    connect(&m_radius.animation(), &QAbstractAnimation::finished, this, [this] {
        if (m_blurred)
            return;
        hide();
        m_source = QImage();
        m_shown = QImage();
        m_shownRadius = -1;
    });
    hide();
}

void WindowBlur::setBlurred(bool blurred)
{
    if (m_blurred == blurred)
        return;
    m_blurred = blurred;
    if (blurred) {
        take();
        show();
        raise();
    }
    m_radius.animateTo(blurred ? presentedRadius : 0, DS::Glass::appear);
}

void WindowBlur::refresh()
{
    // Taken after the views had their turn to show the change, and never more often than that.
    if (!isVisible())
        return;
    m_pending = true;
    if (!m_throttle.isActive())
        m_throttle.start();
}

void WindowBlur::take()
{
    m_source = m_picture ? m_picture() : QImage();
    m_shownRadius = -1;
    blurNow();
}

void WindowBlur::blurNow()
{
    const qreal r = std::max(0.0, m_radius.value());
    if (m_source.isNull() || r == m_shownRadius)
        return;
    m_shown = DS::blurred(m_source, r);
    m_shownRadius = r;
    update();
}

void WindowBlur::paintEvent(QPaintEvent *)
{
    if (m_shown.isNull())
        return;
    QPainter painter(this);
    // The blur's edges see through to the window, not to the sharp content under this layer.
    painter.fillRect(rect(), palette().window());
    painter.drawImage(QRectF(rect()), m_shown);
}

} // namespace plinket
