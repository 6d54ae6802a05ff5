/*
 * Draws a pomodoro card and runs its controls from one description, the Look. lookAt() derives it
 * from the card, the presence, the edit state and a moment; refresh() compares it with the last
 * one, and unless a tick moved only the figure and progress, place() lays it out and
 * rebuildControls() puts the child controls at those positions. The text, track, pin and clock are
 * painted, through cached pictures. Clicks never change the card: they change the picker or call a
 * callback, and a new card comes in through setInputs().
 */
#include "widgets/items/BlockCardView.h"

#include "widgets/items/AlarmGlyph.h"
#include "widgets/items/ItemControl.h"
#include "widgets/support/TextSprites.h"
#include "widgets/support/TimezonesFormatting.h"

#include "design/DesignElevation.h"
#include "design/DesignFonts.h"
#include "design/DesignMotion.h"
#include "design/DesignPaper.h"
#include "design/DesignText.h"
#include "design/DesignTokens.h"

#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace plinket {

namespace {

constexpr qreal corner = 5;
constexpr QMarginsF padding(16, 12, 16, 12);
constexpr qreal columnSpacing = 4;
// The 32 is the left plus right padding, 16 each; the two must change together.
constexpr qreal columnWidth = BlockCardView::size.width() - 32;
constexpr QSizeF alarmSize(58, 54);
// On the board a tape across the card's top edge reaches 14.3 points down (64 long, 22 high, tilted
// up to 6 degrees); the padding leaves this much more above the column so the heading starts below it.
constexpr qreal tapeClearance = 2;

// These titles also serve as keys: place() stores a control's position under its title, and
// rebuildControls() finds the position and the old control by it. Both must therefore take the
// string from here.
QString startTitle() { return QCoreApplication::translate("BlockCardView", "start"); }
QString yourOwn() { return QCoreApplication::translate("BlockCardView", "your own"); }
QString joinTitle() { return QCoreApplication::translate("BlockCardView", "join timer"); }
QString doneTitle() { return QCoreApplication::translate("BlockCardView", "done"); }

QString coolDownTitle()
{
    return QCoreApplication::translate("BlockCardView", "cool down \u00B7 %1").arg(PomodoroRules::coolDownMinutes);
}

DS::TextStyle headingStyle()
{
    DS::TextStyle style = DS::designLabel(10);
    style.alignment = Qt::AlignHCenter | Qt::AlignTop;
    return style;
}

DS::TextStyle quietStyle()
{
    return textStyle(DS::body(12, DS::Weight::regular), DS::withOpacity(DS::inkMuted, 0.75), 2,
                     Qt::AlignHCenter | Qt::AlignTop);
}

DS::TextStyle figureStyle(bool resting) { return textStyle(DS::digits(40), resting ? DS::withOpacity(DS::ink, 0.3) : DS::ink); }

DS::TextStyle timesUpStyle() { return textStyle(DS::display(24, DS::Weight::bold), DS::thread); }

DS::TextStyle minStyle() { return textStyle(DS::body(12, DS::Weight::regular), DS::inkMuted); }

DS::TextStyle ownFieldStyle() { return textStyle(DS::display(24, DS::Weight::bold), DS::ink); }

std::vector<ItemControl::Look> pickerWords(std::int64_t pick, bool choosingOwn)
{
    std::vector<ItemControl::Look> words;
    for (const std::int64_t m : PomodoroRules::quickPicks)
        words.push_back(ItemControl::pickWord(QString::number(m), 24, !choosingOwn && pick == m));
    words.push_back(ItemControl::pickWord(yourOwn(), 17, choosingOwn));
    return words;
}

} // namespace

// ---- Rules

QString BlockCardView::filteredOwnText(const QString &text)
{
    QString kept;
    int count = 0;
    // Goes by code points, not UTF-16 units, so a digit made of a surrogate pair counts once and
    // is never split. Dropped characters do not use up the limit: "a4" gives "4" with one
    // character counted.
    for (const char32_t c : text.toUcs4()) {
        if (count == ownTextLimit)
            break;
        // isNumber() is wider than isDigit(): a "½" stays in the field, and readOwnMinutes() then
        // finds no number in it.
        if (!QChar::isNumber(c))
            continue;
        kept += QString::fromUcs4(&c, 1);
        ++count;
    }
    return kept;
}

std::optional<std::int64_t> BlockCardView::readOwnMinutes(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Builds the number digit by digit: "45" goes 0, 4, 45. The cap holds at each step, so even a
    // very long text cannot overflow.
    std::int64_t value = 0;
    for (const char32_t c : text.toUcs4()) {
        // A decimal digit of any script; "½", "²" or "①" have values but are not decimal digits.
        if (!QChar::isDigit(c))
            return std::nullopt;
        // Held well above the largest length: the reading is clamped afterwards.
        value = std::min<std::int64_t>(value * 10 + QChar::digitValue(c), 1'000'000);
    }
    return value;
}

