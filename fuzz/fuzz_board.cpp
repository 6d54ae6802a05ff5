// Reads arbitrary text as a Board; what it reads must write and read back alike.

#include "FuzzCheck.h"
#include "core/board/Board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace plinket;
    fuzz::roundTrip<Board>(
        fuzz::text(data, size), [](std::string_view text) { return Wire::decode<Board>(text); },
        [](const Board &value) { return Wire::encode(value); });
    return 0;
}
