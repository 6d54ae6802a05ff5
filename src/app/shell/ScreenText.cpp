#include "app/shell/ScreenText.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

namespace plinket::ScreenText {

QLabel *label(const QString &text, const QFont &font, const QColor &colour, QWidget *parent, bool wraps)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(font);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(wraps);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    return l;
}

void fitToWidth(QLabel *label, int width)
{
    label->setFixedWidth(width);
    label->setMinimumHeight(std::max(0, label->heightForWidth(width)));
}

QPushButton *plainButton(const QString &text, const QFont &font, const QColor &colour, QWidget *parent, const QIcon &icon)
{
    auto *b = new QPushButton(icon, text, parent);
    b->setFlat(true);
    b->setFont(font);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(10, 10));
    QPalette palette = b->palette();
    palette.setColor(QPalette::ButtonText, colour);
    QColor faded = colour;
    faded.setAlphaF(0.4);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, faded);
    b->setPalette(palette);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px 6px; }"));
    return b;
}

QIcon chevronLeft(const QColor &colour)
{
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath path;
    path.moveTo(26, 8);
    path.lineTo(14, 20);
    path.lineTo(26, 32);
    p.drawPath(path);
    p.end();
    return QIcon(pixmap);
}

} // namespace plinket::ScreenText
