#pragma once

// One person as a round face: their picture filling the circle, else the first letter of their name
// (a heart for no name and for the names given to someone without one) in the thread colour on its
// soft tint; a white ring and a small shadow; with presence shown, a dot at the bottom-trailing edge,
// green while they are here, taupe while away. Every measure follows from the face's size.
//
// `PersonFace` is a plain value drawn by paint(); `PersonFaceView` shows one as a widget, easing the
// dot's colour when the person comes or goes.

#include "design/DesignColor.h"
#include "widgets/support/AnimatedValue.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace plinket {

struct PersonFace {
    QString name;
    std::optional<QImage> image;
    bool isHere = false;
    qreal size = 28;
    bool showsPresence = false;

    static constexpr QColor hereDot = DS::hex(0x7BC47F);
    static constexpr QColor awayDot = DS::hex(0xC8BDB3);
    static constexpr qreal ringOpacity = 0.9;
    static constexpr qreal shadowRadius = 3;
    static constexpr QPointF shadowOffset{0, 1};
    static inline const QString heart = QStringLiteral("\u2665");

    // A name trimmed of spaces and tabs only: a line break is kept and shown.
    static QString trimBlanks(const QString &name);
    // The letter shown for `name`: trimmed of spaces and tabs, its first grapheme in lower case; the
    // heart for an empty name and for "you" and "your person".
    static QString initial(const QString &name);
    // What a screen reader says: the name, and ", here" while here.
    static QString accessibleName(const QString &name, bool isHere);

    static qreal ringWidth(qreal size) { return std::max(size * 0.06, 1.5); }
    static qreal dotDiameter(qreal size) { return size * 0.3; }
    static qreal dotRingWidth(qreal size) { return std::max(size * 0.05, 1.2); }
    static qreal letterSize(qreal size) { return size * 0.56; }
    // How far the letter is lifted from the circle's middle.
    static qreal letterLift(qreal size) { return size * 0.02; }
    // Whether the display face draws every character of `letter` itself.
    static bool displayFaceHas(const QString &letter, qreal size);
    // The face `letter` is drawn in: the display face where it has the letter, else the body face
    // in bold where that has it (an accented letter), else the display face with the system's
    // stand-ins (the heart, a letter of another script).
    static QFont letterFont(const QString &letter, qreal size);
    // The dot's circle on a face drawn in `circle`: in its bottom-trailing corner, then a little out.
    static QRectF dotRect(const QRectF &circle);
    // The dot's fill at `hereness` (0 away, 1 here; between while easing).
    static QColor dotColor(qreal hereness);
    // How far the ring, the shadow and the dot reach past the circle.
    static qreal outsideMargin(qreal size);

    // Draws the face in `circle` (its size is the circle's; `size` is for the widget's measure).
    // `hereness` overrides the dot's colour while it eases.
    void paint(QPainter &painter, const QRectF &circle, std::optional<qreal> hereness = std::nullopt) const;

    bool operator==(const PersonFace &o) const
    {
        return name == o.name && isHere == o.isHere && size == o.size && showsPresence == o.showsPresence &&
               image.has_value() == o.image.has_value() && (!image || image->cacheKey() == o.image->cacheKey());
    }
};

class PersonFaceView : public QWidget {
    Q_OBJECT
public:
    explicit PersonFaceView(PersonFace face = {}, QWidget *parent = nullptr);

    const PersonFace &face() const { return m_face; }
    // A change of isHere eases the dot's colour; anything else shows at once.
    void setFace(PersonFace face);
    // The dot's motion: a child of the view, so whoever settles a screen's motions finds it.
    AnimatedValue &hereness() { return m_hereness; }
    // The circle inside the widget (the rest is the room for the shadow and the dot).
    QRectF circle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PersonFace m_face;
    AnimatedValue m_hereness;
};

} // namespace plinket
