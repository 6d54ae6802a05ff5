#pragma once

// The steps of a sticker cut, each on its own so tests can reach them. Pictures are premultiplied
// RGBA8888 in sRGB at the working size; rectangles are in its pixels, origin top left.

#include "app/compose/sticker/StickerCutter.h"
#include "app/compose/sticker/SubjectSegmenter.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <optional>

namespace plinket::stickersteps {

inline constexpr int workingSide = 1600; // longer side of the decoded picture
inline constexpr int stickerSide = 800; // longer side of the sticker
inline constexpr qsizetype mostPNGBytes = 1'800'000;
inline constexpr int leastRetryTarget = 320; // no smaller step is tried at or below this

// How the subject was found: a mask at the working size (1 subject), its box, whether the
// picture's own edge is already white (no rim is added then), and, for a segmenter's mask of an
// opaque picture, how far inside the mask's whole part the picture's ground may still lie (pixels):
// none for the picture's own alpha, whose edge holds no ground.
struct Cut {
    SoftMask mask;
    QRect subjectRect;
    bool whiteEdge = false;
    std::optional<double> groundReach;
};

// The cut along the picture's own alpha; nothing when it has no alpha channel or is all but
// opaque (under 2 % transparent). Throws Failure::noSubject when the opaque part spans under 9
// pixels either way, or there is none.
std::optional<Cut> ownCut(const QImage &picture, bool hasAlpha);
// Whether the band just inside the silhouette (alpha ≥ 128) is white, by a 3-4 chamfer distance
// from the transparent pixels and the border. `pixels` is premultiplied RGBA, rows from the top.
bool hasWhiteEdge(const uchar *pixels, int width, int height, qsizetype bytesPerLine, int ring);
// The box of the mask's values above 0.5; nothing when there are none.
std::optional<QRect> subjectBox(const SoftMask &mask);
// The cut by a segmenter's mask (taken over: a working picture's worth of values), which may take
// in the ground up to `groundReach` pixels inside its whole part. Throws Failure::noSubject when
// its box is 8 pixels or less either way, or empty.
Cut segmentedCut(SoftMask mask, double groundReach = 0);

// The rim's width: 0 on a white edge, else the larger of 7 and 0.034 × the box's longer side.
double rimWidth(const Cut &cut);
// The crop around the subject's box for a rim: grown by 1.5 × rim + 3, widened out to whole
// pixels. May reach past the picture, into the canvas's margin.
QRect cropRect(const QRect &subjectRect, double rim);
// Every pixel within Euclidean distance `radius` of a mask value above 0.5 is 1, the rest 0.
SoftMask dilated(const SoftMask &mask, double radius);

// The subject through its mask over a white rim of width `rim` (none at 0), cropped to
// cropRect(cut.subjectRect, rim). Over a segmented cut's edge, out to its ground reach inside, the
// subject's colours are those from further in, so none of the ground's shows along it.
QImage cutOut(const QImage &picture, const Cut &cut, double rim);
// The size the cropped picture is drawn at for a target longer side.
QSize sizeFor(QSize cropped, int target);
// The sticker at its size steps: 800 px at most, made smaller by 0.85 a step while the PNG is
// over the byte limit and the target over 320. Throws Failure::unreadable when the encoder fails.
Sticker sized(const QImage &cropped, const StickerCutter::PngEncoder &encode);

} // namespace plinket::stickersteps
