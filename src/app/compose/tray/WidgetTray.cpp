/*
 * Lays out the tray's handles, divider and window swatches on one fixed strip inside a sideways
 * scroll area, and passes what happens on them to the owner through m_reports. setInputs() hands
 * the board's facts to the handles and swatches, whose callbacks only report back. Hovering a
 * control also brings it into view and sends its hint, which leaving withdraws. The width
 * functions and the constructor's running x have to agree, as the divider is painted from the
 * first and the handles are placed by the second. On resize, chooseForm() switches between the
 * whole strip and the scrolling, faded one.
 */
#include "app/compose/tray/WidgetTray.h"

#include "app/compose/tray/WindowChoice.h"
#include "core/board/EnumText.h"
#include "design/DesignColor.h"
#include "design/Glass.h"
#include "widgets/support/AnimatedValue.h"

#include <QGraphicsEffect>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace plinket {

namespace {

qreal handlesWidth()
{
    // Gaps lie only between handles, so 7 cells would be joined by 6 spacings.
    const qsizetype count = WidgetIcons::strip().size();
    return count * DS::TrayIcon::cell + (count - 1) * WidgetTray::spacing;
}

qreal swatchesWidth()
{
    const qsizetype count = DS::Window::Style::all().size();
    return count * DS::Shell::swatchSize.width() + (count - 1) * WidgetTray::swatchSpacing + WidgetTray::swatchTrail;
}

// Where the divider's capsule starts, in the strip.
qreal dividerLeft()
{
    return WidgetTray::horizontalPadding + handlesWidth() + WidgetTray::spacing + WidgetTray::dividerGap;
}

qreal swatchesLeft()
{
    // The 1 is the divider's width, as TrayStrip paints it.
    return dividerLeft() + 1 + WidgetTray::dividerGap + WidgetTray::spacing;
}

// The row itself: the handles, the divider and the swatches on a still ground.
class TrayStrip final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF divider(dividerLeft(), (height() - WidgetTray::dividerSize) / 2, 1, WidgetTray::dividerSize);
        painter.fillPath(DS::glassCapsule(divider), DS::withOpacity(DS::Glass::ink, 0.12));
    }
};

// Fades the scrolling strip over its first and last 24 points, and keeps it on its glass: the
// capsule's round ends are deeper than the fade, and what scrolls under them would otherwise show
// past the glass as if cut off.
class EdgeFade final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        const QSizeF size = pixmap.deviceIndependentSize();
        // Built in device pixels with the pixmap's ratio, so the mask covers it one to one on
        // scaled screens, while the drawing below stays in logical points.
        QImage mask(pixmap.size(), QImage::Format_ARGB32_Premultiplied);
        mask.setDevicePixelRatio(pixmap.devicePixelRatio());
        mask.fill(Qt::transparent);
        {
            QPainter band(&mask);
            band.setRenderHint(QPainter::Antialiasing);
            QLinearGradient fade(0, 0, size.width(), 0);
            // The share of the width each fade takes: at 240 points 24 / 240 = 0.1, so the stops
            // fall at 0, 0.1, 0.9 and 1. At 48 points or less the two fades would meet, so the
            // edge is 0 and the gradient is solid black throughout.
            const qreal edge = size.width() > 2 * WidgetTray::fade ? WidgetTray::fade / size.width() : 0;
            fade.setColorAt(0, edge > 0 ? Qt::transparent : Qt::black);
            fade.setColorAt(edge, Qt::black);
            fade.setColorAt(1 - edge, Qt::black);
            fade.setColorAt(1, edge > 0 ? Qt::transparent : Qt::black);
            band.fillPath(DS::glassCapsule(QRectF(QPointF(), size)), fade);
        }
        QPainter masked(&pixmap);
        // DestinationIn keeps the strip's pixels and multiplies them by the mask's alpha, so the
        // mask's black never shows.
        masked.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        masked.drawImage(QPointF(), mask);
        masked.end();
        painter->drawPixmap(offset, pixmap);
    }
};

// No scroll bars; a vertical wheel scrolls sideways, as the mice here have no other.
class TrayScroll final : public QScrollArea {
public:
    explicit TrayScroll(QWidget *parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAlignment(Qt::AlignCenter);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        const QPoint pixels = event->pixelDelta();
        const QPoint angle = event->angleDelta();
        // A notch (120) moves 40 points.
        const int dx = pixels.isNull() ? angle.x() / 3 : pixels.x();
        const int dy = pixels.isNull() ? angle.y() / 3 : pixels.y();
        QScrollBar *bar = horizontalScrollBar();
        // Wheel deltas are positive away from the user while the bar's value grows the other way,
        // hence the minus: a notch of -120 gives -40 and moves the strip on by 40. A sideways
        // delta wins over a vertical one, and the bar clamps the value to its range.
        bar->setValue(bar->value() - (dx != 0 ? dx : dy));
        event->accept();
    }
};

} // namespace

