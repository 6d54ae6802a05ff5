/*
 * Draws the send button as one picture from a plain description of a frame, and runs the springs
 * and timed beats that change that description. The owner's calls to setCount() and setQueued(),
 * and the user's press through send(), change a few flags and start animated values. Each change
 * of a value asks for a repaint, look() folds the values into a Look, and paint() draws it without
 * touching the widget. The static helpers for sizes and places serve both the widget's geometry
 * and the painting, so the two agree. The count has to be stored before the widget is shown,
 * because setVisible() refuses a show while nothing is staged.
 */
#include "app/editor/SendSeal.h"

#include "app/editor/EditorGlyphs.h"
#include "app/editor/PaintOutside.h"
#include "design/DesignColor.h"
#include "design/DesignElevation.h"
#include "design/DesignFonts.h"
#include "design/DesignText.h"
#include "design/DesignTokens.h"
#include "design/Glass.h"
#include "widgets/support/ViewClock.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plinket {

namespace {

constexpr DS::Animation pressMotion = DS::Animation::of(DS::Spring{0.22, 0.55});
constexpr DS::Animation stampMotion = DS::Animation::of(DS::Spring{0.28, 0.5});
constexpr DS::Animation pulseMotion = DS::Animation::of(DS::TimingCurve::easeOut(SendSeal::pulseSeconds));
// The curve is a straight line, so the phase moves evenly; the swinging and the dying away are
// worked out from that phase in look().
constexpr DS::Animation shakeMotion = DS::Animation::of(DS::TimingCurve{0, 0, 1, 1, SendSeal::shakeSeconds});
// Three swings across, dying away.
constexpr int shakeSwings = 3;

// The heart is the size of a 15-point bold symbol.
constexpr QSizeF sealHeartSize{17, 15};
constexpr qreal heartHighlightDrop = 0.8;

// Used both to measure the word and to draw it; a font set in only one of the two places would
// leave the capsule the wrong width.
DS::TextStyle wordStyle()
{
    DS::TextStyle style;
    style.font = DS::display(SendSeal::fontSize, DS::Weight::bold);
    style.color = DS::Glass::ink;
    style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    return style;
}

// Measured at the first call and then kept for the life of the process, so the capsule's size and
// the word's place always come from the same numbers.
QSizeF wordSize()
{
    static const QSizeF size = DS::textSize(SendSeal::word(), wordStyle());
    return size;
}

DS::TextStyle digitsStyle()
{
    DS::TextStyle style;
    style.font = DS::digits(SendSeal::badgeFontSize);
    style.color = Qt::white;
    style.alignment = Qt::AlignCenter;
    style.tracking = SendSeal::badgeTracking;
    return style;
}

// The count's own width, kept per number of digits so that the badge does not twitch from one count
// to the next: the widest the digits of the display face make it.
qreal digitsWidth(const QString &text)
{
    // Keyed by the number of digits, so "12" and "47" share an entry. It is filled on first use by
    // measuring "00", "11" and so on up to "99" and keeping the widest. The map has no lock, so
    // measuring and painting must stay on one thread.
    static std::map<qsizetype, qreal> widths;
    const auto found = widths.find(text.size());
    if (found != widths.end())
        return found->second;
    qreal widest = 0;
    for (QChar digit : QStringLiteral("0123456789"))
        widest = std::max(widest, DS::textSize(QString(text.size(), digit), digitsStyle()).width());
    return widths.emplace(text.size(), widest).first->second;
}

// The seal's screen-reader face: a button named "send" whose value is what it would send, whose
// press sends, and which is hidden while nothing is staged.
class SealAccessible final : public QAccessibleWidget {
public:
    explicit SealAccessible(SendSeal *seal) : QAccessibleWidget(seal, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return SendSeal::word();
        if (t == QAccessible::Value)
            return seal()->accessibleValue();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        // Hidden is judged by the count and not by the widget, which is still visible while it
        // fades out after the count has fallen to zero.
        QAccessible::State s = QAccessibleWidget::state();
        if (seal()->count() < 1)
            s.invisible = true;
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // Goes the same way as a mouse click; send() itself turns the press down when nothing is
        // staged.
        if (name == pressAction())
            seal()->send();
    }

private:
    // The cast holds because the constructor accepts nothing but a SendSeal.
    SendSeal *seal() const { return static_cast<SendSeal *>(widget()); }
};

// Qt asks each installed factory by class name; returning null for other classes leaves them to
// the remaining factories and Qt's own defaults.
QAccessibleInterface *sealAccessible(const QString &key, QObject *object)
{
    if (key == QLatin1String(SendSeal::staticMetaObject.className()))
        if (auto *seal = qobject_cast<SendSeal *>(object))
            return new SealAccessible(seal);
    return nullptr;
}

} // namespace

