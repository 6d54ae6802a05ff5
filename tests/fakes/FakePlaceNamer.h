#pragma once

// A place namer with one canned answer (facts, nothing, or a failure); records every question.

#include "fakes/Gate.h"
#include "core/presence/location/PlaceNaming.h"

#include <QList>

#include <stdexcept>
#include <utility>

namespace plinket::test {

class FakePlaceNamer final : public PlaceNaming {
public:
    // The answer is read when the call ends, so a held call sees changes made meanwhile.
    QCoro::Task<std::optional<PlaceFacts>> place(double lat, double lon, CancelToken cancel = {}) override
    {
        m_questions.append({lat, lon});
        // Named first (core/support/Coroutines.h).
        CancelToken heeded;
        if (!m_ignoresCancel)
            heeded = cancel;
        co_await m_gate.pass(heeded);
        if (m_fails)
            throw std::runtime_error("geocoder unreachable");
        // A copy, not the member, in co_return (core/support/Coroutines.h).
        const std::optional<PlaceFacts> answer = m_answer;
        co_return answer;
    }

    void answer(const std::optional<PlaceFacts> &facts)
    {
        m_answer = facts;
        m_fails = false;
    }
    void fail() { m_fails = true; }
    // Like a geocoder that finishes its request whatever the caller wants.
    void setIgnoresCancel(bool ignores) { m_ignoresCancel = ignores; }

    const QList<std::pair<double, double>> &questions() const { return m_questions; }
    Gate &gate() { return m_gate; }

    static PlaceFacts locality(const QString &name)
    {
        PlaceFacts facts;
        facts.locality = name;
        return facts;
    }

private:
    std::optional<PlaceFacts> m_answer;
    bool m_fails = false;
    bool m_ignoresCancel = false;
    QList<std::pair<double, double>> m_questions;
    Gate m_gate;
};

} // namespace plinket::test
