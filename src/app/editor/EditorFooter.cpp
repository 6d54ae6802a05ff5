/*
 * Places the well, the pill and the seal by hand in a row inset by `bleed`, then derives from
 * their rectangles what the widget shows and where it takes the pointer. Layout runs again on a
 * resize, a new child or a child's layout request, and ends by renewing the hit area and emitting
 * `laidOut`; showing or hiding a child renews the hit area alone. A mouse event that lands inside
 * the mask but on no control is sent on to the widget beneath.
 */
#include "app/editor/EditorFooter.h"

#include "app/editor/TrashWell.h"
#include "design/DesignTokens.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QRegion>

namespace plinket {

EditorFooter::EditorFooter(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("editorFooter"));
    // Made before anything else, since the layout uses the well without a null check.
    m_well = new TrashWell(this);
    m_well->installEventFilter(this);
    updateHitArea();
}

void EditorFooter::setPill(QWidget *pill, int paintsOutside)
{
    m_pill = pill;
    // Capped at the bleed, past which the widget has no room: 40 becomes 28.
    m_pillOutside = std::min(paintsOutside, bleed);
    if (pill) {
        pill->setParent(this);
        pill->installEventFilter(this);
        // Needed because setParent hides a widget, even one that was visible before.
        pill->show();
    }
    layoutChildren();
}

void EditorFooter::setSeal(QWidget *seal, int paintsOutside)
{
    m_seal = seal;
    m_sealOutside = std::min(paintsOutside, bleed);
    if (seal) {
        seal->setParent(this);
        seal->installEventFilter(this);
        seal->show();
    }
    layoutChildren();
}

void EditorFooter::placeRow(const QRect &row)
{
    // A row of 600 by 56 makes a widget of 656 by 112; row() takes the same 28 off again.
    setGeometry(row.adjusted(-bleed, -bleed, bleed, bleed));
    // Now, also while hidden (a hidden widget hears of its new size only when shown).
    layoutChildren();
}

QRect EditorFooter::row() const
{
    return rect().adjusted(bleed, bleed, -bleed, -bleed);
}

QRectF EditorFooter::wellFrame() const
{
    const QRect r = row();
    const qreal d = DS::Well::diameter;
    // Centred 28 from the slot's leading edge, whatever size the well's widget takes.
    return QRectF(r.left(), r.top() + (r.height() - d) / 2, d, d);
}

void EditorFooter::setTakesInput(bool takes)
{
    if (takes == m_takesInput)
        return;
    m_takesInput = takes;
    updateHitArea();
}

QSize EditorFooter::sizeHint() const
{
    int height = rowHeight;
    for (QWidget *w : {m_pill, m_seal})
        if (w)
            height = std::max(height, w->sizeHint().height());
    // The size of the row, 270 wide and at least 56 high, without the bleed that placeRow adds.
    return QSize(wellSlot + sealSlot, height);
}

void EditorFooter::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

bool EditorFooter::event(QEvent *event)
{
    // Sent to the parent when a child's size hint changes; with no layout installed, the children
    // are placed again here.
    if (event->type() == QEvent::LayoutRequest)
        layoutChildren();
    return QWidget::event(event);
}

void EditorFooter::layoutChildren()
{
    const QRect r = row();
    const QRectF well = wellFrame();
    const QSize wellSize = m_well->sizeHint();
    m_well->setGeometry(QRectF(well.center().x() - wellSize.width() / 2.0, well.center().y() - wellSize.height() / 2.0,
                               wellSize.width(), wellSize.height())
                            .toRect());
    // QRect's right() is the last pixel inside, hence the 1: a row from 28, 600 wide, ends at 628,
    // so the slot starts at 478.
    const QRect sealSlotRect(r.right() + 1 - sealSlot, r.top(), sealSlot, r.height());
    if (m_seal) {
        const QSize s = m_seal->sizeHint().boundedTo(QSize(sealSlot, r.height()));
        m_seal->setGeometry(sealSlotRect.right() + 1 - s.width(), r.top() + (r.height() - s.height()) / 2, s.width(),
                            s.height());
    }
    if (m_pill) {
        const QSize s = m_pill->sizeHint();
        // Measured from the slot, not from the seal, so the pill stays put whatever the seal's
        // width: with the slot at 478 it ends at 470.
        m_pill->setGeometry(sealSlotRect.left() - spacing - s.width(), r.top() + (r.height() - s.height()) / 2,
                            s.width(), s.height());
    }
    // After the children have moved, as the mask is built from their geometry; the signal comes
    // last, so listeners find everything in place.
    updateHitArea();
    emit laidOut();
}

void EditorFooter::updateHitArea()
{
    // Only what shows takes the pointer (and is drawn): the board answers in between.
    QRegion shown;
    bool answers = false; // the well never takes the pointer; the pill and the seal do
    const std::pair<QWidget *, int> children[] = {{m_well, 0}, {m_pill, m_pillOutside}, {m_seal, m_sealOutside}};
    // isHidden() tells of the child's own state, so the mask comes out right even before the
    // footer is shown.
    for (const auto &[w, outside] : children)
        if (w && !w->isHidden()) {
            shown += w->geometry().adjusted(-outside, -outside, outside, outside);
            answers = answers || (w != m_well && !w->testAttribute(Qt::WA_TransparentForMouseEvents));
        }
    if (!shown.isEmpty())
        setMask(shown);
    // With this set the children get no mouse input either, so it is set only when input is off or
    // no shown control wants any.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_takesInput || !answers);
}

void EditorFooter::passOn(QMouseEvent *event)
{
    // Only the shown controls' rectangles and what they draw around them reach here (the mask);
    // a press on the controls themselves went to them.
    QWidget *beneath = m_beneath;
    // The pointer clears itself if that widget is destroyed; an ignored event then goes on to the
    // footer's parent.
    if (!beneath || !beneath->isVisible()) {
        event->ignore();
        return;
    }
    const QPointF global = event->globalPosition();
    QMouseEvent copy(event->type(), beneath->mapFromGlobal(global), beneath->window()->mapFromGlobal(global), global,
                     event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
    QCoreApplication::sendEvent(beneath, &copy);
    // Hands back the target's answer, so an event it refused travels on from here as well.
    event->setAccepted(copy.isAccepted());
}

void EditorFooter::mousePressEvent(QMouseEvent *event)
{
    passOn(event);
}

void EditorFooter::mouseMoveEvent(QMouseEvent *event)
{
    // Qt keeps sending a drag to the widget that was pressed, so the moves and the release must be
    // handed on like the press.
    passOn(event);
}

void EditorFooter::mouseReleaseEvent(QMouseEvent *event)
{
    passOn(event);
}

void EditorFooter::mouseDoubleClickEvent(QMouseEvent *event)
{
    passOn(event);
}

bool EditorFooter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        updateHitArea();
    return QWidget::eventFilter(watched, event);
}

} // namespace plinket
