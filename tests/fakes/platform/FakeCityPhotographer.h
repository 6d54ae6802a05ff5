#pragma once

// A city photographer whose photographs the test answers by hand: every call is recorded with its
// request and key and waits until the test settles it (succeed or fail), or answers at once with a
// preset outcome.

#include "platform/cityphoto/CityPhotographer.h"

#include <QList>

#include "core/sync/Sleeping.h" // WaitQueue

#include <optional>
#include <variant>

namespace plinket::test {

class FakeCityPhotographer final : public CityPhotographer {
public:
    struct Call {
        CityRenderRequest request;
        QString mapsKey;
        std::optional<std::variant<CityRenderPhotograph, CityRenderFailure>> outcome;
    };

    QList<Call> calls;
    // When set, every call is answered with it at once.
    std::optional<std::variant<CityRenderPhotograph, CityRenderFailure>> preset;

    QCoro::Task<CityRenderPhotograph> photograph(CityRenderRequest request, QString mapsKey) override
    {
        const qsizetype index = calls.size();
        calls.append({request, mapsKey, preset});
        while (!calls[index].outcome)
            co_await m_settled.wait();
        const auto outcome = *calls[index].outcome;
        if (const auto *failure = std::get_if<CityRenderFailure>(&outcome))
            throw *failure;
        co_return std::get<CityRenderPhotograph>(outcome);
    }

    void succeed(qsizetype index, CityRenderPhotograph photograph)
    {
        calls[index].outcome = std::move(photograph);
        m_settled.notifyAll();
    }
    void fail(qsizetype index, CityRenderFailure failure)
    {
        calls[index].outcome = std::move(failure);
        m_settled.notifyAll();
    }
    int pending() const
    {
        return int(std::count_if(calls.begin(), calls.end(), [](const Call &c) { return !c.outcome; }));
    }

private:
    WaitQueue m_settled;
};

} // namespace plinket::test
