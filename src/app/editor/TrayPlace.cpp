#include "app/editor/TrayPlace.h"

namespace plinket {

TrayPlace::TrayPlace(QWidget *tray, QWidget *penCase, QWidget *parent)
    : QWidget(parent), m_tray(tray), m_penCase(penCase)
{
    setObjectName(QStringLiteral("trayPlace"));
    m_tray->setParent(this);
    m_penCase->setParent(this);
    m_penCase->hide();
}

void TrayPlace::showPenCase(bool shown)
{
    if (shown == m_penShown)
        return;
    m_penShown = shown;
    m_tray->setVisible(!shown);
    m_penCase->setVisible(shown);
    current()->setGeometry(rect());
    updateGeometry();
}

QSize TrayPlace::sizeHint() const
{
    return current()->sizeHint();
}

void TrayPlace::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_tray->setGeometry(rect());
    m_penCase->setGeometry(rect());
}

} // namespace plinket
