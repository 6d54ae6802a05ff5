#pragma once

// A small inked weather pictogram for one sky: a sun, a cloud with a peeking sun, a rain cloud, a
// crescent moon with stars, a fog cloud, a snow cloud or a storm cloud. Each is a fixed drawing on
// a 64 × 64 grid (x right, y down) scaled to the glyph's side: colour fills set slightly off their
// ink outlines, then the outlines, then the outlines once more, faint and shifted.

#include "core/sync/Weather.h"

#include <QGraphicsObject>
#include <QPointF>
#include <QString>

#include <vector>

class QPainter;

namespace plinket {

class SkyGlyph : public QGraphicsObject {
    Q_OBJECT
public:
    SkyGlyph(Sky sky, qreal size, QGraphicsItem *parent = nullptr);

    Sky sky() const { return m_sky; }
    qreal size() const { return m_size; }
    void setSky(Sky sky);
    void setSize(qreal size);

    // The accessible name: "clear", "cloudy", "raining", "clear night", "foggy", "snowing" or
    // "thunderstorm", whatever code lies behind the sky.
    QString accessibleName() const { return label(m_sky); }
    static QString label(Sky sky);

    // Draws the pictogram into the square (0, 0, size, size) of the painter's coordinates. A size
    // of 0 (or less) draws nothing. Main thread (the fonts and paths are shared, built once).
    static void draw(QPainter &painter, Sky sky, qreal size);
    // Where draw() puts ink for `sky` at `size`: the grid's square grown by whatever reaches past
    // it (the storm's bolt, with its outline, runs below the grid's bottom edge).
    static QRectF inkRect(Sky sky, qreal size);

    // The points of a circle from `from` to `to` degrees (from +x toward +y), at most 3° apart:
    // n + 1 points for n = max(2, ⌈|to − from| / 3⌉), both ends included.
    static std::vector<QPointF> arc(QPointF center, qreal radius, qreal from, qreal to);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    Sky m_sky;
    qreal m_size;
};

} // namespace plinket