std::int64_t BlockCardView::chosenMinutes(std::int64_t pick, bool choosingOwn, const QString &ownText)
{
    // An own text that cannot be read, such as an empty field, stands for the first quick pick; a
    // readable one outside the limits goes to the nearer limit. The pick is clamped as well, since
    // it starts as the card's own minutes.
    const std::int64_t minutes = choosingOwn ? readOwnMinutes(ownText).value_or(PomodoroRules::quickPicks[0]) : pick;
    return std::clamp(minutes, PomodoroRules::minMinutes, PomodoroRules::maxMinutes);
}

QString BlockCardView::label(const PomodoroPayload &card, const BoardPresence &presence)
{
    const QString minutes = QString::number(card.minutes);
    // The order decides: a cool-down is named as such whoever started it, and a shared block names
    // both people even though it may also have a starter.
    if (card.phase == PomodoroPhase::coolDown)
        return tr("cooling down \u00B7 %1").arg(minutes);
    if (PomodoroRules::isShared(card))
        return tr("both of you \u00B7 %1").arg(minutes);
    if (card.startedBy)
        return tr("%1 timer \u00B7 %2").arg(presence.possessive(*card.startedBy), minutes);
    return tr("a timer \u00B7 %1").arg(minutes);
}

bool BlockCardView::isJoinable(const PomodoroPayload &card, const BoardPresence &presence)
{
    // A block without a starter cannot be joined. When presence.me is empty, any starter counts as
    // somebody else, so a block that is not shared is joinable.
    return card.phase == PomodoroPhase::block && !PomodoroRules::isShared(card) && card.startedBy
        && (!presence.me || *presence.me != *card.startedBy);
}

QString BlockCardView::endsLine(const PomodoroPayload &card, const QTimeZone &zone, const QLocale &locale)
{
    const auto clock = TimezonesFormatting::clock(PomodoroRules::endsAt(card).value_or(Date()), zone, locale);
    QString line = (card.phase == PomodoroPhase::coolDown ? tr("back at %1") : tr("ends at %1")).arg(clock.time);
    if (!clock.meridiem.isEmpty())
        line += QLatin1Char(' ') + clock.meridiem;
    return line;
}

QColor BlockCardView::paperFill(bool warm, bool cool)
{
    if (warm)
        return DS::mixPerceptual(Paper::cream, DS::threadSoft, 0.75);
    if (cool)
        return DS::mixPerceptual(Paper::cream, Paper::color(QStringLiteral("sky")), 0.45);
    return Paper::cream;
}

QColor BlockCardView::paperEdge(bool warm, bool cool)
{
    if (warm)
        return DS::withOpacity(DS::thread, 0.28);
    if (cool)
        return DS::withOpacity(Paper::color(QStringLiteral("sky")), 0.9);
    return Paper::creamEdge;
}

// An estimate from the character count alone: five characters give 5 × 0.92 = 4.6 digit advances.
// The frame thus stays put while the digits change, and paintFace() centres the real characters in
// it.
qreal BlockCardView::figureWidth(const QString &figure) { return figure.size() * DS::digitAdvance(40) * 0.92; }

BlockCardView::Look BlockCardView::lookAt(Date t) const
{
    Look look;
    look.face = PomodoroRules::face(m_card, t);
    look.editable = m_editable;
    look.warm = look.face == Face::rung;
    look.cool = m_card.phase == PomodoroPhase::coolDown && look.face == Face::running;
    // Each face fills only the fields it shows. The rest keep their defaults, so a picker choice
    // made earlier cannot make two running Looks differ.
    switch (look.face) {
    case Face::resting:
        if (m_editable) {
            look.heading = tr("start a timer");
            look.pick = m_pick;
            look.choosingOwn = m_choosingOwn;
        } else {
            look.heading = tr("pomodoro");
            look.figure = PomodoroFormatting::figure(double(m_card.minutes) * 60);
            look.quiet = tr("start one in the editor");
        }
        break;
    case Face::running: {
        look.heading = label(m_card, m_presence);
        look.figure = PomodoroFormatting::figure(PomodoroRules::remaining(m_card, t));
        look.progress = PomodoroRules::progress(m_card, t);
        look.shared = PomodoroRules::isShared(m_card);
        // Three outcomes for the space below the track: joinable and editable gives the button and
        // no quiet line, joinable but not editable gives the hint, and anything else gives the
        // time it ends.
        const bool joinable = isJoinable(m_card, m_presence);
        look.joinButton = joinable && m_editable;
        if (joinable && !m_editable)
            look.quiet = tr("join it from the menu bar");
        else if (!joinable)
            look.quiet = endsLine(m_card, environment().timeZone, environment().locale);
        break;
    }
    case Face::rung:
        look.heading = label(m_card, m_presence);
        if (!m_editable)
            look.quiet = tr("cool down from the editor or the menu bar");
        break;
    }
    return look;
}

