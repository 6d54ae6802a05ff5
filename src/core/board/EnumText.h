#pragma once

// Closed string enumerations: each enum E specialises EnumText<E> with its cases in
// declaration order and their exact raw texts. Unknown text never becomes a value.

#include <QDebug>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>

namespace plinket {

template <typename E>
struct EnumText; // specialise: static constexpr std::array<std::pair<E, const char *>, N> cases;

// Constrained to enumerations with EnumText, so that it never competes (through argument-dependent
// lookup) with QTest::toString for the other types of this namespace.
template <typename E>
    requires requires { EnumText<E>::cases; }
QString toString(E value)
{
    for (const auto &[e, text] : EnumText<E>::cases)
        if (e == value)
            return QString::fromLatin1(text);
    return {};
}

// Exact, case-sensitive match of a raw value.
template <typename E>
std::optional<E> enumFromString(QStringView text)
{
    for (const auto &[e, raw] : EnumText<E>::cases)
        if (text == QLatin1StringView(raw))
            return e;
    return std::nullopt;
}

template <typename E>
constexpr auto allCases()
{
    std::array<E, EnumText<E>::cases.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = EnumText<E>::cases[i].first;
    return out;
}

} // namespace plinket
