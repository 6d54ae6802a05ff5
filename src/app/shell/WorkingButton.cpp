#include "app/shell/WorkingButton.h"

#include "app/together/Spinner.h"

#include <QPixmap>

namespace plinket {

WorkingButton::WorkingButton(const QString &label, QWidget *parent)
    : GlassButton(label, Weight::primary, ControlSize::large, parent), m_label(label),
      m_spinner(new Spinner(Qt::white, 14, this))
{
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->hide();
    setMinimumWidth(labelMinWidth + 2 * int(metrics(ControlSize::large).padding));
    apply();
}

void WorkingButton::setLabel(const QString &label)
{
    if (m_label == label)
        return;
    m_label = label;
    apply();
}

void WorkingButton::setWorking(bool working)
{
    if (m_working == working)
        return;
    m_working = working;
    apply();
}

void WorkingButton::apply()
{
    setText(m_working ? workingText : m_label);
    // An empty icon keeps the spinner's room beside the label.
    if (m_working) {
        QPixmap room(1, 1);
        room.fill(Qt::transparent);
        setIcon(QIcon(room));
    } else {
        setIcon(QIcon());
    }
    m_spinner->setVisible(m_working);
    const QRectF place = contentRects(look()).first;
    if (!place.isEmpty()) {
        const QSize s = m_spinner->sizeHint();
        m_spinner->setGeometry(QRect(QPoint(int(place.center().x() - s.width() / 2.0), int(place.center().y() - s.height() / 2.0)), s));
    }
    update();
}

void WorkingButton::resizeEvent(QResizeEvent *event)
{
    GlassButton::resizeEvent(event);
    apply();
}

} // namespace plinket
