#pragma once

// The design tokens every view draws with: colours, sizes and durations in the DS namespaces.
// Lengths are logical pixels, durations seconds, angles degrees where the name says so.
// Fonts are in DesignFonts.h, motions in DesignMotion.h, elevation in DesignElevation.h.

#include "design/DesignColor.h"

#include <QSizeF>

#include <array>

namespace plinket::DS {

// Base colours.
inline constexpr QColor ink = hex(0x2B2622);
inline constexpr QColor inkMuted = hex(0x7A7168);
inline constexpr QColor thread = hex(0xC94A66);
inline constexpr QColor threadSoft = hex(0xF7E3E8);
inline constexpr QColor taupe = hex(0xB9AC9C);

// Small labels (the label style of DesignText.h).
inline constexpr qreal labelSize = 11;
inline constexpr qreal labelTracking = 1.76;

// The brass of the record disk's peg, light to dark.
inline constexpr std::array<QColor, 3> pegBrass{hex(0xF1D9A4), hex(0xC59A57), hex(0x8C6A35)};

// The typography of a note, shared by the note view and the web composer.
namespace NoteFace {
inline constexpr qreal size = 21;
inline constexpr qreal leading = 1.35;
inline constexpr qreal padding = 22;
inline constexpr qreal topPadding = 40;
// The note font's own line height as a multiple of its size. It includes the face's 250/1000 line
// gap, which Qt reports as QFontMetricsF::leading() (height() 21, lineSpacing() 26.25 at 21 px):
// lay lines out with lineSpacing() + NoteFace::lineSpacing, not with height().
inline constexpr qreal naturalLineHeight = 1.25;
// Extra spacing between lines in the native note view (2.1000000000000019: computed, never rounded).
inline constexpr qreal lineSpacing = size * (leading - naturalLineHeight);
// The composer page's font stack (77 characters).
inline constexpr char cssFontFamily[] = "\"Gaegu\", ui-rounded, -apple-system, BlinkMacSystemFont, system-ui, sans-serif";
// webFontFaceCSS() is in DesignFonts.h (it reads the bundle).
} // namespace NoteFace

// Shadows and lifts of board items; boardElevation() in DesignElevation.h picks among them.
namespace Elevation {
inline constexpr QColor contactColor = black(0.16);
inline constexpr qreal contactRadius = 1.4;
inline constexpr qreal contactY = 0.8;
inline constexpr QColor ambientColor = black(0.07);
inline constexpr qreal ambientRadius = 6;
inline constexpr qreal ambientY = 2.5;
inline constexpr qreal hoverLift = 1;
inline constexpr QColor hoverAmbientColor = black(0.09);
inline constexpr qreal hoverAmbientRadius = 10;
inline constexpr double hoverDuration = 0.15;
inline constexpr qreal draftLift = 2;
inline constexpr QColor draftAmbientColor = black(0.10);
inline constexpr qreal draftAmbientRadius = 12;
inline constexpr qreal draftAmbientY = 5;
inline constexpr qreal heldScale = 1.035;
inline constexpr qreal heldLift = 5;
inline constexpr QColor heldAmbientColor = black(0.17);
inline constexpr qreal heldAmbientRadius = 32;
inline constexpr qreal heldAmbientY = 18;
} // namespace Elevation

// The editor window's frame around the board. surface() and edge() are in DesignPaper.h.
namespace Shell {
inline constexpr qreal trayHeight = 72;
inline constexpr qreal margin = 30;
inline constexpr qreal footerHeight = 52;
inline constexpr qreal edgeWidth = 1;
inline constexpr qreal wellShadowRadius = 5;
inline constexpr qreal boardCornerRadius = 6;
inline constexpr qreal arrowSize = 15;
inline constexpr qreal arrowInset = 12;
inline constexpr qreal arrowOpacity = 0.38;
inline constexpr qreal titleSize = 26;
inline constexpr qreal titleOpacity = 0.5;
inline constexpr QSizeF swatchSize{30, 24};
inline constexpr qreal swatchCorner = 3.5;
inline constexpr qreal swatchFrame = 2.6;
inline constexpr qreal swatchBar = 1.5;
inline constexpr qreal swatchHoverScale = 1.12;
inline constexpr qreal swatchRingWidth = 2;
inline constexpr qreal swatchRingOffset = 3;
inline constexpr QColor wellShadow = black(0.1);
} // namespace Shell

// The stitched outline of a staged item.
namespace Draft {
inline constexpr QColor stitch = hex(0xC94A66, 0.9);
inline constexpr std::array<qreal, 2> dash{9, 6};
inline constexpr qreal lineWidth = 2.5;
inline constexpr qreal lift = 3;
inline constexpr double solidifyDuration = 0.3;
} // namespace Draft

// Kept for the namespace's readers; the item chrome draws its selection with its own measures.
namespace Selection {
inline constexpr QColor halo = hex(0xC94A66, 0.55);
inline constexpr qreal lineWidth = 3;
inline constexpr qreal cornerRadius = 8;
inline constexpr qreal inset = -7;
} // namespace Selection

// The window backdrop's colours and sizes; its styles are in DesignWindowStyles.h.
namespace Window {
inline constexpr QColor waitingSkyTop = hex(0xA9BFD9);
inline constexpr QColor waitingSkyBottom = hex(0xE3E2DC);
inline constexpr qreal captionSize = 22;
inline constexpr QColor captionInk = hex(0xFFFDF8, 0.94);
inline constexpr QColor captionShadow = hex(0x1E1A2D, 0.45);
inline constexpr qreal attributionSize = 9;
inline constexpr qreal faceDiameter = 40;
inline constexpr QColor curtainInk = hex(0x7A6E60);
inline constexpr qreal curtainSize = 30;
inline constexpr qreal curtainButtonSize = 15;
inline constexpr qreal askButtonSize = 13;
inline constexpr std::array<QColor, 12> skyPalette{
    hex(0x1E2244), hex(0x2C2F55), hex(0x5A4A62), hex(0x2B2622), hex(0x232846), hex(0x5C6190),
    hex(0xFFB866), hex(0xFFE6C2), hex(0xF6EFD9), hex(0xFBF7EF), hex(0x8D939F), hex(0xDAD8D2)};
inline constexpr qreal paintStrength = 0.55;
inline constexpr qreal paintRadius = 2;
inline constexpr qreal sharpen = 0.55;
} // namespace Window

// The wax bead of an unsent item and the editor's send seal.
namespace Wax {
inline constexpr qreal dotDiameter = 11;
inline constexpr QColor dotColor = thread;
// Kept for the namespace's readers; the bead is placed by the item chrome's own offset.
inline constexpr qreal dotOffset = 3;
inline constexpr double meltDuration = 0.3;
inline constexpr qreal sealDiameter = 40;
inline constexpr qreal pressScale = 0.92;
inline constexpr qreal stampScale = 1.12;
inline constexpr qreal stampRotation = 2;
} // namespace Wax

// The editor's drop well.
namespace Well {
inline constexpr qreal diameter = 56;
inline constexpr qreal proximity = 80;
inline constexpr qreal nearScale = 1.1;
inline constexpr qreal lidOpenDegrees = 20;
inline constexpr double fadeOut = 0.25;
} // namespace Well

namespace Delete {
inline constexpr qreal diameter = 22;
inline constexpr qreal glyph = 8.5;
} // namespace Delete

// A note's last hours and its fall.
namespace NoteLife {
inline constexpr double lettingGo = 7200;
inline constexpr qreal lettingGoTilt = 12;
inline constexpr qreal fallDrop = 140;
inline constexpr qreal fallTurn = 10;
inline constexpr qreal cornerTapeAngle = 42;
inline constexpr qreal cornerTapeInset = 16;
} // namespace NoteLife

// Corner radii of cards; distinct from the note papers of DesignPaper.h.
namespace Paper {
inline constexpr qreal cardCorner = 5;
inline constexpr qreal pageCorner = 4;
} // namespace Paper

namespace Photo {
inline constexpr QColor dateStamp = hex(0xFF8F3A);
} // namespace Photo

// Room tints; the board view mixes daylight toward lamplight with mixPerceptual().
namespace Room {
inline constexpr QColor daylight = rgbF(1.0, 0.996, 0.985);
inline constexpr QColor lamplight = rgbF(0.95, 0.895, 0.82);
} // namespace Room

} // namespace plinket::DS
