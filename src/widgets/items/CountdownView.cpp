/*
 * Counts a paper chip down to its target and redraws as little as it can. Ticks, new countdowns
 * and environment changes go through refresh, which turns the countdown and moment() into a Look.
 * showLook compares that with the Look held, starts the swell, card blend and digit rolls, and
 * asks for a repaint of the changed fields or of the whole chip. paint keys the cached picture by
 * the look and the rounded animation values, and paintChip draws it from m_look and m_layout.
 * Those two must stay in step: a change that alters widths or words needs a new layout before the
 * next paint.
 */
#include "widgets/items/CountdownView.h"

#include "widgets/items/HeartSpray.h"
#include "widgets/support/Haptics.h"
#include "widgets/support/LayerPicture.h"
#include "widgets/support/TextSprites.h"

#include "design/DesignElevation.h"
#include "design/DesignFonts.h"
#include "design/DesignMotion.h"
#include "design/DesignPaper.h"
#include "design/DesignTokens.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>

namespace plinket {

size_t qHash(const CountdownParts &p, size_t seed) noexcept
{
    // Takes in each field that operator== compares, so equal parts hash alike.
    return qHashMulti(seed, p.days, p.hours, p.minutes, p.seconds, p.totalSeconds, p.hasArrived);
}

QDebug operator<<(QDebug d, const CountdownParts &p)
{
    // Puts the stream's settings back on return, so nospace() does not leak into what the caller
    // prints next.
    QDebugStateSaver saver(d);
    d.nospace() << "CountdownParts(" << p.days << "d " << p.hours << "h " << p.minutes << "m " << p.seconds
                << "s total " << p.totalSeconds << (p.hasArrived ? " arrived)" : ")");
    return d;
}

namespace CountdownFormatter {

QString arrivedText() { return QCoreApplication::translate("CountdownView", "she's here \u2665"); }

CountdownParts parts(Date target, Date now)
{
    const double interval = target - now;
    // Not a number compares false here and counts as arrived, exactly like a past target.
    if (!(interval > 0))
        return {0, 0, 0, 0, 0, true};
    // 2^63 is the first double that no longer fits; never hand the conversion anything beyond.
    constexpr double limit = 9223372036854775808.0;
    // Rounded down, so a gap of 0.5 s gives total 0 without having arrived: zeros alone do not
    // mean arrival, only hasArrived does.
    const double whole = std::floor(interval);
    const std::int64_t total =
        whole >= limit ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(whole);
    // Each unit is what the larger ones leave over. For 90061 s: 1 day, 3661 / 3600 = 1 hour, 61 /
    // 60 = 1 minute and 1 second.
    return {total / 86400, (total % 86400) / 3600, (total % 3600) / 60, total % 60, total, false};
}

namespace {
QString padded(std::int64_t n)
{
    // Meant for values from 0 up, as parts() gives them: 7 becomes "07", 12 stays "12".
    return n > 9 ? QString::number(n) : QStringLiteral("0") + QString::number(n);
}
} // namespace

QString text(const CountdownParts &p)
{
    if (p.hasArrived)
        return arrivedText();
    // One arg() call fills all four places in a single pass, so a translation may reorder them and
    // no inserted text is taken for a placeholder.
    return QCoreApplication::translate("CountdownView", "%1d %2h %3m %4s")
        .arg(QString::number(p.days), padded(p.hours), padded(p.minutes), padded(p.seconds));
}

QString text(Date target, Date now) { return text(parts(target, now)); }

// Exactly 172800 s is not yet warm; 172799 s is.
bool isWarm(const CountdownParts &p) { return !p.hasArrived && p.totalSeconds < warmThresholdSeconds; }

// Works on whole seconds, so the stretch starts as soon as the real gap falls below 11 s: 10.9 s
// counts as 10.
bool isFinalStretch(const CountdownParts &p) { return !p.hasArrived && p.totalSeconds <= finalPulseSeconds; }

} // namespace CountdownFormatter

// ---- Look and layout

namespace {

constexpr qreal cardCorner = 5;
constexpr qreal columnPadding = 16;
constexpr qreal labelSpacing = 3;
constexpr qreal fieldSpacing = 8;
constexpr qreal unitSpacing = 1;
// Each character gets the same width, so "11" and "48" both take 36 and the row does not shift as
// the digits change.
constexpr qreal digitCell = 18;

DS::TextStyle labelStyle()
{
    DS::TextStyle style = DS::designLabel(10);
    style.maxLines = 1;
    style.alignment = Qt::AlignHCenter | Qt::AlignTop;
    return style;
}

DS::TextStyle arrivedStyle() { return textStyle(DS::display(26, DS::Weight::bold), DS::thread); }

// Only the colour may depend on `warm`. layoutFor and the pads in paintChip measure with false,
// and a font that changed with it would no longer fit their boxes.
DS::TextStyle digitStyle(bool warm) { return textStyle(DS::digits(30), warm ? DS::thread : DS::ink); }

DS::TextStyle unitStyle(bool warm)
{
    return textStyle(DS::body(12, DS::Weight::regular), warm ? DS::withOpacity(DS::thread, 0.7) : DS::inkMuted);
}

qreal labelWidth() { return CountdownView::size.width() - 2 * columnPadding; }

} // namespace

CountdownView::Look CountdownView::look(const CountdownPayload &countdown, Date moment)
{
    const CountdownParts p = CountdownFormatter::parts(countdown.targetDate, moment);
    Look look;
    look.warm = CountdownFormatter::isWarm(p);
    look.arrived = p.hasArrived;
    // isWarm is false once arrived, so both are joined here: the card keeps its blush through the
    // arrival instead of fading back to cream.
    look.hot = look.warm || look.arrived;
    look.final = CountdownFormatter::isFinalStretch(p);
    look.label = countdown.label.isEmpty() ? defaultLabel() : countdown.label;
    const auto two = [](std::int64_t n) { return n > 9 ? QString::number(n) : QStringLiteral("0") + QString::number(n); };
    // An arrived look holds "0", "00", "00", "00". They are not drawn, but they stay the same from
    // one moment to the next, so arrived looks compare equal.
    look.digits = {QString::number(p.days), two(p.hours), two(p.minutes), two(p.seconds)};
    return look;
}

// Stacks the label over the readout and centres the pair on the chip. The result depends on the
// words, the number of digits and whether the moment has come, not on which digits are shown.
CountdownView::Layout CountdownView::layoutFor(const Look &look)
{
    Layout layout;
    const qreal width = labelWidth();
    const DS::TextLayout label = DS::layoutText(look.label, labelStyle(), width);
    qreal readoutHeight = 0;
    qreal readoutWidth = 0;
    qreal ascent = 0;
    std::array<qreal, 4> unitWidths{};
    if (look.arrived) {
        const DS::TextLayout arrived = DS::layoutText(CountdownFormatter::arrivedText(), arrivedStyle(), width);
        readoutHeight = arrived.lineHeight;
        readoutWidth = arrived.size.width();
        ascent = arrived.ascent;
    } else {
        // Measured for its height and ascent only; the widths come from digitCell.
        const DS::TextLayout digits = DS::layoutText(QStringLiteral("0"), digitStyle(false));
        qreal below = digits.lineHeight - digits.ascent;
        ascent = digits.ascent;
        for (int i = 0; i < 4; ++i) {
            const DS::TextLayout unit = DS::layoutText(tr(units[i]), unitStyle(false));
            unitWidths[i] = unit.size.width();
            // Digits and units share one baseline, so the row takes the greatest ascent and the
            // greatest depth below it, which may come from different texts.
            ascent = std::max(ascent, unit.ascent);
            below = std::max(below, unit.lineHeight - unit.ascent);
            readoutWidth += digitCell * look.digits[i].size() + unitSpacing + unitWidths[i];
        }
        // Three gaps between four fields. For "3", "04", "05", "06" the row is 7 × 18 for digits,
        // 4 × 1 before the units and 3 × 8 between fields: 154 plus the units' own widths.
        readoutWidth += 3 * fieldSpacing;
        readoutHeight = ascent + below;
    }
    const qreal height = label.lineHeight + labelSpacing + readoutHeight;
    const qreal top = (size.height() - height) / 2;
    const qreal centre = size.width() / 2;
    layout.label = QRectF(centre - label.size.width() / 2, top, label.size.width(), label.lineHeight);
    layout.readout = QRectF(centre - readoutWidth / 2, top + label.lineHeight + labelSpacing, readoutWidth, readoutHeight);
    layout.baseline = layout.readout.top() + ascent;
    if (!look.arrived) {
        qreal x = layout.readout.left();
        // Steps through the same widths and gaps as the sum above, so the last unit ends at the
        // readout's right edge. Change one and the other must follow.
        for (int i = 0; i < 4; ++i) {
            const qreal box = digitCell * look.digits[i].size();
            layout.digitBoxes[i] = QRectF(x, layout.readout.top(), box, readoutHeight);
            x += box + unitSpacing;
            layout.unitBoxes[i] = QRectF(x, layout.readout.top(), unitWidths[i], readoutHeight);
            x += unitWidths[i] + fieldSpacing;
        }
    }
    return layout;
}

QColor CountdownView::cardFill(bool hot)
{
    return hot ? DS::mixPerceptual(Paper::cream, DS::threadSoft, 0.75) : Paper::cream;
}

QColor CountdownView::cardEdge(bool hot) { return hot ? DS::withOpacity(DS::thread, 0.28) : Paper::creamEdge; }

// ---- The view

CountdownView::CountdownView(const CountdownPayload &countdown, const QUuid &id, const BoardEnvironment &environment,
                             QGraphicsItem *parent)
    : TimedItem(environment, parent), m_countdown(countdown), m_id(id), m_spray(new HeartSpray(this))
{
    // The first look is set as plain values before the signals are connected, so a new view opens
    // without motion.
    m_look = look(m_countdown, moment());
    m_layout = layoutFor(m_look);
    m_hotMix.setValue(m_look.hot ? 1 : 0);
    m_scale.setValue(m_look.final ? finalScale : 1);
    // A chip made visible after its moment starts with true here, so showLook sees no change to
    // arrived and sprays nothing.
    if (isVisible())
        m_lastArrived = m_look.arrived;
    connect(&m_scale, &AnimatedValue::valueChanged, this, [this] { update(); });
    // Come to rest, the swell's words are set again at its size.
    connect(&m_scale.animation(), &QAbstractAnimation::finished, this, [this] { update(); });
    connect(&m_hotMix, &AnimatedValue::valueChanged, this, [this] { update(); });
    for (int i = 0; i < 4; ++i)
        connect(&m_rolls[i].progress, &AnimatedValue::valueChanged, this, [this, i] {
            // The spring's overshoot past the end, and steps finer than the picture's, draw what
            // is already on screen: those frames ask for no repaint.
            const int step = rollStep(i);
            if (step == m_rolls[i].shown)
                return;
            // Recorded before the setValue(1) below: if that reports a change, the nested call
            // finds its step already shown and returns.
            m_rolls[i].shown = step;
            // At its last step the roll is done: this spring's swing back from its overshoot stays
            // inside that step, and the animation timer's remaining frames would wake for nothing.
            if (step == 1024 && m_rolls[i].progress.isMoving())
                m_rolls[i].progress.setValue(1);
            ++m_rollRepaints;
            repaintPart(*this, swollen(m_layout.digitBoxes[i].adjusted(-2, -2, 2, 2)));
        });
    followFrameRate();
    setCadence(m_look.arrived ? 0 : tickInterval);
}

// The rolls keep a pointer to the environment's clock, so this runs again whenever the environment
// changes. A rate of 30 gives frames of 1/30 s; the test also keeps a rate of 0 out of the
// division.
void CountdownView::followFrameRate()
{
    const int rate = environment().cardFrameRate;
    for (Roll &roll : m_rolls)
        roll.progress.setFrames(rate > 0 ? &environment().viewClock() : nullptr, rate > 0 ? 1.0 / rate : 0);
}

CountdownView::~CountdownView() = default;

int CountdownView::rollStep(int field) const
{
    const Roll &roll = m_rolls[field];
    return roll.from.isEmpty() ? 1024 : int(std::lround(std::clamp(roll.progress.value(), 0.0, 1.0) * 1024));
}

Date CountdownView::moment() const
{
    return environment().windowClock.value_or(cadence() > 0 ? timeline().date() : timeline().clock().now());
}

void CountdownView::setCountdown(const CountdownPayload &countdown)
{
    // Setting an equal countdown again must not end a roll in progress, which the refresh below
    // would do.
    if (countdown == m_countdown)
        return;
    m_countdown = countdown;
    refresh(true, false);
}

// The date handed in is not used: moment() chooses the time, so a window clock holds the chip
// still even while it ticks.
void CountdownView::tick(Date) { refresh(false, false); }

void CountdownView::clockSetWhileStill()
{
    // A clock set back can put an arrived moment in the future again.
    if (cadence() > 0)
        TimedItem::clockSetWhileStill();
    else
        refresh(false, false);
}

void CountdownView::environmentChanged(const BoardEnvironment &previous)
{
    followFrameRate();
    // Another clock is a new view of time: it shows its moment at once, without motion.
    refresh(true, &previous.viewClock() != &environment().viewClock());
}

// Hiding clears m_lastArrived, so a moment that comes while the chip is hidden has nothing to be
// compared with and sprays no hearts. Showing sets it again from the present time, not from the
// look last drawn.
QVariant CountdownView::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // A chip that comes (back) on screen after its moment shows it without a burst.
    if (change == ItemVisibleHasChanged)
        m_lastArrived = value.toBool()
            ? std::optional<bool>(look(m_countdown, environment().windowClock.value_or(timeline().clock().now())).arrived)
            : std::nullopt;
    return TimedItem::itemChange(change, value);
}

