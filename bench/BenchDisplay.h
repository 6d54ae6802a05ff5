#pragma once

// An X server of the bench's own (Xvfb with openbox) at a size for the scale, and the environment
// the program's windows run in there: the xcb platform, the web engine without its sandbox, and
// the scale factor. Call before the application is made; a failure is printed.

#include "support/ManagedDisplay.h"
#include "widgets/cityview/CityRenderer.h"

#include <cstdio>

namespace plinket::bench {

inline bool startBenchDisplay(test::ManagedDisplay &display, int scale)
{
    if (const QString failure = display.start(scale == 2 ? QStringLiteral("2800x1900x24") : QStringLiteral("1600x1000x24"));
        !failure.isEmpty()) {
        std::printf("no X server: %s\n", qPrintable(failure));
        return false;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (scale == 2)
        qputenv("QT_SCALE_FACTOR", "2");
    CityRenderer::prepareWebEngine();
    return true;
}

} // namespace plinket::bench
