#include "design/DesignText.h"

#include "design/DesignFonts.h"

#include <QCache>
#include <QFontMetricsF>
#include <QMutex>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace plinket::DS {

TextStyle designLabel(qreal size)
{
    TextStyle style;
    style.font = label(size);
    style.font.setCapitalization(QFont::AllUppercase);
    style.tracking = size * 0.16;
    style.color = taupe;
    return style;
}

namespace {

// The font at a whole pixel size and the scale that brings it to the asked size.
struct Scaled {
    QFont font;
    qreal scale = 1;
};

Scaled scaledFont(const QFont &font, qreal tracking)
{
    const qreal size = logicalSize(font);
    const int pixels = std::max(1, int(std::lround(size)));
    Scaled scaled{font, size > 0 ? size / pixels : 1.0};
    scaled.font.setPixelSize(pixels);
    // QFont keeps letter spacing in 1/64 pixels: 1.76 becomes 1.75, a 1/128 pixel error per letter.
    if (tracking != 0)
        scaled.font.setLetterSpacing(QFont::AbsoluteSpacing, tracking / scaled.scale);
    return scaled;
}

const QChar ellipsis(0x2026);

QString flattened(QString text)
{
    for (QChar &c : text) {
        if (c == '\n' || c == '\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = ' ';
    }
    return text;
}

QString chopTrailingSpace(QString text)
{
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == QChar::LineSeparator))
        text.chop(1);
    return text;
}

// `text` cut to its first `count` characters (never inside a surrogate pair), trailing spaces dropped,
// and an ellipsis.
QString cutWithEllipsis(const QString &text, int count)
{
    if (count > 0 && count < text.size() && text[count].isLowSurrogate())
        --count;
    return chopTrailingSpace(text.left(count)) + ellipsis;
}

