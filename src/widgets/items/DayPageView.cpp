/*
 * Turns two people's calendar state and a moment into a plain, comparable Look, then paints it as
 * a page. Ticks, new inputs and environment changes all end in refresh(), which stops early when
 * the new Look equals the held one. paintContent() is painter and ruler in one: the pass that
 * draws the text also reports where the connect button belongs. When the date key changes,
 * refresh() may keep the old Look and restart m_tear, whose value paintPage() uses to blend old
 * and new. paint() draws through a cache keyed by both Looks and the tear step.
 */
#include "widgets/items/DayPageView.h"

#include "widgets/items/ItemControl.h"
#include "widgets/support/TextSprites.h"

#include "design/DesignElevation.h"
#include "design/DesignFonts.h"
#include "design/DesignMotion.h"
#include "design/DesignPaper.h"
#include "design/DesignText.h"
#include "design/DesignTokens.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <map>
#include <memory>

namespace plinket {

namespace {

constexpr qreal pageCorner = 4;
constexpr qreal inset = 15;
// 236 - 2 * 15 = 206, the width that row text is laid out in and the divider spans.
constexpr qreal rowWidth = DayPageView::size.width() - 2 * inset;
// Above each row, and what it may shrink to when the rows need the room.
constexpr qreal rowPad = 11;
constexpr qreal minRowPad = 5;
// The divider between the rows with the room above it, and the paper left under the last row.
constexpr qreal dividerHeight = 6 + 1;
constexpr qreal bottomRoom = 6;

// A moment as a QDateTime in a zone, or invalid for one QDateTime cannot hold.
QDateTime localTime(Date t, const QTimeZone &zone)
{
    // Floor, unlike the cast's truncation, keeps moments before 1970 in their own millisecond:
    // -0.0005 s is -0.5 ms and becomes -1, not 0. The range test comes before the cast because
    // converting a NaN or an out-of-range double to qint64 is undefined.
    const double ms = std::floor(t.seconds * 1000);
    if (!(std::isfinite(ms) && std::fabs(ms) <= 8.64e15))
        return {};
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), zone);
}

