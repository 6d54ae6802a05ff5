#pragma once

// The update framework under the updater: it starts, checks in the background on its own
// schedule, runs a check the person asked for with its own windows, and reports back to one
// delegate. Main thread: the delegate is called there.

#include <QString>

#include <functional>
#include <optional>

namespace plinket {

class UpdateDriver {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // An update of `version` will be installed when the program quits; `installNow` installs
        // it at once and relaunches the program.
        virtual void updateReady(const QString &version, std::function<void()> installNow) = 0;
        // The framework gave up on an update.
        virtual void updateAborted(const QString &error) = 0;
    };

    virtual ~UpdateDriver() = default;

    // Null: nobody hears of updates. The delegate must outlive the driver or be unset first.
    virtual void setDelegate(Delegate *delegate) = 0;
    // Starts the updater: none when it started, else why not (a sentence for the log).
    virtual std::optional<QString> start() = 0;
    // Looks for an update without showing anything.
    virtual void checkInBackground() = 0;
    // A check the person asked for: the framework shows what it finds in windows of its own.
    virtual void checkForUpdates() = 0;
};

} // namespace plinket
