// Reads arbitrary text as a ServerMessage; what it reads must write and read back alike.

#include "FuzzCheck.h"
#include "core/sync/Messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace plinket;
    fuzz::roundTrip<ServerMessage>(
        fuzz::text(data, size), [](std::string_view text) { return Wire::decode<ServerMessage>(text); },
        [](const ServerMessage &value) { return Wire::encode(value); });
    return 0;
}
