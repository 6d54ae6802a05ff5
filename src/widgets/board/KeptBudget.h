#pragma once

// Which kept pictures make room for a new one under a budget of bytes: the least recently drawn go
// first, and none drawn since `freshSince`. Pictures that serve every minute (a clock card's
// surroundings) would otherwise push each other out in turn and be drawn again every minute, which
// costs more than never keeping the newcomer.

#include <QtGlobal>

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

namespace plinket {

struct KeptPicture {
    qint64 bytes = 0;
    double drawnAt = 0; // seconds, any epoch shared by all
};

// The indices of `kept` to let go so that `wanted` more bytes fit in `budget`, oldest first; none
// when they cannot fit.
inline std::optional<std::vector<size_t>> roomFor(qint64 wanted, const std::vector<KeptPicture> &kept, qint64 budget,
                                                  double freshSince)
{
    qint64 held = 0;
    for (const KeptPicture &picture : kept)
        held += picture.bytes;
    if (wanted > budget)
        return std::nullopt;
    std::vector<size_t> order(kept.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return kept[a].drawnAt < kept[b].drawnAt; });
    std::vector<size_t> going;
    for (size_t i : order) {
        if (held + wanted <= budget)
            break;
        if (kept[i].bytes == 0)
            continue;
        if (kept[i].drawnAt >= freshSince)
            return std::nullopt;
        going.push_back(i);
        held -= kept[i].bytes;
    }
    if (held + wanted > budget)
        return std::nullopt;
    return going;
}

} // namespace plinket