WidgetTray::WidgetTray(ViewClock &clock, QWidget *parent)
    : QWidget(parent), m_scroll(new TrayScroll(this)), m_strip(new TrayStrip)
{
    setObjectName(QStringLiteral("widgetTray"));
    const QSizeF size = stripSize();
    m_strip->setFixedSize(size.toSize());
    m_strip->setAutoFillBackground(false);
    // Made before the controls, so these stack above it and get the pointer first.
    auto *ground = new WindowDragBlocker(m_strip);
    ground->setGeometry(m_strip->rect());

    const qreal handleHeight = TrayHandleGeometry::size().height();
    qreal x = horizontalPadding;
    for (WidgetIcon icon : WidgetIcons::strip()) {
        QWidget *widget;
        if (icon == WidgetIcon::draw) {
            // Kept out of m_handles, as it has no IconState to set. setTakesInput() uses m_marker
            // without a null check, so WidgetIcons::strip() has to contain draw.
            m_marker = new MarkerHandle(m_strip);
            m_marker->onHover = [this](bool on) {
                if (on)
                    reveal(m_marker);
                setHint(on ? std::optional(markerHint()) : std::nullopt);
            };
            m_marker->onPickUp = [this] {
                if (m_reports.pickUpMarker)
                    m_reports.pickUpMarker();
            };
            widget = m_marker;
        } else {
            auto *handle = new TrayHandle(icon, state(icon, m_inputs), clock, m_strip);
            // The state is read as the pointer comes.
            handle->onHover = [this, handle](bool on) {
                if (on)
                    reveal(handle);
                setHint(on ? std::optional(hint(handle->state())) : std::nullopt);
            };
            handle->onLift = [this](const TrayPayload &p, const QRectF &frame, QPointF at) {
                if (m_reports.lift)
                    m_reports.lift(p, frame, at);
            };
            handle->onMove = [this](const TrayPayload &p, QPointF at) {
                if (m_reports.move)
                    m_reports.move(p, at);
            };
            handle->onDrop = [this](const TrayPayload &p, QPointF at) {
                if (m_reports.drop)
                    m_reports.drop(p, at);
            };
            handle->onPlace = [this](const TrayPayload &p, const QRectF &frame) {
                if (m_reports.place)
                    m_reports.place(p, frame);
            };
            m_handles << handle;
            widget = handle;
        }
        widget->move(int(x), int(std::round((size.height() - handleHeight) / 2)));
        x += DS::TrayIcon::cell + spacing;
    }

    x = swatchesLeft();
    const QString current = toString(m_inputs.background);
    for (const DS::Window::Style &style : DS::Window::Style::all()) {
        auto *swatch = new WindowChoice(style, clock, m_strip);
        swatch->setCurrent(DS::Window::Style::forBackground(current) == style);
        // Set outright, so the ring starts at its end value: 1 for the current style, else 0.
        swatch->ringValue().setValue(swatch->isCurrent() ? 1 : 0);
        // The callbacks copy the name and the id, as style is only the loop's reference.
        swatch->onHover = [this, swatch, name = style.shownName()](bool on) {
            if (on)
                reveal(swatch);
            setHint(on ? std::optional(name) : std::nullopt);
        };
        swatch->action = [this, id = style.background] {
            // A style naming no known background picks nothing.
            if (const std::optional<BackgroundID> background = enumFromString<BackgroundID>(id);
                background && m_reports.pickBackground)
                m_reports.pickBackground(*background);
        };
        // The widget reaches margin beyond its swatch, so it moves back by that much and the
        // swatch itself lands at x, centred in height.
        swatch->move(int(std::round(x - WindowChoice::margin)),
                     int(std::round((size.height() - DS::Shell::swatchSize.height()) / 2 - WindowChoice::margin)));
        m_swatches << swatch;
        x += DS::Shell::swatchSize.width() + swatchSpacing;
    }

    m_scroll->setWidget(m_strip);
    // setWidget() turns auto-fill on for the widget it is given, so it has to be switched off
    // again here, or the strip would cover the glass painted behind it.
    m_strip->setAutoFillBackground(false);
}

WidgetTray::~WidgetTray() = default;

QSizeF WidgetTray::stripSize()
{
    const qreal content = std::max({TrayHandleGeometry::size().height(), dividerSize, DS::Shell::swatchSize.height()});
    // Rounded up, so fractional content does not lose its last column or row to the whole-point
    // size.
    return {std::ceil(swatchesLeft() + swatchesWidth() + horizontalPadding), std::ceil(content + 2 * verticalPadding)};
}

QSize WidgetTray::sizeHint() const
{
    return stripSize().toSize();
}

QSize WidgetTray::minimumSizeHint() const
{
    // Wide enough for one handle, as a narrower tray can scroll; the height stays the full one, as
    // nothing scrolls vertically.
    return {int(DS::TrayIcon::cell + 2 * horizontalPadding), stripSize().toSize().height()};
}

