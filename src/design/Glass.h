#pragma once

// Glass: the translucent, faintly cream surface that the floating chrome sits on. This system has
// no glass material of its own, so every piece of glass is the frosted kind: a blur of what lies
// beneath (or a light veil), a tint fill by role, a light rim and a soft warm shadow.

#include <QColor>
#include <QDebug>

namespace plinket {

namespace DS::Glass {

inline constexpr QColor cream{0xFF, 0xF2, 0xEB};
// Tints of system glass; kept as tokens although the frosted glass uses fills of its own.
inline constexpr double creamAmount = 0.42;
inline constexpr double panelCreamAmount = 0.72;
inline constexpr double panelCreamFill = 0.55;
inline constexpr QColor ink{0x3A, 0x30, 0x2A};      // text and symbols on glass
inline constexpr QColor inkMuted{0x7A, 0x6B, 0x61}; // secondary text on glass
inline constexpr QColor rimTop{255, 255, 255, 217}; // white at 0.85
inline constexpr QColor rimBottom{255, 255, 255, 64}; // white at 0.25
inline constexpr QColor shadow{0x4A, 0x2F, 0x2F, 41}; // at 0.16
inline constexpr double barHeight = 52;
inline constexpr double controlSize = 40;
inline constexpr double corner = 26;
inline constexpr double panelCorner = 30;
inline constexpr double inset = 14;
inline constexpr double morph = 18;

// The frosted glass's own fill opacities (not the system-glass tints above).
inline constexpr double regularFill = 0.54;
inline constexpr double panelFill = 0.82;
inline constexpr double prominentFill = 0.92;
// The rim's stroke width and the shadow's blur radius and drop.
inline constexpr double rimWidth = 0.8;
inline constexpr double shadowRadius = 14;
inline constexpr double shadowDropY = 5;

} // namespace DS::Glass

// How a piece of glass is tinted. Two roles are equal when they are the same kind and, for
// prominent glass, their colours are equal too.
class GlassRole {
public:
    enum class Kind { prominent, regular, panel };

    static GlassRole prominent(const QColor &colour) { return GlassRole(Kind::prominent, colour); }
    static GlassRole regular() { return GlassRole(Kind::regular, {}); }
    static GlassRole panel() { return GlassRole(Kind::panel, {}); }

    Kind kind() const { return m_kind; }
    // The tint of prominent glass; invalid for the other kinds.
    QColor colour() const { return m_colour; }

    // The colour the frosted glass is filled with: cream at 0.54 (regular) or 0.82 (panel), the
    // prominent colour at 0.92 (its own opacity multiplied in).
    QColor fill() const;

    bool operator==(const GlassRole &o) const
    {
        return m_kind == o.m_kind && (m_kind != Kind::prominent || m_colour == o.m_colour);
    }

private:
    GlassRole(Kind kind, QColor colour) : m_kind(kind), m_colour(colour) {}
    Kind m_kind;
    QColor m_colour;
};

QDebug operator<<(QDebug d, const GlassRole &role);

} // namespace plinket
