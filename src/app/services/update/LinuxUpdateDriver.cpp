/*
 * Meets a request for updates with a single explanatory window, reused while it exists.
 */
#include "app/services/update/LinuxUpdateDriver.h"

#include "app/services/update/AppUpdater.h"
#include "app/services/update/SystemUpdatesWindow.h"

namespace plinket {

LinuxUpdateDriver::~LinuxUpdateDriver()
{
    // The window is created without a parent, so it is deleted here; once closed, it has cleared
    // this pointer itself.
    delete m_window.data();
}

std::optional<QString> LinuxUpdateDriver::start()
{
    if (!m_said) {
        m_said = true;
        qCInfo(lcUpdate, "this build does not update itself: updates come with the system's packages");
    }
    return std::nullopt;
}

void LinuxUpdateDriver::checkForUpdates()
{
    if (!m_window)
        m_window = new SystemUpdatesWindow;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace plinket
