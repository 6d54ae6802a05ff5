/*
 * Builds the caps, nibs, eraser and "done" as buttons that draw nothing, sets them in a row on
 * resize, and paints them together in one pass. A click writes to the shared pen; the pen's
 * signals come back to follow(), which turns its state into animation targets, and the animation
 * steps ask for repaints. The pen thus stays the one source of what is selected. m_controls ties a
 * button to its animations and hint, so a button has to be entered there before follow() or
 * paint() looks it up.
 */
#include "app/editor/PenCase.h"

#include "design/DesignColor.h"
#include "design/DesignElevation.h"
#include "design/DesignFonts.h"
#include "design/DesignInk.h"
#include "design/DesignMotion.h"
#include "design/DesignTokens.h"
#include "design/DesignTrayIcons.h"
#include "design/Glass.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace plinket {

namespace {

// A control that takes the pointer and the keyboard; the case draws it.
class PlainControl final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // QAbstractButton leaves this pure virtual, so the empty body is needed for a button to be
    // created at all.
    void paintEvent(QPaintEvent *) override {}
};

// Shared by doneWidth() and paint(), so the word is drawn in the same font its cell was measured
// with.
const QFont &doneFont()
{
    static const QFont font = DS::display(19, DS::Weight::bold);
    return font;
}

void hairline(QPainter &p, qreal x, qreal centreY)
{
    QPainterPath line;
    line.addRoundedRect(QRectF(x, centreY - 14, 1, 28), 0.5, 0.5);
    p.fillPath(line, DS::withOpacity(DS::Glass::ink, 0.12));
}

} // namespace

PenCase::PenCase(PenHands &pen, std::function<void()> onDone, std::function<void(std::optional<QString>)> hint,
                 QWidget *parent)
    : QWidget(parent), m_pen(pen), m_hint(std::move(hint))
{
    setObjectName(QStringLiteral("penCase"));
    for (const DS::Ink::Marker &marker : DS::Ink::markers()) {
        const QString token = marker.token;
        QAbstractButton *cap = addControl(tr("%1 marker").arg(marker.shownName()), marker.shownName(), [this, token] {
            // The ink goes in before the tool, so a listener to toolChanged already reads the new
            // ink. Taking the marker here also means that picking a colour while erasing goes back
            // to drawing.
            m_pen.setInk(token);
            m_pen.setTool(PenHands::Tool::marker);
        });
        // The name doubles as the key: cap(), follow() and paint() find the marker by comparing it
        // with the token.
        cap->setObjectName(token);
        m_caps << cap;
    }
    for (const DS::Ink::Nib &nib : DS::Ink::nibs()) {
        const double width = nib.width;
        QAbstractButton *button = addControl(tr("%1 nib").arg(nib.shownName()), nib.shownName(), [this, width] {
            m_pen.setNib(width);
            m_pen.setTool(PenHands::Tool::marker);
        });
        // The width is kept as text with six significant digits, and follow() turns it back into a
        // number and compares it exactly with the pen's. A nib width must survive that round trip,
        // as 2.5 does, or its button would not show as current.
        button->setObjectName(QString::number(width));
        m_nibs << button;
    }
    m_eraser = addControl(tr("eraser"), eraserHint(), [this] { m_pen.setTool(PenHands::Tool::eraser); });
    m_done = addControl(tr("done"), doneHint(), [onDone = std::move(onDone)] {
        if (onDone)
            onDone();
    });
    // Escape presses "done" while the case shows.
    m_done->setShortcut(QKeySequence(Qt::Key_Escape));
    // One slot serves the three signals because follow() reads the whole pen afresh.
    for (auto signal : {&PenHands::toolChanged, &PenHands::inkChanged, &PenHands::nibChanged})
        connect(&m_pen, signal, this, &PenCase::follow);
    // Has to come after the eraser is added, since follow() looks it up with at(), which throws
    // for a button not in the map.
    follow();
    // Puts the values straight at their targets, so a new case opens with the current choice
    // already raised instead of animating to it.
    for (auto &[button, control] : m_controls) {
        control.chosen->setValue(control.chosen->target());
        control.hover->setValue(0);
    }
}

// Makes one button and enters it in m_controls; the caller keeps the pointer in its own list or
// field. The button is a child of the case, which deletes it. Without focus, a click leaves the
// keyboard where it was.
QAbstractButton *PenCase::addControl(const QString &accessible, const QString &hint, std::function<void()> action)
{
    auto *button = new PlainControl(this);
    button->setAccessibleName(accessible);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->installEventFilter(this);
    connect(button, &QAbstractButton::clicked, this, std::move(action));
    Control control{button, new AnimatedValue(0, button), new AnimatedValue(0, button), hint};
    // The button itself paints nothing, so a step of its animation has to repaint the case.
    for (AnimatedValue *value : {control.hover, control.chosen})
        connect(value, &AnimatedValue::valueChanged, this, [this] { update(); });
    m_controls.emplace(button, control);
    return button;
}

