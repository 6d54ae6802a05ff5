#pragma once

// Haptic feedback: this desktop has no haptic device, so perform() does nothing unless a performer
// is installed (tests install one that records the patterns asked for).

#include <functional>

namespace plinket::Haptics {

enum class Pattern { generic, alignment, levelChange };

// Main thread.
void perform(Pattern pattern);

// Replaces the performer; an empty function restores the silent one.
void setPerformer(std::function<void(Pattern)> performer);

} // namespace plinket::Haptics
