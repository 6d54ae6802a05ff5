#pragma once

// Whether self-running motion (breathing backgrounds, spinning records, ticking hands) may run:
// the board's ambient setting, the system's reduce-motion setting and the computer's power state.

#include <QObject>

#include <memory>

namespace plinket {

class LowPowerSource;

// The process-wide watch on the computer's low-power state. Main thread; `lowPowerChanged` is
// emitted there only when `isLowPower()` changes.
class AmbientMotionMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isLowPower() const = 0;

    // The monitor every view uses unless its environment names another: the desktop's power
    // profile on the system bus, made on first use and never released.
    static AmbientMotionMonitor &shared();
    // Whether shared() was made yet.
    static bool sharedExists();

signals:
    void lowPowerChanged(bool lowPower);
};

// Follows a low-power source: its value when made, then each change it announces.
class PowerSourceMonitor final : public AmbientMotionMonitor {
    Q_OBJECT
public:
    explicit PowerSourceMonitor(std::unique_ptr<LowPowerSource> source, QObject *parent = nullptr);
    ~PowerSourceMonitor() override;
    bool isLowPower() const override { return m_lowPower; }

private:
    std::unique_ptr<LowPowerSource> m_source;
    bool m_lowPower;
};

// Motion runs only when the board allows it, reduce motion is off and the computer is not
// saving power. The monitor is consulted, and with a null one the shared monitor made, only when
// the first two allow it.
bool isAmbientAllowed(bool enabled, bool reduceMotion, const AmbientMotionMonitor *monitor = nullptr);
inline bool isAmbientAllowed(bool enabled, bool reduceMotion, const AmbientMotionMonitor &monitor)
{
    return isAmbientAllowed(enabled, reduceMotion, &monitor);
}

} // namespace plinket
