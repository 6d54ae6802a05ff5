/*
 * Lays out and draws a card with two partners' clocks, places and weather side by side. build()
 * measures each text and gives it a box in card coordinates, one column per partner, then shifts
 * both columns if they are taller than the card's insets allow. The drawing functions only read
 * those boxes, so layout and painting must use the same styles and width limits. Clock texts can
 * be left out of a column and painted separately, because their roles set them apart from the
 * rest.
 */
#include "widgets/items/TimezonesContent.h"

#include "design/DesignFonts.h"
#include "design/DesignPaper.h"
#include "design/DesignTokens.h"
#include "widgets/items/HereArrow.h"
#include "widgets/items/SkyGlyph.h"
#include "widgets/support/TimezonesFormatting.h"
#include "core/system/TimeZoneName.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace plinket {

namespace TF = TimezonesFormatting;
using Role = TimezonesContent::Role;
using Text = TimezonesContent::Text;
using Column = TimezonesContent::Column;

namespace {

// The card's measures.
constexpr qreal kInsetX = 15;
constexpr qreal kInsetY = 14;
constexpr qreal kDividerWidth = 23; // 11 + the 1-point rule + 11
// Insets, divider and two equal columns add up to exactly the card's width.
constexpr qreal kColumnWidth = (TimezonesContent::width - 2 * kInsetX - kDividerWidth) / 2;
constexpr qreal kLineGap = 2;
constexpr qreal kGlyph = 40;
// Fixed height kept for the condition whether it holds one line, two or a button, so the high and
// low below do not move with the wording.
constexpr qreal kConditionBox = 32;
constexpr qreal kHighLowBox = 15;
constexpr qreal kArrow = 10;
// The temperature readings' size, and how far it may step down to fit its column.
constexpr qreal kReadingSize = 22;
constexpr qreal kReadingStep = 0.5;
constexpr qreal kSmallestReading = 17;
// How far the readings may reach past their column: still well clear of the divider (7 of its 11
// points) and of the card's edge (11 of its 15).
constexpr qreal kReadingOverhang = 4;

// Two styles are the same when these six fields agree; a difference in a field not listed here
// would go unnoticed by the comparisons of Text and Button.
bool sameStyle(const DS::TextStyle &a, const DS::TextStyle &b)
{
    return a.font == b.font && a.color == b.color && a.tracking == b.tracking && a.lineSpacing == b.lineSpacing
           && a.maxLines == b.maxLines && a.alignment == b.alignment;
}

DS::TextStyle display(qreal size, QColor color = DS::ink)
{
    DS::TextStyle style;
    style.font = DS::display(size, DS::Weight::bold);
    style.color = color;
    return style;
}

DS::TextStyle body(qreal size, QColor color, int lines, DS::Weight weight = DS::Weight::regular)
{
    DS::TextStyle style;
    style.font = DS::body(size, weight);
    style.color = color;
    style.maxLines = lines;
    return style;
}

// One laid-out piece of a row: its text, style, width, ascent and height.
struct Piece {
    Role role;
    QString text;
    DS::TextStyle style;
    // The width the text was laid out in. It travels on into Text, so that drawText() can offer
    // the same width and get the same line breaks.
    qreal limit;
    DS::TextLayout layout;
};

// Text layouts, kept: from one minute to the next only the clock's digits are new.
const DS::TextLayout &clockLaidOut(const QString &text, const DS::TextStyle &style, qreal limit)
{
    thread_local QHash<QString, DS::TextLayout> kept;
    // Colour is not part of the key, because only sizes and ascents are read from a kept layout;
    // the style itself travels in Piece. The text is filled in last, so a percent sequence or a
    // bar inside it cannot disturb the other fields.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(style.font.key())
                            .arg(style.tracking)
                            .arg(style.maxLines)
                            .arg(limit)
                            .arg(text);
    if (const auto found = kept.constFind(key); found != kept.constEnd())
        return *found;
    // Clearing or inserting invalidates references handed out earlier, so a result must be copied
    // before the next call. clockPiece() does so at once by storing it in its Piece.
    if (kept.size() > 512)
        kept.clear(); // names and places come and go; never let them pile up
    return *kept.insert(key, DS::layoutText(text, style, limit));
}

Piece clockPiece(Role role, const QString &text, const DS::TextStyle &style, qreal limit = kColumnWidth)
{
    return {role, text, style, limit, clockLaidOut(text, style, limit)};
}

Text placed(const Piece &p, QPointF topLeft, qreal opacity = 1)
{
    return {p.role, p.text, p.style, QRectF(topLeft, p.layout.size), p.limit, opacity};
}

// Lays pieces out left to right on a shared baseline, `gaps[i]` before piece i (i ≥ 1), from
// (x, top); `raise[i]` lifts a piece off the baseline. Returns the row's height.
qreal baselineRow(std::vector<Text> &out, const std::vector<Piece> &pieces, const std::vector<qreal> &gaps,
                  const std::vector<qreal> &raise, qreal x, qreal top)
{
    // above and below are the furthest reaches on either side of the baseline. With a time of
    // ascent 20 and height 27, and a zone of ascent 9, height 12 and raise 3, above is max(20, 12)
    // = 20 and below is max(7, 0) = 7. The row is 27 high and the zone's top lies 20 − 3 − 9 = 8
    // under the row's top.
    qreal above = 0, below = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        above = std::max(above, pieces[i].layout.ascent + raise[i]);
        below = std::max(below, pieces[i].layout.size.height() - pieces[i].layout.ascent - raise[i]);
    }
    const qreal baseline = top + above;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            x += gaps[i];
        out.push_back(placed(pieces[i], QPointF(x, baseline - raise[i] - pieces[i].layout.ascent)));
        x += pieces[i].layout.size.width();
    }
    return above + below;
}

