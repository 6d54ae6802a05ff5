#pragma once

// The type functions: one display face (Gaegu Bold) for display text, numerals and notes, and Nunito in
// three weights for body text and labels. Every face comes at a fixed size in logical pixels (never
// scaled with a text-size setting); sizes may be fractional, which DesignText.h draws true.

#include <QFont>
#include <QString>

namespace plinket::DS {

// The weights a caller may ask for; body() maps them to Nunito's three faces.
enum class Weight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// The family names the registered files give (Qt chooses faces by family and weight).
inline constexpr char displayFamily[] = "Gaegu";
inline constexpr char bodyFamily[] = "Nunito";

// Gaegu Bold at `size`; the weight is ignored.
QFont display(qreal size, Weight weight = Weight::regular);
// Gaegu Bold at `size`, for numerals.
QFont digits(qreal size);
// Gaegu Bold at `size`, for note text; the weight is ignored.
QFont note(qreal size, Weight weight = Weight::regular);
// Nunito: bold, heavy, black → Bold; semibold, medium → SemiBold; anything else → Regular.
QFont body(qreal size, Weight weight = Weight::regular);
// Nunito Bold at `size`.
QFont label(qreal size);
// The system's fixed-pitch font at `size`, DemiBold; registers nothing.
QFont dateStamp(qreal size);
// The width of one numeral of digits(size): size × 0.6; builds no font.
constexpr qreal digitAdvance(qreal size) { return size * 0.6; }

// The Nunito face a weight selects: 400, 600 or 700.
QFont::Weight bodyWeight(Weight weight);

// The logical pixel size a font of these functions was made at (its point size × 96 / 72, or its
// pixel size when one is set).
qreal logicalSize(const QFont &font);

namespace NoteFace {
// An @font-face rule embedding the bundle's Fonts/Gaegu-Bold.ttf (else Gaegu-Bold.ttf at its root) as
// Base64, for the note composer page; "" when the file is missing or unreadable. Built once.
const QString &webFontFaceCSS();
// The same from a given bundle folder, uncached.
QString webFontFaceCSS(const QString &bundleFolder);
} // namespace NoteFace

} // namespace plinket::DS
