#pragma once

// Whether the screens are asleep: the screen saver is active (blanked or locked). Views that
// photograph or animate what nobody can see wait while it is.

#include <QDBusConnection>
#include <QObject>

#include <memory>

namespace plinket {

class ScreenSleepSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ScreenSleepSource() override = default;

    // False while no screen saver answers; then isAsleep() is false.
    virtual bool isAvailable() const = 0;
    virtual bool isAsleep() const = 0;

    // The screen-saver backend on `sessionBus`, or the null backend when that bus is not
    // connected. The choice is logged once per process.
    static std::unique_ptr<ScreenSleepSource> create(const QDBusConnection &sessionBus);

Q_SIGNALS:
    // Emitted on the object's thread, only when isAsleep() changes.
    void asleepChanged(bool asleep);
};

// Screens always awake: where no screen saver can be reached.
class NullScreenSleepSource final : public ScreenSleepSource {
    Q_OBJECT
public:
    using ScreenSleepSource::ScreenSleepSource;
    bool isAvailable() const override { return false; }
    bool isAsleep() const override { return false; }
};

} // namespace plinket