// Holds the inputs of one build() call, mostly by reference, so it must not outlive the arguments
// it was made from.
struct Builder {
    TemperatureUnit units;
    const BoardPresence &presence;
    bool isEditable;
    Date date;
    const QLocale &locale;
    const QTimeZone &localZone;

    // Stacks one partner's lines downwards from the top inset. The name, clock, place and sky
    // lines advance y by their measured height; the condition and the high and low take fixed
    // boxes. place and weather point into presence and are null when unknown, and every line below
    // has to cope with that.
    Column column(PartnerID person, bool isMine, qreal x) const
    {
        Column c;
        c.person = person;
        c.isMine = isMine;
        // The height is provisional; it is replaced at the end, once the lines have been measured.
        c.box = QRectF(x, kInsetY, kColumnWidth, TimezonesContent::height - 2 * kInsetY);
        const auto found = presence.here.find(person);
        const Here *place = found != presence.here.end() ? &found->second : nullptr;
        const Weather *weather = place && place->weather ? &*place->weather : nullptr;
        c.stale = weather && weather->isStale(date);
        c.opacity = c.stale ? TimezonesContent::staleOpacity : 1;

        qreal y = kInsetY;
        // Name (the rows are laid from the top inset; build() centres what overflows).
        const Piece name = clockPiece(Role::name, presence.name(person), DS::designLabel(11));
        c.texts.push_back(placed(name, QPointF(x, y)));
        y += name.layout.size.height() + kLineGap;

        y += clockLine(c, place, x, y) + kLineGap;
        y += placeLine(c, place, x, y) + kLineGap;
        y += skyLine(c, weather, x, y) + kLineGap;
        conditionLine(c, place, weather, x, y);
        y += kConditionBox + kLineGap;
        highLow(c, weather, x, y);
        // From the top inset to the end of the high and low box, which counts even when no weather
        // fills it. build() compares this height with the room in the card.
        c.box.setHeight(y + kHighLowBox - kInsetY);
        return c;
    }

