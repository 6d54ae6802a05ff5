#pragma once

#include <QDateTime>

#include <cstdint>
#include <functional>

namespace plinket {

// The room's wall clock in whole milliseconds since 1970; tests hand in their own.
using RoomClock = std::function<std::int64_t()>;

inline RoomClock systemRoomClock()
{
    return [] { return QDateTime::currentMSecsSinceEpoch(); };
}

} // namespace plinket
