#pragma once

// Whether the person asked the desktop to reduce motion (its animations are turned off).

#include <QDBusConnection>
#include <QObject>

#include <memory>

namespace plinket {

class ReduceMotionSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ReduceMotionSource() override = default;

    // False while no settings service answers; then reduceMotion() is false.
    virtual bool isAvailable() const = 0;
    virtual bool reduceMotion() const = 0;

    // The settings-portal backend on `sessionBus`, or the null backend when that bus is not
    // connected. The choice is logged once per process.
    static std::unique_ptr<ReduceMotionSource> create(const QDBusConnection &sessionBus);

Q_SIGNALS:
    // Emitted on the object's thread, only when reduceMotion() changes.
    void reduceMotionChanged(bool reduceMotion);
};

// Motion allowed, always: where the desktop's settings cannot be read.
class NullReduceMotionSource final : public ReduceMotionSource {
    Q_OBJECT
public:
    using ReduceMotionSource::ReduceMotionSource;
    bool isAvailable() const override { return false; }
    bool reduceMotion() const override { return false; }
};

} // namespace plinket
