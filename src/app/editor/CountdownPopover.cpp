#include "app/editor/CountdownPopover.h"

#include "core/board/VirtualCanvas.h"
#include "design/DesignColor.h"
#include "design/DesignFonts.h"
#include "design/DesignPaper.h"
#include "design/DesignTokens.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace plinket {

namespace {

// A countdown's size on the canvas, whatever its own scale.
constexpr QSizeF countdownBaseSize(300, 88);

constexpr qreal ruleOpacity = 0.1;
constexpr qreal placeholderOpacity = 0.4;

// The moment in local time, when it is one QDateTime can hold.
std::optional<QDateTime> localMoment(Date date)
{
    // About ±3 million years: past that a day cannot be shown or picked anyway.
    if (!std::isfinite(date.seconds) || std::abs(date.seconds) > 1e14)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(std::llround(date.seconds * 1000));
}

// The label field with its rule: the rule runs along the bottom of the gap under the field.
class RuledField final : public QWidget {
public:
    explicit RuledField(QLineEdit *field)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, CountdownPopover::ruleGap);
        layout->setSpacing(0);
        layout->addWidget(field);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, height() - 1, width(), 1), DS::withOpacity(DS::ink, ruleOpacity));
    }
};

// A white chevron for the calendar's month buttons, in place of the icon theme's arrows.
QIcon chevron(bool forward)
{
    const qreal size = 16;
    QPixmap pixmap(QSize(32, 32));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal x = forward ? 6.5 : 9.5, tip = forward ? 10 : 6;
    p.drawPolyline(QPolygonF{{x, 4}, {tip, size / 2}, {x, 12}});
    return QIcon(pixmap);
}

void dressMonthButtons(QCalendarWidget *calendar)
{
    // The buttons are found by the names the calendar gives them; without them nothing changes.
    for (const auto &[name, forward] : {std::pair{"qt_calendar_prevmonth", false}, std::pair{"qt_calendar_nextmonth", true}}) {
        if (auto *button = calendar->findChild<QToolButton *>(QLatin1String(name)))
            button->setIcon(chevron(forward));
    }
}

// The calendar's header drawn in the rounded look of the popover's neighbours: the bar as a
// rounded band, and the month's button as its name with a white chevron beside it (the stock
// drop arrow is dark on the thread colour and sits on the name's last letter).
class HeaderLook final : public QObject {
public:
    HeaderLook(QWidget *bar, QToolButton *month) : QObject(bar), m_bar(bar), m_month(month)
    {
        bar->setAutoFillBackground(false);
        bar->installEventFilter(this);
        if (month) {
            month->installEventFilter(this);
            // Room for the longest name and its chevron, whichever month is shown.
            const QFontMetricsF metrics(month->font());
            qreal widest = 0;
            for (int m = 1; m <= 12; ++m)
                widest = std::max({widest, metrics.horizontalAdvance(month->locale().standaloneMonthName(m)),
                                   metrics.horizontalAdvance(month->locale().monthName(m))});
            month->setMinimumWidth(int(std::ceil(widest + CountdownPopover::monthChevronGap
                                                 + CountdownPopover::monthChevronSize.width() + 2 * CountdownPopover::monthPadding)));
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        if (watched == m_bar) {
            QPainter p(m_bar);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(m_bar->palette().color(QPalette::Highlight));
            p.drawRoundedRect(QRectF(m_bar->rect()), CountdownPopover::headerRadius, CountdownPopover::headerRadius);
            return false; // the bar's buttons paint themselves over it
        }
        if (watched == m_month) {
            QPainter p(m_month);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF box(m_month->rect());
            if (m_month->isDown() || m_month->underMouse()) {
                p.setPen(Qt::NoPen);
                p.setBrush(DS::white(0.16));
                p.drawRoundedRect(box.adjusted(1, 3, -1, -3), 6, 6);
            }
            const CountdownPopover::MonthLook look = CountdownPopover::monthLook(box, m_month->text(), m_month->font());
            p.setFont(m_month->font());
            p.setPen(Qt::white);
            p.drawText(look.text, Qt::AlignLeft | Qt::AlignVCenter, m_month->text());
            p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QRectF c = look.chevron;
            p.drawPolyline(QPolygonF{c.topLeft(), QPointF(c.center().x(), c.bottom()), c.topRight()});
            return true;
        }
        return false;
    }

private:
    QWidget *m_bar;
    QToolButton *m_month;
};

// The day picker: the picked day on a round mark of the thread colour instead of a square cell.
class DayPicker final : public QCalendarWidget {
protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override
    {
        if (date != selectedDate()) {
            QCalendarWidget::paintCell(painter, rect, date);
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(rect, palette().color(QPalette::Base));
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::Highlight));
        painter->drawRoundedRect(CountdownPopover::dayMark(rect), CountdownPopover::dayMarkRadius,
                                 CountdownPopover::dayMarkRadius);
        painter->setPen(palette().color(QPalette::HighlightedText));
        painter->setFont(font());
        painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
        painter->restore();
    }
};

} // namespace