void CountdownView::refresh(bool inputsChanged, bool jump)
{
    // Comes before setCadence because moment() depends on the cadence: a chip at rest reads the
    // clock, a ticking one the timeline's date.
    showLook(look(m_countdown, moment()), inputsChanged, jump);
    // After its moment the chip shows the same words until its countdown or the clock changes: it
    // stops waking the program every second. Ticking again, the timeline restarts from now.
    setCadence(m_look.arrived ? 0 : tickInterval);
}

// Deals with arrival first, then the card and the swell, and last the digits, which either roll in
// place or are laid out anew. `inputsChanged` forces the second way even when the look is equal.
void CountdownView::showLook(const Look &next, bool inputsChanged, bool jump)
{
    const bool animate = !environment().reduceMotion && !jump;

    // Needs a state seen before that was not arrived. m_hasBurst is not reset, so neither a new
    // countdown nor a clock set back brings a second burst.
    if (m_lastArrived && next.arrived != *m_lastArrived && next.arrived && !m_hasBurst) {
        m_hasBurst = true;
        ++m_burstTrigger;
        m_spray->spray(QPointF(size.width() * sprayOrigin.x(), size.height() * sprayOrigin.y()));
        Haptics::perform(Haptics::Pattern::generic);
    }
    if (isVisible())
        m_lastArrived = next.arrived;

    if (next == m_look && !inputsChanged)
        return;
    const Look previous = m_look;
    m_look = next;
    const bool sameShape = previous.hot == next.hot && previous.final == next.final && previous.warm == next.warm
        && previous.arrived == next.arrived && previous.label == next.label;
    // Equal lengths mean equal boxes. When the days go from "100" to "99" their box shrinks from
    // 54 to 36, the row is centred anew and the old layout no longer holds.
    bool sameWidths = sameShape;
    for (int i = 0; i < 4 && sameWidths; ++i)
        sameWidths = previous.digits[i].size() == next.digits[i].size();

    // From warm to arrived the card stays hot, so no blend starts then.
    if (next.hot != previous.hot) {
        if (animate)
            m_hotMix.animateTo(next.hot ? 1 : 0, DS::Motion::backgroundCrossfade);
        else
            m_hotMix.setValue(next.hot ? 1 : 0);
    }
    // An arrived look is not final, so the chip settles back to its plain size as the words
    // replace the digits.
    const qreal targetScale = next.final ? finalScale : 1.0;
    if (animate)
        m_scale.animateTo(targetScale, DS::Motion::tick);
    else
        m_scale.setValue(targetScale);

    if (sameWidths && !inputsChanged) {
        // Only digits moved: roll and repaint just the fields that changed.
        QRectF changed;
        for (int i = 0; i < 4; ++i) {
            if (previous.digits[i] == next.digits[i])
                continue;
            if (animate) {
                // Set before the progress goes to 0: rollStep answers 1024 while `from` is empty,
                // so a field's first roll would otherwise look as if it were at rest.
                m_rolls[i].from = previous.digits[i];
                m_rolls[i].progress.setValue(0);
                m_rolls[i].progress.animateTo(1, DS::Motion::tick);
            }
            // Several fields can turn at once: from 05m 00s to 04m 59s the union covers the
            // minutes and the seconds.
            changed |= m_layout.digitBoxes[i].adjusted(-2, -2, 2, 2);
        }
        requestRepaint(swollen(changed));
        return;
    }
    // Old digits must not roll through boxes that have moved, so all rolls end here and the new
    // digits stand at once.
    for (Roll &roll : m_rolls)
        roll.progress.setValue(1);
    m_layout = layoutFor(m_look);
    requestRepaint();
}

