#pragma once

// An artwork loader for the image store that records each call and answers only when a test
// calls the held callback.

#include "widgets/support/BoardImageStore.h"

#include <QList>
#include <QUrl>

namespace plinket::test {

struct HeldArtworkLoader {
    QList<QUrl> calls;
    QList<std::function<void(std::optional<QImage>)>> pending;

    BoardImageStore::ArtworkLoader loader()
    {
        return [this](const QUrl &url, std::function<void(std::optional<QImage>)> done) {
            calls << url;
            pending << std::move(done);
        };
    }
};

} // namespace plinket::test