// Cuts `text` so that it and a trailing ellipsis fit in `width`; with `forceEllipsis` off, text that
// fits is returned whole.
QString elide(const QString &text, const QFontMetricsF &metrics, qreal width, bool forceEllipsis)
{
    const QString trimmed = chopTrailingSpace(text);
    if (!forceEllipsis && metrics.horizontalAdvance(trimmed) <= width)
        return trimmed;
    // The longest prefix that fits, by bisection (advances grow with the prefix).
    int lo = 0, hi = int(trimmed.size());
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (metrics.horizontalAdvance(cutWithEllipsis(trimmed, mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return cutWithEllipsis(trimmed, lo);
}

struct Laid {
    Scaled scaled;
    TextLayout layout;
};

Laid lay(const QString &text, const TextStyle &style, qreal width)
{
    Laid laid{scaledFont(style.font, style.tracking), {}};
    const qreal k = laid.scaled.scale;
    const QFontMetricsF metrics(laid.scaled.font);
    // A block laid out again at the width it measured must wrap as it did: the width is scaled
    // back by k and the shaper rounds to 1/64 pixel, so a line exactly that wide is let through.
    const qreal limit = std::isfinite(width) ? std::max<qreal>(0, width / k) + 1.0 / 32 : 1e9;
    TextLayout &out = laid.layout;

    if (style.maxLines == 1) {
        const QString line = flattened(text);
        QString shown = line;
        if (metrics.horizontalAdvance(line) > limit) {
            shown = elide(line, metrics, limit, true);
            out.elided = true;
        }
        out.lines << shown;
    } else {
        QString prepared = text;
        prepared.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
        for (QChar &c : prepared) {
            if (c == '\n' || c == '\r' || c == QChar::ParagraphSeparator)
                c = QChar::LineSeparator;
        }
        QTextLayout layout(prepared, laid.scaled.font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(limit);
            const int start = line.textStart();
            const int end = start + line.textLength();
            const bool lastAllowed = style.maxLines > 0 && out.lines.size() == style.maxLines - 1;
            if (lastAllowed && end < prepared.size()) {
                // Text is left over: the last line always says so.
                out.lines << elide(prepared.mid(start, end - start), metrics, limit, true);
                out.elided = true;
                break;
            }
            out.lines << chopTrailingSpace(prepared.mid(start, end - start));
        }
        layout.endLayout();
        if (out.lines.isEmpty())
            out.lines << QString();
    }

    qreal widest = 0;
    for (const QString &line : out.lines) {
        const qreal w = metrics.horizontalAdvance(line) * k;
        out.widths << w;
        widest = std::max(widest, w);
    }
    out.lineHeight = metrics.lineSpacing() * k;
    out.ascent = metrics.ascent() * k;
    const auto n = out.lines.size();
    out.size = QSizeF(widest, n * out.lineHeight + (n - 1) * style.lineSpacing);
    return laid;
}

// Laying text out asks the font engine to shape it, which costs more than drawing it, and a view
// painted again lays out the same texts: the last layouts are kept, for every thread.
struct LaidKey {
    QString text;
    QFont font;
    qreal tracking;
    qreal lineSpacing;
    qreal width;
    int maxLines;
    bool operator==(const LaidKey &o) const
    {
        return text == o.text && font == o.font && tracking == o.tracking && lineSpacing == o.lineSpacing
            && width == o.width && maxLines == o.maxLines;
    }
};

size_t qHash(const LaidKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.tracking, key.lineSpacing, key.width, key.maxLines);
}

Laid laidOut(const QString &text, const TextStyle &style, qreal width)
{
    // Never destroyed: fonts must not outlive the application's font database. Costs are in
    // characters (a long note's layout holds its text twice).
    static QMutex mutex;
    static auto *kept = new QCache<LaidKey, Laid>(256 * 1024);
    LaidKey key{text, style.font, style.tracking, style.lineSpacing, width, style.maxLines};
    {
        QMutexLocker lock(&mutex);
        if (const Laid *laid = kept->object(key))
            return *laid;
    }
    Laid laid = lay(text, style, width);
    QMutexLocker lock(&mutex);
    const qsizetype cost = 2 * text.size() + 64;
    kept->insert(std::move(key), new Laid(laid), cost);
    return laid;
}

} // namespace

TextLayout layoutText(const QString &text, const TextStyle &style, qreal width)
{
    return laidOut(text, style, width).layout;
}

QSizeF textSize(const QString &text, const TextStyle &style, qreal width)
{
    return laidOut(text, style, width).layout.size;
}

namespace {

bool readsWell(const QStringList &lines)
{
    if (lines.size() > 1 && !lines.last().trimmed().contains(QLatin1Char(' ')))
        return false;
    for (const QString &line : lines) {
        const QString start = line.trimmed();
        if (start.startsWith(QChar(0x2014)) || start.startsWith(QChar(0x2013)))
            return false;
    }
    return true;
}

// From `width` down: each step takes the widest line's last word to the next line, until the text
// reads well or needs another line.
qreal tidied(const std::function<TextLayout(qreal)> &layoutAt, qreal width)
{
    if (!std::isfinite(width) || width <= 0)
        return width;
    TextLayout laid = layoutAt(width);
    const auto count = laid.lines.size();
    if (count < 2 || readsWell(laid.lines))
        return width;
    qreal w = width;
    for (int step = 0; step < 64; ++step) {
        const qreal widest = *std::max_element(laid.widths.begin(), laid.widths.end());
        w = std::min(w, widest) - 1;
        if (w <= 0)
            break;
        laid = layoutAt(w);
        if (laid.lines.size() != count || laid.elided)
            break;
        if (readsWell(laid.lines))
            return w;
    }
    return width;
}

} // namespace

qreal tidyWrapWidth(const QString &text, const TextStyle &style, qreal width)
{
    if (style.maxLines == 1)
        return width;
    return tidied([&](qreal w) { return layoutText(text, style, w); }, width);
}

qreal tidyWrapWidth(const QString &text, const QFont &font, qreal width)
{
    // A label wraps at whole widths.
    return std::floor(tidied(
        [&](qreal whole) {
            const qreal w = std::floor(whole);
            TextLayout out;
            QTextLayout layout(text, font);
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(w);
                out.lines << text.mid(line.textStart(), line.textLength());
                out.widths << line.naturalTextWidth();
            }
            layout.endLayout();
            return out;
        },
        std::floor(width)));
}

void drawText(QPainter &painter, const QRectF &rect, const QString &text, const TextStyle &style)
{
    const Laid laid = laidOut(text, style, rect.width());
    const TextLayout &layout = laid.layout;
    qreal top = rect.top();
    if (style.alignment & Qt::AlignVCenter)
        top += (rect.height() - layout.size.height()) / 2;
    else if (style.alignment & Qt::AlignBottom)
        top += rect.height() - layout.size.height();

    const qreal k = laid.scaled.scale;
    painter.save();
    painter.setFont(laid.scaled.font);
    painter.setPen(style.color);
    for (int i = 0; i < layout.lines.size(); ++i) {
        qreal x = rect.left();
        if (style.alignment & Qt::AlignHCenter)
            x += (rect.width() - layout.widths[i]) / 2;
        else if (style.alignment & Qt::AlignRight)
            x += rect.width() - layout.widths[i];
        const qreal baseline = top + i * (layout.lineHeight + style.lineSpacing) + layout.ascent;
        painter.save();
        painter.translate(x, baseline);
        painter.scale(k, k);
        painter.drawText(QPointF(0, 0), layout.lines[i]);
        painter.restore();
    }
    painter.restore();
}

} // namespace plinket::DS
