#pragma once

// Where location readings come from: a source opens a stream of readings; the stream's owner
// ends it by cancelling or destroying it, which ends the platform's updates.

#include "core/presence/LocationRules.h"

#include <QObject>

#include <memory>

namespace plinket {

class LocationStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Ends the platform's updates at once; no signal follows. Destroying the stream does the same.
    virtual void cancel() = 0;

Q_SIGNALS:
    // One reading, in the order the platform delivered them; never emitted from inside the
    // source's fixes(), so a consumer can connect first.
    void fixed(const plinket::LocationFix &reading);
    // The updates ended on their own (the platform failed, refused or has no backend); emitted
    // once, and nothing follows it.
    void ended();
};

class LocationSource {
public:
    virtual ~LocationSource() = default;
    // A new stream, already asking the platform for readings.
    virtual std::unique_ptr<LocationStream> fixes() = 0;
};

} // namespace plinket