// Null when no cap carries the token.
QAbstractButton *PenCase::cap(const QString &token) const
{
    for (QAbstractButton *b : m_caps)
        if (b->objectName() == token)
            return b;
    return nullptr;
}

// Compares the widths as text, formatted the same way as in the constructor; null when none
// matches.
QAbstractButton *PenCase::nib(double width) const
{
    for (QAbstractButton *b : m_nibs)
        if (b->objectName() == QString::number(width))
            return b;
    return nullptr;
}

// Sets the animation targets from the pen. A cap counts as chosen only with the marker in hand,
// but the nib stays marked whatever the tool: with the eraser in hand the caps go to 0, the
// current nib stays at 1 and the eraser goes to 1.
void PenCase::follow()
{
    const bool marker = m_pen.tool() == PenHands::Tool::marker;
    for (QAbstractButton *cap : m_caps)
        m_controls.at(cap).chosen->animateTo(marker && m_pen.ink() == cap->objectName() ? 1 : 0, DS::Motion::lift);
    for (QAbstractButton *nib : m_nibs)
        m_controls.at(nib).chosen->animateTo(m_pen.nib() == nib->objectName().toDouble() ? 1 : 0, DS::Motion::lift);
    m_controls.at(m_eraser).chosen->animateTo(m_pen.tool() == PenHands::Tool::eraser ? 1 : 0, DS::Motion::lift);
    // Reads the target, not the value, which is still on its way when the animation has just
    // begun. "done" is left out because it is never selected.
    for (QAbstractButton *b : m_caps + m_nibs + QList<QAbstractButton *>{m_eraser})
        b->setAccessibleDescription(m_controls.at(b).chosen->target() > 0 ? tr("selected") : QString());
    update();
}

// The word is drawn centred, so the extra 12 leaves 6 on either side.
qreal PenCase::doneWidth() const
{
    return QFontMetricsF(doneFont()).horizontalAdvance(tr("done")) + 12;
}

QSize PenCase::sizeHint() const
{
    const int caps = int(m_caps.size());
    const int nibs = int(m_nibs.size());
    // Must add up the same steps that resizeEvent() takes. Each of the three hairlines costs 16 +
    // 1 + 16 = 33, so 99 together; with seven caps and three nibs the fixed parts come to 479,
    // plus six cap gaps and the width of "done". The height is 2 * 12 + 34 = 58.
    const qreal width = paddingX + caps * capCell.width() + (caps - 1) * DS::Ink::caseSpacing + 3 * (2 * partSpacing + 1)
                        + nibs * nibCell + (nibs - 1) * nibSpacing + eraserCell + doneWidth() + paddingX;
    return QSize(int(std::ceil(width)), int(std::ceil(2 * paddingY + capCell.height())));
}

void PenCase::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const qreal mid = height() / 2.0;
    // Centres the row when the widget is wider than its hint; paint() offsets the capsule by the
    // same amount, so the two have to change together.
    qreal x = (width() - sizeHint().width()) / 2.0 + paddingX;
    // Filled again below on every resize; without this the old lines would stay and be drawn too.
    m_hairlines.clear();
    auto place = [&](QAbstractButton *b, QSizeF size) {
        // Only the button's geometry is rounded to whole pixels. `x` keeps its fraction, so
        // rounding does not add up along the row.
        b->setGeometry(QRectF(QPointF(x, mid - size.height() / 2), size).toRect());
        x += size.width();
    };
    for (int i = 0; i < m_caps.size(); ++i) {
        // The gap goes before every cap but the first, which gives one gap fewer than there are
        // caps, as sizeHint() counts.
        x += i ? DS::Ink::caseSpacing : 0;
        place(m_caps[i], capCell);
    }
    auto line = [&] {
        x += partSpacing;
        m_hairlines << x;
        x += 1 + partSpacing;
    };
    line();
    for (int i = 0; i < m_nibs.size(); ++i) {
        x += i ? nibSpacing : 0;
        place(m_nibs[i], QSizeF(nibCell, nibCell));
    }
    line();
    place(m_eraser, QSizeF(eraserCell, eraserCell));
    line();
    place(m_done, QSizeF(doneWidth(), capCell.height()));
}

void PenCase::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter);
}

bool PenCase::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QAbstractButton *>(watched);
    // Other objects are not in the map, and a failed cast gives null, which is no key there
    // either.
    if (const auto found = m_controls.find(button); found != m_controls.end()) {
        if (event->type() == QEvent::Enter) {
            found->second.hover->animateTo(1, DS::Motion::hover);
            if (m_hint)
                m_hint(found->second.hint);
        } else if (event->type() == QEvent::Leave) {
            found->second.hover->animateTo(0, DS::Motion::hover);
            // Cleared, not put back to what stood there before.
            if (m_hint)
                m_hint(std::nullopt);
        }
    }
    // The event is only watched, so the button still gets it.
    return QWidget::eventFilter(watched, event);
}

