#pragma once

// Reduce motion from the desktop portal's settings: "org.gnome.desktop.interface"
// "enable-animations" false. No portal, or a portal without that key, means motion is allowed.

#include "platform/desktopsignals/ReduceMotionSource.h"

#include <memory>

class PortalSettings;

namespace plinket {

class DBusServiceChoice;

class PortalReduceMotion final : public ReduceMotionSource {
    Q_OBJECT
public:
    // Asks nothing until start(); every call is asynchronous.
    explicit PortalReduceMotion(const QDBusConnection &bus, QObject *parent = nullptr);
    ~PortalReduceMotion() override;

    void start();

    bool isAvailable() const override;
    bool reduceMotion() const override { return m_reduce; }

    // The value inside however many variants a portal wraps it in (1.16 wraps the answer of
    // Read in a second one).
    static QVariant unwrapped(QVariant value);

Q_SIGNALS:
    // The first answer (or its absence) is in.
    void settled();

private:
    void setAnimations(const QVariant &enabled);

    std::unique_ptr<PortalSettings> m_proxy;
    DBusServiceChoice *m_choice;
    bool m_reduce = false;
};

} // namespace plinket
