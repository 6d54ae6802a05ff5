/*
 * Builds the cards' labels and flat text buttons, coloured through their palettes, and tints a
 * symbol to match such text. A wrapping label comes from label() and is then given its width by
 * fitToWidth().
 */
#include "app/shell/ScreenText.h"

#include "app/together/TogetherText.h"
#include "widgets/support/Symbols.h"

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
    TogetherText::wrapTidily(label, width);
    // heightForWidth() is -1 for a label that does not wrap, which is no valid minimum; such a
    // label gets 0.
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
    // Replaces the colour's own alpha, so disabled text is at 40 % whatever the opacity of
    // `colour`.
    faded.setAlphaF(0.4);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, faded);
    b->setPalette(palette);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px 6px; }"));
    return b;
}

QIcon chevronLeft(const QColor &colour)
{
    // The symbol in the label's colour: a plain button draws its icon as it is.
    QImage image = Symbols::icon(QStringLiteral("chevron-left"))
                       .pixmap(40, 40)
                       .toImage()
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // SourceIn keeps the symbol's alpha and replaces its colours: with an opaque `colour`, a pixel
    // at half alpha becomes `colour` at half alpha, so smooth edges stay smooth.
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), colour);
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

} // namespace plinket::ScreenText