// ---- Layout

BlockCardView::Placed BlockCardView::place(const Look &look) const
{
    // Each entry of the column: its size and the padding above it; rows are placed inside.
    struct Entry {
        QSizeF size;
        qreal padTop = 0;
        std::function<void(QPointF topLeft, Placed &placed)> put;
    };
    // Entries are gathered first and placed in the loop at the end, since the column can be
    // centred only once its full height is known. Each put callback receives the entry's top-left
    // corner and writes its parts into Placed; plain text entries have none and are located
    // through frames.
    std::vector<Entry> column;
    const auto text = [](const QString &s, const DS::TextStyle &style) {
        return DS::layoutText(s, style, columnWidth).size;
    };
    column.push_back({text(look.heading, headingStyle()), 0, {}});
    const auto quiet = [&] {
        if (!look.quiet.isEmpty())
            column.push_back({text(look.quiet, quietStyle()), 0, {}});
    };
    // A row of controls aligned on their first baselines.
    const auto baselineRow = [&](std::vector<std::pair<QString, ItemControl::Look>> items, qreal spacing, qreal padTop) {
        // The row is as high as the largest ascent plus the largest depth below the baseline,
        // which can exceed its tallest item. With ascents 20 and 14, the second item starts 20 −
        // 14 = 6 lower.
        qreal ascent = 0, below = 0, width = 0;
        for (const auto &[key, l] : items) {
            ascent = std::max(ascent, ItemControl::baselineOf(l));
            below = std::max(below, ItemControl::sizeOf(l).height() - ItemControl::baselineOf(l));
            width += ItemControl::sizeOf(l).width();
        }
        width += spacing * (items.size() - 1);
        // The callback runs after this helper has returned, so it copies the items, spacing and
        // ascent instead of referring to them.
        column.push_back({QSizeF(width, ascent + below), padTop, [items, spacing, ascent](QPointF at, Placed &placed) {
                              qreal x = at.x();
                              for (const auto &[key, l] : items) {
                                  placed.controls.insert(key, QPointF(x, at.y() + ascent - ItemControl::baselineOf(l)));
                                  x += ItemControl::sizeOf(l).width() + spacing;
                              }
                          }});
    };
    const auto control = [&](const ItemControl::Look &l, qreal padTop) {
        column.push_back({ItemControl::sizeOf(l), padTop, [l](QPointF at, Placed &placed) {
                              placed.controls.insert(l.title, at);
                          }});
    };
    const DS::TextLayout figureText = DS::layoutText(look.figure.isEmpty() ? QStringLiteral("0") : look.figure,
                                                     figureStyle(false));

    switch (look.face) {
    case Face::resting:
        if (look.editable) {
            std::vector<std::pair<QString, ItemControl::Look>> words;
            for (const auto &w : pickerWords(look.pick, look.choosingOwn))
                words.emplace_back(w.title, w);
            baselineRow(words, 14, 2);
            if (look.choosingOwn) {
                // "40" is only a sample for the ascent and line height: the field's width is the
                // fixed ownFieldWidth, so the row does not move while the user types.
                const DS::TextLayout field = DS::layoutText(QStringLiteral("40"), ownFieldStyle());
                const DS::TextLayout min = DS::layoutText(tr("min"), minStyle());
                const qreal ascent = std::max(field.ascent, min.ascent);
                const qreal below = std::max(field.lineHeight - field.ascent, min.lineHeight - min.ascent);
                const qreal width = ownFieldWidth + 6 + min.size.width();
                column.push_back({QSizeF(width, ascent + below), 0, [=](QPointF at, Placed &placed) {
                                      placed.ownField = QRectF(at.x(), at.y() + ascent - field.ascent, ownFieldWidth,
                                                               field.lineHeight);
                                      placed.controls.insert(QStringLiteral("min"),
                                                             QPointF(at.x() + ownFieldWidth + 6, at.y() + ascent - min.ascent));
                                  }});
            }
            control(ItemControl::filledCapsule(startTitle()), 4);
        } else {
            const QSizeF frame(figureText.size.width(), figureText.lineHeight);
            column.push_back({frame, 0, [frame](QPointF at, Placed &placed) { placed.figure = QRectF(at, frame); }});
            quiet();
        }
        break;
    case Face::running: {
        const QSizeF frame(figureWidth(look.figure), figureText.lineHeight);
        column.push_back({frame, 2, [frame](QPointF at, Placed &placed) { placed.figure = QRectF(at, frame); }});
        column.push_back({QSizeF(columnWidth, trackHeight), 6, [](QPointF at, Placed &placed) {
                              placed.track = QRectF(at, QSizeF(columnWidth, trackHeight));
                          }});
        if (look.joinButton)
            control(ItemControl::outlineCapsule(joinTitle()), 2);
        quiet();
        break;
    }
    case Face::rung:
        // Must stay the second entry, with the words third: the fitting below shrinks column[1],
        // and "#timesup" is taken from frames[2].
        column.push_back({alarmSize, 0, [](QPointF at, Placed &placed) { placed.glyph = QRectF(at, alarmSize); }});
        // Without the face's line gap, which falls below the words and would only push the buttons down.
        column.push_back({QSizeF(text(tr("time's up!"), timesUpStyle()).width(),
                                 QFontMetricsF(timesUpStyle().font).height()), 0, {}});
        if (look.editable) {
            // A row centred vertically, spacing 10.
            const ItemControl::Look capsule = ItemControl::filledCapsule(coolDownTitle());
            const ItemControl::Look done = ItemControl::plain(doneTitle());
            const QSizeF a = ItemControl::sizeOf(capsule), b = ItemControl::sizeOf(done);
            const qreal height = std::max(a.height(), b.height());
            column.push_back({QSizeF(a.width() + 10 + b.width(), height), 0, [=](QPointF at, Placed &placed) {
                                  placed.controls.insert(capsule.title, at + QPointF(0, (height - a.height()) / 2));
                                  placed.controls.insert(done.title, at + QPointF(a.width() + 10, (height - b.height()) / 2));
                              }});
        }
        quiet();
        break;
    }

    qreal height = columnSpacing * (column.size() - 1);
    for (const Entry &e : column)
        height += e.size.height() + e.padTop;
    const qreal inner = size.height() - padding.top() - padding.bottom();
    // The rung face is the tallest: its alarm clock gives up what the column lacks, so the heading
    // stays clear of the card's top tape and the buttons keep their padding.
    if (look.face == Face::rung && height > inner - tapeClearance) {
        Entry &glyph = column[1];
        // With a column 10 points too tall, the 54-high clock becomes 44 high and 58 × 44 / 54 ≈
        // 47.3 wide, keeping its shape. An overrun of 54 or more leaves no clock, but never a
        // negative size.
        const qreal fit = std::max<qreal>(0, glyph.size.height() - (height - (inner - tapeClearance)));
        height -= glyph.size.height() - fit;
        glyph.size = QSizeF(alarmSize.width() * fit / alarmSize.height(), fit);
        glyph.put = [fitted = glyph.size](QPointF at, Placed &placed) { placed.glyph = QRectF(at, fitted); };
    }
    qreal y = padding.top() + (inner - height) / 2;
    Placed placed;
    std::vector<QRectF> frames;
    for (const Entry &e : column) {
        y += e.padTop;
        const QPointF at(size.width() / 2 - e.size.width() / 2, y);
        if (e.put)
            e.put(at, placed);
        frames.emplace_back(at, e.size);
        y += e.size.height() + columnSpacing;
    }
    // These three keys mark painted text rather than controls, and paintStatic() reads them. The
    // "#" sets them apart from the titles in the same map. The heading is always the first entry
    // and the quiet line, when there is one, the last.
    placed.controls.insert(QStringLiteral("#heading"), frames.front().topLeft());
    if (!look.quiet.isEmpty())
        placed.controls.insert(QStringLiteral("#quiet"), frames.back().topLeft());
    if (look.face == Face::rung)
        placed.controls.insert(QStringLiteral("#timesup"), frames[2].topLeft());
    return placed;
}

