#pragma once

// Whether a StatusNotifier host (a panel that shows tray icons) is on the session bus. Qt decides
// once, at the first tray query of the process, whether a host exists and keeps that answer, so
// whoever makes a tray icon waits for this watch: it follows "org.kde.StatusNotifierWatcher" on
// the bus and reads its IsStatusNotifierHostRegistered property, or hears its
// StatusNotifierHostRegistered signal. Every D-Bus call here is asynchronous. Main thread.

#include <QDBusConnection>
#include <QObject>

#include <memory>

class DBusProperties;
class QDBusServiceWatcher;
class StatusNotifierWatcher;

namespace plinket {

// Tells when a StatusNotifier host is on `bus`; once true it stays true.
class StatusNotifierHostWatch final : public QObject {
    Q_OBJECT
public:
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

    explicit StatusNotifierHostWatch(const QDBusConnection &bus, QObject *parent = nullptr);
    ~StatusNotifierHostWatch() override;

    bool hasHost() const { return m_hasHost; }

Q_SIGNALS:
    // Once, when a host is first seen.
    void hostAvailable();
    // Once, when the first answer found no host.
    void noHostYet();

private:
    void ask();
    void setHost();

    QDBusServiceWatcher *m_services = nullptr;
    std::unique_ptr<StatusNotifierWatcher> m_watcher;
    std::unique_ptr<DBusProperties> m_properties;
    bool m_hasHost = false;
    bool m_answered = false;
};

} // namespace plinket
