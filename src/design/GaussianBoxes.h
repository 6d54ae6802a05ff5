#pragma once

// The widths of three box blurs whose passes together come close to a Gaussian of σ (in pixels),
// after W. Jarosz; each width is odd. Shared by the shadows and the glass's blurs.

#include <array>

namespace plinket::DS {

std::array<int, 3> gaussianBoxWidths(double sigma);

} // namespace plinket::DS