// ---- The view

BlockCardView::BlockCardView(const PomodoroPayload &card, const BoardPresence &presence, bool isEditable,
                             const BoardEnvironment &environment, QGraphicsItem *parent)
    : TimedItem(environment, parent), m_card(card), m_presence(presence), m_editable(isEditable),
      m_pick(card.minutes),
      m_choosingOwn(std::find(PomodoroRules::quickPicks.begin(), PomodoroRules::quickPicks.end(), card.minutes)
                    == PomodoroRules::quickPicks.end()),
      m_seedOwnText(m_choosingOwn ? QString::number(card.minutes) : QStringLiteral("40"))
{
    // Made without a parent: setWidget() hands it to the proxy, which is a child of this item, so
    // both go when the card goes.
    m_ownEdit = new QLineEdit;
    m_ownEdit->setText(m_seedOwnText);
    m_ownEdit->setPlaceholderText(QStringLiteral("40"));
    m_ownEdit->setFrame(false);
    m_ownEdit->setAlignment(Qt::AlignCenter);
    m_ownEdit->setFont(DS::display(24, DS::Weight::bold));
    m_ownEdit->setAttribute(Qt::WA_TranslucentBackground);
    m_ownEdit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; color: %1; }")
                                 .arg(DS::cssHex(DS::ink)));
    m_ownEdit->setTextMargins(0, 0, 0, 0);
    // setText() fires this handler again; the second pass finds nothing left to drop and stops.
    // Typing calls no refresh(), so the text is read when it is needed.
    connect(m_ownEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString kept = filteredOwnText(text);
        if (kept != text)
            m_ownEdit->setText(kept);
    });
    m_ownProxy = new QGraphicsProxyWidget(this);
    m_ownProxy->setWidget(m_ownEdit);
    m_ownProxy->setVisible(false);

    // The control items are children and are not covered by the painted crossfade, so they get the
    // fade as their own opacity. The clamp is for a motion that runs past 1.
    connect(&m_faceFade, &AnimatedValue::valueChanged, this, [this](qreal p) {
        for (ItemControl *c : m_controls)
            c->setOpacity(std::clamp(p, 0.0, 1.0));
        update();
    });
    connect(&m_paperFade, &AnimatedValue::valueChanged, this, [this] { update(); });
    // Comes last because it sets up the field through the edit and the proxy. It jumps, so a new
    // card shows no fade, and it counts the inputs as changed, so the layout is made even if the
    // Look equals the default one.
    refresh(true, true);
}

