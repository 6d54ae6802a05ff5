#pragma once

// The plain labels of the pairing pieces and the board page: text shown as written (a name is never
// read as markup), in one font and colour.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

namespace plinket::TogetherText {

inline void setColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

inline QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent,
                          Qt::Alignment alignment = {})
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    if (alignment)
        label->setAlignment(alignment);
    setColour(label, colour);
    return label;
}

} // namespace plinket::TogetherText