// Both string types hold UTF-16, so the buffer is copied without conversion. The length is passed
// because an ICU buffer need not end in a null.
QString fromIcu(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

// The locale's pattern for the skeleton "MMMMd" (kept per locale: the generator is slow to make).
icu::UnicodeString dayMonthPattern(const QLocale &locale)
{
    static std::map<QString, icu::UnicodeString> patterns;
    const QString name = locale.name();
    if (const auto found = patterns.find(name); found != patterns.end())
        return found->second;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(name.toLatin1().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    // Stands when the generator cannot be made or offers nothing. It is then stored under the
    // locale's name like a real result, so a locale that failed once is not tried again.
    icu::UnicodeString pattern(u"MMMM d");
    if (generator && U_SUCCESS(status)) {
        const icu::UnicodeString best = generator->getBestPattern(icu::UnicodeString(u"MMMMd"), status);
        if (U_SUCCESS(status) && !best.isEmpty())
            pattern = best;
    }
    patterns.emplace(name, pattern);
    return pattern;
}

// One line at most, which lets paintContent() take the height of a single "A" as the name height
// of both rows.
DS::TextStyle nameStyle()
{
    DS::TextStyle style = DS::designLabel(11);
    style.maxLines = 1;
    return style;
}

DS::TextStyle messageStyle() { return textStyle(DS::body(13.5, DS::Weight::regular), DS::withOpacity(DS::inkMuted, 0.75)); }
DS::TextStyle timeStyle(qreal opacity = 1) { return textStyle(DS::display(22, DS::Weight::bold), DS::withOpacity(DS::ink, opacity)); }
DS::TextStyle meridiemStyle() { return textStyle(DS::display(11), DS::withOpacity(DS::ink, 0.5)); }

DS::TextStyle nowStyle()
{
    DS::TextStyle s = textStyle(DS::label(10), DS::thread);
    s.font.setCapitalization(QFont::AllUppercase);
    s.tracking = 1.4;
    return s;
}

ItemControl::Look buttonLook(const QString &title) { return ItemControl::filledCapsule(title, QMarginsF(10, 5, 10, 5)); }

// A dashed bar: `count` dashes of `dash` width and gap, centred on the bar and cut at its ends.
void paintDashes(QPainter &p, const QRectF &bar, qreal dash, int count, const QColor &color)
{
    // For the perforation, 40 dashes of 4 with 39 gaps of 4 make 316 on a bar of 220. The row
    // starts 48 to the left of the bar, and the clip cuts both ends alike.
    const qreal row = count * dash + (count - 1) * dash;
    const qreal start = bar.left() + (bar.width() - row) / 2;
    QPainterPath dashes;
    for (int i = 0; i < count; ++i)
        dashes.addRect(QRectF(start + i * 2 * dash, bar.top(), dash, bar.height()));
    QPainterPath clip;
    clip.addRect(bar);
    p.fillPath(dashes.intersected(clip), color);
}

} // namespace

// ---- Words

QString DayPageView::dateKey(Date t, const QTimeZone &zone)
{
    const QDate d = localTime(t, zone).date();
    // Even an unusable moment gets a key that is not empty, so refresh() can read an empty key as
    // "no look built yet".
    if (!d.isValid())
        return QStringLiteral("0-0-0");
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
}

QString DayPageView::weekday(Date t, const QTimeZone &zone, const QLocale &locale)
{
    // QDate counts Monday as 1 to Sunday as 7, the numbering QLocale::dayName() expects, so no
    // offset is needed.
    const QDate d = localTime(t, zone).date();
    return d.isValid() ? locale.toLower(locale.dayName(d.dayOfWeek(), QLocale::LongFormat)) : QString();
}

QString DayPageView::dayAndMonth(Date t, const QTimeZone &zone, const QLocale &locale)
{
    const QDateTime local = localTime(t, zone);
    if (!local.isValid())
        return QString();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toLatin1().constData());
    icu::SimpleDateFormat format(dayMonthPattern(locale), icuLocale, status);
    // Without a formatter the date falls back to Qt with month before day, whatever order the
    // locale prefers.
    if (U_FAILURE(status))
        return locale.toString(local.date(), QStringLiteral("MMMM d"));
    const QByteArray id = zone.id();
    // The formatter takes ownership of the zone. Without this step it would use the default zone
    // and, near midnight, could name another day than dateKey() and weekday() do.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.toStdString())));
    icu::UnicodeString out;
    format.format(UDate(local.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

DayPageView::RowLook DayPageView::row(const BoardPresence &presence, PartnerID slot, Date t, bool isMine, bool isEditable,
                                      const QLocale &locale)
{
    RowLook row;
    row.name = presence.name(slot);
    // Either entry may be missing: an absent day stays null, and an absent status counts as
    // notConnected.
    const auto dayIt = presence.calendar.find(slot);
    const CalendarDay *day = dayIt == presence.calendar.end() ? nullptr : &dayIt->second;
    const auto statusIt = presence.calendarStatus.find(slot);
    const CalendarStatus status = statusIt == presence.calendarStatus.end() ? CalendarStatus::notConnected : statusIt->second;
    // Dims the row when its day was fetched too long ago or does not cover t. This happens before
    // the kind is chosen, so an empty row can be dimmed too, while a slot with no day at all stays
    // at 1.
    if (day && (t - day->fetchedAt > CalendarDay::staleAfter || !day->isCurrent(t)))
        row.opacity = staleOpacity;

    // Events need a connected calendar and a day that covers t. An outdated day, or one left over
    // from a calendar that has since failed, falls through to the empty row below.
    if (status == CalendarStatus::connected && day && day->isCurrent(t)) {
        const auto event = day->nextEvent(t);
        if (!event) {
            row.kind = RowLook::Kind::nothingElse;
            row.message = tr("nothing else today \u273F");
            return row;
        }
        row.kind = RowLook::Kind::event;
        row.allDay = event->allDay;
        row.title = event->title;
        if (!event->allDay) {
            // The clocks use the zone the calendar day carries, not the one look() uses for the
            // page's date. An all-day event skips this and keeps now false.
            const QTimeZone zone(day->tz.toUtf8());
            row.start = TimezonesFormatting::clock(event->start, zone, locale);
            row.end = TimezonesFormatting::clock(event->end, zone, locale);
            row.now = event->isHappening(t);
        }
        return row;
    }

    row.kind = RowLook::Kind::empty;
    const bool notConnected = status == CalendarStatus::notConnected;
    const bool failed = status == CalendarStatus::failed;
    // The order of the tests matters: pending and connected are settled first, so
    // calendarUnavailable takes the button's place just for the states that remain. A row ends up
    // with a message or a button, not both.
    if (isMine) {
        if (status == CalendarStatus::pending)
            row.message = tr("finish signing in, then it fills in");
        else if (status == CalendarStatus::connected)
            row.message = tr("reading your day\u2026");
        else if (presence.calendarUnavailable)
            row.message = tr("this board can't see calendars yet");
        else if (notConnected && isEditable)
            row.button = tr("let it see your calendar");
        else if (failed && isEditable)
            row.button = tr("connect it again");
        else
            row.message = tr("turn this on in the editor");
    } else {
        // These branches set a message and no button. As look() passes isMine for one row, a page
        // offers at most one connect button.
        if (!presence.isPaired(slot))
            row.message = tr("not connected yet");
        else if (status == CalendarStatus::connected)
            row.message = tr("reading their day\u2026");
        else
            row.message = tr("waiting for their calendar");
    }
    return row;
}

DayPageView::Look DayPageView::look(const BoardPresence &presence, bool isEditable, Date t, const QTimeZone &zone,
                                    const QLocale &locale)
{
    // With no local slot known, a stands in for this computer's, so the two rows still show
    // different partners.
    const PartnerID mine = presence.me.value_or(PartnerID::a);
    const PartnerID theirs = mine == PartnerID::a ? PartnerID::b : PartnerID::a;
    return {dateKey(t, zone), weekday(t, zone, locale), dayAndMonth(t, zone, locale),
            row(presence, mine, t, true, isEditable, locale), row(presence, theirs, t, false, isEditable, locale)};
}

// ---- Drawing

DayPageView::Placed DayPageView::paintContent(QPainter &p, const Look &look)
{
    // Works from top to bottom with y as the cursor, while placed collects the geometry. Callers
    // that just need measurements run the same code on a throwaway painter, so the layout rules
    // live in one place.
    Placed placed;
    const qreal scale = DS::pixelScale(p);
    const auto sprite = [&](const QString &text, const DS::TextStyle &s, qreal width = DS::unbounded) -> const TextSprite & {
        return TextSprites::sprite(text, s, scale, width);
    };

    // Tab: weekday and date on one baseline, on the shaded tab with rounded top corners.
    const TextSprite &weekday = sprite(look.weekday, textStyle(DS::display(20, DS::Weight::bold), DS::ink));
    // The date gets what the weekday leaves. A weekday 90 wide gives 206 - 90 - 6 = 110, so the
    // date's box runs from x = 111 to 221 and its text is aligned to the right end. The clamp
    // stops a very wide weekday from producing a negative width.
    const qreal dateRoom = std::max<qreal>(0, rowWidth - weekday.size().width() - 6);
    const DS::TextStyle dateStyle = [] {
        DS::TextStyle s = DS::designLabel(11);
        s.alignment = Qt::AlignRight | Qt::AlignTop;
        return s;
    }();
    const TextSprite &date = sprite(look.dayMonth, dateStyle, dateRoom);
    // The parts above and below the baseline are maximised separately. A weekday with ascent 20
    // and line height 26 beside a date with 11 and 14 gives 20 and 6: the tab is 46 high, the
    // weekday's top is at 11 and the date's at 20.
    const qreal ascent = std::max(weekday.ascent(), date.ascent());
    const qreal below = std::max(weekday.lineHeight() - weekday.ascent(), date.lineHeight() - date.ascent());
    const qreal tabHeight = 11 + ascent + below + 9;
    {
        QPainterPath tab;
        const qreal r = 7;
        tab.moveTo(0, tabHeight);
        tab.lineTo(0, r);
        // Qt measures arc angles anticlockwise from three o'clock, so starting at 180 and sweeping
        // -90 runs from the left edge up to the top.
        tab.arcTo(QRectF(0, 0, 2 * r, 2 * r), 180, -90);
        tab.lineTo(size.width() - r, 0);
        tab.arcTo(QRectF(size.width() - 2 * r, 0, 2 * r, 2 * r), 90, -90);
        tab.lineTo(size.width(), tabHeight);
        tab.closeSubpath();
        p.fillPath(tab, Paper::tabShade);
        const qreal baseline = 11 + ascent;
        TextSprites::draw(p, weekday, QPointF(inset, baseline - weekday.ascent()));
        TextSprites::draw(p, date, QPointF(size.width() - inset - dateRoom, baseline - date.ascent()));
    }
    qreal y = tabHeight;

    // Perforation.
    paintDashes(p, QRectF(8, y, size.width() - 16, 1.5), 4, 40, DS::withOpacity(DS::ink, 0.28));
    y += 1.5;
    placed.boxes.append(QRectF(inset, 11 + ascent - weekday.ascent(), weekday.size().width(), weekday.size().height()));

    // Both rows must show whole on the page. A row is as tall as what it shows (a one-line message
    // needs no 62-point frame); a title keeps its second line only while both rows fit; and when
    // they still do not (the connect button beside a full row), the room above each row gives way.
    const TextSprite &probe = sprite(QStringLiteral("0"), timeStyle());
    const qreal nameHeight = sprite(QStringLiteral("A"), nameStyle(), rowWidth).lineHeight();
    const auto titleSprite = [&](const RowLook &row, int lines) -> const TextSprite & {
        return sprite(row.title, textStyle(DS::body(13.5, DS::Weight::regular), DS::ink, lines), rowWidth);
    };
    // Predicts the height paintRow() uses below the pad, so it has to repeat the same gaps: 2
    // under the name, 1 above and 2 below the clock line, 4 above the button. A gap changed in one
    // place alone would spoil the fit. A nothingElse row has no clock line and gets no allowance
    // for one.
    const auto contentHeight = [&](const RowLook &row, int lines) {
        const qreal head = nameHeight + 2;
        if (row.kind == RowLook::Kind::nothingElse)
            return head + sprite(row.message, messageStyle(), rowWidth).size().height();
        const qreal clocks = 1 + probe.lineHeight() + 2;
        if (row.kind == RowLook::Kind::event)
            return head + clocks + titleSprite(row, lines).size().height();
        if (!row.button.isEmpty())
            return head + clocks + 4 + ItemControl::sizeOf(buttonLook(row.button)).height();
        return head + clocks + sprite(row.message, messageStyle(), rowWidth).size().height();
    };
    const qreal room = size.height() - y - dividerHeight - bottomRoom;
    int mineLines = 2;
    int theirsLines = 2;
    // The line counts are captured by reference, so a call measures with their present values.
    // That is why the same test below can give a new answer after the first title has lost a line.
    const auto need = [&](qreal pad) { return 2 * pad + contentHeight(look.mine, mineLines) + contentHeight(look.theirs, theirsLines); };
    if (need(rowPad) > room)
        theirsLines = 1;
    if (need(rowPad) > room)
        mineLines = 1;
    // Splits the spare room between the two pads, within 5 to 11. With 155.5 of room and 140 of
    // content each pad is 7.75; with 150 of content the share would be 2.75, and the floor of 5
    // applies instead.
    const qreal pad = std::max(minRowPad, std::min(rowPad, (room - need(0)) / 2));

    const auto paintRow = [&](const RowLook &row, int lines) {
        p.save();
        // setOpacity() replaces the painter's opacity instead of multiplying it. Painted straight
        // onto the page in mid-tear, this would override the fade, which is one reason paintPage()
        // goes through separate content pictures then.
        p.setOpacity(row.opacity);
        y += pad;
        const TextSprite &name = sprite(row.name, nameStyle(), rowWidth);
        TextSprites::draw(p, name, QPointF(inset, y));
        placed.boxes.append(QRectF(QPointF(inset, y), name.size()));
        y += name.lineHeight() + 2;
        const auto text = [&](const TextSprite &s) {
            TextSprites::draw(p, s, QPointF(inset, y));
            placed.boxes.append(QRectF(QPointF(inset, y), s.size()));
            y += s.size().height();
        };
        if (row.kind == RowLook::Kind::nothingElse) {
            text(sprite(row.message, messageStyle(), rowWidth));
        } else if (row.kind == RowLook::Kind::event) {
            y += 1;
            // The pieces differ in size but share this baseline. It comes from the digit probe, as
            // does the line's height, so neither depends on which pieces the line holds.
            const qreal base = y + probe.ascent();
            qreal x = inset;
            // Draws one piece and moves x past it, so the calls must come in reading order. The
            // final x gives the width of the line's box.
            const auto onBaseline = [&](const TextSprite &s, qreal padLeft = 0, qreal raise = 0) {
                x += padLeft;
                TextSprites::draw(p, s, QPointF(x, base - raise - s.ascent()));
                x += s.size().width();
            };
            if (row.allDay) {
                onBaseline(sprite(tr("all day"), timeStyle()));
            } else {
                const auto clock = [&](const TimezonesFormatting::Clock &c) {
                    onBaseline(sprite(c.time, timeStyle()));
                    if (!c.meridiem.isEmpty())
                        onBaseline(sprite(c.meridiem, meridiemStyle()), 2);
                };
                clock(row.start);
                onBaseline(sprite(QString::fromUtf8(" \u2013 "), timeStyle(0.5)));
                clock(row.end);
                if (row.now)
                    onBaseline(sprite(tr("now"), nowStyle()), 6, 4);
            }
            placed.boxes.append(QRectF(inset, y, x - inset, probe.lineHeight()));
            y += probe.lineHeight() + 2;
            text(titleSprite(row, lines));
        } else {
            y += 1;
            const TextSprite &dashes = sprite(QStringLiteral("--:--"), timeStyle(0.26));
            TextSprites::draw(p, dashes, QPointF(inset, y));
            placed.boxes.append(QRectF(QPointF(inset, y), dashes.size()));
            y += dashes.lineHeight() + 2;
            if (!row.button.isEmpty()) {
                // The button is not painted here. Its place and the row's opacity are handed back
                // for refresh() to apply to the child item, and y still moves on by the height it
                // takes.
                placed.button = QPointF(inset, y + 4);
                placed.buttonOpacity = row.opacity;
                const QSizeF button = ItemControl::sizeOf(buttonLook(row.button));
                placed.boxes.append(QRectF(placed.button, button));
                y += 4 + button.height();
            } else {
                text(sprite(row.message, messageStyle(), rowWidth));
            }
        }
        p.restore();
    };
    // The rows share y, so the order is fixed: the divider and the second row start where the
    // first row ends.
    paintRow(look.mine, mineLines);
    // Divider.
    y += 6;
    paintDashes(p, QRectF(inset, y, rowWidth, 1), 3, 40, DS::withOpacity(DS::ink, 0.22));
    y += 1;
    paintRow(look.theirs, theirsLines);
    return placed;
}

QList<QRectF> DayPageView::contentBoxes(const Look &look)
{
    // The pixels are thrown away. A painter needs a device, and one pixel will do because the
    // layout does not look at the image's size.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter measure(&scratch);
    return paintContent(measure, look).boxes;
}

// ---- The view

DayPageView::DayPageView(const BoardPresence &presence, bool isEditable, const BoardEnvironment &environment,
                         QGraphicsItem *parent)
    : TimedItem(environment, parent), m_presence(presence), m_editable(isEditable)
{
    // Only the page's own content turns; the connect button follows it.
    setFlag(ItemClipsChildrenToShape);
    // update() is enough to move a tear along, since paint() builds its frame key from the current
    // tear value.
    connect(&m_tear, &AnimatedValue::valueChanged, this, [this](qreal p) {
        if (m_button)
            m_button->setOpacity(std::clamp(p, 0.0, 1.0));
        update();
    });
    setCadence(tickInterval);
    // The first look appears without a tear, as m_tear starts at 1.
    refresh(true);
}

DayPageView::~DayPageView() = default;

// Equal inputs return before any layout is done. Otherwise the refresh may tear, in case the day
// has turned since the last one.
void DayPageView::setInputs(const BoardPresence &presence, bool isEditable)
{
    if (presence == m_presence && isEditable == m_editable)
        return;
    m_presence = presence;
    m_editable = isEditable;
    refresh(false);
}

// The date passed in is not used; refresh() reads the timeline itself, as it does for its other
// callers.
void DayPageView::tick(Date) { refresh(false); }

void DayPageView::environmentChanged(const BoardEnvironment &previous)
{
    // The clocks are compared by address. Another clock can stand at another date without a day
    // having passed, so the look jumps. A new time zone on the same clock still tears if it
    // changes the date.
    refresh(&previous.viewClock() != &environment().viewClock());
}

void DayPageView::refresh(bool jump)
{
    const Look next = look(m_presence, m_editable, timeline().date(), environment().timeZone, environment().locale);
    // A minute that changes nothing repaints nothing.
    if (next == m_look)
        return;
    const Look previous = m_look;
    m_look = next;
    // A tear needs an earlier look and a different date key. Changes within one day swap the
    // content in place and leave a running tear to finish with the new text.
    if (!jump && !previous.key.isEmpty() && previous.key != next.key) {
        m_previousLook = previous;
        if (environment().reduceMotion) {
            m_tear.setValue(1);
        } else {
            // Starts again from 0 even if an earlier tear is still running, because m_previousLook
            // has just been replaced.
            m_tear.setValue(0);
            m_tear.animateTo(1, DS::Motion::arrival);
        }
    }

    // The connect button, placed where the content leaves room for it.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter measure(&scratch);
    const Placed placed = paintContent(measure, m_look);
    measure.end();
    const QString title = !m_look.mine.button.isEmpty() ? m_look.mine.button : m_look.theirs.button;
    if (title.isEmpty()) {
        // Deletion waits for the event loop, so code further up the call stack can still hold the
        // button during this call. Until then it must neither show nor fire, hence the hiding and
        // the cleared handler.
        if (m_button) {
            m_button->setVisible(false);
            m_button->onClick = {};
            m_button->deleteLater();
            m_button = nullptr;
        }
    } else {
        // An existing button is kept and restyled. The handler reads onConnect at click time,
        // because the constructor can create the button before the owner is able to set that
        // callback.
        if (!m_button) {
            m_button = new ItemControl(buttonLook(title), this);
            m_button->onClick = [this] {
                if (onConnect)
                    onConnect();
            };
        }
        m_button->setAnimated(!environment().reduceMotion);
        m_button->setLook(buttonLook(title));
        m_button->setPos(placed.button);
        m_button->setOpacity(placed.buttonOpacity * std::clamp(m_tear.value(), 0.0, 1.0));
    }
    requestRepaint();
}

QRectF DayPageView::boundingRect() const { return QRectF(QPointF(), size); }

void DayPageView::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Paper and content are one picture per look (and step of a tear), clipped to the page's
    // corners while it is made; the board only ever copies it.
    const FrameKey key{m_look, m_previousLook, int(std::lround(std::clamp(m_tear.value(), 0.0, 1.0) * 1024))};
    m_frame.draw(*painter, key, boundingRect(), [this](QPainter &p) { paintPage(p); });
}

void DayPageView::paintPage(QPainter &p)
{
    p.save();
    QPainterPath page;
    page.addRoundedRect(boundingRect(), pageCorner, pageCorner);
    p.setClipPath(page, Qt::IntersectClip);
    // The paper stays while the day's content changes.
    p.fillPath(page, Paper::paperWhite);
    const qreal tear = std::clamp(m_tear.value(), 0.0, 1.0);
    // At a tear of 0.25 the old content is drawn at opacity 0.75 and raised by 7, the new at 0.25
    // in its final place. Both use caches keyed by their look, which stays the same from step to
    // step. The inner restore drops the lift before the new content is drawn.
    if (tear < 1) {
        p.save();
        p.setOpacity(1 - tear);
        p.translate(0, -tearRise * tear);
        m_previousContent.draw(p, m_previousLook, boundingRect(), [&](QPainter &pp) { paintContent(pp, m_previousLook); });
        p.restore();
        p.setOpacity(tear);
        m_content.draw(p, m_look, boundingRect(), [&](QPainter &pp) { paintContent(pp, m_look); });
    } else {
        paintContent(p, m_look);
    }
    p.restore();
}

// The same outline as the clip in paintPage(). It also decides which points hit the page and,
// through ItemClipsChildrenToShape, where the connect button is cut off.
QPainterPath DayPageView::shape() const
{
    QPainterPath page;
    page.addRoundedRect(boundingRect(), pageCorner, pageCorner);
    return page;
}

} // namespace plinket
