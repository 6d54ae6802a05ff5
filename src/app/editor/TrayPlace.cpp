#include "app/editor/TrayPlace.h"

#include "design/Glass.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QPainter>

#include <algorithm>
#include <cmath>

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

QRectF capsuleOf(const QWidget *child)
{
    // Each draws its glass at its own width, centred, as tall as it is laid out.
    const QRectF frame(child->geometry());
    const qreal own = child->sizeHint().width() > 0 ? child->sizeHint().width() : frame.width();
    const qreal across = std::min(own, frame.width());
    return QRectF(frame.center().x() - across / 2, frame.top(), across, frame.height());
}

// Every whole pixel that the capsule in `r` touches: its antialiased edge is drawn in them.
QRegion pixelsOfCapsule(const QRectF &r)
{
    QRegion out;
    if (r.isEmpty())
        return out;
    const qreal radius = std::min(r.width(), r.height()) / 2;
    for (int y = int(std::floor(r.top())); y < int(std::ceil(r.bottom())); ++y) {
        // A row is widest where it comes nearest the capsule's straight part.
        const qreal off = std::max({0.0, r.top() + radius - (y + 1), y - (r.bottom() - radius)});
        const qreal reach = std::sqrt(std::max(0.0, radius * radius - off * off));
        const int left = int(std::floor(r.left() + radius - reach));
        const int right = int(std::ceil(r.right() - radius + reach));
        if (right > left)
            out += QRect(left, y, right - left, 1);
    }
    return out;
}

} // namespace

// Holds the two; its effect draws the swap in place of them while one runs.
class TrayPlace::Stage final : public QWidget {
public:
    using QWidget::QWidget;
};

// The capsules' shadow: a sibling laid just under the place, as large as the place and the
// shadow's reach round it. Takes no input.
class TrayPlace::Shadow final : public QWidget {
public:
    explicit Shadow(const TrayPlace *place, QWidget *parent) : QWidget(parent), m_place(place)
    {
        setObjectName(QStringLiteral("trayShadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    static int reach() { return int(std::ceil(DS::Glass::shadowReach)) + 1; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(reach(), reach());
        for (const Capsule &capsule : m_place->capsules()) {
            painter.setOpacity(capsule.opacity * m_place->m_opacity);
            DS::paintGlassShadow(painter, capsule.shape);
        }
    }

private:
    const TrayPlace *m_place;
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
        if (m_shadow)
            m_shadow->update();
    });
    connect(&m_swap.animation(), &QAbstractAnimation::finished, this, &TrayPlace::finishSwap);
    followShadow();
}

TrayPlace::~TrayPlace()
{
    delete m_shadow.data();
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
    // The stage as it shows now, with its children's own effects.
    const qreal dpr = devicePixelRatioF();
    QImage sharp(m_stage->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    sharp.setDevicePixelRatio(dpr);
    sharp.fill(Qt::transparent);
    m_stage->render(&sharp, QPoint(), QRegion(), QWidget::DrawChildren);
    return {sharp, blurredCopy(sharp), capsuleOf(current())};
}

QTransform TrayPlace::sideTransform(const Picture &picture, const Side &side) const
{
    // Top-centred, as the place lays its children out, scaled about the picture's middle.
    const QRectF area(m_stage->rect());
    const QSizeF size = picture.sharp.deviceIndependentSize();
    const QPointF anchor(area.center().x(), area.top() + size.height() / 2);
    QTransform t;
    t.translate(anchor.x(), anchor.y());
    t.scale(side.scale, side.scale);
    t.translate(-anchor.x(), -anchor.y());
    return QTransform::fromTranslate(anchor.x() - size.width() / 2, area.top()) * t;
}

QList<TrayPlace::Capsule> TrayPlace::capsules() const
{
    if (!isSwapping())
        return {Capsule{DS::glassCapsule(capsuleOf(current())), 1}};
    const qreal p = m_swap.value();
    QList<Capsule> out;
    for (const auto &[picture, side] : {std::pair{&m_leaving, leaving(p)}, std::pair{&m_coming, coming(p)}})
        if (!picture->sharp.isNull() && side.opacity > 0)
            out << Capsule{sideTransform(*picture, side).map(DS::glassCapsule(picture->capsule)), side.opacity};
    return out;
}

QRegion TrayPlace::hitArea() const
{
    if (isSwapping())
        return QRegion(rect());
    // The rim is stroked on the capsule's edge, half of it outside.
    const qreal rim = DS::Glass::rimWidth / 2;
    return pixelsOfCapsule(capsuleOf(current()).adjusted(-rim, -rim, rim, rim)) & rect();
}

void TrayPlace::followHitArea()
{
    // A mask, not a test in the press: what the pointer is over, its hover and cursor too, is
    // then the board's past the glass, for every control that scrolls under the round ends.
    const QRegion area = hitArea();
    if (area != QRegion(rect()))
        setMask(area);
    else
        clearMask();
}

void TrayPlace::setOpacity(std::optional<qreal> opacity)
{
    m_opacity = opacity.value_or(1.0);
    // Whole, the place draws without one: an opacity effect at 1 draws straight onto the window,
    // where the tray's own effects would find the device already taken and draw nothing.
    if (opacity >= 1.0)
        opacity.reset();
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    if (opacity && !effect) {
        effect = new QGraphicsOpacityEffect;
        setGraphicsEffect(effect);
    }
    if (opacity)
        effect->setOpacity(*opacity);
    else if (effect)
        setGraphicsEffect(nullptr);
    if (m_shadow)
        m_shadow->update();
}

void TrayPlace::followShadow()
{
    QWidget *parent = parentWidget();
    if (!parent) {
        delete m_shadow.data();
        return;
    }
    if (m_shadow && m_shadow->parentWidget() != parent)
        delete m_shadow.data();
    if (!m_shadow)
        m_shadow = new Shadow(this, parent);
    const int r = Shadow::reach();
    m_shadow->setGeometry(geometry().adjusted(-r, -r, r, r));
    m_shadow->setVisible(!isHidden());
    m_shadow->stackUnder(this);
    m_shadow->update();
}

bool TrayPlace::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        followShadow();
        break;
    default:
        break;
    }
    return QWidget::event(event);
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
    auto draw = [&](const Picture &picture, const Side &side) {
        if (picture.sharp.isNull() || side.opacity <= 0)
            return;
        painter.save();
        painter.setWorldTransform(sideTransform(picture, side), true);
        const QRectF target(QPointF(0, 0), picture.sharp.deviceIndependentSize());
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
    if (m_shadow)
        m_shadow->update();
    m_stage->setGeometry(rect());
    // Each at its own width, centred and at the top, so a swap's wider place moves neither.
    for (QWidget *child : {m_tray, m_penCase}) {
        const QSize hint = child->sizeHint();
        const int across = isSwapping() && hint.width() > 0 ? std::min(hint.width(), width()) : width();
        child->setGeometry((width() - across) / 2, 0, across, height());
    }
    followHitArea();
}

void TrayPlace::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
    followShadow();
}

} // namespace plinket
