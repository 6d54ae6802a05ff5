#pragma once

// What the program's composition root hands every board, made quiet for a test: a power monitor
// the test switches by hand, an image store with no loaders, and city views that never photograph
// and watch no bus. environment() is a default environment that draws with them.

#include "FakeAmbientMotionMonitor.h"
#include "fakes/platform/FakeDesktopSignals.h"
#include "widgets/cityview/CityViewStore.h"
#include "widgets/support/BoardEnvironment.h"
#include "widgets/support/BoardImageStore.h"

namespace plinket::test {

struct ViewBackends {
    FakeAmbientMotionMonitor monitor;
    BoardImageStore images;
    FakeScreenSleepSource screenSleep;
    CityViewStore cityViews{[this] {
        CityViewStore::Dependencies deps;
        deps.sleep = &screenSleep;
        return deps;
    }()};

    BoardEnvironment environment()
    {
        BoardEnvironment env;
        env.ambientMonitor = &monitor;
        env.boardImages = &images;
        env.cityViews = &cityViews;
        return env;
    }
};

} // namespace plinket::test
