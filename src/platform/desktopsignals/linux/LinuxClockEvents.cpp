/*
 * Turns a cancelled kernel timer and a changed folder into the two clock signals. The constructor
 * sets up both watches independently, so one can fail while the other goes on working. Afterwards
 * the event loop drives everything: timerReadable() tells a clock set from other wakes and arms
 * the timer again, and folderChanged() compares zone identifiers.
 */
#include "platform/desktopsignals/linux/LinuxClockEvents.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimeZone>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/timerfd.h>
#include <unistd.h>

namespace plinket {

Q_LOGGING_CATEGORY(lcLinuxClock, "com.vellumworks.plinket.app")

namespace {

// 2200-01-01: never reached in practice, and well inside the kernel's range (up to 2262).
constexpr time_t kFarFuture = 7258118400;

} // namespace

LinuxClockEvents::LinuxClockEvents(Options options, QObject *parent)
    : SystemClockEvents(parent), m_options(std::move(options))
{
    if (!m_options.zoneId)
        m_options.zoneId = [] { return QTimeZone::systemTimeZoneId(); };

    m_timer = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timer >= 0 && !arm()) {
        ::close(m_timer);
        // From here on -1 is what marks a missing timer, for isAvailable() and the destructor
        // alike.
        m_timer = -1;
    }
    if (m_timer >= 0) {
        m_notifier = new QSocketNotifier(m_timer, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &LinuxClockEvents::timerReadable);
    } else {
        qCWarning(lcLinuxClock, "clock events: no realtime timer (%s)", std::strerror(errno));
    }

    // Read before the watch begins, so that the first folder change has a value to be compared
    // with.
    m_zone = m_options.zoneId();
    m_watching = m_watcher.addPath(m_options.zoneFolder);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &LinuxClockEvents::folderChanged);
}

LinuxClockEvents::~LinuxClockEvents()
{
    // Deleted before the close, not left to QObject's cleanup of children, which would come later
    // and leave the notifier on a closed descriptor.
    delete m_notifier;
    if (m_timer >= 0)
        ::close(m_timer);
}

bool LinuxClockEvents::isAvailable() const
{
    return m_timer >= 0 || m_watching;
}

bool LinuxClockEvents::arm()
{
    // Cancel-on-set works only for an absolute timer.
    itimerspec setting{};
    setting.it_value.tv_sec = kFarFuture;
    return ::timerfd_settime(m_timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &setting, nullptr) == 0;
}

void LinuxClockEvents::timerReadable()
{
    std::uint64_t expirations = 0;
    const ssize_t got = ::read(m_timer, &expirations, sizeof expirations);
    if (got >= 0 || errno == EAGAIN)
        return; // expired (decades from now) or a spurious wake: nothing was set
    if (errno != ECANCELED) {
        qCWarning(lcLinuxClock, "clock events: reading the timer failed (%s)", std::strerror(errno));
        return;
    }
    // Armed before the signal, so that a clock set while listeners run is noticed too. If arming
    // fails, this change is still announced, but the notifier is turned off.
    if (!arm()) {
        qCWarning(lcLinuxClock, "clock events: re-arming the timer failed (%s)", std::strerror(errno));
        m_notifier->setEnabled(false);
    }
    Q_EMIT clockSet();
}

void LinuxClockEvents::folderChanged()
{
    const QByteArray zone = m_options.zoneId();
    if (zone == m_zone)
        return;
    m_zone = zone;
    Q_EMIT timeZoneChanged();
}

} // namespace plinket
