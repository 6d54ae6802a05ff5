#pragma once

// The lens look of a window style through which a pane's city view is seen. A plain value.

#include "design/DesignWindowStyles.h"

#include <QDebug>

namespace plinket {

struct WindowLens {
    double focus = 0;
    double warmth = 0;
    double fade = 0;
    double halation = 0;

    static WindowLens of(const DS::Window::Style &style) { return {style.focus, style.warmth, style.fade, style.halation}; }
    // All four zero: the pane is drawn without a lens.
    bool isNone() const { return focus == 0 && warmth == 0 && fade == 0 && halation == 0; }

    bool operator==(const WindowLens &) const = default;
};

// A zero of either sign hashes alike, as it compares.
size_t qHash(const WindowLens &lens, size_t seed = 0) noexcept;
QDebug operator<<(QDebug d, const WindowLens &lens);

} // namespace plinket
