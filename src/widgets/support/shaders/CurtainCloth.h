#pragma once

// The curtain's linen at rest split in two: what the light does not change (the folds and the
// weave, two noise fields a pixel, the costly part) kept per device pixel, and the light laid over
// it (the room's lamp, the daylight through it, the tint), a few multiplications a pixel. A change
// of light relights the kept cloth in place of rendering "windowCurtain" again.

#include "widgets/support/ShaderLibrary.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace plinket::WindowShaders {

struct CurtainCloth {
    QSize pixels;
    qreal scale = 1;
    // What the cloth was made for: the curtain floats with the light, the time and the motion left out.
    std::vector<float> shape;
    // Row by row, a pixel each: how deep in a fold (high byte) and the weave's shade (low byte).
    std::vector<std::uint16_t> terms;

    bool isNull() const { return terms.empty(); }
    size_t bytes() const { return terms.size() * sizeof(std::uint16_t); }
};

// The curtain floats with what the light sets (entries 7–12, 14, 15), the breath phase and the
// motion flag zeroed: two lists with the same shape make the same cloth.
std::vector<float> curtainShape(const std::vector<float> &uniforms);

// The cloth of a "windowCurtain" call, whose motion flag is read as 0.
CurtainCloth curtainCloth(const ShaderCall &call);

// The picture "windowCurtain" makes of `call` with the motion flag off, from the cloth made for its
// size, scale and shape; null when the cloth was made for others. Each channel within one level of
// the full render's.
// Written into `into` where it is a picture of that size held nowhere else: the light of a curtain
// shown moves every couple of minutes, and fresh pages each cost a fault on first touch.
QImage curtainLit(const CurtainCloth &cloth, const ShaderCall &call, QImage into = {});

} // namespace plinket::WindowShaders