BlockCardView::~BlockCardView() = default;

QString BlockCardView::ownText() const { return m_ownEdit->text(); }

void BlockCardView::setInputs(const PomodoroPayload &card, const BoardPresence &presence, bool isEditable)
{
    if (card == m_card && presence == m_presence && isEditable == m_editable)
        return;
    // The picker is left alone: m_pick and the own text were seeded from the first card, and a
    // later card does not overwrite what the user chose.
    m_card = card;
    m_presence = presence;
    m_editable = isEditable;
    refresh(true, false);
}

void BlockCardView::tick(Date) { refresh(false, false); }

void BlockCardView::environmentChanged(const BoardEnvironment &previous)
{
    const bool newClock = &previous.viewClock() != &environment().viewClock();
    if (newClock)
        m_lastFace.reset(); // another clock: the next rendering is a first one
    refresh(true, newClock);
}

ItemControl *BlockCardView::control(const QString &title) const
{
    for (ItemControl *c : m_controls)
        if (c->look().title == title)
            return c;
    return nullptr;
}

void BlockCardView::refresh(bool inputsChanged, bool jump)
{
    // Only a running face changes each second. One that rang changes once more, when it goes to
    // rest, and one at rest not at all (a clock set back wakes it): the program sleeps meanwhile.
    // Off the one-second timeline, whose date may be an hour old, the face is the clock's.
    const Date now = timeline().clock().now();
    const Face face = PomodoroRules::face(m_card, now);
    setCadence(face == Face::resting ? restingCadence : runningCadence);
    const Look next = lookAt(face == Face::running ? timeline().date() : now);
    if (face == Face::rung)
        if (const auto end = PomodoroRules::endsAt(m_card))
            timeline().skipUntil(*end + PomodoroRules::restsAfterRinging);

    const std::optional<Face> lastFace = m_lastFace;
    m_lastFace = next.face;
    // Only a change seen by this view counts: a card first shown after it rang has no last face,
    // so onRang stays quiet.
    const bool rang = lastFace && *lastFace == Face::running && next.face == Face::rung;

    // An equal Look still goes through when the inputs changed: a new reduceMotion setting, for
    // one, reaches the controls only through rebuildControls().
    if (!(next == m_look) || inputsChanged) {
        const Look previous = m_look;
        m_look = next;
        const bool animate = !jump && !environment().reduceMotion;
        const PaperKey paper{next.warm, next.cool};
        // The paper fades on its own, since not each change of face changes it: from resting to a
        // running block both are cream. The old paper is kept because paintCard() draws it beneath
        // the new one.
        if (!(paper == m_paper)) {
            m_previousPaper = m_paper;
            m_paper = paper;
            if (animate) {
                m_paperFade.setValue(0);
                m_paperFade.animateTo(1, DS::Motion::backgroundCrossfade);
            } else {
                m_paperFade.setValue(1);
            }
        }
        // With the figure and progress made equal, any difference left is more than a tick. On a
        // tick m_placed stays as it was, so place() does not run each second.
        Look same = previous;
        same.figure = next.figure;
        same.progress = next.progress;
        if (same == next && !inputsChanged) {
            // A tick: the figure and the pin.
            requestRepaint(m_placed.figure.adjusted(-4, -4, 4, 4) | m_placed.track.adjusted(-2, -2, 2, 2));
        } else {
            // Only a new face or edit state fades; a new pick or heading switches at once. The old
            // Look and positions must be saved before place() overwrites m_placed, since the
            // outgoing face is painted from them.
            if (previous.face != next.face || previous.editable != next.editable) {
                m_previousLook = previous;
                m_previousPlaced = m_placed;
                if (animate) {
                    m_faceFade.setValue(0);
                    m_faceFade.animateTo(1, DS::Motion::arrival);
                } else {
                    m_faceFade.setValue(1);
                }
            }
            // Order matters: rebuildControls() reads the positions and the field's frame that
            // place() has just set.
            m_placed = place(next);
            rebuildControls();
            requestRepaint();
        }
    }
    // Called after the view is fully brought to the rung face, so a handler that calls setInputs()
    // starts from a finished state.
    if (rang && onRang)
        onRang();
}