void WidgetTray::setReference(QWidget *reference)
{
    for (TrayHandle *handle : std::as_const(m_handles))
        handle->setReference(reference);
}

IconState WidgetTray::state(WidgetIcon icon, const TrayInputs &inputs)
{
    using Kind = TrayPayload::Kind;
    auto oneOf = [](bool placed, Kind kind) {
        return placed ? IconState::placed(alreadyPinned()) : IconState::placeable(TrayPayload::of(kind));
    };
    switch (icon) {
    case WidgetIcon::photo: return IconState::placeable(TrayPayload::of(Kind::photo));
    case WidgetIcon::note: return IconState::placeable(TrayPayload::of(Kind::note));
    case WidgetIcon::music:
        return inputs.missingRecord ? IconState::placeable(TrayPayload::record(*inputs.missingRecord))
                                    : IconState::placed(bothRecords());
    case WidgetIcon::countdown: return oneOf(inputs.countdownPlaced, Kind::countdown);
    case WidgetIcon::calendar: return oneOf(inputs.calendarPlaced, Kind::calendar);
    case WidgetIcon::timezones: return oneOf(inputs.timezonesPlaced, Kind::timezones);
    case WidgetIcon::pomodoro: return oneOf(inputs.pomodoroPlaced, Kind::pomodoro);
    case WidgetIcon::draw:
    case WidgetIcon::eraser: break;
    }
    // Draw and eraser yield no payload, so they count as placed with an empty reason; the
    // constructor gives draw a MarkerHandle instead.
    return IconState::placed(QString());
}

QString WidgetTray::hint(const IconState &state)
{
    return state.isPlaceable() ? placeableHint() : state.reason;
}

void WidgetTray::setInputs(const TrayInputs &inputs)
{
    m_inputs = inputs;
    for (TrayHandle *handle : std::as_const(m_handles))
        handle->setState(state(handle->icon(), inputs));
    const DS::Window::Style &current = DS::Window::Style::forBackground(toString(inputs.background));
    for (WindowChoice *swatch : std::as_const(m_swatches))
        swatch->setCurrent(swatch->style() == current);
}

void WidgetTray::setTakesInput(bool takes)
{
    if (takes == m_takesInput)
        return;
    m_takesInput = takes;
    // The attribute also cuts off the children's mouse events, so a leave event cannot be counted
    // on afterwards. Hovering is therefore ended by hand below, which also withdraws the hint
    // through onHover.
    setAttribute(Qt::WA_TransparentForMouseEvents, !takes);
    if (!takes) {
        for (TrayHandle *handle : std::as_const(m_handles))
            handle->endHover();
        m_marker->endHover();
        for (WindowChoice *swatch : std::as_const(m_swatches))
            swatch->endHover();
    }
}

// Null for draw, as the marker is not among m_handles, and for icons the strip lacks.
TrayHandle *WidgetTray::handle(WidgetIcon icon) const
{
    for (TrayHandle *handle : m_handles)
        if (handle->icon() == icon)
            return handle;
    return nullptr;
}

WindowChoice *WidgetTray::swatch(const QString &styleId) const
{
    for (WindowChoice *swatch : m_swatches)
        if (swatch->style().id == styleId)
            return swatch;
    return nullptr;
}

void WidgetTray::setHint(std::optional<QString> text) const
{
    if (m_reports.hint)
        m_reports.hint(std::move(text));
}

void WidgetTray::reveal(QWidget *control)
{
    // The pointer reaches what the scrolling strip half hides, also without a wheel: a control
    // under it comes wholly out of the faded ends.
    if (m_scrolling)
        m_scroll->ensureWidgetVisible(control, int(std::ceil(fade)), 0);
}

void WidgetTray::chooseForm()
{
    // With a strip 600 wide, a tray of 599 scrolls and one of 600 shows it whole.
    const bool scrolling = width() < stripSize().width();
    // Resizing within one form returns here and keeps the effect in place; the effect has to match
    // the flag too before the work is skipped.
    if (scrolling == m_scrolling && (scrolling == bool(m_scroll->viewport()->graphicsEffect())))
        return;
    m_scrolling = scrolling;
    // The viewport owns its effect: a new one replaces it, and null deletes it.
    m_scroll->viewport()->setGraphicsEffect(scrolling ? new EdgeFade : nullptr);
    // A strip that fits again must not stay scrolled off its start.
    if (!scrolling)
        m_scroll->horizontalScrollBar()->setValue(0);
}

void WidgetTray::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    chooseForm();
}

void WidgetTray::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The strip and the viewport fill no background, so this capsule shows between the controls.
    DS::paintGlassSurface(painter, DS::glassCapsule(QRectF(rect())), GlassRole::regular());
}

void WidgetTray::mousePressEvent(QMouseEvent *event)
{
    // The glass itself: the board beneath never sees it.
    event->accept();
}

} // namespace plinket
