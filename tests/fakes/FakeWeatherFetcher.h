#pragma once

// A weather fetcher that records each request and answers with a set weather or a set failure.

#include "core/presence/WeatherSources.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace plinket::test {

class FakeWeatherFetcher : public WeatherFetching {
public:
    explicit FakeWeatherFetcher(QString name, QList<QString> *log = nullptr);

    // Later requests give this weather, or throw this failure.
    void answer(Weather weather);
    void fail(std::exception_ptr error);

    QCoro::Task<Weather> weather(double lat, double lon) override;

    // "<name> <lat>,<lon>" per request, in order.
    const QList<QString> &requests() const { return m_requests; }

private:
    QString m_name;
    QList<QString> *m_log;
    QList<QString> m_requests;
    std::optional<Weather> m_weather;
    std::exception_ptr m_error;
};

} // namespace plinket::test