    // Adds the time with its optional meridiem and zone label, or dashes when no valid zone is
    // known, and returns the height used. Only this user's own column falls back to the local
    // zone; a partner without a known zone gets the dashes.
    qreal clockLine(Column &c, const Here *place, qreal x, qreal y) const
    {
        std::optional<QTimeZone> zone;
        if (place)
            zone = zoneNamed(place->tz);
        if (!zone && c.isMine)
            zone = localZone; // this computer's zone; `Here::timeZone` would also do this for theirs
        if (!zone || !zone->isValid()) {
            const Piece none = clockPiece(Role::noClock, QStringLiteral("--:--"), display(22, DS::withOpacity(DS::ink, 0.28)));
            c.texts.push_back(placed(none, QPointF(x, y)));
            return none.layout.size.height();
        }
        const TF::Clock reading = TF::clock(date, *zone, locale);
        std::vector<Piece> pieces{clockPiece(Role::time, reading.time, display(22))};
        // gaps and raise must stay as long as pieces, since baselineRow() indexes all three
        // together; each optional piece therefore pushes onto every one of them.
        std::vector<qreal> gaps{0}, raise{0};
        if (!reading.meridiem.isEmpty()) {
            pieces.push_back(clockPiece(Role::meridiem, reading.meridiem, display(11, DS::withOpacity(DS::ink, 0.5))));
            gaps.push_back(2);
            raise.push_back(0);
        }
        if (const auto label = TF::zoneLabel(*zone, date)) {
            pieces.push_back(clockPiece(Role::zone, *label, DS::designLabel(9.5)));
            gaps.push_back(4);
            raise.push_back(3);
        }
        return baselineRow(c.texts, pieces, gaps, raise, x, y);
    }

    qreal placeLine(Column &c, const Here *place, qreal x, qreal y) const
    {
        const QString text = place ? place->city.value_or(place->label) : TimezonesContent::tr("nowhere yet");
        const qreal opacity = place ? 1 : 0.3;
        // The limit leaves 3 points of gap and 10 of arrow free, so an arrow placed right after
        // the longest allowed name still ends inside the column.
        const Piece p = clockPiece(Role::place, text, display(17), kColumnWidth - 3 - kArrow);
        const qreal height = std::max(p.layout.size.height(), kArrow);
        c.texts.push_back(placed(p, QPointF(x, y + (height - p.layout.size.height()) / 2), opacity));
        // The arrow follows the measured text, not the limit, so it sits close to a short name. It
        // is placed even without a known place, at the same 0.3 opacity as the words.
        c.arrowBox = QRectF(x + p.layout.size.width() + 3, y + (height - kArrow) / 2, kArrow, kArrow);
        c.arrowOpacity = opacity;
        return height;
    }

    qreal skyLine(Column &c, const Weather *weather, qreal x, qreal y) const
    {
        // This point is added to the returned height as well, so the caller's next line starts
        // below it.
        y += 1; // inset at the top
        c.glyphBox = QRectF(x, y, kGlyph, kGlyph);
        const qreal textX = x + kGlyph + 4;
        // c.sky stays unset here, which is what keeps drawColumn() from drawing a glyph; the
        // dashes still leave the glyph's space free.
        if (!weather) {
            const Piece none = clockPiece(Role::noTemperature, QStringLiteral("--°"), display(24, DS::withOpacity(DS::ink, 0.26)));
            const qreal h = none.layout.size.height();
            c.texts.push_back(placed(none, QPointF(textX, y + (kGlyph - h) / 2)));
            return 1 + std::max(kGlyph, h);
        }
        c.sky = skyFor(weather->code, weather->isDay);
        const TF::Temperatures both = TF::bothTemperatures(weather->tempC, units);
        // The readings stay whole on one line at 22 points. Where the widest of them ("−12°C / 10°F",
        // "41°C / 106°F") would run into the divider or past the card's edge, they are set a little
        // smaller, as much as it takes and no more.
        const auto readings = [&](qreal size) {
            // Unbounded, so that each width is the text's full width; a limit could wrap or cut
            // the reading and hide that it is too wide.
            return std::vector<Piece>{clockPiece(Role::primary, both.primary, display(size), DS::unbounded),
                                      clockPiece(Role::slash, QStringLiteral(" / "), display(size, DS::withOpacity(DS::ink, 0.35)), DS::unbounded),
                                      clockPiece(Role::secondary, both.secondary, display(size), DS::unbounded)};
        };
        const auto width = [](const std::vector<Piece> &row) {
            qreal w = 0;
            for (const Piece &p : row)
                w += p.layout.size.width();
            return w;
        };
        // The text starts 40 + 4 points into the column and may reach 4 past it, so the room is
        // the column's width less 40.
        const qreal room = kColumnWidth - (textX - x) + kReadingOverhang;
        std::vector<Piece> pieces = readings(kReadingSize);
        // Sizes run 22, 21.5 and so on down to 17. The first pass asks for 22 again, which the
        // kept layouts answer. If the row is still too wide at 17, it stays at 17 and reaches
        // further out.
        for (qreal size = kReadingSize - kReadingStep; width(pieces) > room && size >= kSmallestReading; size -= kReadingStep)
            pieces = readings(size);
        qreal h = 0;
        for (const Piece &p : pieces)
            h = std::max(h, p.layout.size.height());
        // The row's own height is not needed: it is centred on the glyph, and the line's height
        // comes from the taller of the two.
        baselineRow(c.texts, pieces, {0, 0, 0}, {0, 0, 0}, textX, y + (kGlyph - h) / 2);
        return 1 + std::max(kGlyph, h);
    }

