/*
 * Hands each pattern and time to one replaceable process-wide callback, and does nothing while
 * that callback is empty.
 */
#include "widgets/support/Haptics.h"

namespace plinket::Haptics {

namespace {
std::function<void(Pattern, Time)> &performer()
{
    // Built on first use, whatever the order of static initialisation.
    static std::function<void(Pattern, Time)> installed;
    return installed;
}
} // namespace

void perform(Pattern pattern, Time time)
{
    if (performer())
        performer()(pattern, time);
}

void setPerformer(std::function<void(Pattern, Time)> p)
{
    performer() = std::move(p);
}

} // namespace plinket::Haptics