QString SendSeal::Badge::text() const
{
    return kind == Kind::count ? QString::number(count) : QString();
}

// Waiting wins over counting: (3, true) and (0, true) both give the clock, (3, false) gives a 3
// and (0, false) gives none. The clock carries a count of 0, so two clocks compare equal whatever
// is staged.
std::optional<SendSeal::Badge> SendSeal::badgeFor(int count, bool queued)
{
    if (queued)
        return Badge{Badge::Kind::clock, 0};
    if (count < 1)
        return std::nullopt;
    return Badge{Badge::Kind::count, count};
}

// Digits up to 11 wide fit the 17-wide square, since 11 + 2 × 3 = 17; digits 14 wide make the
// badge 20 wide.
QSizeF SendSeal::badgeSize(const Badge &badge)
{
    if (badge.kind == Badge::Kind::clock)
        return {badgeSide, badgeSide};
    // A wide number widens the capsule, never its height, and keeps clear of its rounded ends.
    return {std::max(badgeSide, digitsWidth(badge.text()) + 2 * badgeDigitsInset), badgeSide};
}

// The right edge is the fixed one, so a wider number grows to the left over the seal. On a seal at
// (0, 0) and 40 across, a 17-wide badge starts at x = 40 + 6 − 17 = 29 and y = −5.
QRectF SendSeal::badgeRect(const QRectF &seal, const Badge &badge)
{
    const QSizeF size = badgeSize(badge);
    return QRectF(QPointF(seal.right() + badgeShiftX - size.width(), seal.top() - badgeShiftY), size);
}

QString SendSeal::accessibleValueFor(int count)
{
    return count == 1 ? tr("one thing") : tr("%1 things").arg(count);
}

QString SendSeal::toolTipFor(int count)
{
    return (count == 1 ? tr("send %1 change") : tr("send %1 changes")).arg(count);
}

// Rounded up to whole numbers because the widget's size is an integer, and cutting off a fraction
// would eat into the padding.
QSizeF SendSeal::capsuleSize()
{
    const QSizeF word = wordSize();
    const qreal d = DS::Wax::sealDiameter;
    return {std::ceil(leadingPadding + d + spacing + word.width() + trailingPadding),
            std::ceil(std::max(d, word.height()) + 2 * verticalPadding)};
}

qreal SendSeal::outsideMargin()
{
    // The glass's shadow, plus what the stamp's 1.12 and 2° and the shake add at the capsule's ends.
    const QSizeF size = capsuleSize();
    // Both terms use half the width, because scaling and turning happen about the centre. For a
    // capsule 120 wide, a scale of 1.12 adds 7.2 and a tilt of 2° adds about 2.1.
    const qreal growth = (DS::Wax::stampScale - 1) * size.width() / 2 +
                         std::sin(qDegreesToRadians(DS::Wax::stampRotation)) * size.width() / 2;
    return std::ceil(DS::Glass::shadowReach + growth + shakeAmplitude);
}

