#pragma once

// A notification server that answers or not, as the test says; counts the questions.

#include "services/notifications/NotificationCenter.h"

namespace plinket::test {

class FakeNotificationCenter final : public NotificationCenter {
public:
    bool answers = true;
    int asked = 0;
    QCoro::Task<bool> serverAnswers() override
    {
        ++asked;
        co_return answers;
    }
};

} // namespace plinket::test
