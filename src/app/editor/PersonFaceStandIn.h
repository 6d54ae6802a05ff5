#pragma once

// A person's round face, drawn plainly until the pairing screens bring the real face view (which
// takes the same five inputs): the picture when there is one, else the first letter of the name
// in lower case, or a heart for no name and for the stand-in names, in the thread colour on its
// soft tint, inside a thin white ring with a soft shadow; with presence shown, a small dot at the
// bottom-trailing edge, green while the person is here, grey while away.

#include "design/DesignColor.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace plinket {

struct PersonFaceStandIn {
    QString name;
    std::optional<QImage> image;
    bool isHere = false;
    qreal size = 28;
    bool showsPresence = false;

    static constexpr QColor hereDot = DS::hex(0x7BC47F);
    static constexpr QColor awayDot = DS::hex(0xC8BDB3);
    static constexpr qreal ringWidth = 1.5;
    // The letter's size as a share of the face.
    static constexpr qreal letterShare = 0.56;

    // The letter shown for `name`: its first character, trimmed and in lower case; none (a heart)
    // for an empty name and for "you" and "your person".
    static std::optional<QString> initial(const QString &name);
    // The dot's circle on a face drawn in `circle`.
    static QRectF dotRect(const QRectF &circle);

    // Draws the face in `circle` (its size is the circle's, whatever `size` says); the shadow and
    // the dot reach a little past it.
    void paint(QPainter &painter, const QRectF &circle) const;

    bool operator==(const PersonFaceStandIn &o) const
    {
        return name == o.name && isHere == o.isHere && size == o.size && showsPresence == o.showsPresence &&
               image.has_value() == o.image.has_value() && (!image || image->cacheKey() == o.image->cacheKey());
    }
};

} // namespace plinket
