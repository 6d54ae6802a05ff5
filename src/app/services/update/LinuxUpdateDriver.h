#pragma once

// The update driver of this system, where the package manager brings new versions: it starts,
// says once in the log that this build does not update itself, never reports an update, and a
// check the person asks for opens a small window that says where updates come from (one window,
// raised again when it is already open). Main thread.

#include "app/services/update/SystemUpdatesWindow.h"
#include "app/services/update/UpdateDriver.h"

#include <QPointer>

namespace plinket {

class LinuxUpdateDriver final : public UpdateDriver {
public:
    ~LinuxUpdateDriver() override;

    void setDelegate(Delegate *) override {}
    std::optional<QString> start() override;
    void checkInBackground() override {}
    void checkForUpdates() override;

    // The window of the last check, while it is open.
    SystemUpdatesWindow *window() const { return m_window; }

private:
    bool m_said = false;
    QPointer<SystemUpdatesWindow> m_window;
};

} // namespace plinket