// Maps through the same swell about the centre as paintChip. At 1.04 the corner (0, 0) lands on
// (-6, -1.76); the extra 1 takes in partly covered edge pixels. An empty rectangle is returned as
// it is, so that margin cannot turn it into an area.
QRectF CountdownView::swollen(const QRectF &rect) const
{
    const qreal s = m_scale.value();
    if (s == 1 || rect.isNull())
        return rect;
    QTransform swell;
    swell.translate(size.width() / 2, size.height() / 2);
    swell.scale(s, s);
    swell.translate(-size.width() / 2, -size.height() / 2);
    return swell.mapRect(rect).adjusted(-1, -1, 1, 1);
}

// Sized for the full swell whatever the present scale, so the geometry stays the same while the
// chip moves. It spans (-7, -2.76) to (307, 90.76).
QRectF CountdownView::boundingRect() const
{
    // The swell of the final stretch and the edge line's outer half.
    const qreal dx = size.width() * (finalScale - 1) / 2 + 1;
    const qreal dy = size.height() * (finalScale - 1) / 2 + 1;
    return QRectF(QPointF(), size).adjusted(-dx, -dy, dx, dy);
}

void CountdownView::paintCard(QPainter &painter, bool hot, qreal opacity)
{
    const qreal scale = DS::pixelScale(painter);
    CardCache &cache = m_cards[hot ? 1 : 0];
    const QRectF rect = QRectF(QPointF(), size).adjusted(-1, -1, 1, 1);
    // Drawn again only when the pixel scale differs from the one held; going back and forth
    // between two scales redraws it each time.
    if (cache.scale != scale || cache.image.isNull()) {
        cache.scale = scale;
        // One unit wider on each side than the card, for the outer half of the edge line: 302 ×
        // 90, or 604 × 180 pixels at scale 2.
        cache.image = QImage((rect.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        cache.image.setDevicePixelRatio(scale);
        // A new QImage holds undefined pixels, and those outside the rounded corners are not
        // painted below.
        cache.image.fill(Qt::transparent);
        QPainter p(&cache.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-rect.topLeft());
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(), size), cardCorner, cardCorner);
        p.fillPath(shape, cardFill(hot));
        QLinearGradient sheen(0, 0, 0, size.height());
        sheen.setColorAt(0, DS::white(0.3));
        sheen.setColorAt(1, DS::white(0));
        p.fillPath(shape, sheen);
        QPen edge(cardEdge(hot), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        edge.setMiterLimit(10);
        p.strokePath(shape, edge);
    }
    // Replaces the painter's opacity and leaves it at 1 afterwards, so callers must come here at
    // full opacity.
    painter.setOpacity(opacity);
    painter.drawImage(rect.topLeft(), cache.image);
    painter.setOpacity(1);
}

void CountdownView::paintDigits(QPainter &painter, int field, const Swell &swell)
{
    const QRectF box = swell.map(m_layout.digitBoxes[field]);
    const DS::TextStyle style = swell.style(digitStyle(m_look.warm));
    const TextSprite &now = TextSprites::sprite(m_look.digits[field], style, swell.pixelScale);
    // Placed by baseline rather than by box top, so the digits line up with units set in a smaller
    // font.
    const qreal top = swell.map(QPointF(0, m_layout.baseline)).y() - now.ascent();
    const auto placed = [&](const TextSprite &sprite, qreal dy) {
        return QPointF(box.right() - sprite.size().width(), top + dy);
    };
    const Roll &roll = m_rolls[field];
    // Drawn at the step the picture is kept and repainted by: the spring's last frames, finer
    // than a step, would otherwise leave a drawing a hair short of the end on screen.
    const qreal p = rollStep(field) / 1024.0;
    if (p >= 1 || roll.from.isEmpty()) {
        TextSprites::draw(painter, now, placed(now, 0));
        return;
    }
    // Counting down: the old digits drop out below while the new ones drop in from above.
    const qreal travel = now.lineHeight() * 0.45;
    painter.save();
    // Cuts off digits above and below the row while they travel. Intersecting keeps the clip of a
    // patch in force, which a replacing clip would lift.
    painter.setClipRect(box.adjusted(-2, 0, 2, 0), Qt::IntersectClip);
    const TextSprite &old = TextSprites::sprite(roll.from, style, swell.pixelScale);
    // At p = 0.25 and a travel of 18, the old digits show at 0.75, 4.5 below their place, and the
    // new ones at 0.25, 13.5 above theirs.
    painter.setOpacity(std::clamp(1 - p, 0.0, 1.0));
    TextSprites::draw(painter, old, placed(old, p * travel));
    painter.setOpacity(std::clamp(p, 0.0, 1.0));
    TextSprites::draw(painter, now, placed(now, (p - 1) * travel));
    painter.restore();
}

void CountdownView::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // The whole chip is one picture per moment's look and motion; a tick makes it again, from
    // the cached card and text, and the board only ever copies it.
    FrameKey key{m_look, int(std::lround(std::clamp(m_hotMix.value(), 0.0, 1.0) * 1024)),
                 int(std::lround(m_scale.value() * 100000)), !m_scale.isMoving(), {}};
    for (int i = 0; i < 4; ++i)
        key.rolls[i] = rollStep(i);
    const QRectF bounds = boundingRect();
    const qreal scale = DS::pixelScale(*painter);
    const auto render = [this](QPainter &p) { paintChip(p); };
    if (const auto &held = m_frame.key(); held && !m_frame.holds(key, bounds, scale)) {
        // A tick that only moved digits: only their fields are made again.
        FrameKey same = *held;
        // The held key with the new digits and rolls put in. If it now equals the wanted key,
        // nothing else differs: not the words, the card's blend or the swell.
        same.look.digits = key.look.digits;
        same.rolls = key.rolls;
        bool fits = same == key;
        QRectF region;
        for (int i = 0; i < 4 && fits; ++i) {
            if (held->look.digits[i] == key.look.digits[i] && held->rolls[i] == key.rolls[i])
                continue;
            // A field whose length changed has moved its neighbours too, so the whole picture must
            // be made.
            fits = held->look.digits[i].size() == key.look.digits[i].size();
            region |= m_layout.digitBoxes[i].adjusted(-3, -3, 3, 3);
        }
        // An empty region means that the keys agree and only the bounds or the pixel scale differ,
        // which no patch can mend. swollen() adds its own margin of 1 only when the scale is not
        // 1, so the other branch adds it here.
        if (fits && !region.isNull())
            m_frame.patch(key, m_scale.value() == 1 ? region.adjusted(-1, -1, 1, 1) : swollen(region), bounds, scale, render);
    }
    m_frame.draw(*painter, key, bounds, render);
}