// Draws from the buttons' geometry and the animations' current values, so resizeEvent() must have
// placed the buttons first. The glass goes down first and the controls over it.
void PenCase::paint(QPainter &p) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule((width() - sizeHint().width()) / 2.0, 0, sizeHint().width(), height());
    DS::paintGlassSurface(p, DS::glassCapsule(capsule), GlassRole::regular());
    const qreal mid = height() / 2.0;
    for (qreal x : m_hairlines)
        hairline(p, x, mid);

    const qreal d = DS::Ink::capDiameter;
    for (QAbstractButton *cap : m_caps) {
        const Control &c = m_controls.at(cap);
        const qreal in = c.chosen->value();
        const qreal hover = c.hover->value();
        // The caps were made from this same list, so the token finds its marker; the drawing below
        // relies on that and does not check for null.
        const DS::Ink::Marker *marker = nullptr;
        for (const DS::Ink::Marker &m : DS::Ink::markers())
            if (m.token == cap->objectName())
                marker = &m;
        const QRectF cell(cap->geometry());
        // Hover counts only as far as the cap is not chosen: a resting cap under the pointer grows
        // to 1.08, while a chosen one stays at capLift with or without the pointer.
        const qreal scale = (1 + (DS::Ink::capLift - 1) * in) + 0.08 * hover * (1 - in);
        p.save();
        // Moves the origin to the cell's middle, so scaling grows the cap from its centre; a
        // chosen cap also rises by 1.5.
        p.translate(cell.center() + QPointF(0, -1.5 * in));
        p.scale(scale, scale);
        const QRectF circle(-d / 2, -d / 2, d, d);
        // The shadow deepens with the lift: from opacity 0.12, radius 1 and offset 0.5 at rest to
        // 0.22, 3 and 2 when chosen.
        DS::paintShadow(p, circle, d / 2,
                        DS::Shadow{DS::black(0.12 + 0.10 * in), 1 + 2 * in, QPointF(0, 0.5 + 1.5 * in)});
        QPainterPath disc;
        disc.addEllipse(circle);
        p.fillPath(disc, marker->color);
        QLinearGradient gloss(circle.topLeft(), circle.bottomLeft());
        gloss.setColorAt(0, DS::withOpacity(Qt::white, 0.45));
        gloss.setColorAt(0.5, Qt::transparent);
        gloss.setColorAt(1, DS::black(0.1));
        p.fillPath(disc, gloss);
        p.strokePath(disc, QPen(DS::withOpacity(DS::ink, DS::Ink::isPale(marker->token) ? 0.22 : 0.1), 0.75));
        if (in > 0) {
            QPainterPath ring;
            // The ring's path runs 4 outside the disc, so its stroke of 2 covers 3 to 5 and leaves
            // a gap round the cap.
            ring.addEllipse(circle.adjusted(-4, -4, 4, 4));
            p.strokePath(ring, QPen(DS::withOpacity(DS::mixPerceptual(marker->color, DS::ink, 0.3), in), 2));
        }
        p.restore();
    }

    const QColor ink = DS::Ink::color(m_pen.ink());
    for (QAbstractButton *nib : m_nibs) {
        const Control &c = m_controls.at(nib);
        const QRectF cell(nib->geometry());
        // The larger of the two, not their sum, so hovering over the chosen nib does not darken it
        // further.
        const qreal behind = std::max(0.1 * c.chosen->value(), 0.05 * c.hover->value());
        QPainterPath back;
        back.addEllipse(cell);
        p.fillPath(back, DS::withOpacity(DS::Glass::ink, behind));
        const qreal dot = nib->objectName().toDouble() * 1.1 + 4;
        QPainterPath circle;
        circle.addEllipse(QRectF(cell.center() - QPointF(dot / 2, dot / 2), QSizeF(dot, dot)));
        p.fillPath(circle, ink);
        p.strokePath(circle, QPen(DS::withOpacity(DS::ink, 0.18), 0.5));
    }

    {
        const Control &c = m_controls.at(m_eraser);
        const qreal in = c.chosen->value();
        const QRectF cell(m_eraser->geometry());
        // At rest the icon is drawn at 0.78, under the pointer at about 0.83 and chosen at about
        // 0.89, where hover no longer counts.
        const qreal scale = 0.78 * ((1 + 0.14 * in) + 0.07 * c.hover->value() * (1 - in));
        p.save();
        p.translate(cell.center() + QPointF(0, -1.5 * in));
        // Negative angles turn anticlockwise in Qt; after the translation, the icon tips about its
        // own centre.
        p.rotate(-12 * in);
        p.scale(scale, scale);
        paintTrayIcon(p, WidgetIcon::eraser, QPointF(0, 0));
        p.restore();
    }

    {
        const Control &c = m_controls.at(m_done);
        const QRectF cell(m_done->geometry());
        p.save();
        p.translate(cell.center());
        p.scale(1 + 0.06 * c.hover->value(), 1 + 0.06 * c.hover->value());
        p.setFont(doneFont());
        p.setPen(DS::Glass::ink);
        p.drawText(QRectF(-cell.width() / 2, -cell.height() / 2, cell.width(), cell.height()), Qt::AlignCenter,
                   tr("done"));
        p.restore();
    }
    p.restore();
}

} // namespace plinket
