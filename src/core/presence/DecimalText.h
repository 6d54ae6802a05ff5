#pragma once

// Numbers written the way people and peers read them back: the shortest decimal that parses
// to the same 64-bit float, and rounding to a fixed number of decimals.

#include <QString>

#include <cstdint>
#include <optional>

namespace plinket::DecimalText {

// The shortest decimal that reads back as the same double. A whole number keeps ".0" (3 gives
// "3.0"), negative zero is "-0.0"; magnitudes below 1e-4 or from 2^53 up use an exponent with at
// least two digits ("1e-05", "1e+16"); not-a-number is "nan", infinities "inf" and "-inf".
QString shortest(double value);

// round(value × 10^decimals) ÷ 10^decimals with halves away from zero, in double arithmetic.
double rounded(double value, int decimals);

// The whole part of value × scale (towards zero) when it is finite and fits a signed 64-bit
// integer; absent otherwise, so that no outside number is ever cast out of range.
std::optional<std::int64_t> truncatedInt64(double value, double scale = 1.0);

// The whole text as a decimal floating-point number (no surrounding space, no trailing junk);
// absent when the text is anything else.
std::optional<double> parseDouble(const QString &text);

} // namespace plinket::DecimalText