DS::TextStyle CountdownView::Swell::style(DS::TextStyle style) const
{
    if (k == 1)
        return style;
    // QFont gives -1 for the pixel size when it was set in points, so whichever size is in use is
    // scaled. Pixel sizes are whole: 30 × 1.04 = 31.2 becomes 31.
    if (style.font.pixelSize() > 0)
        style.font.setPixelSize(int(std::lround(style.font.pixelSize() * k)));
    else
        style.font.setPointSizeF(style.font.pointSizeF() * k);
    style.tracking *= k;
    style.lineSpacing *= k;
    return style;
}

void CountdownView::paintChip(QPainter &p)
{
    const qreal s = m_scale.value();
    const QPointF centre(size.width() / 2, size.height() / 2);
    // A patch of the digits clips the chip to them: words it cannot reach are not looked up.
    const QRectF clip = p.hasClipping() ? p.clipBoundingRect() : QRectF();
    // Past a box by what a glyph's swash or accent may reach (its sprite's margin).
    const auto padFor = [](const DS::TextStyle &style) { return std::ceil(DS::logicalSize(style.font) * 0.3) + 3; };
    static const qreal labelPad = padFor(labelStyle()), digitPad = padFor(digitStyle(false)),
                       unitPad = padFor(unitStyle(false));
    const auto reaches = [&](const QRectF &area, qreal pad) {
        if (clip.isNull())
            return true;
        const QRectF inked = area.adjusted(-pad, -pad, pad, pad);
        // The clip was read before the swell's transform was applied, so the area is swollen by
        // hand to compare the two in the same coordinates.
        const QRectF shown = s == 1 ? inked
                                    : QRectF(centre + (inked.topLeft() - centre) * s, inked.size() * s);
        return shown.intersects(clip);
    };
    p.save();
    if (s != 1) {
        p.translate(centre);
        p.scale(s, s);
        p.translate(-centre);
    }
    const qreal mix = std::clamp(m_hotMix.value(), 0.0, 1.0);
    // The hot card is laid over an opaque cream one, so the chip does not turn see-through
    // halfway. At either end of the blend only one card is drawn.
    if (mix < 1)
        paintCard(p, false, 1);
    if (mix > 0)
        paintCard(p, true, mix);
    // At rest in the swell the words are set at the swollen size rather than their pictures
    // scaled, which would blur them; while the swell moves they ride its scale.
    const bool setSwollen = s != 1 && !m_scale.isMoving();
    // Drops the transform before the words, which Swell then enlarges itself; keeping both would
    // swell them twice. The restore at the end serves the other case, so the one save is matched
    // once.
    if (setSwollen)
        p.restore();
    const Swell swell{setSwollen ? s : 1, centre, DS::pixelScale(p)};

    if (reaches(QRectF(centre.x() - labelWidth() / 2, m_layout.label.top(), labelWidth(), m_layout.label.height()), labelPad)) {
        // Widens with the type, 268 × 1.04 = 278.72, so the larger words get their share of room
        // before the line is cut.
        const qreal labelBox = swell.k * labelWidth();
        const TextSprite &label = TextSprites::sprite(m_look.label, swell.style(labelStyle()), swell.pixelScale, labelBox);
        TextSprites::draw(p, label, QPointF(centre.x() - label.boxWidth / 2, swell.map(m_layout.label.topLeft()).y()));
    }
    // Needs no reaches() test: patches are made for changed digits, and those of an arrived look
    // do not change.
    if (m_look.arrived) {
        const TextSprite &arrived = TextSprites::sprite(CountdownFormatter::arrivedText(), swell.style(arrivedStyle()), swell.pixelScale);
        const QPointF at = swell.map(QPointF(m_layout.readout.left(), m_layout.baseline));
        TextSprites::draw(p, arrived, QPointF(at.x(), at.y() - arrived.ascent()));
    } else {
        for (int i = 0; i < 4; ++i) {
            if (reaches(m_layout.digitBoxes[i], digitPad))
                paintDigits(p, i, swell);
            if (!reaches(m_layout.unitBoxes[i], unitPad))
                continue;
            const TextSprite &unit = TextSprites::sprite(tr(units[i]), swell.style(unitStyle(m_look.warm)), swell.pixelScale);
            const QPointF at = swell.map(QPointF(m_layout.unitBoxes[i].left(), m_layout.baseline));
            TextSprites::draw(p, unit, QPointF(at.x(), at.y() - unit.ascent()));
        }
    }
    if (!setSwollen)
        p.restore();
}

} // namespace plinket
