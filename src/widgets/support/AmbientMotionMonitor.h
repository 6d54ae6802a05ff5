#pragma once

// Whether self-running motion (breathing backgrounds, spinning records, ticking hands) may run:
// the board's ambient setting, the system's reduce-motion setting and the computer's power state.

#include <QObject>

namespace plinket {

// The process-wide watch on the computer's low-power state. Main thread; `lowPowerChanged` is
// emitted there whenever `isLowPower()` changes.
class AmbientMotionMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isLowPower() const = 0;

    // The monitor every view uses unless its environment names another.
    static AmbientMotionMonitor &shared();

signals:
    void lowPowerChanged(bool lowPower);
};

// A stand-in until the desktop's power profile is watched: it has no power monitor behind it and
// always reports normal power, so it never closes the gate and never emits.
class NormalPowerMonitor final : public AmbientMotionMonitor {
    Q_OBJECT
public:
    using AmbientMotionMonitor::AmbientMotionMonitor;
    bool isLowPower() const override { return false; }
};

// Motion runs only when the board allows it, reduce motion is off and the computer is not
// saving power.
bool isAmbientAllowed(bool enabled, bool reduceMotion, const AmbientMotionMonitor &monitor);

} // namespace plinket