QRectF SendSeal::sealRect(const QRectF &capsule)
{
    const qreal d = DS::Wax::sealDiameter;
    return QRectF(capsule.left() + leadingPadding, capsule.center().y() - d / 2, d, d);
}

QPainterPath SendSeal::capsuleShape(const QRectF &capsule)
{
    return DS::glassCapsule(capsule);
}

void SendSeal::paintSeal(QPainter &painter, const QRectF &seal, qreal pulse)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal d = seal.width();
    DS::paintShadow(painter, seal, d / 2, DS::Shadow{DS::withOpacity(DS::thread, 0.3), 5, QPointF(0, 2)},
                    DS::ShapeFill::opaque);

    // The disc: lit from the upper left.
    const QColor light = DS::mixPerceptual(DS::thread, Qt::white, 0.22);
    const QColor dark = DS::mixPerceptual(DS::thread, Qt::black, 0.28);
    // Distances from the light's centre, turned into stops by dividing by the radius: light up to
    // 1/28, the plain colour at 14.5/28, about 0.52, and dark at 28. On a 40-wide seal the far rim
    // is about 31 away, past the last stop, and simply stays dark.
    const qreal from = 1, to = 28;
    QRadialGradient gradient(seal.left() + 0.34 * d, seal.top() + 0.28 * d, to);
    gradient.setColorAt(0, light);
    gradient.setColorAt(from / to, light);
    gradient.setColorAt((from + to) / 2 / to, DS::thread);
    gradient.setColorAt(1, dark);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(seal);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(DS::withOpacity(DS::mixPerceptual(DS::thread, Qt::black, 0.35), 0.55), 0.75));
    painter.drawEllipse(seal);

    // The pressed heart, with a faint light along its lower edge.
    QRectF box(QPointF(), sealHeartSize);
    box.moveCenter(seal.center());
    const QPainterPath heart = EditorGlyphs::heart(box);
    painter.setPen(Qt::NoPen);
    painter.fillPath(heart, DS::mixPerceptual(DS::thread, Qt::black, 0.32));
    // The clip and the additive mode are kept inside this save and restore; otherwise the ring
    // below would be cut to the heart.
    painter.save();
    painter.setClipPath(heart, Qt::IntersectClip);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.fillPath(heart.translated(0, heartHighlightDrop), DS::white(0.3));
    painter.restore();

    // The ring, invisible at rest.
    const qreal ringOpacity = pulseOpacity(pulse);
    // The opacity is zero at phase 0 and again at 1, so a finished pulse needs no reset. Halfway
    // through, the ring is at scale 1.05 and opacity 0.35. The brush is still empty from the
    // disc's rim, so only an outline is drawn.
    if (ringOpacity > 0) {
        painter.save();
        painter.setOpacity(painter.opacity() * ringOpacity);
        const QPointF c = seal.center();
        painter.translate(c);
        painter.scale(pulseScale(pulse), pulseScale(pulse));
        painter.translate(-c);
        painter.setPen(QPen(DS::withOpacity(DS::thread, 0.5), 2));
        painter.drawEllipse(seal);
        painter.restore();
    }
    painter.restore();
}

