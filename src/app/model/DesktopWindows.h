#pragma once

// The controller of the desktop-level windows as the app model sees it: one window per screen,
// each showing the board. The launch makes the real controller and hands it to the model; until
// then the model has none. The windows follow the model's changes on their own (see the shell's
// BoardFeed); the model only opens and closes them.
//
// Called on the GUI thread; returns at once and cannot fail.

namespace plinket {

class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;

    // Nothing when unchanged. Enabling opens one window per screen and follows the screens;
    // disabling closes every window.
    virtual void setEnabled(bool enabled) = 0;
};

} // namespace plinket
