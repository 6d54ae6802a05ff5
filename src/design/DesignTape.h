#pragma once

// The one strip of tape of the system: a tinted, hatched, sheened strip 22 high with torn ends, rotated
// about its centre. Item mounts, note tapes and label tapes only choose its style, angle, seed and length.

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QSizeF>
#include <QString>

class QPainter;

namespace plinket {

struct Tape {
    QString style = QStringLiteral("pin1"); // "masking", "pin1", "pin2", "pin3"; anything else draws as pin1
    double angle = 0;                       // degrees, clockwise positive on the y-down surface
    quint64 seed = 0;                       // chooses the torn ends
    qreal length = 74;                      // the strip's length; its height is always 22

    static constexpr QSizeF size{74, 22};
    static constexpr qreal height = 22;

    bool operator==(const Tape &) const = default;
};

namespace TapeDrawing {

// The style's tint before opacity: pin2 #B9D6C9, pin3 #F2D9AE, masking #EDE3CF, others #E9DCC3.
QColor tint(const QString &style);
// 0.9 for masking, 0.72 for every other style.
qreal opacity(const QString &style);
// The style a style string draws as ("pin1" for an unknown one).
QString canonicalStyle(const QString &style);

// The per-seed number in [0, 0.999] for key k (unsigned 64-bit arithmetic with wrap-around).
double tornUnit(quint64 seed, quint64 key);
// The torn strip in `rect`: straight top and bottom, each end's eight vertices (at sevenths of the
// height) pulled inward by 3.2 × tornUnit (left keys 31…38, right 62…69, top to bottom).
QPainterPath tornPath(quint64 seed, const QRectF &rect);
// The hatch in strip coordinates (0, 0)…(length, 22): lines from (x, 22) to (x + 22, 0) for x from −22
// while x < length, every 6.
QList<QLineF> hatchLines(qreal length);

// Paints the unrotated strip with its shadow, its top-left corner at (0, 0), uncached.
void paintStrip(QPainter &painter, const Tape &tape);
// Paints the tape centred on `center`, rotated by its angle. The unrotated image (shadow included) is
// cached per (style, seed, length, pixel scale) and drawn transformed.
void paint(QPainter &painter, const Tape &tape, const QPointF &center);
// The cached unrotated image at a pixel scale, and the offset of its top-left from the strip's.
QImage stripImage(const Tape &tape, qreal pixelScale, QPointF *origin = nullptr);

} // namespace TapeDrawing

} // namespace plinket
