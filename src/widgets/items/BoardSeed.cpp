#include "widgets/items/BoardSeed.h"

#include "core/board/Fnv1a.h"

#include <array>

namespace plinket::BoardSeed {

double unit(const QUuid &id, std::uint64_t salt)
{
    // The bytes straight from the fields (what toRfc4122 gives, without its allocation).
    std::array<char, 16> bytes{};
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(id.data1 >> (24 - 8 * i));
    bytes[4] = char(id.data2 >> 8);
    bytes[5] = char(id.data2);
    bytes[6] = char(id.data3 >> 8);
    bytes[7] = char(id.data3);
    for (int i = 0; i < 8; ++i)
        bytes[8 + i] = char(id.data4[i]);
    const std::uint64_t h = Fnv1a::littleEndian64(salt, Fnv1a::bytes(QByteArrayView(bytes.data(), 16)));
    return Fnv1a::unitInterval(h);
}

} // namespace plinket::BoardSeed
