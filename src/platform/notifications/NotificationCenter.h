#pragma once

// The desktop's notification server: does a server answer, and posting a notification. Linux has
// no per-application notification permission, so a server that answers is as good as a grant.

#include <QDBusConnection>

#include <qcoro/qcorotask.h>

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace plinket {

// One notification; the title and body are plain text, whatever they hold.
struct Notification {
    QString title;
    QString body;
    // A picture shown with it: a local file.
    std::optional<QString> imagePath;
    bool operator==(const Notification &) const = default;
};

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    // True when a notification server answers in time; never throws. Runs on the GUI thread
    // without blocking it.
    virtual QCoro::Task<bool> serverAnswers() = 0;
    // Hands the notification over and returns at once; each one stands on its own (none
    // replaces another), and whether it was shown is not looked at. GUI thread.
    virtual void post(const Notification &notification) = 0;
};

// No session bus: no server ever answers, and nothing is posted.
class NullNotificationCenter final : public NotificationCenter {
public:
    QCoro::Task<bool> serverAnswers() override { co_return false; }
    void post(const Notification &) override {}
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
    // Notify(), its answer not read. The server's capabilities are asked once, at the first post,
    // and posts wait for that answer: a server that shows "body-markup" gets the body with "&",
    // "<" and ">" escaped, so text never turns into markup; any other gets it unchanged.
    void post(const Notification &notification) override;

    // The body as sent to a server that reads markup, or not.
    static QString bodyFor(const QString &body, bool markup);

private:
    struct Capabilities;
    void send(const Notification &notification, bool markup);
    static void sendOn(QDBusConnection bus, const Notification &notification, bool markup);

    QDBusConnection m_bus;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<Capabilities> m_capabilities;
};

} // namespace plinket
