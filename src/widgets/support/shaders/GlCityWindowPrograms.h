#pragma once

// The GLSL of GlCityWindow. Every pass draws one triangle over its target and reads its inputs by
// whole texels, with pixel row 0 the picture's top row (gl_FragCoord.y counts rows as the CPU does).

namespace plinket::WindowShaders::GlPrograms {

extern const char *const vertex;
// The sky, the moon and stars painted on the CPU, and the photo under the light: "cityWindow".
extern const char *const city;
// The lens's soft copy scaled down: an area average, as a smooth downscale makes it.
extern const char *const shrink;
// "windowLens" over the city, with the soft copy scaled back up bilinearly.
extern const char *const lens;

} // namespace plinket::WindowShaders::GlPrograms
