#include "app/services/update/SystemUpdatesWindow.h"

#include "design/DesignFonts.h"
#include "design/DesignTokens.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace plinket {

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
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, DS::threadSoft.lighter(104));
    palette.setColor(QPalette::WindowText, DS::ink);
    setPalette(palette);
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(10);
    auto *head = new QLabel(headline(), this);
    head->setTextFormat(Qt::PlainText);
    head->setFont(DS::body(15, DS::Weight::semibold));
    head->setWordWrap(true);
    auto *body = new QLabel(explanation(), this);
    body->setTextFormat(Qt::PlainText);
    body->setFont(DS::body(13));
    body->setWordWrap(true);
    QPalette muted = body->palette();
    muted.setColor(QPalette::WindowText, DS::inkMuted);
    body->setPalette(muted);
    auto *ok = new QPushButton(tr("ok"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);

    layout->addWidget(head);
    layout->addWidget(body);
    layout->addSpacing(4);
    layout->addWidget(ok, 0, Qt::AlignRight);
    setFixedWidth(360);
    setFixedHeight(sizeHint().height());
}

} // namespace plinket
