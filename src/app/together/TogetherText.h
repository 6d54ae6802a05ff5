#pragma once

// The plain labels of the pairing pieces and the board page: text shown as written (a name is never
// read as markup), in one font and colour, and wrapped lines kept tidy.

#include "design/DesignText.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

#include <algorithm>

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

// Narrows a centred word-wrapped label's lines within `width` (the width it is laid out at), evenly
// on both sides, where that keeps its last word from standing alone or a line from starting with a
// dash (DS::tidyWrapWidth). Call again after its text changes.
inline void wrapTidily(QLabel *label, int width)
{
    const int wrap = label->wordWrap() && !label->text().isEmpty()
                         ? std::clamp(int(DS::tidyWrapWidth(label->text(), label->font(), width)), 0, width)
                         : width;
    const int left = (width - wrap) / 2;
    label->setContentsMargins(left, 0, width - wrap - left, 0);
}

} // namespace plinket::TogetherText
