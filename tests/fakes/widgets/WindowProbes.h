#pragma once

// Small helpers of the window's picture tests.

#include "widgets/support/ShaderLibrary.h"

#include <QColor>

#include <cstdlib>

namespace plinket::test {

// As in a program built without the window's shader library.
inline void withoutWindowShaders()
{
    ShaderLibrary::setShaderOverride(std::nullopt);
    ShaderLibrary::setBundleHoldsLibraryForTesting(false);
}

// Each of red, green and blue within `tolerance` (alpha not compared).
inline bool colourNear(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace plinket::test
