#include "app/editor/TrayPlace.h"

#include <QGraphicsEffect>
#include <QPainter>

#include <algorithm>

namespace plinket {

const DS::Animation TrayPlace::swapMotion = DS::Animation::of(DS::Spring{0.36, 1.0});

namespace {

// How far a side is blurred at its most, in logical pixels: a cheap blur from a small copy.
constexpr qreal blurReach = 6;

QImage blurredCopy(const QImage &sharp)
{
    if (sharp.isNull())
        return {};
    const qreal dpr = sharp.devicePixelRatio();
    const QSize small((sharp.size() / (blurReach * dpr)).expandedTo(QSize(1, 1)));
    QImage blurred = sharp.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    blurred.setDevicePixelRatio(dpr);
    return blurred;
}

} // namespace

// Holds the two; its effect draws the swap in place of them while one runs.
class TrayPlace::Stage final : public QWidget {
public:
    using QWidget::QWidget;
};

class TrayPlace::SwapEffect final : public QGraphicsEffect {
public:
    explicit SwapEffect(const TrayPlace *place) : m_place(place) { }

protected:
    void draw(QPainter *painter) override { m_place->paintSwap(*painter); }

private:
    const TrayPlace *m_place;
};

TrayPlace::TrayPlace(QWidget *tray, QWidget *penCase, QWidget *parent)
    : QWidget(parent), m_stage(new Stage(this)), m_tray(tray), m_penCase(penCase)
{
    setObjectName(QStringLiteral("trayPlace"));
    m_tray->setParent(m_stage);
    m_penCase->setParent(m_stage);
    m_penCase->hide();
    connect(&m_swap, &AnimatedValue::valueChanged, this, [this](qreal value) {
        // Set to its end from outside (a gallery, a test): over as well.
        if (value == 1 && !m_swap.isMoving() && isSwapping())
            finishSwap();
        else
            m_stage->update();
    });
    connect(&m_swap.animation(), &QAbstractAnimation::finished, this, &TrayPlace::finishSwap);
}

TrayPlace::Side TrayPlace::leaving(qreal p)
{
    p = std::clamp(p, 0.0, 1.0);
    return {1 - p, p, 1 - (1 - swapScale) * p};
}

TrayPlace::Side TrayPlace::coming(qreal p)
{
    p = std::clamp(p, 0.0, 1.0);
    return {p, 1 - p, swapScale + (1 - swapScale) * p};
}

TrayPlace::Picture TrayPlace::picture() const
{
    // The stage as it shows now, with its children's own effects (the glass's shadow).
    const qreal dpr = devicePixelRatioF();
    QImage sharp(m_stage->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    sharp.setDevicePixelRatio(dpr);
    sharp.fill(Qt::transparent);
    m_stage->render(&sharp, QPoint(), QRegion(), QWidget::DrawChildren);
    return {sharp, blurredCopy(sharp)};
}

void TrayPlace::showPenCase(bool shown)
{
    if (shown == m_penShown)
        return;
    // A swap shows only on screen; a hidden place just changes.
    const bool animate = isVisible() && !m_stage->size().isEmpty();
    if (animate) {
        // A swap within a swap starts from what shows at its end: the live one.
        m_stage->setGraphicsEffect(nullptr);
        m_leavingHint = current()->sizeHint();
        m_leaving = picture();
    }
    m_penShown = shown;
    other()->hide();
    current()->show();
    if (animate) {
        // The place holds both from now on (its hint says so); the coming one is pictured at
        // its own size.
        resize(sizeHint().width(), std::max(height(), sizeHint().height()));
        place();
        m_coming = picture();
        m_stage->setGraphicsEffect(new SwapEffect(this));
        m_swap.setValue(0);
        m_swap.animateTo(1, swapMotion);
    } else {
        finishSwap();
    }
    updateGeometry();
}

void TrayPlace::finishSwap()
{
    if (m_stage->graphicsEffect())
        m_stage->setGraphicsEffect(nullptr);
    m_leaving = {};
    m_coming = {};
    m_leavingHint = {};
    if (m_swap.value() != 1)
        m_swap.setValue(1);
    place();
    updateGeometry();
}

void TrayPlace::paintSwap(QPainter &painter) const
{
    const qreal p = m_swap.value();
    const QRectF area(m_stage->rect());
    auto draw = [&](const Picture &picture, const Side &side) {
        if (picture.sharp.isNull() || side.opacity <= 0)
            return;
        painter.save();
        // Top-centred, as the place lays its children out.
        const QSizeF size = picture.sharp.deviceIndependentSize();
        const QPointF anchor(area.center().x(), area.top() + size.height() / 2);
        painter.translate(anchor);
        painter.scale(side.scale, side.scale);
        painter.translate(-anchor);
        const QRectF target(QPointF(anchor.x() - size.width() / 2, area.top()), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(side.opacity * (1 - side.blur));
        painter.drawImage(target, picture.sharp);
        painter.setOpacity(side.opacity * side.blur);
        painter.drawImage(target, picture.blurred);
        painter.restore();
    };
    draw(m_leaving, leaving(p));
    draw(m_coming, coming(p));
}

QSize TrayPlace::sizeHint() const
{
    // While a swap runs the place holds both, so neither picture is cut; both are centred, so the
    // place's return to one size at the end moves nothing.
    const QSize hint = current()->sizeHint();
    return isSwapping() ? hint.expandedTo(m_leavingHint) : hint;
}

void TrayPlace::place()
{
    m_stage->setGeometry(rect());
    // Each at its own width, centred and at the top, so a swap's wider place moves neither.
    for (QWidget *child : {m_tray, m_penCase}) {
        const QSize hint = child->sizeHint();
        const int across = isSwapping() && hint.width() > 0 ? std::min(hint.width(), width()) : width();
        child->setGeometry((width() - across) / 2, 0, across, height());
    }
}

void TrayPlace::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

} // namespace plinket
