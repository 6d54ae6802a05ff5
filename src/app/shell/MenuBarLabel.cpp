#include "app/shell/MenuBarLabel.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace plinket::MenuBarLabel {

namespace {

// One heart outline in a 24 × 24 box, the point at the bottom; the left half shares its edge with
// the heart's middle line.
constexpr const char *outlinePath = "M12 20.5 C6 16 2.5 12.5 2.5 8.5 C2.5 5.5 4.8 3.5 7.4 3.5 C9.4 3.5 11 4.7 12 6.4 "
                                    "C13 4.7 14.6 3.5 16.6 3.5 C19.2 3.5 21.5 5.5 21.5 8.5 C21.5 12.5 18 16 12 20.5 Z";
constexpr const char *leftHalfPath = "M12 20.5 C6 16 2.5 12.5 2.5 8.5 C2.5 5.5 4.8 3.5 7.4 3.5 C9.4 3.5 11 4.7 12 6.4 Z";
constexpr const char *colour = "#e0445f";

} // namespace

Heart heart(bool isPartnerOnline, bool isConnected)
{
    if (!isConnected)
        return Heart::outline;
    return isPartnerOnline ? Heart::filled : Heart::leftHalf;
}

QByteArray svg(Heart heart)
{
    // Room around the 24-unit box: at the top of its bounce (× 1.2) the heart and its outline still
    // end inside the square, even at tray sizes, instead of flattening against its sides.
    QByteArray out = QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"27\" height=\"27\" "
                                       "viewBox=\"-1.5 -1.5 27 27\">");
    if (heart == Heart::leftHalf)
        out += QByteArray("<path d=\"") + leftHalfPath + "\" fill=\"" + colour + "\"/>";
    out += QByteArray("<path d=\"") + outlinePath + "\" fill=\"" + (heart == Heart::filled ? colour : "none")
           + "\" stroke=\"" + colour + "\" stroke-width=\"1.8\" stroke-linejoin=\"round\"/>";
    out += "</svg>";
    return out;
}

QImage image(Heart heart, int side, double scale)
{
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const int drawn = std::max(1, int(std::lround(side * scale)));
    QByteArray text = svg(heart);
    QBuffer buffer(&text);
    QImageReader reader(&buffer, "svg");
    reader.setScaledSize(QSize(drawn, drawn));
    const QImage picture = reader.read();
    if (picture.isNull())
        return out;
    QPainter painter(&out);
    painter.drawImage(QPointF((side - drawn) / 2.0, (side - drawn) / 2.0), picture);
    return out;
}

QIcon icon(Heart heart, double scale)
{
    // A bounce shows the same few frames again and again: each is drawn once.
    static QHash<QPair<int, int>, QIcon> drawn;
    const QPair<int, int> key(int(heart), int(std::lround(scale * 1000)));
    if (const auto found = drawn.constFind(key); found != drawn.constEnd())
        return *found;
    QIcon out;
    for (const int side : {16, 22, 24, 32, 48, 64})
        out.addPixmap(QPixmap::fromImage(image(heart, side, scale)));
    drawn.insert(key, out);
    return out;
}

const QList<double> &bounceScales()
{
    // Up, a little past rest on the way down, and settled.
    static const QList<double> scales{0.9, 1.0, 1.12, 1.2, 1.12, 1.0, 0.92, 0.96, 1.0};
    return scales;
}

} // namespace plinket::MenuBarLabel
