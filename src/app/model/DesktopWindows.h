#pragma once

// The controller of the desktop-level windows as the app model sees it: one window per screen,
// each showing the board. The launch makes the real controller and hands it to the model; until
// then the model has none and refreshes nothing.
//
// Both calls are made on the GUI thread, return at once and cannot fail.

namespace plinket {

class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;

    // Builds every open desktop window's board again from the model's current state. Opens and
    // closes no window; does nothing while none is open.
    virtual void refresh() = 0;
    // Nothing when unchanged. Enabling opens one window per screen and follows the screens;
    // disabling closes every window.
    virtual void setEnabled(bool enabled) = 0;
};

} // namespace plinket
