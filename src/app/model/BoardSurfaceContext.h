#pragma once

// What every board the shell shows draws with besides the model: the image store, the city views
// and the power monitor the shell made once, and the environment the app keeps up to date (reduce
// motion, clock), read anew each time a board is given its inputs.

#include "widgets/support/BoardBackdrop.h"
#include "widgets/support/BoardEnvironment.h"

#include <functional>
#include <memory>

namespace plinket {

class AmbientMotionMonitor;
class BoardImageStore;
class CityViewStore;

struct BoardSurfaceContext {
    BoardImageStore *images = nullptr;
    CityViewStore *cityViews = nullptr;
    // Empty: a default BoardEnvironment.
    std::function<BoardEnvironment()> environment;
    // What each new board paints behind its items; empty: the painted window the board view makes
    // itself, which does not know when the screens sleep.
    std::function<std::unique_ptr<BoardBackdrop>()> makeBackdrop;
    // Every board's watch on the power state.
    AmbientMotionMonitor *ambientMonitor = nullptr;

    // The environment with the stores and the monitor filled in and the ambient switch set.
    BoardEnvironment environmentFor(bool ambientEnabled) const
    {
        BoardEnvironment out = environment ? environment() : BoardEnvironment{};
        out.boardImages = images;
        out.cityViews = cityViews;
        out.ambientMonitor = ambientMonitor;
        out.ambientEnabled = ambientEnabled;
        return out;
    }
};

} // namespace plinket
