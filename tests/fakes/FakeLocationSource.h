#pragma once

// A location source whose streams the test feeds by hand.

#include "core/presence/location/LocationSource.h"

#include <QList>
#include <QPointer>

#include <memory>

namespace plinket::test {

class FakeLocationStream final : public LocationStream {
    Q_OBJECT
public:
    explicit FakeLocationStream(std::shared_ptr<int> cancellations)
        : m_cancellations(std::move(cancellations))
    {
    }

    void cancel() override
    {
        if (!m_cancelled)
            ++*m_cancellations;
        m_cancelled = true;
    }
    bool isCancelled() const { return m_cancelled; }

    // Delivers a reading, unless the consumer cancelled the stream.
    void send(const LocationFix &reading)
    {
        if (!m_cancelled)
            Q_EMIT fixed(reading);
    }
    // The updates end on their own.
    void end()
    {
        if (!m_cancelled)
            Q_EMIT ended();
    }

private:
    std::shared_ptr<int> m_cancellations;
    bool m_cancelled = false;
};

class FakeLocationSource final : public LocationSource {
public:
    std::unique_ptr<LocationStream> fixes() override
    {
        auto stream = std::make_unique<FakeLocationStream>(m_cancellations);
        m_streams.append(stream.get());
        return stream;
    }

    // Every stream opened so far (null once its consumer destroyed it).
    const QList<QPointer<FakeLocationStream>> &streams() const { return m_streams; }
    FakeLocationStream *last() const { return m_streams.isEmpty() ? nullptr : m_streams.constLast().data(); }

    // How many streams their consumer cancelled.
    int cancellations() const { return *m_cancellations; }

private:
    QList<QPointer<FakeLocationStream>> m_streams;
    std::shared_ptr<int> m_cancellations = std::make_shared<int>(0);
};

} // namespace plinket::test