CountdownPopover::MonthLook CountdownPopover::monthLook(const QRectF &button, const QString &month, const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal textWidth = metrics.horizontalAdvance(month);
    const qreal whole = textWidth + monthChevronGap + monthChevronSize.width();
    const qreal left = button.center().x() - whole / 2;
    MonthLook look;
    look.text = QRectF(left, button.top(), textWidth, button.height());
    // Level with the middle of the name's small letters.
    const qreal middle = button.center().y() + (metrics.ascent() - metrics.descent()) / 2 - metrics.xHeight() / 2;
    look.chevron = QRectF(QPointF(look.text.right() + monthChevronGap, middle - monthChevronSize.height() / 2),
                          monthChevronSize);
    return look;
}

QRectF CountdownPopover::dayMark(const QRect &cell)
{
    QRectF mark(QPointF(), QSizeF(cell.width() - 4, cell.height() - 4));
    mark.moveCenter(QRectF(cell).center());
    return mark;
}

QRectF CountdownPopover::anchor(QSizeF boardViewSize, QPointF itemCenterCanvas)
{
    const CanvasTransform fit = VirtualCanvas::aspectFit(QRectF(QPointF(), boardViewSize));
    const QSizeF size = countdownBaseSize * fit.scale;
    const QPointF centre = fit.offset + itemCenterCanvas * fit.scale;
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

QPoint CountdownPopover::placement(QSize size, const QRect &anchor, const QRect &available)
{
    int x = anchor.x() + (anchor.width() - size.width()) / 2;
    int y = anchor.top() - anchorGap - size.height();
    if (y < available.top())
        y = anchor.bottom() + 1 + anchorGap;
    // Kept on the screen; a popover larger than the screen shows its top-left part.
    x = std::max(available.left(), std::min(x, available.right() + 1 - size.width()));
    y = std::max(available.top(), std::min(y, available.bottom() + 1 - size.height()));
    return {x, y};
}

CountdownPopover::CountdownPopover(const QString &label, Date date, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_baseLabel(label), m_baseDate(date)
{
    setAttribute(Qt::WA_NoSystemBackground);

    m_field = new QLineEdit;
    m_field->setFrame(false);
    m_field->setPlaceholderText(tr("until we meet again"));
    m_field->setFont(DS::display(15, DS::Weight::semibold));
    m_field->setFixedWidth(columnWidth);
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, DS::ink);
    fieldPalette.setColor(QPalette::PlaceholderText, DS::withOpacity(DS::ink, placeholderOpacity));
    fieldPalette.setColor(QPalette::Highlight, DS::withOpacity(DS::thread, 0.3));
    fieldPalette.setColor(QPalette::HighlightedText, DS::ink);
    m_field->setPalette(fieldPalette);
    // No length of its own: a text too long to pin up is refused where it is staged, with a word.
    m_field->setMaxLength(std::numeric_limits<int>::max());
    m_field->setText(label);

    m_calendar = new DayPicker;
    m_calendar->setFixedWidth(columnWidth);
    m_calendar->setFont(DS::body(13));
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    QPalette calendarPalette = m_calendar->palette();
    calendarPalette.setColor(QPalette::Window, Paper::cream);
    calendarPalette.setColor(QPalette::Base, Paper::cream);
    calendarPalette.setColor(QPalette::AlternateBase, Paper::cream);
    calendarPalette.setColor(QPalette::Text, DS::ink);
    calendarPalette.setColor(QPalette::WindowText, DS::ink);
    calendarPalette.setColor(QPalette::ButtonText, DS::ink);
    calendarPalette.setColor(QPalette::Highlight, DS::thread);
    calendarPalette.setColor(QPalette::HighlightedText, Qt::white);
    // The days of the months before and after.
    calendarPalette.setColor(QPalette::Disabled, QPalette::Text, DS::withOpacity(DS::ink, 0.3));
    m_calendar->setPalette(calendarPalette);
    QTextCharFormat days;
    days.setForeground(DS::ink);
    m_calendar->setWeekdayTextFormat(Qt::Saturday, days);
    m_calendar->setWeekdayTextFormat(Qt::Sunday, days);
    QTextCharFormat header;
    header.setForeground(DS::inkMuted);
    m_calendar->setHeaderTextFormat(header);
    dressMonthButtons(m_calendar);
    if (QWidget *bar = m_calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_navigationbar")))
        new HeaderLook(bar, m_calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton")));
    const std::optional<QDateTime> moment = localMoment(date);
    m_calendar->setSelectedDate(moment ? moment->date() : QDate::currentDate());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(new RuledField(m_field), 0, Qt::AlignLeft);
    column->addWidget(m_calendar, 0, Qt::AlignLeft);

    connect(m_field, &QLineEdit::returnPressed, this, &CountdownPopover::commit);
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &CountdownPopover::dayPicked);
}

void CountdownPopover::popUp(const QRect &anchorGlobal)
{
    adjustSize();
    QScreen *screen = QGuiApplication::screenAt(anchorGlobal.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(anchorGlobal.topLeft(), size());
    move(placement(size(), anchorGlobal, available));
    show();
    m_field->setFocus(Qt::PopupFocusReason);
}

QString CountdownPopover::label() const
{
    return m_field->text();
}

Date CountdownPopover::date() const
{
    return m_picked.value_or(m_baseDate);
}

void CountdownPopover::dayPicked()
{
    const QDate day = m_calendar->selectedDate();
    const std::optional<QDateTime> base = localMoment(m_baseDate);
    if (base && base->date() == day) {
        // The base's own day: its moment exactly, never remade through local time.
        m_picked.reset();
        return;
    }
    const QTime timeOfDay = base ? base->time() : QTime(0, 0);
    QDateTime moment(day, timeOfDay);
    // A time of day that the clock skips on that day (a daylight-saving gap) comes after the skip.
    if (!moment.isValid())
        moment = day.startOfDay().addMSecs(timeOfDay.msecsSinceStartOfDay());
    m_picked = Wire::date(moment.toMSecsSinceEpoch());
}

void CountdownPopover::commit()
{
    const QString label = this->label();
    const Date date = this->date();
    std::optional<QString> labelChange;
    if (label != m_baseLabel)
        labelChange = label;
    const std::optional<Date> dateChange = m_picked;
    m_baseLabel = label;
    m_baseDate = date;
    m_picked.reset();
    if (labelChange || dateChange)
        emit committed(labelChange, dateChange);
}

void CountdownPopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    commit();
    emit closed();
}

void CountdownPopover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Paper::cream);
    // A hairline edge: without translucent windows the paper ends square.
    p.setPen(Paper::creamEdge);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace plinket
