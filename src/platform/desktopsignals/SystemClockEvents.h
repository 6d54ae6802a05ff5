#pragma once

// What the system says about its clock: the wall clock was set (by hand or by time
// synchronisation) or the system time zone changed. Views that show the time listen so that
// they can read the clock and the zone afresh at once instead of at their next tick.

#include <QObject>

#include <memory>

namespace plinket {

class SystemClockEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SystemClockEvents() override = default;

    // False when the system offers neither signal; then nothing is ever announced.
    virtual bool isAvailable() const = 0;

    // The backend for this system (the Linux one, or a null backend when it cannot watch
    // anything), without a parent. The choice is logged once per process.
    static std::unique_ptr<SystemClockEvents> create();

Q_SIGNALS:
    // Emitted on the object's thread after the wall clock jumped, forward or back.
    void clockSet();
    // Emitted on the object's thread after the system time zone's identifier changed.
    void timeZoneChanged();
};

// Announces nothing: the stand-in where the system cannot tell.
class NullClockEvents final : public SystemClockEvents {
    Q_OBJECT
public:
    using SystemClockEvents::SystemClockEvents;
    bool isAvailable() const override { return false; }
};

} // namespace plinket
