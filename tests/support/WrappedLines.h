#pragma once

// The lines a word-wrapped plain-text label shows, laid out as the label lays them, and whether
// they read well: no last word left alone on its line, no line that starts with a dash.

#include <QLabel>
#include <QStringList>
#include <QTextLayout>

namespace plinket::test {

inline QStringList wrappedLines(const QString &text, const QFont &font, qreal width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

inline QStringList wrappedLines(const QLabel *label)
{
    return wrappedLines(label->text(), label->font(), label->contentsRect().width());
}

// Empty when the lines read well; otherwise what is wrong with them.
inline QString wrapFault(const QStringList &lines)
{
    if (lines.size() > 1 && !lines.last().contains(QLatin1Char(' ')))
        return QStringLiteral("\"%1\" alone on the last line of: %2").arg(lines.last(), lines.join(QLatin1String(" | ")));
    for (const QString &line : lines)
        if (line.startsWith(QChar(0x2014)) || line.startsWith(QChar(0x2013)))
            return QStringLiteral("a line starts with a dash: %1").arg(lines.join(QLatin1String(" | ")));
    return {};
}

} // namespace plinket::test