void BlockCardView::rebuildControls()
{
    struct Wanted {
        ItemControl::Look look;
        std::function<void()> action;
    };
    std::vector<Wanted> wanted;
    const Look &look = m_look;
    if (look.face == Face::resting && look.editable) {
        for (const auto &w : pickerWords(look.pick, look.choosingOwn)) {
            const bool own = w.title == yourOwn();
            const std::int64_t minutes = own ? 0 : w.title.toLongLong();
            wanted.push_back({w, [this, own, minutes] {
                                  m_choosingOwn = own;
                                  if (!own)
                                      m_pick = minutes;
                                  refresh(true, false);
                              }});
        }
        // The length is worked out at the click and not captured here, because typing makes no new
        // controls and a captured value would be out of date.
        wanted.push_back({ItemControl::filledCapsule(startTitle()), [this] {
                              if (onStart)
                                  onStart(chosenMinutes());
                          }});
    } else if (look.face == Face::running && look.joinButton) {
        wanted.push_back({ItemControl::outlineCapsule(joinTitle()), [this] {
                              if (onJoin)
                                  onJoin();
                          }});
    } else if (look.face == Face::rung && look.editable) {
        wanted.push_back({ItemControl::filledCapsule(coolDownTitle()), [this] {
                              if (onCoolDown)
                                  onCoolDown();
                          }});
        wanted.push_back({ItemControl::plain(doneTitle()), [this] {
                              if (onDone)
                                  onDone();
                          }});
    }

    // Controls are kept by title, so that a clicked word lives through the refresh it causes.
    std::vector<ItemControl *> kept;
    // control() still searches the old list, since m_controls is replaced only after the loops.
    // Animation is switched before the Look is set, so the change already follows it.
    for (const Wanted &w : wanted) {
        ItemControl *c = control(w.look.title);
        if (!c)
            c = new ItemControl(w.look, this);
        c->setAnimated(!environment().reduceMotion);
        c->setLook(w.look);
        c->onClick = w.action;
        c->setPos(m_placed.controls.value(w.look.title));
        // A control made in the middle of a fade takes the fade's present value here; valueChanged
        // reports only the later steps.
        c->setOpacity(std::clamp(m_faceFade.value(), 0.0, 1.0));
        c->setVisible(true);
        kept.push_back(c);
    }
    for (ItemControl *c : m_controls) {
        // Deletion is put off because this may run inside the click of the very control that goes,
        // for example "start" when its callback leads to setInputs().
        if (std::find(kept.begin(), kept.end(), c) == kept.end()) {
            c->setVisible(false);
            c->onClick = {};
            c->deleteLater();
        }
    }
    m_controls = kept;

    const bool field = look.face == Face::resting && look.editable && look.choosingOwn;
    m_ownProxy->setVisible(field);
    if (field) {
        m_ownProxy->setGeometry(m_placed.ownField);
        m_ownEdit->setFixedSize(m_placed.ownField.size().toSize());
    }
}

QRectF BlockCardView::boundingRect() const
{
    // The edge line's outer half.
    return QRectF(QPointF(), size).adjusted(-1, -1, 1, 1);
}

