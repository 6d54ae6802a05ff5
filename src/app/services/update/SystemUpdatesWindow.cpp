#include "app/services/update/SystemUpdatesWindow.h"

#include "design/DesignColor.h"
#include "design/DesignFonts.h"
#include "design/DesignText.h"
#include "design/Glass.h"
#include "widgets/support/GlassButton.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace plinket {

namespace {

constexpr int updatesWidth = 380;

QLabel *words(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

QString SystemUpdatesWindow::title()
{
    return tr("updates");
}

QString SystemUpdatesWindow::headline()
{
    return tr("updates come from your system's packages.");
}

QString SystemUpdatesWindow::explanation()
{
    return tr("plinket doesn't update itself here. when a new version is out, your system's package manager brings it "
              "along with everything else.");
}

SystemUpdatesWindow::SystemUpdatesWindow(QWidget *parent) : QWidget(parent, Qt::Dialog)
{
    setWindowTitle(title());
    setAttribute(Qt::WA_DeleteOnClose);
    // The glass is painted over the whole window; no system ground under it.
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 24, 26, 20);
    layout->setSpacing(10);
    auto *head = words(headline(), DS::display(20, DS::Weight::bold), DS::Glass::ink, this);
    auto *body = words(explanation(), DS::body(12.5), DS::Glass::inkMuted, this);
    m_ok = new GlassButton(tr("ok"), GlassButton::Weight::primary, GlassButton::ControlSize::regular, this);
    m_ok->setObjectName(QStringLiteral("systemUpdatesOk"));
    connect(m_ok, &QAbstractButton::clicked, this, &QWidget::close);

    layout->addWidget(head);
    layout->addWidget(body);
    layout->addSpacing(6);
    layout->addWidget(m_ok, 0, Qt::AlignRight);
    setFixedWidth(updatesWidth);
    // No line ends on a lone word: each label wraps a little narrower where that mends it.
    const QMargins margins = layout->contentsMargins();
    const int column = updatesWidth - margins.left() - margins.right();
    for (QLabel *label : {head, body})
        label->setContentsMargins(0, 0, column - int(DS::tidyWrapWidth(label->text(), label->font(), column)), 0);
    setFixedHeight(heightForWidth(updatesWidth));
}

void SystemUpdatesWindow::keyPressEvent(QKeyEvent *event)
{
    // The one answer there is: Return and Escape give it, as a dialog's default button would.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        m_ok->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SystemUpdatesWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The app's panel glass with nothing known beneath: on the cream it tints.
    p.fillRect(rect(), DS::Glass::cream);
    QPainterPath ground;
    ground.addRect(QRectF(rect()));
    DS::paintGlassSurface(p, ground, GlassRole::panel());
}

} // namespace plinket
