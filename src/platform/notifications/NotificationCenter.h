#pragma once

// The desktop's notification server. For now one question: does a server answer? (Posting comes
// with the partner's notifications.) Linux has no per-application notification permission, so a
// server that answers is as good as a grant.

#include <QDBusConnection>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace plinket {

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    // True when a notification server answers in time; never throws. Runs on the GUI thread
    // without blocking it.
    virtual QCoro::Task<bool> serverAnswers() = 0;
};

// No session bus: no server ever answers.
class NullNotificationCenter final : public NotificationCenter {
public:
    QCoro::Task<bool> serverAnswers() override { co_return false; }
};

// "org.freedesktop.Notifications" on the given bus: GetServerInformation answered in time.
class DBusNotificationCenter final : public NotificationCenter {
public:
    static constexpr char service[] = "org.freedesktop.Notifications";
    static constexpr char path[] = "/org/freedesktop/Notifications";
    static constexpr std::chrono::milliseconds defaultTimeout{5000};

    explicit DBusNotificationCenter(QDBusConnection bus, std::chrono::milliseconds timeout = defaultTimeout);

    // The backend for this computer: the session bus, or the null backend without one; says
    // which, once.
    static std::shared_ptr<NotificationCenter> make(QDBusConnection bus);

    QCoro::Task<bool> serverAnswers() override;

private:
    QDBusConnection m_bus;
    std::chrono::milliseconds m_timeout;
};

} // namespace plinket
