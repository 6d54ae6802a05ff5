#include "app/editor/EditorShell.h"

#include "app/editor/EditorFooter.h"
#include "app/editor/TrayCaption.h"

#include <QEvent>

#include <algorithm>

namespace plinket {

EditorShell::EditorShell(TrayHands &hands, Places places, QWidget *parent)
    : QWidget(parent), m_places(places), m_caption(new TrayCaption(hands, this))
{
    setObjectName(QStringLiteral("editorShell"));
    // Back to front: the board, then the column's controls.
    for (QWidget *w : {m_places.board, m_places.tray, m_places.corner, static_cast<QWidget *>(m_places.footer)})
        if (w)
            w->setParent(this);
    if (m_places.board)
        m_places.board->lower();
    m_caption->raise();
    if (m_places.corner)
        m_places.corner->raise();
    relayout();
}

QRect EditorShell::column() const
{
    return rect().adjusted(sideMargin, topMargin, -sideMargin, -bottomMargin);
}

QRect EditorShell::trayArea() const
{
    const QRect c = column();
    const int height = m_places.tray ? m_places.tray->sizeHint().height() : 0;
    // The corner (a switch and two faces) is wider than the inset: the tray keeps clear of it, on
    // both sides so that it stays centred.
    const int corner = m_places.corner ? m_places.corner->sizeHint().width() + spacing : 0;
    const int inset = std::max(trayInset, corner);
    return QRect(c.left() + inset, c.top(), std::max(0, c.width() - 2 * inset), height);
}

void EditorShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool EditorShell::event(QEvent *event)
{
    // A place's or the caption's size changed.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void EditorShell::relayout()
{
    if (m_places.board)
        m_places.board->setGeometry(rect());
    const QRect c = column();

    // The top row: the tray centred in its area, the corner at the row's top-right corner.
    const QRect area = trayArea();
    int rowHeight = area.height();
    if (m_places.tray) {
        const QSize hint = m_places.tray->sizeHint();
        const int width = hint.width() > 0 ? std::min(hint.width(), area.width()) : area.width();
        m_places.tray->setGeometry(area.left() + (area.width() - width) / 2, area.top(), width, area.height());
    }
    if (m_places.corner) {
        const QSize hint = m_places.corner->sizeHint();
        m_places.corner->setGeometry(c.right() + 1 - hint.width(), c.top(), hint.width(), hint.height());
        rowHeight = std::max(rowHeight, hint.height());
    }

    // The hint line under the row, centred; it keeps its height when empty.
    const QSize caption = m_caption->sizeHint();
    m_caption->setGeometry(c.left() + (c.width() - caption.width()) / 2, c.top() + rowHeight + spacing, caption.width(),
                           caption.height());

    // The footer at the bottom: the spacer above it takes whatever height is left.
    if (m_places.footer) {
        const int height = m_places.footer->sizeHint().height();
        m_places.footer->placeRow(QRect(c.left(), c.bottom() + 1 - height, c.width(), height));
    }
}

} // namespace plinket
