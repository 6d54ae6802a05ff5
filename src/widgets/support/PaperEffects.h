#pragma once

// The two paper effects of the board, as colour functions over what a painter has drawn: grain (a
// fine speckle that lightens and darkens) and tooth (the faint fibres of the paper, darkening
// only). Each is a function of the pixel's colour, its position in the painter's own (logical)
// coordinates and two numbers, so a turned item keeps its tooth where it was on the paper.
//
// Both draw a cached noise tile in SourceAtop mode: the colour moves toward white or black by the
// tile's alpha times the strength, and the alpha of every pixel is kept. A strength of 0 (or one
// that is not a number) leaves every pixel exactly as it was.

#include <QRectF>

class QImage;
class QPainter;

namespace plinket::PaperEffects {

// paperGrain(intensity, seed) over `area`: intensity is the most a pixel moves (0.06 = 6 %).
void grain(QPainter &painter, const QRectF &area, float intensity, float seed);

// paperTooth(seed, amount) over `area`: amount 1 darkens the deepest pores by at most 12.5 %, the paper around them by 2 to 6 %.
void tooth(QPainter &painter, const QRectF &area, float seed, float amount);

// The tiles the effects draw, made afresh (the effects keep theirs in a bounded cache, once per
// effect, seed and device pixel ratio). Premultiplied ARGB, with the ratio set.
QImage grainTile(float seed, qreal devicePixelRatio);
QImage toothTile(float seed, qreal devicePixelRatio);

} // namespace plinket::PaperEffects
