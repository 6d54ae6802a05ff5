#pragma once

// The blur of a picture out to another pixel ratio than its own, for a picture taken small.

#include "design/Glass.h"

namespace plinket::DS {

// DS::blurred with the result at `ratio` device pixels per logical pixel whatever the picture's own
// (its logical size kept): a picture taken small, since a wide blur leaves nothing of its detail,
// comes back at the screen's ratio, the enlargement done with the blur's own. Without a blur (a
// radius under half a pixel of the picture) only the enlargement. Null for a ratio of 0 or less.
QImage blurred(const QImage &image, qreal radius, qreal ratio);
// The same into `out`, whose memory is used again when it has the result's size and is not shared:
// for a blur made anew on every frame of a motion.
void blurred(const QImage &image, qreal radius, qreal ratio, QImage &out);

} // namespace plinket::DS
