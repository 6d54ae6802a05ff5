/*
 * Logs each query before waiting at the gate, then looks up its track key and returns or throws
 * what it finds.
 */
#include "fakes/FakeArtworkFetcher.h"

#include "core/sync/PlinketCoreError.h"

namespace plinket::test {

QCoro::Task<std::optional<QUrl>> FakeArtworkFetcher::artworkURL(ArtworkQuery query)
{
    m_queries.append(query);
    co_await m_gate.pass();
    const Answer answer = m_answers.value(query.trackKey);
    if (answer.fails)
        throw PlinketCoreError::badServerResponse(503);
    co_return answer.url;
}

} // namespace plinket::test
