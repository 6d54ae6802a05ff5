#pragma once

// Glass: the translucent, faintly cream surface that the floating chrome sits on. This system has
// no glass material of its own, so every piece of glass is the frosted kind: a blur of what lies
// beneath (or a light veil), a tint fill by role, a light rim and a soft warm shadow.

#include "design/DesignMotion.h"
#include "design/DesignTokens.h"

#include <QColor>
#include <QDebug>
#include <QImage>
#include <QRectF>

class QPainter;
class QPainterPath;

namespace plinket {

namespace DS::Glass {

inline constexpr QColor cream = hex(0xFFF2EB);
// Tints of system glass; kept as tokens although the frosted glass uses fills of its own.
inline constexpr double creamAmount = 0.42;
inline constexpr double panelCreamAmount = 0.72;
inline constexpr double panelCreamFill = 0.55;
inline constexpr QColor accent = DS::thread;         // the tint of prominent glass
inline constexpr QColor ink = hex(0x3A302A);       // text and symbols on glass
inline constexpr QColor inkMuted = hex(0x7A6B61);  // secondary text on glass
inline constexpr QColor rimTop = white(0.85);
inline constexpr QColor rimBottom = white(0.25);
inline constexpr QColor shadow = hex(0x4A2F2F, 0.16);
inline constexpr double barHeight = 52;
inline constexpr double controlSize = 40;
inline constexpr double corner = 26;
inline constexpr double panelCorner = 30;
inline constexpr double inset = 14;
inline constexpr double morph = 18;
// Glass panels and bars appearing.
inline constexpr Animation appear = Animation::of(Spring{0.42, 0.78});

// The frosted glass's own fill opacities (not the system-glass tints above).
inline constexpr double regularFill = 0.54;
inline constexpr double panelFill = 0.82;
inline constexpr double prominentFill = 0.92;
// The rim's stroke width and the shadow's blur radius and drop.
inline constexpr double rimWidth = 0.8;
inline constexpr double shadowRadius = 14;
inline constexpr double shadowDropY = 5;
// How far the shadow reaches past the shape: three σ of its blur (σ is the radius) and its drop.
inline constexpr double shadowReach = 3 * shadowRadius + shadowDropY;
// The frosting when nothing under the glass is known: a light veil in place of the blur.
inline constexpr QColor veil = white(0.25);
// Over a known backdrop, its blur is lightened a little, as a thin material is.
inline constexpr QColor blurVeil = white(0.12);

} // namespace DS::Glass

// How a piece of glass is tinted. Two roles are equal when they are the same kind and, for
// prominent glass, their colours are equal too.
class GlassRole {
public:
    enum class Kind { prominent, regular, panel };

    // Regular glass.
    GlassRole() = default;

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
    Kind m_kind = Kind::regular;
    QColor m_colour;
};

QDebug operator<<(QDebug d, const GlassRole &role);

// What lies under a piece of glass, when the caller has it: a picture of that area and the
// rectangle it covers in the painter's coordinates. The glass shows it blurred.
struct GlassBackdrop {
    QImage image;
    QRectF rect;
};

// Whether a piece of glass answers the pointer. Frosted glass has no such response: both draw
// alike; callers say which they mean so the choice stays visible where it is made.
enum class GlassResponse { none, interactive };

namespace DS {

// Paints frosted glass of `role` cut to `shape` (in the painter's coordinates), back to front: the
// blur material (the backdrop blurred, or a light veil without one), the role's fill, and the rim
// stroked 0.8 wide from white 0.85 at the top of the shape's bounds to white 0.25 at its bottom;
// under it all, the shadow #4A2F2F at 0.16, radius 14, 5 down. The shadow reaches past the shape.
void paintGlass(QPainter &painter, const QPainterPath &shape, const GlassRole &role,
                const GlassBackdrop *backdrop = nullptr, GlassResponse response = GlassResponse::none);
// The same in two steps, for a caller that draws the shadow outside its own bounds.
void paintGlassShadow(QPainter &painter, const QPainterPath &shape);
void paintGlassSurface(QPainter &painter, const QPainterPath &shape, const GlassRole &role,
                       const GlassBackdrop *backdrop = nullptr);

// A capsule in `rect`: semicircular ends on the shorter side (circular arcs stand for the smooth
// corners, which have no form here).
QPainterPath glassCapsule(const QRectF &rect);

// The blur of a backdrop picture: scaled down, blurred, scaled back up. Made once per picture
// (by its cacheKey()) and kept in a small cache.
QImage frostedBlur(const QImage &image);

// A Gaussian blur of σ = `radius` logical pixels (radius × the picture's device pixel ratio in its own
// pixels), as behind a page laid over a window. What lies outside the picture counts as transparent,
// so the edges fade rather than repeat their last pixels. The result has the picture's size and
// ratio, premultiplied; a radius under half a pixel gives the picture as it is. A wide blur is made
// on a copy reduced to about three pixels per σ and scaled back up, which its smoothness hides. Not
// cached: the caller keeps what it reuses.
QImage blurred(const QImage &image, qreal radius);

} // namespace DS

} // namespace plinket
