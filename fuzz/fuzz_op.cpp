// Reads arbitrary text as a Op; what it reads must write and read back alike.

#include "FuzzCheck.h"
#include "core/board/Board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace plinket;
    fuzz::roundTrip<Op>(
        fuzz::text(data, size), [](std::string_view text) { return Wire::decode<Op>(text); },
        [](const Op &value) { return Wire::encode(value); });
    return 0;
}
