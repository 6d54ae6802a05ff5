/*
 * Turns doubles into decimal text and back, and narrows doubles to 64-bit integers. shortest()
 * takes its digits and exponent from std::to_chars and lays them out itself, while parseDouble()
 * reads through std::from_chars, so neither depends on the locale. The functions share no state,
 * and input they cannot convert comes back as an absent value instead of an exception.
 */
#include "core/presence/DecimalText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace plinket::DecimalText {

namespace {
constexpr double kTwoPow53 = 9007199254740992.0;
constexpr double kDecimalInt64Lower = -9223372036854775808.0; // -2^63
// The largest signed 64-bit integer, 2^63 - 1, has no exact double, so the upper bound is 2^63
// itself and is compared exclusively.
constexpr double kDecimalInt64UpperExclusive = 9223372036854775808.0; // 2^63
} // namespace

QString shortest(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest round-trip digits in scientific form: "d.ddde±x".
    char buffer[64];
    // Without a precision argument to_chars gives the fewest digits that still round-trip. The
    // sign is left out here and put back when out is started.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const auto ePos = scientific.find('e');
    std::string digits = scientific.substr(0, ePos);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    // stoi reads the signed rest after the "e", so "1.5e+03" leaves the digits "15" and the
    // exponent 3.
    const int exponent = std::stoi(scientific.substr(ePos + 1));

    std::string out = value < 0 ? "-" : "";
    const double magnitude = std::fabs(value);
    if (magnitude < 1e-4 || magnitude >= kTwoPow53) {
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        const std::string exp = std::to_string(std::abs(exponent));
        out += (exp.size() < 2 ? "0" : "") + exp;
    } else if (exponent < 0) {
        // 0.00123 has the digits "123" and the exponent -3, so two zeros follow the point before
        // the digits.
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        // 1500 has the digits "15" and the exponent 3: four whole digits, so two zeros are added
        // for "1500.0". 12.5 has "125" and 1, so the point goes after the second digit.
        const auto wholeDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= wholeDigits)
            out += digits + std::string(wholeDigits - digits.size(), '0') + ".0";
        else
            out += digits.substr(0, wholeDigits) + "." + digits.substr(wholeDigits);
    }
    return QString::fromLatin1(out.c_str());
}

double rounded(double value, int decimals)
{
    const double factor = std::pow(10.0, decimals);
    return std::round(value * factor) / factor; // std::round: halves away from zero
}

std::optional<std::int64_t> truncatedInt64(double value, double scale)
{
    const double whole = std::trunc(value * scale);
    // The range is checked before the cast because casting a double that does not fit is undefined
    // behaviour in C++.
    if (!std::isfinite(whole) || whole < kDecimalInt64Lower || whole >= kDecimalInt64UpperExclusive)
        return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

std::optional<double> parseDouble(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return std::nullopt;
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    // from_chars refuses a leading "+", which a decimal number may carry.
    const char *start = (*begin == '+') ? begin + 1 : begin;
    // A lone "+" leaves nothing to read. "+-5" must be refused here, because from_chars would
    // accept the "-5" left after the plus.
    if (start == end || (*start == '-' && begin != start))
        return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(start, end, value);
    // from_chars stops at the first character it cannot use, so "1.5x" is caught by the end check.
    // "1e999" is caught by the error code.
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

} // namespace plinket::DecimalText
