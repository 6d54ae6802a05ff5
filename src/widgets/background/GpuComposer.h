#pragma once

// Where the panes' composites run: on the GPU through an OpenGL 3.3 core context of their own, or
// on the CPU. The choice is made once, at start: a context can be made offscreen, the programs
// build, and a small probe pane comes out as the CPU makes it; it is logged once ("window:
// composites on the gpu (<renderer>)" / "window: composites on the cpu (<why>)"). PLINKET_WINDOW_GPU=0
// keeps the CPU; a software renderer (Mesa's llvmpipe) is taken only with PLINKET_WINDOW_GPU=1. The
// CPU stays the reference: a GPU that fails later is left for good, and said once.
//
// The context lives on a thread of its own; any thread may ask for a composite and waits for it.

#include "widgets/support/ShaderLibrary.h"
#include "widgets/support/shaders/CityTerms.h"

#include <QImage>
#include <QString>

#include <optional>

namespace plinket {

namespace GpuComposer {

// How far the GPU's composite may lie from the CPU's, in 8-bit channel steps: at most this much at
// any channel, and this much on average over all of them.
inline constexpr int maxStep = 3;
inline constexpr double meanStep = 0.05;

// Starts the choice; main thread, with the application made. Returns at once; composites asked
// for before the choice is made run on the CPU. A second call does nothing.
void start();
// Ends the GPU's thread and frees its context; main thread, before the application goes. start()
// may be called again after it.
void stop();
// Waits for the choice (benches and tests) and tells whether composites run on the GPU.
bool waitForChoice();
// Whether composites run on the GPU now.
bool onGpu();
// What the choice said: the renderer's name on the GPU, else why not.
QString choice();

// The composite of a "cityWindow" call with `lens` over it or none, as the CPU's within the
// tolerance above; none when composites run on the CPU (the caller then makes it there).
std::optional<QImage> composite(const ShaderCall &city, std::optional<WindowShaders::LensLook> lens);

} // namespace GpuComposer

} // namespace plinket