void SendSeal::paint(QPainter &painter, const QRectF &capsule, const Look &look)
{
    // A spring can swing below its target, and a negative scale would draw the capsule mirrored.
    if (capsule.isEmpty() || look.opacity <= 0 || look.scale <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * std::min<qreal>(look.opacity, 1));
    const QPointF c = capsule.center();
    // These steps apply to a point from the last to the first: it is moved to the centre, turned,
    // scaled and moved back. The shake sits outside the scale, so its distance does not depend on
    // how large the capsule is at the moment.
    painter.translate(c.x() + look.shakeOffset, c.y());
    painter.scale(look.scale, look.scale);
    painter.rotate(look.rotation);
    painter.translate(-c);

    const QPainterPath shape = capsuleShape(capsule);
    DS::paintGlass(painter, shape, GlassRole::regular(), nullptr, GlassResponse::interactive);

    const QRectF seal = sealRect(capsule);
    paintSeal(painter, seal, look.pulse);

    const QSizeF word = wordSize();
    DS::drawText(painter, QRectF(seal.right() + spacing, capsule.center().y() - word.height() / 2, word.width() + 1,
                                 word.height()),
                 SendSeal::word(), wordStyle());

    if (look.badge && look.badgePop > 0) {
        const QRectF badge = badgeRect(seal, *look.badge);
        const qreal pop = look.badgePop;
        const QPointF bc = badge.center();
        const QPainterPath outline = DS::glassCapsule(badge);
        // The pop's tint: a thread-coloured ring that swells and fades while the badge comes or goes.
        const qreal tint = std::clamp(4 * pop * (1 - pop), 0.0, 1.0);
        if (tint > 0) {
            painter.save();
            painter.translate(bc);
            const qreal grow = 1 + 0.7 * std::clamp(pop, 0.0, 1.0);
            painter.scale(grow, grow);
            painter.translate(-bc);
            painter.setPen(QPen(DS::withOpacity(DS::thread, 0.6 * tint), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(outline);
            painter.restore();
        }
        painter.save();
        painter.translate(bc);
        const qreal s = std::max<qreal>(pop, 0);
        painter.scale(s, s);
        painter.translate(-bc);
        painter.setPen(Qt::NoPen);
        if (look.badge->kind == Badge::Kind::clock) {
            painter.setBrush(DS::inkMuted);
            painter.drawEllipse(badge);
            // A 9-point bold symbol is about 8.5 points across.
            QRectF glyph(QPointF(), QSizeF(8.5, 8.5));
            glyph.moveCenter(bc);
            painter.fillPath(EditorGlyphs::clock(glyph), Qt::white);
        } else {
            painter.fillPath(outline, DS::withOpacity(DS::ink, 0.85));
            // The number as one word, drawn together and drawn in a little: the display face sets
            // its figures loosely, and set digit by digit in even cells a narrow 1 stood apart from
            // its neighbours ("1 2"). The last digit's spacing is taken back out to centre it.
            DS::drawText(painter, badge.translated(badgeTracking / 2, 0), look.badge->text(), digitsStyle());
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(DS::white(0.8), 1.2));
        painter.drawPath(outline);
        painter.restore();
    }
    painter.restore();
}

// With nothing staged but a send waiting, the look still carries the clock, yet an opacity of 0
// keeps all of it from being drawn.
SendSeal::Look SendSeal::restingLook(int count, bool queued)
{
    Look look;
    const bool shown = count > 0;
    look.opacity = shown ? 1 : 0;
    look.scale = shown ? 1 : hiddenScale;
    look.badge = badgeFor(count, queued);
    look.badgePop = look.badge ? 1 : 0;
    look.pulse = 0;
    return look;
}

SendSeal::SendSeal(ViewClock &clock, QWidget *parent) : QWidget(parent), m_clock(clock)
{
    // The static's initialiser runs once however many seals are made, so the factory is installed
    // a single time.
    static const bool factory = [] {
        QAccessible::installFactory(sealAccessible);
        return true;
    }();
    Q_UNUSED(factory);
    setObjectName(QStringLiteral("sendSeal"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    const QSizeF size = capsuleSize();
    setFixedSize(int(size.width()), int(size.height()));
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Keeps the seal's place in the layout while it is hidden, so its neighbours do not move when
    // it comes and goes.
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    setToolTip(toolTipFor(0));
    // The effect paints beyond the widget's edges, where the shadow, the stamp and the shake
    // reach. The widget owns its effect, which is why the drawing function can hold a plain
    // pointer back to the seal.
    setGraphicsEffect(new PaintOutsideEffect(this, outsideMargin(), [this](QPainter &p) { paint(p, QRectF(rect()), look()); }));
    for (AnimatedValue *value : {&m_showing, &m_scale, &m_tilt, &m_pulse, &m_shake, &m_badgePop})
        connect(value, &AnimatedValue::valueChanged, this, [this] { update(); });
    connect(&m_showing.animation(), &QAbstractAnimation::finished, this, &SendSeal::showingSettled);
    // Starts in the state that belongs to a count of 0; setCount() changes it only when the count
    // crosses between zero and more.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

SendSeal::~SendSeal() = default;

void SendSeal::setCount(int count)
{
    count = std::max(count, 0);
    if (count == m_count)
        return;
    const int old = m_count;
    m_count = count;
    setToolTip(toolTipFor(count));
    // The ring answers everything being gone, so 3 to 0 pulses and 3 to 2 does not. Setting the
    // value to 0 first restarts a pulse that is still running.
    if (old >= 1 && count == 0) {
        ++m_pulseTrigger;
        m_pulse.setValue(0);
        m_pulse.animateTo(1, pulseMotion);
    }
    if ((old > 0) != (count > 0)) {
        const bool shown = count > 0;
        // Clicks pass through from the moment the count reaches zero, not only when the fade has
        // ended.
        setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
        if (shown)
            show();
        m_showing.animateTo(shown ? 1 : 0, DS::Motion::chromePop);
        if (QAccessible::isActive()) {
            QAccessibleEvent event(this, shown ? QAccessible::ObjectShow : QAccessible::ObjectHide);
            QAccessible::updateAccessibility(&event);
        }
    }
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, accessibleValue());
        QAccessible::updateAccessibility(&event);
    }
    followBadge();
    update();
}

void SendSeal::setQueued(bool queued)
{
    if (queued == m_queued)
        return;
    m_queued = queued;
    // Only the turn to waiting shakes; the way back is quiet.
    if (queued) {
        ++m_shakeTrigger;
        // The shake rests at 1, so it has to be put back to 0 before it can play again.
        m_shake.setValue(0);
        m_shake.animateTo(1, shakeMotion);
    }
    followBadge();
    update();
}

void SendSeal::followBadge()
{
    const std::optional<Badge> badge = badgeFor(m_count, m_queued);
    if (!badge) {
        // The last badge stays drawn while it pops out.
        m_badgePop.animateTo(0, DS::Motion::chromePop);
        return;
    }
    // Going from 2 to 3 changes the number in place, while a change between count and clock pops
    // in afresh. The check on the target also catches a badge that is on its way out, or gone, and
    // is wanted again; without it the badge would never come back for the same kind.
    const bool newKind = !m_badge || m_badge->kind != badge->kind || m_badgePop.target() == 0;
    m_badge = badge;
    if (newKind) {
        m_badgePop.setValue(0);
        m_badgePop.animateTo(1, DS::Motion::chromePop);
    }
}

void SendSeal::send()
{
    if (m_count < 1)
        return;
    // Runs before any of the stamp, and may itself change the count; the stamp plays on
    // regardless, and also when no action is set.
    if (m_action)
        m_action();
    setPressed(true);
    // Both beats are timed from the press, so the stamp ends 0.25 s after it to the tick.
    const Date press = m_clock.now();
    // The second beat is set from the same press time and not from when the first one ran, so a
    // late first beat does not push back the end: 0.09 + 0.16 = 0.25 s. Stamping is set after the
    // release so that its spring has the last word on the scale.
    after(press + pressSeconds, [this, press] {
        setPressed(false);
        setStamping(true);
        ++m_pulseTrigger;
        m_pulse.setValue(0);
        m_pulse.animateTo(1, pulseMotion);
        after(press + (pressSeconds + stampSeconds), [this] { setStamping(false); });
    });
}

void SendSeal::after(Date at, std::function<void()> step)
{
    const quint64 id = m_nextWait++;
    // The wait is moved to a local first, so it lives until the step has returned, and its entry
    // is gone before the step runs, which may itself call after() and add another.
    m_waits.emplace(id, m_clock.wakeAt(at, [this, id, step = std::move(step)] {
        // Dropped once run; the clock allows it from inside the call.
        std::unique_ptr<ClockWakeup> done = std::move(m_waits[id]);
        m_waits.erase(id);
        step();
    }));
}

void SendSeal::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    moveScale(pressMotion);
}

void SendSeal::setStamping(bool stamping)
{
    if (stamping == m_stamping)
        return;
    m_stamping = stamping;
    moveScale(stampMotion);
    m_tilt.animateTo(stamping ? DS::Wax::stampRotation : 0, stampMotion);
}

void SendSeal::moveScale(const DS::Animation &motion)
{
    // Pressing outranks stamping, so a second press during a stamp still pushes the capsule in;
    // with neither it goes back to 1.
    const qreal target = m_pressed ? DS::Wax::pressScale : m_stamping ? DS::Wax::stampScale : 1.0;
    m_scale.animateTo(target, motion);
}

// Called at the end of appearing as well as of fading, so only the count tells which one it was.
void SendSeal::showingSettled()
{
    // Faded out: hidden, which also takes it out of the footer's hit area.
    if (m_count == 0)
        hide();
}

SendSeal::Look SendSeal::look() const
{
    Look look;
    const qreal shown = m_showing.value();
    // Opacity is held to 0 … 1 while the scale below keeps the spring's overshoot, which gives the
    // pop its bounce. At a showing of 0.5 that scale is 0.6 + 0.4 × 0.5 = 0.8, before the press or
    // stamp multiplies it.
    look.opacity = std::clamp(shown, 0.0, 1.0);
    look.scale = (hiddenScale + (1 - hiddenScale) * shown) * m_scale.value();
    look.rotation = m_tilt.value();
    const qreal t = std::clamp(m_shake.value(), 0.0, 1.0);
    // The sine makes three full swings and the factor (1 − t) shrinks them. The first peak, at t =
    // 1/12, is 6 × 11/12 = 5.5, and the offset is zero at both ends, so the resting value of 1
    // leaves the capsule in place.
    look.shakeOffset = shakeAmplitude * std::sin(2 * std::numbers::pi * shakeSwings * t) * (1 - t);
    look.pulse = m_pulse.value();
    look.badge = m_badge;
    look.badgePop = m_badgePop.value();
    return look;
}

QSize SendSeal::sizeHint() const
{
    const QSizeF size = capsuleSize();
    return QSize(int(size.width()), int(size.height()));
}

void SendSeal::setVisible(bool visible)
{
    // A seal that is still fading out may be shown again, so that hiding and showing its
    // surroundings does not cut the fade short.
    QWidget::setVisible(visible && (m_count > 0 || m_showing.isMoving() || m_showing.value() > 0));
}

void SendSeal::paintEvent(QPaintEvent *)
{
    // Reached only without the outside effect; the shadow is then cut at the widget's edges.
    QPainter painter(this);
    paint(painter, QRectF(rect()), look());
}

void SendSeal::mousePressEvent(QMouseEvent *event)
{
    // The test uses the rounded shape, so a press in the widget's corners is ignored and goes on
    // to the parent.
    m_tracking = m_count > 0 && event->button() == Qt::LeftButton &&
                 capsuleShape(QRectF(rect())).contains(event->position());
    if (m_tracking)
        event->accept();
    else
        event->ignore();
}

void SendSeal::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_tracking && event->button() == Qt::LeftButton &&
                       capsuleShape(QRectF(rect())).contains(event->position());
    // Cleared on the release of whichever button, and before send(), whose action may run any
    // code. A click must begin and end inside the capsule; dragging out before letting go calls it
    // off.
    m_tracking = false;
    if (click)
        send();
}

} // namespace plinket
