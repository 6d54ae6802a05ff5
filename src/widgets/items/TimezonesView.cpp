#include "widgets/items/TimezonesView.h"

#include "widgets/items/SkyGlyph.h"
#include "widgets/support/Timeline.h"
#include "platform/desktopsignals/SystemClockEvents.h"

#include <QCoreApplication>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <cmath>
#include <map>

namespace plinket {

namespace {

constexpr double kTick = 60;
// Above this pixel scale the card is drawn directly rather than kept as a picture.
constexpr qreal kLargestPicture = 4;

// The painter's pixels per card point, in steps of 1/8 so that a tilted card keeps its picture.
qreal pixelScale(const QPainter &painter)
{
    const QTransform t = painter.deviceTransform();
    const qreal scale = std::hypot(t.m11(), t.m12());
    return std::max<qreal>(0.125, std::round(scale * 8) / 8);
}

QImage blankPicture(qreal scale)
{
    QImage image(QSize(int(std::ceil(TimezonesContent::width * scale)), int(std::ceil(TimezonesContent::height * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

// The paper and divider, shared by every card, per scale (the divider is where the fonts put it,
// the same for every card).
const QImage &paperPicture(qreal scale, const QRectF &divider)
{
    static std::map<std::tuple<qreal, qreal, qreal>, QImage> pictures;
    const auto key = std::tuple{scale, divider.top(), divider.height()};
    auto found = pictures.find(key);
    if (found == pictures.end()) {
        QImage image = blankPicture(scale);
        QPainter painter(&image);
        TimezonesDrawing::drawPaper(painter, divider);
        painter.end();
        found = pictures.emplace(key, std::move(image)).first;
    }
    return found->second;
}

} // namespace

SystemClockEvents &TimezonesView::systemClockEvents()
{
    // Owned by the application, so that its timer and watch go before the event loop does.
    static SystemClockEvents *const events = [] {
        SystemClockEvents *made = SystemClockEvents::create().release();
        made->setParent(QCoreApplication::instance());
        return made;
    }();
    return *events;
}

TimezonesView::TimezonesView(Inputs inputs, const BoardEnvironment &environment, SystemClockEvents *clockEvents,
                             QGraphicsItem *parent)
    : QGraphicsObject(parent),
      m_inputs(std::move(inputs)),
      m_environment(environment),
      m_clockEvents(clockEvents ? clockEvents : &systemClockEvents()),
      m_localZone([] { return QTimeZone::systemTimeZone(); })
{
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    connect(m_clockEvents.data(), &SystemClockEvents::clockSet, this, &TimezonesView::clockChanged);
    connect(m_clockEvents.data(), &SystemClockEvents::timeZoneChanged, this, &TimezonesView::clockChanged);
    connect(&m_buttonScale, &AnimatedValue::valueChanged, this, [this] { update(); });
    restartSchedule();
}

TimezonesView::~TimezonesView() = default;

void TimezonesView::restartSchedule()
{
    // A new timeline on the environment's clock, its minutes counted from now, not from the
    // wall clock's minute.
    m_timeline = std::make_unique<Timeline>(m_environment.viewClock());
    m_timeline->follow(this);
    connect(m_timeline.get(), &Timeline::ticked, this, &TimezonesView::rebuild);
    m_timeline->setPeriodic(m_environment.viewClock().now(), kTick);
    rebuild();
}

void TimezonesView::clockChanged()
{
    ++m_clockGeneration;
    restartSchedule();
}

Date TimezonesView::date() const
{
    return m_timeline->date();
}

void TimezonesView::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    if (!m_inputs.isEditable)
        setHovering(false);
    rebuild();
}

void TimezonesView::setEnvironment(const BoardEnvironment &environment)
{
    const bool newClock = &environment.viewClock() != &m_environment.viewClock();
    m_environment = environment;
    if (newClock)
        restartSchedule();
}

void TimezonesView::setLocalZone(std::function<QTimeZone()> zone)
{
    m_localZone = std::move(zone);
    rebuild();
}

void TimezonesView::setLocale(const QLocale &locale)
{
    m_locale = locale;
    rebuild();
}

void TimezonesView::rebuild()
{
    TimezonesContent content = TimezonesContent::build(m_inputs.payload.units, m_inputs.presence, m_inputs.isEditable,
                                                       date(), m_locale, m_localZone());
    if (content == m_content)
        return; // nothing shown changed: nothing to repaint
    m_content = std::move(content);
    if (!m_content.columns[0].button && !m_content.columns[1].button)
        setHovering(false); // the button under the pointer is gone
    update();
}

QRectF TimezonesView::boundingRect() const
{
    // The edge's stroke reaches half a point outside the card.
    return QRectF(-0.5, -0.5, TimezonesContent::width + 1, TimezonesContent::height + 1);
}

namespace {

// Where a column's clock line draws, with room for the ink that overhangs its boxes.
QRectF clockStrip(const TimezonesContent::Column &column)
{
    QRectF strip;
    for (const auto &text : column.texts) {
        using Role = TimezonesContent::Role;
        if (text.role == Role::time || text.role == Role::meridiem || text.role == Role::zone || text.role == Role::noClock)
            strip = strip.united(text.box);
    }
    return strip.adjusted(-3, -3, 3, 3);
}

} // namespace

const QImage &TimezonesView::picture(qreal scale)
{
    if (m_card.scale == scale && m_card.content == m_content)
        return m_card.image;
    TimezonesContent base = m_content.withoutClocks();
    if (m_base.scale == scale && m_base.content == base && m_card.scale == scale && m_card.content.withoutClocks() == base) {
        // Only the clocks moved (a minute tick): put the base back under both clock lines, old
        // and new, and draw the new ones there.
        QPainter painter(&m_card.image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (size_t i = 0; i < m_content.columns.size(); ++i) {
            const QRectF strip = clockStrip(m_card.content.columns[i]).united(clockStrip(m_content.columns[i]));
            painter.save();
            painter.setClipRect(strip);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(strip, m_base.image, QRectF(strip.topLeft() * scale, strip.size() * scale));
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            TimezonesDrawing::drawClock(painter, m_content.columns[i]);
            painter.restore();
        }
        painter.end();
        m_card.content = m_content;
        return m_card.image;
    }
    if (m_base.scale != scale || !(m_base.content == base)) {
        m_base.image = paperPicture(scale, base.divider).copy();
        m_base.image.setDevicePixelRatio(scale);
        QPainter painter(&m_base.image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto &column : base.columns)
            TimezonesDrawing::drawColumn(painter, column, false);
        painter.end();
        m_base.content = std::move(base);
        m_base.scale = scale;
    }
    m_card.image = m_base.image.copy();
    m_card.image.setDevicePixelRatio(scale);
    QPainter painter(&m_card.image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto &column : m_content.columns)
        TimezonesDrawing::drawClock(painter, column);
    painter.end();
    m_card.content = m_content;
    m_card.scale = scale;
    return m_card.image;
}

void TimezonesView::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const qreal scale = pixelScale(*painter);
    if (scale > kLargestPicture) {
        TimezonesDrawing::draw(*painter, m_content, m_buttonScale.value());
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QPointF(0, 0), picture(scale));
    painter->restore();
    // The buttons stay live: they swell under the pointer.
    for (const auto &column : m_content.columns) {
        if (column.button)
            TimezonesDrawing::drawButton(*painter, *column.button, m_buttonScale.value());
    }
}

const TimezonesContent::Button *TimezonesView::buttonAt(QPointF point) const
{
    if (!m_inputs.isEditable)
        return nullptr;
    for (const auto &column : m_content.columns) {
        if (column.button && column.button->box.contains(point))
            return &*column.button;
    }
    return nullptr;
}

void TimezonesView::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_buttonScale.animateTo(hovering ? 1.04 : 1.0, DS::Motion::hover);
}

void TimezonesView::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    setHovering(buttonAt(event->pos()) != nullptr);
}

void TimezonesView::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    setHovering(false);
}

void TimezonesView::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Only a button takes the press; elsewhere the card is left to whoever holds it.
    m_pressed = buttonAt(event->pos()) != nullptr;
    if (!m_pressed)
        event->ignore();
}

void TimezonesView::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    if (const auto *button = buttonAt(event->pos()))
        fire(button->action);
}

void TimezonesView::fire(TimezonesContent::Action action) const
{
    const auto &call = action == TimezonesContent::Action::connect ? m_inputs.onConnect : m_inputs.onOpenPrivacy;
    if (call)
        call();
}

} // namespace plinket