void BlockCardView::paintPaper(QPainter &painter, PaperKey key, qreal opacity)
{
    const qreal scale = DS::pixelScale(painter);
    // The three papers are cached as pixels for one scale, so another scale makes all of them
    // void. Each is drawn when first needed.
    if (scale != m_paperScale) {
        m_paperImages = {};
        m_paperScale = scale;
    }
    const int index = key.warm ? 2 : key.cool ? 1 : 0;
    QImage &image = m_paperImages[index];
    const QRectF rect = boundingRect();
    if (image.isNull()) {
        image = QImage((rect.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-rect.topLeft());
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(), size), corner, corner);
        p.fillPath(shape, paperFill(key.warm, key.cool));
        QLinearGradient gloss(0, 0, 0, size.height());
        gloss.setColorAt(0, DS::white(0.3));
        gloss.setColorAt(1, DS::white(0));
        p.fillPath(shape, gloss);
        QPen edge(paperEdge(key.warm, key.cool), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        edge.setMiterLimit(10);
        p.strokePath(shape, edge);
    }
    painter.setOpacity(opacity);
    painter.drawImage(rect.topLeft(), image);
    // Sets 1 and not the former value, so callers must come with full opacity, as paintCard()
    // does.
    painter.setOpacity(1);
}

void BlockCardView::paintStatic(QPainter &painter, const Look &look, const Placed &placed)
{
    const qreal scale = DS::pixelScale(painter);
    const auto at = [&](const QString &key) { return placed.controls.value(key); };
    const TextSprite &heading = TextSprites::sprite(look.heading, headingStyle(), scale, columnWidth);
    // The heading's style centres it within columnWidth, so it is drawn from the column's left
    // edge and only the y of the stored position is used.
    TextSprites::draw(painter, heading, QPointF(size.width() / 2 - columnWidth / 2, at(QStringLiteral("#heading")).y()));
    if (!look.quiet.isEmpty()) {
        const TextSprite &quiet = TextSprites::sprite(look.quiet, quietStyle(), scale, columnWidth);
        TextSprites::draw(painter, quiet, QPointF(size.width() / 2 - columnWidth / 2, at(QStringLiteral("#quiet")).y()));
    }
    if (look.face == Face::resting && !look.editable) {
        const TextSprite &figure = TextSprites::sprite(look.figure, figureStyle(true), scale);
        TextSprites::draw(painter, figure, placed.figure.topLeft());
    }
    if (look.face == Face::resting && look.editable && look.choosingOwn) {
        const TextSprite &min = TextSprites::sprite(tr("min"), minStyle(), scale);
        TextSprites::draw(painter, min, at(QStringLiteral("min")));
        // The field's underline, always shown.
        painter.fillRect(QRectF(placed.ownField.left(), placed.ownField.bottom() - ItemControl::underlineHeight,
                                placed.ownField.width(), ItemControl::underlineHeight),
                         DS::thread);
    }
    if (look.face == Face::rung) {
        const TextSprite &up = TextSprites::sprite(tr("time's up!"), timesUpStyle(), scale);
        TextSprites::draw(painter, up, QPointF(size.width() / 2 - up.size().width() / 2, at(QStringLiteral("#timesup")).y()));
    }
    if (!placed.track.isNull()) {
        // The dashed line: 60 dashes 4 wide, 4 apart, centred on the track and cut at its ends.
        const QRectF line(placed.track.left(), placed.track.center().y() - 1, placed.track.width(), 2);
        // The row is 240 + 236 = 476 long. On a track 200 wide it starts 138 to the left of it and
        // ends 138 to the right, and the clip removes both.
        const qreal row = 60 * 4 + 59 * 4;
        const qreal start = line.left() + (line.width() - row) / 2;
        painter.save();
        painter.setClipRect(line, Qt::IntersectClip);
        QPainterPath dashes;
        for (int i = 0; i < 60; ++i)
            dashes.addRect(QRectF(start + i * 8, line.top(), 4, 2));
        painter.fillPath(dashes, DS::withOpacity(DS::ink, 0.28));
        painter.restore();
    }
}

