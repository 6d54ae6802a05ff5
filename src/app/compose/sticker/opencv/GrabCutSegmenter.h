#pragma once

// The subject by GrabCut. This desktop has no subject segmentation of its own, and no Debian
// package ships a subject-segmentation model; the background-removal packages of the npm registry
// need an ONNX runtime and carry licence terms of their own, so none is a model we could vet and
// load offline. GrabCut needs no weights. It lifts one subject that stands clear of the frame's
// edges and differs from its surroundings: the outer band of the picture counts as background, so
// a subject cut by the frame loses it there; low contrast, hair and fur, several subjects and busy
// scenes cut poorly.

#include "app/compose/sticker/SubjectSegmenter.h"

namespace plinket {

class GrabCutSegmenter final : public SubjectSegmenter {
public:
    // GrabCut learns the colours and finds the subject on a rough copy at most roughSide long, in
    // `iterations` rounds; then one more round on a copy at most workingSide long settles the edge,
    // where only a band of edgeBand rough pixels either side of the rough edge is still open. All
    // rounds at 400 px cost three to four times as much, for a subject that differs from this one
    // by well under 1 % (tst_grabcut_segmenter compares them). The rectangle is inset from each
    // edge by rectInset of the side (at least 2 px).
    static constexpr int roughSide = 200;
    static constexpr int workingSide = 400;
    static constexpr double rectInset = 0.04;
    static constexpr int iterations = 5;
    static constexpr int edgeIterations = 1;
    static constexpr int edgeBand = 2;
    // GrabCut's colour models allow a colour next to no spread of its own, so a flat ground (a
    // sky, a wall, a drawing) learns from the outer band a model of one exact colour, which misses
    // the ground beside the subject: a JPEG ripples it there by a few levels, and the subject's
    // model would take those pixels in, up to 20 px of the picture wide. Faint fixed noise of this
    // spread (levels, standard deviation) on the copies GrabCut reads gives every model that much.
    static constexpr double colourSpread = 3;
    // No subject: the foreground covers less than this share of the picture, more than this share
    // of the rectangle, or its colours stand less than this apart from the rest's (Bhattacharyya
    // distance of 8-bin-a-channel histograms). GrabCut always parts a picture along its colours,
    // so a texture alone parts at a distance of about 0.6 (0.86 with strong colour waves), while a
    // coloured subject on it stands at 0.97.
    static constexpr double leastPictureShare = 0.01;
    static constexpr double mostRectShare = 0.90;
    static constexpr double leastDistance = 0.75;

    // The segmentation and the figures the thresholds judge.
    struct Reading {
        SoftMask mask;
        double pictureShare = 0; // foreground share of the whole picture
        double rectShare = 0; // foreground share of the rectangle
        double distance = 0; // Bhattacharyya distance, subject against the rest
    };
    // Nothing when GrabCut cannot run (a picture too small for its rectangle, or one GrabCut
    // refuses). A `rough` side at or above workingSide makes it all rounds at workingSide, in one
    // step.
    static std::optional<Reading> read(const QImage &picture, int rough = roughSide);
    static bool hasSubject(const Reading &reading);

    std::optional<SoftMask> subjectMask(const QImage &picture) const override;
    // Its edge is found on a copy at most workingSide long, and may miss by one pixel of it, and by
    // colourBleed more of the picture's own: a JPEG keeps colour at half resolution, so the
    // subject's runs into the ground beside it, and that ground goes to the subject.
    static constexpr double colourBleed = 2;
    double groundReach(QSize size) const override;
};

} // namespace plinket
