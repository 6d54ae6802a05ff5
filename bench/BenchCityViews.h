#pragma once

// City views for the benchmarks and the gallery without the web page or the network: a store
// whose photographer paints a plain street picture at once (a sky gradient over a row of blocks,
// with its depth), and a key provider that always has a key.

#include "widgets/cityview/CityRenderer.h"
#include "widgets/cityview/CityViewStore.h"
#include "widgets/support/shaders/WindowShaders.h"

#include <QPainter>

#include <memory>

namespace plinket::bench {

class StubPhotographer final : public CityPhotographer {
public:
    QCoro::Task<CityRenderPhotograph> photograph(CityRenderRequest request, QString) override
    {
        const QSize size(std::max(1, request.width), std::max(1, request.heightPx));
        QImage color(size, QImage::Format_RGB32);
        QImage depth(size, QImage::Format_RGB32);
        depth.fill(WindowShaders::encodeDepth(WindowShaders::skyDepth));
        {
            QPainter p(&color);
            QLinearGradient sky(0, 0, 0, size.height());
            sky.setColorAt(0, QColor(0x8d, 0xb8, 0xe0));
            sky.setColorAt(1, QColor(0xe6, 0xee, 0xf2));
            p.fillRect(color.rect(), sky);
            QPainter d(&depth);
            // Blocks of differing heights, nearer ones darker, seeded by the heading.
            const int blocks = 9;
            for (int i = 0; i < blocks; ++i) {
                const int w = size.width() / blocks;
                const int h = int(size.height() * (0.25 + 0.05 * ((i * 7 + int(request.heading)) % 6)));
                const QRect r(i * w, size.height() - h, w - 2, h);
                p.fillRect(r, QColor::fromHsv((20 * i + int(request.heading)) % 360, 40, 150 + 10 * (i % 3)));
                d.fillRect(r, QColor::fromRgb(WindowShaders::encodeDepth(std::uint16_t(200 + 40 * (i % 4)))));
            }
        }
        co_return CityRenderPhotograph{color, depth, {QStringLiteral("stub")}, true};
    }
};

// `sleep` and `clock` may be null (see CityViewStore::Dependencies).
inline std::unique_ptr<CityViewStore> stubCityViews(ViewClock *clock = nullptr, ScreenSleepSource *sleep = nullptr)
{
    CityViewStore::Dependencies deps;
    deps.clock = clock;
    deps.sleep = sleep;
    deps.renderers = [](const QString &) { return std::make_unique<StubPhotographer>(); };
    deps.pageRoot = [] { return QStringLiteral("stub"); };
    auto store = std::make_unique<CityViewStore>(deps);
    store->setKeyProvider([]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("stub"); });
    return store;
}

} // namespace plinket::bench