void BlockCardView::paintFace(QPainter &painter, const Look &look, const Placed &placed, qreal opacity, qreal glyphScale)
{
    if (opacity <= 0)
        return;
    painter.save();
    painter.setOpacity(opacity);
    // Everything but the figure and the pin is one picture per look.
    Look still = look;
    // A running figure is emptied so that each tick finds the same key; the resting one stays,
    // since paintStatic() draws it.
    still.figure = look.face == Face::resting ? look.figure : QString();
    still.progress = 0;
    // Chosen by address: the caller must pass m_look itself, not a copy. With a cache of its own,
    // the outgoing face does not push out the picture of the incoming one during a fade.
    PictureCache<StaticKey> &cache = &look == &m_look ? m_static : m_previousStatic;
    cache.draw(painter, StaticKey{still}, boundingRect(), [&](QPainter &p) { paintStatic(p, look, placed); });

    const qreal scale = DS::pixelScale(painter);
    if (look.face == Face::running) {
        // Character by character: the figure changes every second, its characters never do.
        const DS::TextStyle style = figureStyle(false);
        // Measured first and drawn after, because the start depends on the summed widths:
        // characters of 20, 20 and 10 make 50 and start 25 left of the centre.
        qreal width = 0;
        for (const QChar ch : look.figure)
            width += TextSprites::sprite(QString(ch), style, scale).size().width();
        qreal x = placed.figure.center().x() - width / 2;
        for (const QChar ch : look.figure) {
            const TextSprite &glyph = TextSprites::sprite(QString(ch), style, scale);
            TextSprites::draw(painter, glyph, QPointF(x, placed.figure.top()));
            x += glyph.size().width();
        }
        // The pin along the track.
        const qreal d = look.shared ? 11 : 10;
        // Progress moves the left edge over the width less 10, so the plain pin stays within the
        // track's ends: on a track 200 wide, 0.5 puts it at 95 and its centre at 100.
        const QRectF pin(placed.track.left() + (placed.track.width() - 10) * std::clamp(look.progress, 0.0, 1.0),
                         placed.track.center().y() - d / 2, d, d);
        painter.setPen(Qt::NoPen);
        if (look.shared) {
            QLinearGradient fill(pin.left(), 0, pin.right(), 0);
            fill.setColorAt(0, Paper::color(QStringLiteral("blush")));
            fill.setColorAt(1, Paper::color(QStringLiteral("sky")));
            painter.setBrush(fill);
            painter.drawEllipse(pin);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(DS::ink, 1.5));
            painter.drawEllipse(pin);
        } else {
            painter.setBrush(DS::thread);
            painter.drawEllipse(pin);
        }
    }
    if (look.face == Face::rung) {
        painter.save();
        // Scaling between two moves by the centre keeps the clock's middle in place as it grows.
        // The last move is needed because AlarmGlyph::paint() draws from the origin.
        const QPointF c = placed.glyph.center();
        painter.translate(c);
        painter.scale(glyphScale, glyphScale);
        painter.translate(-c);
        painter.translate(placed.glyph.topLeft());
        AlarmGlyph::paint(painter, placed.glyph.size());
        painter.restore();
    }
    painter.restore();
}

void BlockCardView::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // The whole card is one picture per look and motion; a tick makes it again from the cached
    // paper and face, and the board only ever copies it.
    const FrameKey key{m_look, m_previousLook, m_paper, m_previousPaper,
                       int(std::lround(std::clamp(m_paperFade.value(), 0.0, 1.0) * 1024)),
                       int(std::lround(std::clamp(m_faceFade.value(), 0.0, 1.0) * 1024))};
    const QRectF bounds = boundingRect();
    const qreal scale = DS::pixelScale(*painter);
    const auto render = [this](QPainter &p) { paintCard(p); };
    if (const auto &held = m_frame.key(); held && !m_frame.holds(key, bounds, scale)) {
        // A tick that only moved the figure and the pin: only they are made again.
        FrameKey same = *held;
        same.look.figure = key.look.figure;
        same.look.progress = key.look.progress;
        // All but the figure and progress must match, and the face must be fully in: fades are
        // kept in steps of 1/1024, so 0.5 is 512 and 1 is 1024. A figure that changes length, as
        // from "10:00" to "9:59", does not take this path.
        if (same == key && held->look.figure.size() == key.look.figure.size() && key.faceFade == 1024
            && key.look.face == Face::running)
            m_frame.patch(key, m_placed.figure.adjusted(-4, -4, 4, 4) | m_placed.track.adjusted(-2, -2, 2, 2), bounds, scale,
                          render);
    }
    m_frame.draw(*painter, key, bounds, render);
}

void BlockCardView::paintCard(QPainter &p)
{
    // The old paper is drawn at full strength beneath and only the new one fades in, so the card
    // does not turn see-through halfway.
    const qreal paperMix = std::clamp(m_paperFade.value(), 0.0, 1.0);
    if (paperMix < 1)
        paintPaper(p, m_previousPaper, 1);
    paintPaper(p, m_paper, paperMix);

    // Faces cross: at 0.25 the old one has opacity 0.75 and the new one 0.25. A clock scales with
    // its face's share, from 0.6 up to 1, so at 0.25 an arriving clock is at 0.7.
    const qreal fade = std::clamp(m_faceFade.value(), 0.0, 1.0);
    if (fade < 1)
        paintFace(p, m_previousLook, m_previousPlaced, 1 - fade, m_previousLook.face == Face::rung ? 0.6 + 0.4 * (1 - fade) : 1);
    paintFace(p, m_look, m_placed, fade, m_look.face == Face::rung ? 0.6 + 0.4 * fade : 1);
}

} // namespace plinket
