#pragma once

// Reverse geocoding behind a seam: what is known about the place at a coordinate.

#include "core/presence/LocationRules.h"
#include "core/sync/Sleeping.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace plinket {

class PlaceNaming {
public:
    virtual ~PlaceNaming() = default;
    // The facts about the place at the raw coordinates; absent when nothing is known. Any thrown
    // error counts as nothing known to the caller; a cancelled call throws CancellationError.
    virtual QCoro::Task<std::optional<PlaceFacts>> place(double lat, double lon, CancelToken cancel = {}) = 0;
};

} // namespace plinket
