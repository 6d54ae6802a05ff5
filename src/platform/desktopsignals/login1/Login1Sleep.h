#pragma once

// Sleep and wake from logind: "PrepareForSleep" of "org.freedesktop.login1.Manager" at
// "/org/freedesktop/login1" on the system bus; true before sleeping, false after waking. Whether
// logind is there is asked once, asynchronously, at construction.

#include "platform/desktopsignals/SystemSleepSource.h"

#include <memory>

class Login1Manager;

namespace plinket {

class Login1Sleep final : public SystemSleepSource {
    Q_OBJECT
public:
    explicit Login1Sleep(const QDBusConnection &bus, QObject *parent = nullptr);
    ~Login1Sleep() override;

    bool isAvailable() const override { return m_available; }

    static QString service();
    static QString path();

Q_SIGNALS:
    // The answer to whether logind is on the bus has come in.
    void settled();

private:
    std::unique_ptr<Login1Manager> m_manager;
    bool m_available = false;
};

} // namespace plinket
