#pragma once

// The Linux clock events. A clock set is seen through a timerfd on CLOCK_REALTIME armed at an
// absolute time far in the future with TFD_TIMER_CANCEL_ON_SET: the kernel cancels such a timer
// whenever the realtime clock is set discontinuously, and its read then fails with ECANCELED;
// the timer is armed again after each. A zone change is seen by watching the folder that holds
// the zone link (/etc): the link /etc/localtime is replaced by rename or `ln -sf`, which a watch
// on the file itself never sees. Any change in the folder compares the system zone identifier
// with the one read before; only a different identifier is announced.

#include "platform/desktopsignals/SystemClockEvents.h"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QString>

#include <functional>

class QSocketNotifier;

namespace plinket {

class LinuxClockEvents final : public SystemClockEvents {
    Q_OBJECT
public:
    struct Options {
        // The folder whose changes may mean a new zone.
        QString zoneFolder = QStringLiteral("/etc");
        // Reads the system zone's identifier; the default asks QTimeZone, which reads the link.
        std::function<QByteArray()> zoneId;
    };

    explicit LinuxClockEvents(Options options, QObject *parent = nullptr);
    ~LinuxClockEvents() override;

    // True when either the timer or the folder watch works.
    bool isAvailable() const override;
    // The armed timer's descriptor, or -1 when the system refused one.
    int timerDescriptor() const { return m_timer; }

private:
    bool arm();
    void timerReadable();
    void folderChanged();

    Options m_options;
    int m_timer = -1;
    QSocketNotifier *m_notifier = nullptr;
    QFileSystemWatcher m_watcher;
    bool m_watching = false;
    QByteArray m_zone;
};

} // namespace plinket
