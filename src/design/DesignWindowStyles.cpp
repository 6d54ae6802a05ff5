/*
 * Defines the four window styles, finds the one that goes with a board background, and paints a
 * style as a small swatch. Each style is a static built on first use, and all() holds copies of
 * them in a fixed order. A style carries only its finish; palette() turns that into colours when
 * something is painted. paintWindowSwatch() builds up from the back: frame, sky, bars, then
 * outlines.
 */
#include "design/DesignWindowStyles.h"

#include "design/DesignTokens.h"

#include <QCoreApplication>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace plinket {

namespace DS::Window {

// The last two colours are the same for every finish. The swatch uses entry 0 for frame and bars
// and entry 1 for outlines, so the order matters.
std::array<QColor, 5> palette(Finish finish)
{
    const QColor shared3 = hex(0xFFDDB8), shared4 = hex(0x3E342B);
    switch (finish) {
    case Finish::cream:
        return {hex(0xF4EDE2), hex(0xC9B9A3), hex(0xC9A46C), shared3, shared4};
    case Finish::sage:
        return {hex(0xAAB8A2), hex(0x6D7C66), hex(0xCBA66E), shared3, shared4};
    case Finish::oak:
        return {hex(0xC99D68), hex(0x7A4E2D), hex(0x2F2A26), shared3, shared4};
    case Finish::blush:
        return {hex(0xEED5D0), hex(0xBA918B), hex(0xD8B67C), shared3, shared4};
    }
    return {};
}

float material(Finish finish)
{
    return finish == Finish::oak ? 1.0f : 0.0f;
}

// `name` holds the source text that QT_TRANSLATE_NOOP marked under the same "WindowStyle" context;
// it is translated here at each call, so a language change needs no new styles.
QString Style::shownName() const
{
    return QCoreApplication::translate("WindowStyle", name.toUtf8().constData());
}

// The values are positional. {0.3} lists the heights of the cross bars as fractions of the glass,
// and the 1 after it is the number of columns in each half.
const Style &Style::cream()
{
    static const Style style{"cream", QT_TRANSLATE_NOOP("WindowStyle", "cream casement"), "oat",
                             34, 50, 52, 26, 26, 36, 21, 16, {0.3}, 1, 8.5,
                             Finish::cream, 0.03, 0.3, 0.25, 0.25};
    return style;
}

const Style &Style::sage()
{
    static const Style style{"sage", QT_TRANSLATE_NOOP("WindowStyle", "sage cottage"), "sage",
                             34, 50, 52, 26, 26, 36, 21, 15, {0.3}, 2, 8.0,
                             Finish::sage, 0.04, 0.35, 0.3, 0.2};
    return style;
}

const Style &Style::oak()
{
    static const Style style{"oak", QT_TRANSLATE_NOOP("WindowStyle", "honey oak"), "butter",
                             34, 50, 52, 27, 27, 36, 22, 17, {0.3}, 1, 7.0,
                             Finish::oak, 0.06, 0.55, 0.35, 0.4};
    return style;
}

const Style &Style::blush()
{
    static const Style style{"blush", QT_TRANSLATE_NOOP("WindowStyle", "blush dream"), "blush",
                             34, 50, 52, 26, 26, 36, 21, 16, {0.3}, 1, 8.5,
                             Finish::blush, 0.1, 0.35, 0.45, 0.55};
    return style;
}

const QList<Style> &Style::all()
{
    static const QList<Style> styles{cream(), sage(), oak(), blush()};
    return styles;
}

const Style &Style::house()
{
    return cream();
}

// "lilac" is no style's own background, so it is mapped by hand. An id that matches nothing, the
// empty one included, gets the house style. The reference stays valid because it points into
// static storage.
const Style &Style::forBackground(const QString &id)
{
    if (id == QLatin1String("lilac"))
        return blush();
    for (const Style &style : all()) {
        if (style.background == id)
            return style;
    }
    return house();
}

// Equal styles must hash equal, so a member added here has to count in the comparison too.
size_t qHash(const Style &s, size_t seed)
{
    // ±0 compare equal, so they must hash alike.
    auto n = [](qreal v) { return v == 0 ? 0.0 : v; };
    QList<qreal> rows;
    for (qreal row : s.rows)
        rows << n(row);
    seed = qHashMulti(seed, s.id, s.name, s.background, n(s.frameSide), n(s.frameTop), n(s.frameBottom), n(s.stile),
                      n(s.topRail), n(s.bottomRail), n(s.meetingStile), n(s.bar));
    return qHashMulti(seed, qHashRange(rows.begin(), rows.end()), s.columns, n(s.ovolo), int(s.finish), n(s.focus),
                      n(s.warmth), n(s.fade), n(s.halation));
}

} // namespace DS::Window

void paintWindowSwatch(QPainter &painter, const DS::Window::Style &style, const QPointF &topLeft)
{
    using namespace DS;
    const auto colours = Window::palette(style.finish);
    const QRectF frame(topLeft, Shell::swatchSize);
    const QRectF glass = frame.adjusted(Shell::swatchFrame, Shell::swatchFrame, -Shell::swatchFrame,
                                        -Shell::swatchFrame);
    QPainterPath rounded;
    rounded.addRoundedRect(frame, Shell::swatchCorner, Shell::swatchCorner);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(rounded, colours[0]);
    painter.save();
    // Intersecting keeps the caller's own clip in force; the clip also trims the bars below, which
    // run the frame's full size, to the rounded corners.
    painter.setClipPath(rounded, Qt::IntersectClip);

    QLinearGradient sky(glass.topLeft(), glass.bottomLeft());
    sky.setColorAt(0, Window::waitingSkyTop);
    sky.setColorAt(1, Window::waitingSkyBottom);
    painter.fillRect(glass, sky);

    // The meeting stiles down the middle, the rows across, and the column bars of each half.
    const qreal meeting = 2.4;
    painter.fillRect(QRectF(frame.center().x() - meeting / 2, frame.top(), meeting, frame.height()), colours[0]);
    for (qreal row : style.rows) {
        // A row of 0.3 on glass 18.8 high lies 5.64 below its top edge.
        const qreal y = glass.top() + row * glass.height();
        painter.fillRect(QRectF(frame.left(), y - Shell::swatchBar / 2, frame.width(), Shell::swatchBar), colours[0]);
    }
    // One column draws no bar. With two, each half is 12.4 wide, so step is 6.2 and one bar stands
    // in the middle of each half.
    for (int k = 1; k < style.columns; ++k) {
        const qreal step = glass.width() / 2 * k / style.columns;
        for (qreal x : {glass.left() + step, glass.center().x() + step})
            painter.fillRect(QRectF(x - Shell::swatchBar / 2, frame.top(), Shell::swatchBar, frame.height()),
                             colours[0]);
    }
    painter.setPen(QPen(withOpacity(colours[1], 0.55), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(glass);

    painter.restore();
    // Drawn after the clip is gone, which would otherwise cut off the outer half of the stroke.
    painter.setPen(QPen(withOpacity(colours[1], 0.7), 0.75));
    painter.drawPath(rounded);
    painter.restore();
}

} // namespace plinket