    // Picks the first case that applies: the weather's condition, a place still without weather,
    // then the reason why there is no place. For a partner that reason depends on pairing, for
    // this user on location sharing. The result is either a text or a button, never both.
    void conditionLine(Column &c, const Here *place, const Weather *weather, qreal x, qreal y) const
    {
        y += 3; // inset at the top of its 32-point box
        const QColor muted = DS::inkMuted;
        const QColor faint = DS::withOpacity(DS::inkMuted, 0.6);
        if (weather) {
            c.texts.push_back(placed(clockPiece(Role::condition, TF::conditionText(*weather), body(12.5, muted, 2)), QPointF(x, y)));
            return;
        }
        if (place) {
            const Piece none = clockPiece(Role::condition, TimezonesContent::tr("no weather yet"), body(12.5, faint, 2));
            c.texts.push_back(placed(none, QPointF(x, y)));
            return;
        }
        QString words;
        std::optional<TimezonesContent::Action> action;
        if (!c.isMine) {
            words = presence.paired.contains(c.person) ? TimezonesContent::tr("waiting for their computer")
                                                        : TimezonesContent::tr("not connected yet");
        } else {
            // Only closed and denied offer an action, and only while the card is editable;
            // otherwise the same states give plain words and no button.
            switch (presence.locationSharing) {
            case LocationSharing::closed:
                words = isEditable ? TimezonesContent::tr("let it see where you are")
                                   : TimezonesContent::tr("turn this on in the editor");
                if (isEditable)
                    action = TimezonesContent::Action::connect;
                break;
            case LocationSharing::asking: words = TimezonesContent::tr("asking the system…"); break;
            case LocationSharing::denied:
                words = isEditable ? TimezonesContent::tr("location is off · fix")
                                   : TimezonesContent::tr("location is off for this app");
                if (isEditable)
                    action = TimezonesContent::Action::openPrivacy;
                break;
            case LocationSharing::sharing: words = TimezonesContent::tr("waiting for a fix"); break;
            }
        }
        if (!action) {
            c.texts.push_back(placed(clockPiece(Role::condition, words, body(12.5, faint, 2)), QPointF(x, y)));
            return;
        }
        const DS::TextStyle face = body(13, Qt::white, 1, DS::Weight::bold);
        const DS::TextLayout laid = DS::layoutText(words, face, kColumnWidth - 20);
        // The box adds 10 points on each side and 5 above and below: words of 90 × 16 make a
        // button of 110 × 26. The words live in the button and not in c.texts, so drawColumn()
        // does not paint them.
        c.button = TimezonesContent::Button{*action, words, face,
                                            QRectF(x, y, laid.size.width() + 20, laid.size.height() + 10)};
    }

    // Sets the known values from left to right, each label and number centred on one middle line.
    // x is this call's own copy and moves along with each piece.
    void highLow(Column &c, const Weather *weather, qreal x, qreal y) const
    {
        if (!weather)
            return;
        const qreal middle = y + kHighLowBox / 2;
        auto centred = [&](const Piece &p) {
            // A piece 18 high starts 9 above the middle, which is 1.5 above the 15-point box.
            c.texts.push_back(placed(p, QPointF(x, middle - p.layout.size.height() / 2)));
            x += p.layout.size.width();
        };
        bool first = true;
        for (const auto &[value, word, labelRole, valueRole] :
             {std::tuple{weather->hiC, TimezonesContent::tr("high"), Role::highLabel, Role::high},
              std::tuple{weather->loC, TimezonesContent::tr("low"), Role::lowLabel, Role::low}}) {
            if (!value)
                continue;
            // The gap belongs between two pairs. With only a low known, its label starts at the
            // column's left edge.
            if (!first)
                x += 10;
            first = false;
            centred(clockPiece(labelRole, word, DS::designLabel(11), DS::unbounded));
            x += 3;
            centred(clockPiece(valueRole, TF::temperature(*value, units), display(14), DS::unbounded));
        }
    }
};

} // namespace

