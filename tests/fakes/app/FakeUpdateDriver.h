#pragma once

// An update driver that records what the updater asks of it and lets a test report an update
// ready (with an install that records itself) or aborted.

#include "app/services/update/UpdateDriver.h"

#include <QStringList>

namespace plinket::test {

class FakeUpdateDriver final : public UpdateDriver {
public:
    // Set before start(): the failure start() reports.
    std::optional<QString> startFailure;
    int starts = 0;
    int backgroundChecks = 0;
    int personChecks = 0;
    // The versions whose install ran, in order.
    QStringList installed;
    Delegate *delegate = nullptr;

    void setDelegate(Delegate *d) override { delegate = d; }
    std::optional<QString> start() override
    {
        ++starts;
        return startFailure;
    }
    void checkInBackground() override { ++backgroundChecks; }
    void checkForUpdates() override { ++personChecks; }

    void ready(const QString &version)
    {
        delegate->updateReady(version, [this, version] { installed << version; });
    }
    void abort(const QString &error) { delegate->updateAborted(error); }
};

} // namespace plinket::test
