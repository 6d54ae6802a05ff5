#pragma once

// Note papers and the board's background presets. Identifiers are the six background words
// ("butter", "blush", "sage", "sky", "lilac", "oat"); lookups never fail: papers fall back to blush
// (and the paper after an unknown one is butter), presets to oat.

#include "design/DesignColor.h"
#include "core/board/Vocabulary.h"

#include <QHash>
#include <QLinearGradient>
#include <QString>

#include <array>

namespace plinket {

// The board's colours behind the items for one background.
struct BackgroundPreset {
    QColor base;    // the background colour
    QColor breathe; // the colour it slowly breathes toward
    double grain = 0; // paper grain laid over it (0 = none)

    // The six presets by identifier.
    static const QHash<QString, BackgroundPreset> &all();
    // all()[id], or the oat preset for an unknown identifier.
    static BackgroundPreset preset(const QString &id);
    static BackgroundPreset preset(BackgroundID id);

    bool operator==(const BackgroundPreset &) const = default;
};

namespace Paper {

// The paper cycle's order.
inline constexpr std::array<QLatin1String, 6> ids{QLatin1String("butter"), QLatin1String("blush"),
                                                  QLatin1String("sage"),   QLatin1String("sky"),
                                                  QLatin1String("lilac"),  QLatin1String("oat")};

inline constexpr QColor paperWhite = DS::hex(0xFFFDF8);
inline constexpr QColor tabShade = DS::hex(0xF3ECDF);
inline constexpr QColor sunYellow = DS::hex(0xF7DFA6);
inline constexpr QColor rainBlue = DS::hex(0xAFCDEA);
inline constexpr QColor cream = DS::hex(0xFAF3E3);
inline constexpr QColor creamEdge = DS::hex(0xE8DCC2);

// The note text colours the note editor offers, in order, as CSS hex strings and as colours.
inline constexpr std::array<QLatin1String, 6> textColorHexes{
    QLatin1String("#2f2a26"), QLatin1String("#c94a66"), QLatin1String("#c9781f"),
    QLatin1String("#3f7d4e"), QLatin1String("#2f6f9b"), QLatin1String("#7a4d9c")};
inline constexpr std::array<QColor, 6> textColors{DS::hex(0x2F2A26), DS::hex(0xC94A66), DS::hex(0xC9781F),
                                                  DS::hex(0x3F7D4E), DS::hex(0x2F6F9B), DS::hex(0x7A4D9C)};

// The six paper colours by identifier.
const QHash<QString, QColor> &papers();
// The paper's colour, blush for an unknown identifier.
QColor color(const QString &id);
// The paper's edge line: its colour at opacity 0.7.
QColor edge(const QString &id);
// The paper's colour as lower-case CSS hex ("#f4bfcb" for an unknown identifier).
QString hex(const QString &id);
// The identifier after `id` in ids, wrapping from oat to butter; butter after an unknown one.
QString next(const QString &id);
// The fold's shading from the top-leading to the bottom-trailing corner of whatever it fills
// (object bounding mode): the paper mixed 0.16 with black, then 0.1 with white, perceptually.
QLinearGradient foldGradient(const QString &id);

} // namespace Paper

namespace DS::Shell {
// The editor shell's surface for a background: its base mixed 0.42 toward white, perceptually.
QColor surface(const BackgroundPreset &preset);
// The shell's edge line: the base mixed 0.14 toward ink, perceptually.
QColor edge(const BackgroundPreset &preset);
} // namespace DS::Shell

} // namespace plinket