// The box counts too, so a text that has only moved is a different text.
bool TimezonesContent::Text::operator==(const Text &o) const
{
    return role == o.role && text == o.text && sameStyle(style, o.style) && box == o.box && limit == o.limit
           && opacity == o.opacity;
}

bool TimezonesContent::Button::operator==(const Button &o) const
{
    return action == o.action && title == o.title && sameStyle(style, o.style) && box == o.box;
}

// Returns the first text with this role, or null when the column has none, as for the primary
// reading in a column without weather. The pointer is into texts and ends with any change to it.
const Text *TimezonesContent::Column::text(Role role) const
{
    for (const Text &t : texts) {
        if (t.role == role)
            return &t;
    }
    return nullptr;
}

// There are two partners, so whoever is not in the first column is taken to be in the second.
const Column &TimezonesContent::column(PartnerID person) const
{
    return columns[0].person == person ? columns[0] : columns[1];
}

TimezonesContent TimezonesContent::build(TemperatureUnit units, const BoardPresence &presence, bool isEditable, Date date,
                                         const QLocale &locale, const QTimeZone &localZone)
{
    // Until it is known who this user is, partner a stands in. The user's own column is the left
    // one.
    const PartnerID mine = presence.me.value_or(PartnerID::a);
    const Builder builder{units, presence, isEditable, date, locale, localZone};
    TimezonesContent content;
    content.columns[0] = builder.column(mine, true, kInsetX);
    content.columns[1] = builder.column(other(mine), false, kInsetX + kColumnWidth + kDividerWidth);

    // The row has the inset card's height unless its columns are taller; then the card centres
    // it, and it overflows the insets evenly above and below. The rule keeps the inset height.
    const qreal room = height - 2 * kInsetY;
    // Columns 10 points taller than the room put top 5 above the inset, so shift is −5 and 5
    // points overflow at each end. Columns that fit leave shift at 0.
    const qreal rowHeight = std::max({room, content.columns[0].box.height(), content.columns[1].box.height()});
    const qreal top = kInsetY + (room - rowHeight) / 2;
    content.divider = QRectF(kInsetX + kColumnWidth + 11, top + 2, 1, room - 4);
    const qreal shift = top - kInsetY;
    // The columns were laid out from the inset, so every box in them moves by the same amount; a
    // new box added to Column has to be moved here as well. The divider already used top and must
    // not move again.
    if (shift != 0) {
        for (Column &c : content.columns) {
            c.box.translate(0, shift);
            c.glyphBox.translate(0, shift);
            c.arrowBox.translate(0, shift);
            for (Text &t : c.texts)
                t.box.translate(0, shift);
            if (c.button)
                c.button->box.translate(0, shift);
        }
    }
    return content;
}

// The other texts keep the boxes they had beside the clocks; nothing is laid out again.
TimezonesContent TimezonesContent::withoutClocks() const
{
    TimezonesContent copy = *this;
    for (Column &c : copy.columns) {
        std::erase_if(c.texts, [](const Text &t) {
            // These four roles must match isClock(), or a text would be left out here and still
            // drawn as something other than a clock.
            return t.role == Role::time || t.role == Role::meridiem || t.role == Role::zone || t.role == Role::noClock;
        });
    }
    return copy;
}

