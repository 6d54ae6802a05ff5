#include "widgets/support/Haptics.h"

namespace plinket::Haptics {

namespace {
std::function<void(Pattern)> &performer()
{
    static std::function<void(Pattern)> installed;
    return installed;
}
} // namespace

void perform(Pattern pattern)
{
    if (performer())
        performer()(pattern);
}

void setPerformer(std::function<void(Pattern)> p)
{
    performer() = std::move(p);
}

} // namespace plinket::Haptics
