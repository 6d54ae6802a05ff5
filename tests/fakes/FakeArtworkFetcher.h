#pragma once

// An artwork fetcher with canned answers per track key; records every query.

#include "fakes/Gate.h"
#include "core/presence/ArtworkLookup.h"

#include <QHash>
#include <QList>

namespace plinket::test {

class FakeArtworkFetcher final : public ArtworkFetching {
public:
    // The answer is read when the lookup ends. A key without an answer finds nothing.
    QCoro::Task<std::optional<QUrl>> artworkURL(ArtworkQuery query) override;

    void found(const QString &trackKey, const QUrl &url) { m_answers[trackKey] = Answer{url, false}; }
    void fail(const QString &trackKey) { m_answers[trackKey] = Answer{std::nullopt, true}; }

    const QList<ArtworkQuery> &queries() const { return m_queries; }
    Gate &gate() { return m_gate; }

private:
    struct Answer {
        std::optional<QUrl> url;
        bool fails = false;
    };
    QHash<QString, Answer> m_answers;
    QList<ArtworkQuery> m_queries;
    Gate m_gate;
};

} // namespace plinket::test
