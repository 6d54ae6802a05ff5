/*
 * Writes each request to its own list and the optional shared log before answering, so failed
 * requests are recorded too. Setting a weather clears the failure and the reverse. The log is not
 * owned and must outlive the fetcher's use of it.
 */
#include "fakes/FakeWeatherFetcher.h"

#include <stdexcept>

namespace plinket::test {

FakeWeatherFetcher::FakeWeatherFetcher(QString name, QList<QString> *log)
    : m_name(std::move(name))
    , m_log(log)
{
}

void FakeWeatherFetcher::answer(Weather weather)
{
    m_weather = std::move(weather);
    m_error = nullptr;
}

void FakeWeatherFetcher::fail(std::exception_ptr error)
{
    m_error = std::move(error);
    m_weather.reset();
}

QCoro::Task<Weather> FakeWeatherFetcher::weather(double lat, double lon)
{
    const QString entry = QStringLiteral("%1 %2,%3").arg(m_name).arg(lat).arg(lon);
    m_requests.append(entry);
    if (m_log)
        m_log->append(entry);
    if (m_error)
        std::rethrow_exception(m_error);
    if (!m_weather)
        throw std::logic_error("FakeWeatherFetcher has no answer set");
    co_return *m_weather;
}

} // namespace plinket::test
