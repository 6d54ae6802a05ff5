#pragma once

// A place for tests that only look at where it is.

#include "core/sync/Here.h"

namespace plinket::test {

inline Here hereAt(double lat, double lon)
{
    Here h;
    h.lat = lat;
    h.lon = lon;
    h.label = QStringLiteral("somewhere");
    return h;
}

} // namespace plinket::test
