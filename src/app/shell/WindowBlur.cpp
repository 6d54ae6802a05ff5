#include "app/shell/WindowBlur.h"

#include "design/GlassBlur.h"
#include "widgets/support/WidgetPicture.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace plinket {

WindowBlur::WindowBlur(Picture picture, QWidget *parent) : QWidget(parent), m_picture(std::move(picture))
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

QImage WindowBlur::picture(const QList<QWidget *> &layers, QSize size, qreal ratio)
{
    return WidgetPicture::of(layers, size, ratio);
}

qreal WindowBlur::coverage() const
{
    return std::clamp(m_radius.value() / fadeRadius, 0.0, 1.0);
}

void WindowBlur::setBlurred(bool blurred)
{
    if (m_blurred == blurred)
        return;
    m_blurred = blurred;
    if (blurred) {
        // One picture for the whole opening, unless the content changes meanwhile.
        if (m_source.isNull() || !isVisible())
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
    m_source = m_picture ? m_picture(pictureRatio) : QImage();
    m_shownRadius = -1;
    emit pictureTaken();
    blurNow();
}

void WindowBlur::blurNow()
{
    const qreal r = std::max(0.0, m_radius.value());
    // Covering the content, this layer is opaque: what lies beneath need not be painted.
    setAttribute(Qt::WA_OpaquePaintEvent, coverage() >= 1 && !m_source.isNull());
    if (m_source.isNull() || r == m_shownRadius)
        return;
    DS::blurred(m_source, r, devicePixelRatioF(), m_shown);
    {
        // The blur's edges see through to the window, not to the sharp content under this layer.
        QPainter painter(&m_shown);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.fillRect(QRectF(QPointF(), m_shown.deviceIndependentSize()), palette().window());
    }
    m_shownRadius = r;
    update();
}

void WindowBlur::paintEvent(QPaintEvent *event)
{
    if (m_shown.isNull())
        return;
    QPainter painter(this);
    const qreal coverage = this->coverage();
    if (coverage >= 1)
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    else
        painter.setOpacity(coverage);
    const qreal dpr = m_shown.devicePixelRatio();
    for (const QRect &r : event->region()) {
        const QRectF source(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr);
        painter.drawImage(QRectF(r), m_shown, source);
    }
}

} // namespace plinket
