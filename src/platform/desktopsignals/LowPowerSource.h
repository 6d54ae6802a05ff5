#pragma once

// Whether the computer is saving power (the desktop's power profile is "power-saver"). Self-running
// motion pauses while it is.

#include <QDBusConnection>
#include <QObject>

#include <memory>

namespace plinket {

class LowPowerSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~LowPowerSource() override = default;

    // False while no power service answers; then isLowPower() is false.
    virtual bool isAvailable() const = 0;
    virtual bool isLowPower() const = 0;

    // The power-profiles backend on `systemBus`, or the null backend when that bus is not
    // connected. The choice is logged once per process.
    static std::unique_ptr<LowPowerSource> create(const QDBusConnection &systemBus);

Q_SIGNALS:
    // Emitted on the object's thread, only when isLowPower() changes.
    void lowPowerChanged(bool lowPower);
};

// Normal power, always: where no power service can be reached.
class NullLowPowerSource final : public LowPowerSource {
    Q_OBJECT
public:
    using LowPowerSource::LowPowerSource;
    bool isAvailable() const override { return false; }
    bool isLowPower() const override { return false; }
};

} // namespace plinket
