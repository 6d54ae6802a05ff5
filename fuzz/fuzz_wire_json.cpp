// The JSON layer under every decoder: any text it takes is written back compact and reads back
// as the same document.

#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace plinket;
    fuzz::roundTrip<Json>(
        fuzz::text(data, size), [](std::string_view text) { return Wire::parse(text); },
        [](const Json &value) { return Wire::dump(value); });
    return 0;
}