namespace TimezonesDrawing {

namespace {

bool isClock(Role role)
{
    return role == Role::time || role == Role::meridiem || role == Role::zone || role == Role::noClock;
}

void drawText(QPainter &painter, const Text &text, qreal columnOpacity)
{
    // setOpacity() replaces the painter's value and does not multiply it, so both factors are
    // given each time. Callers save and restore the painter around this.
    painter.setOpacity(columnOpacity * text.opacity);
    // Offered a hair more than measured, so that the text is never cut twice.
    const qreal width = std::isfinite(text.limit) ? text.limit : text.box.width() + 1;
    DS::drawText(painter, QRectF(text.box.topLeft(), QSizeF(width, text.box.height())), text.text, text.style);
}

} // namespace

void drawPaper(QPainter &painter, const QRectF &divider)
{
    const QRectF card(0, 0, TimezonesContent::width, TimezonesContent::height);
    QPainterPath shape;
    shape.addRoundedRect(card, DS::Paper::cardCorner, DS::Paper::cardCorner);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, Paper::paperWhite);
    QLinearGradient sheen(card.topLeft(), card.bottomLeft());
    sheen.setColorAt(0, DS::white(0.25));
    sheen.setColorAt(0.5, Qt::transparent);
    sheen.setColorAt(1, DS::black(0.025));
    painter.fillPath(shape, sheen);
    // A 1-point edge on the card's outline (half of it falls outside, as a stroke does).
    painter.strokePath(shape, QPen(Paper::creamEdge, 1));

    // The divider: a 1-point rule cut into 26 dashes of 3 with 3 between, centred on the rule.
    const qreal stack = 26 * 3 + 25 * 3;
    const QColor rule = DS::withOpacity(DS::ink, 0.22);
    // The dashes span 153 points and are cut to the divider. With a divider 141 high the stack
    // starts 6 above its top, the first and last dashes fall outside, and 24 remain.
    painter.setClipRect(divider);
    for (int i = 0; i < 26; ++i)
        painter.fillRect(QRectF(divider.left(), divider.top() + (divider.height() - stack) / 2 + i * 6, 1, 3), rule);
    painter.restore();
}

// With clock false the clock texts are skipped, and drawClock() can paint them separately at the
// same places. The button is not drawn here in either case.
void drawColumn(QPainter &painter, const Column &column, bool clock)
{
    painter.save();
    for (const Text &text : column.texts) {
        if (clock || !isClock(text.role))
            drawText(painter, text, column.opacity);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(column.opacity * column.arrowOpacity);
    // The path is made at the origin for the box's size and then moved to the box.
    painter.strokePath(HereArrow::path(QRectF(QPointF(), column.arrowBox.size())).translated(column.arrowBox.topLeft()),
                       QPen(DS::withOpacity(DS::ink, 0.5), 1.8, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    if (column.sky) {
        // Set again because the arrow's own opacity would otherwise carry over to the glyph. The
        // glyph comes last, as moving the origin to its box would displace anything drawn in card
        // coordinates after it.
        painter.setOpacity(column.opacity);
        painter.translate(column.glyphBox.topLeft());
        SkyGlyph::draw(painter, *column.sky, column.glyphBox.width());
    }
    painter.restore();
}

void drawClock(QPainter &painter, const Column &column)
{
    painter.save();
    for (const Text &text : column.texts) {
        if (isClock(text.role))
            drawText(painter, text, column.opacity);
    }
    painter.restore();
}

void drawButton(QPainter &painter, const TimezonesContent::Button &button, qreal scale)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = button.box.center();
    // Moving the centre to the origin and back makes the button grow or shrink in place; its box
    // in the content is not changed by the scale.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    QPainterPath capsule;
    const qreal radius = button.box.height() / 2;
    capsule.addRoundedRect(button.box, radius, radius);
    painter.fillPath(capsule, DS::thread);
    // The right side is not inset, so the words have 10 points more than they were measured at and
    // are not cut by rounding.
    DS::drawText(painter, button.box.adjusted(10, 5, 0, -5), button.title, button.style);
    painter.restore();
}

// The paper goes first because it fills the whole card; each button follows its column and, since
// drawColumn() has restored the painter, is not dimmed by the column's opacity.
void draw(QPainter &painter, const TimezonesContent &content, qreal buttonScale)
{
    drawPaper(painter, content.divider);
    for (const Column &column : content.columns) {
        drawColumn(painter, column, true);
        if (column.button)
            drawButton(painter, *column.button, buttonScale);
    }
}

} // namespace TimezonesDrawing

} // namespace plinket
