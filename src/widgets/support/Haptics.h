#pragma once

// Haptic feedback: this desktop has no haptic device, so perform() does nothing unless a performer
// is installed (tests install one that records the patterns and times asked for).

#include <functional>

namespace plinket::Haptics {

enum class Pattern { generic, alignment, levelChange };

// When the feedback should be felt: at once, or when the frame showing the change has been drawn
// (a drop that moves an item, a landing).
enum class Time { now, drawCompleted };

// Main thread.
void perform(Pattern pattern, Time time = Time::now);

// Replaces the performer; an empty function restores the silent one.
void setPerformer(std::function<void(Pattern, Time)> performer);

} // namespace plinket::Haptics
