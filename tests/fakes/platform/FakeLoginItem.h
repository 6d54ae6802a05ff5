#pragma once

// A login item in memory: enabled or not, failing when told, counting registrations.

#include "platform/login/LoginItem.h"

#include <atomic>

namespace plinket::test {

class FakeLoginItem final : public LoginItem {
public:
    // Read and written from the thread the model does file work on; the test reads after settling.
    std::atomic<bool> enabled = false;
    std::atomic<int> enables = 0;
    std::optional<QString> failure;

    bool isEnabled() const override { return enabled; }
    std::optional<QString> enable() override
    {
        ++enables;
        if (failure)
            return failure;
        enabled = true;
        return std::nullopt;
    }
};

} // namespace plinket::test
