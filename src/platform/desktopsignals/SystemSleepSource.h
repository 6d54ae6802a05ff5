#pragma once

// The machine going to sleep and waking up again (suspend, hibernate). Whoever keeps things placed
// on the screens puts them back after a wake.

#include <QDBusConnection>
#include <QObject>

#include <memory>

namespace plinket {

class SystemSleepSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SystemSleepSource() override = default;

    // False where nothing reports sleep; then neither signal is ever emitted.
    virtual bool isAvailable() const = 0;

    // logind on `systemBus`, or the null backend when that bus is not connected. The choice is
    // logged once per process.
    static std::unique_ptr<SystemSleepSource> create(const QDBusConnection &systemBus);

Q_SIGNALS:
    // Emitted on the object's thread.
    void goingToSleep();
    void woke();
};

// Never sleeps: where no login manager can be reached.
class NullSystemSleepSource final : public SystemSleepSource {
    Q_OBJECT
public:
    using SystemSleepSource::SystemSleepSource;
    bool isAvailable() const override { return false; }
};

} // namespace plinket
