#pragma once

// The pen case: seven inks with the short tokens that drawn lines store, three nib widths, and the
// tokens of the drawing tools. Lines store the token and the width, never a colour.

#include "design/DesignColor.h"

#include <QHash>
#include <QList>
#include <QString>

namespace plinket::DS::Ink {

struct Marker {
    QString token; // stored in drawn lines; unique in the palette
    QString name;  // the human name, in English
    QColor color;

    // The name in the person's language.
    QString shownName() const;

    const QString &id() const { return token; }
    bool operator==(const Marker &) const = default;
};

struct Nib {
    QString name; // in English
    double width = 0; // stroke width

    // The name in the person's language.
    QString shownName() const;

    // Identity is the width: two nibs of one width are the same nib whatever their names.
    double id() const { return width; }
    bool operator==(const Nib &) const = default;
};

size_t qHash(const Marker &marker, size_t seed = 0);
size_t qHash(const Nib &nib, size_t seed = 0);

// thread, sun, sage, sky, lilac, chalk, charcoal.
const QList<Marker> &markers();
// fine 3, marker 6, bold 11.
const QList<Nib> &nibs();

inline constexpr char first[] = "thread"; // the marker in hand when the editor opens
inline constexpr double firstNib = 6.0;   // the "marker" nib
inline constexpr double eraserRadius = 12.0;
inline constexpr QColor glassShade = black(0.22);
inline constexpr qreal glassShadeRadius = 0.6;
// Each new point of a live line moves 1 − streamline of the way toward the pointer.
inline constexpr double streamline = 0.32;
inline constexpr qreal capDiameter = 22;
inline constexpr qreal capLift = 1.18;
inline constexpr qreal caseSpacing = 10;

// The colour of the marker whose token equals `token` exactly (case-sensitive); charcoal otherwise.
QColor color(const QString &token);
// True for "chalk" and "sun" only.
bool isPale(const QString &token);
// Seconds a line of `length` takes to draw itself in: length / 650 + 0.25, at least 0.4, at most 2.6
// (a length that is not a number gets 0.4).
double drawOnDuration(double length);

} // namespace plinket::DS::Ink
