#pragma once

// Whether self-running motion (breathing backgrounds, spinning records, ticking hands) may run:
// the board's ambient setting, the system's reduce-motion setting and the computer's power state.

#include <QObject>

#include <functional>
#include <memory>

namespace plinket {

class LowPowerSource;

// A watch on the computer's low-power state, made once by the program's composition root and
// handed to the views in their environment. Main thread; `lowPowerChanged` is emitted there only
// when `isLowPower()` changes.
class AmbientMotionMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isLowPower() const = 0;

signals:
    void lowPowerChanged(bool lowPower);
};

// Follows a low-power source: its value when it starts, then each change it announces.
class PowerSourceMonitor final : public AmbientMotionMonitor {
    Q_OBJECT
public:
    using SourceMaker = std::function<std::unique_ptr<LowPowerSource>()>;

    // Follows `source` from now on.
    explicit PowerSourceMonitor(std::unique_ptr<LowPowerSource> source, QObject *parent = nullptr);
    // Makes its source with `make`, and starts following it, at the first isLowPower(): a program
    // whose boards never let motion run never watches the power state.
    explicit PowerSourceMonitor(SourceMaker make, QObject *parent = nullptr);
    ~PowerSourceMonitor() override;

    bool isLowPower() const override;
    // Whether the source was made yet.
    bool isWatching() const { return m_source != nullptr; }

private:
    void follow(std::unique_ptr<LowPowerSource> source);

    SourceMaker m_make;
    std::unique_ptr<LowPowerSource> m_source;
    bool m_lowPower = false;
};

// Motion runs only when the board allows it, reduce motion is off and the computer is not
// saving power. The monitor is consulted only when the first two allow it; without one the power
// state counts as normal.
bool isAmbientAllowed(bool enabled, bool reduceMotion, const AmbientMotionMonitor *monitor);
inline bool isAmbientAllowed(bool enabled, bool reduceMotion, const AmbientMotionMonitor &monitor)
{
    return isAmbientAllowed(enabled, reduceMotion, &monitor);
}

} // namespace plinket
