#pragma once

// The app model's desktop windows over the views' library's controller: the controller knows
// screens and roots, the model only flips the setting. Main thread.

#include "widgets/desktop/WallpaperController.h"
#include "app/model/DesktopWindows.h"

namespace plinket {

class WallpaperWindows final : public DesktopWindows {
public:
    // The controller must outlive this adapter.
    explicit WallpaperWindows(WallpaperController &controller) : m_controller(controller) { }
    void setEnabled(bool enabled) override { m_controller.setEnabled(enabled); }

private:
    WallpaperController &m_controller;
};

} // namespace plinket
