#pragma once

// A notification server that answers or not, as the test says; counts the questions and keeps
// the notifications posted, in order.

#include "platform/notifications/NotificationCenter.h"

#include <functional>
#include <vector>

namespace plinket::test {

class FakeNotificationCenter final : public NotificationCenter {
public:
    bool answers = true;
    int asked = 0;
    // Called as each question arrives, before it is answered.
    std::function<void()> onAsked;
    QCoro::Task<bool> serverAnswers() override
    {
        ++asked;
        if (onAsked)
            onAsked();
        co_return answers;
    }
    std::vector<Notification> posted;
    void post(const Notification &notification) override { posted.push_back(notification); }
};

} // namespace plinket::test
