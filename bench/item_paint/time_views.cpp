// The time-driven kinds of bench_item_paint: the now-playing disk playing with artwork (a frame is
// one spin step), the countdown (a frame is one tick), the pomodoro card running (one tick) and
// the calendar day page with an event under way. Frames run on an idle desktop: goal 1 ms at 2x.

#include "ItemPaintCases.h"
#include "ManualClock.h"

#include "core/sync/BoardPresence.h"
#include "widgets/items/BlockCardView.h"
#include "widgets/support/BoardImageStore.h"
#include "widgets/items/CountdownView.h"
#include "widgets/items/DayPageView.h"
#include "widgets/items/DiskView.h"

#include <QImage>
#include <QPainter>

#include <memory>

using namespace plinket;
using namespace plinket::bench;

namespace {

// 2026-12-13 09:41:20 UTC.
constexpr Date start(1'797'154'880);

struct World {
    ManualClock clock{start};
    BoardImageStore store;
    BoardEnvironment environment()
    {
        BoardEnvironment env;
        env.clock = &clock;
        env.timeZone = QTimeZone(QByteArrayLiteral("UTC"));
        env.locale = QLocale(QStringLiteral("en_US"));
        return env;
    }
};

QImage cover(int seed)
{
    QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, 600, 600);
    g.setColorAt(0, QColor::fromHsv((seed * 47) % 360, 160, 230));
    g.setColorAt(1, QColor::fromHsv((seed * 47 + 140) % 360, 200, 120));
    p.fillRect(image.rect(), g);
    return image;
}

BoardPresence presence()
{
    BoardPresence p = BoardPresence::empty();
    p.me = PartnerID::a;
    p.names = {{PartnerID::a, QStringLiteral("maren")}, {PartnerID::b, QStringLiteral("tomas")}};
    p.calendarStatus = {{PartnerID::a, CalendarStatus::connected}, {PartnerID::b, CalendarStatus::connected}};
    p.calendar[PartnerID::a] = {QStringLiteral("2026-12-13"), QStringLiteral("UTC"),
                                {{QStringLiteral("standup with the design crew"), start - 660, start + 1140, false}}, start - 600};
    p.calendar[PartnerID::b] = {QStringLiteral("2026-12-13"), QStringLiteral("UTC"),
                                {{QStringLiteral("dentist"), start + 3600, start + 5400, false}}, start - 600};
    return p;
}

void paintItem(QGraphicsItem &item, QPainter &p) { item.paint(&p, nullptr, nullptr); }

const bool registered = registerItemPaintCases([] {
    // Kept for the life of the process: every view below runs on its clock and store.
    static World *world = new World;
    std::vector<ItemPaintCase> cases;

    // Disk, playing, with artwork held by the store.
    {
        auto covers = std::make_shared<int>(0);
        world->store.setArtworkLoader([covers](const QUrl &, std::function<void(std::optional<QImage>)> done) {
            done(cover(++*covers));
        });
        const auto inputsWith = [](int n) {
            const QUrl art(QStringLiteral("https://art.example/%1.jpg").arg(n));
            return DiskView::Inputs{NowPlaying{true, 61500, start, 215000, QStringLiteral("harbour lights %1").arg(n),
                                               QStringLiteral("the small hours"), art, MusicSource::spotify},
                                    QStringLiteral("tomas"), true, true, false};
        };
        BoardEnvironment env = world->environment();
        env.reduceMotion = true; // the artwork shows at once, as it does once its fade is over
        auto disk = std::make_shared<DiskView>(inputsWith(0), &world->store, env);
        auto n = std::make_shared<int>(0);
        cases.push_back({"disk_playing", DiskView::size, [disk](QPainter &p) { paintItem(*disk, p); },
                         [disk, n, inputsWith] { disk->setInputs(inputsWith(++*n)); },
                         [disk](QPainter &p) {
                             world->clock.advance(DiskView::frameInterval);
                             paintItem(*disk, p);
                         },
                         1.0});
    }

    // Countdown, a day and a bit ahead (warm).
    {
        auto view = std::make_shared<CountdownView>(CountdownPayload{start + 26 * 3600.0 + 7 * 60 + 42, QStringLiteral("lisbon")},
                                                    QUuid(), world->environment());
        auto n = std::make_shared<int>(0);
        cases.push_back({"countdown", CountdownView::size, [view](QPainter &p) { paintItem(*view, p); },
                         [view, n] {
                             CountdownPayload c = view->countdown();
                             c.label = QStringLiteral("lisbon %1").arg(++*n);
                             view->setCountdown(c);
                         },
                         [view](QPainter &p) {
                             world->clock.advance(CountdownView::tickInterval);
                             paintItem(*view, p);
                         },
                         1.0});
    }

    // Pomodoro card, a shared block running.
    {
        const PomodoroPayload running{25, PomodoroPhase::block, start - 300, PartnerID::b, start - 200};
        auto view = std::make_shared<BlockCardView>(running, presence(), true, world->environment());
        auto n = std::make_shared<int>(0);
        cases.push_back({"blockcard_running", BlockCardView::size, [view](QPainter &p) { paintItem(*view, p); },
                         [view, n] {
                             BoardPresence p = presence();
                             p.names[PartnerID::b] = QStringLiteral("tomas %1").arg(++*n);
                             PomodoroPayload card = view->card();
                             card.joinedAt.reset(); // tomas's timer: the heading changes with the name
                             view->setInputs(card, p, true);
                         },
                         [view](QPainter &p) {
                             world->clock.advance(BlockCardView::runningCadence);
                             paintItem(*view, p);
                         },
                         1.0});
    }

    // Day page with an event under way; it has no frames of its own.
    {
        auto view = std::make_shared<DayPageView>(presence(), true, world->environment());
        auto n = std::make_shared<int>(0);
        cases.push_back({"daypage", DayPageView::size, [view](QPainter &p) { paintItem(*view, p); },
                         [view, n] {
                             BoardPresence p = presence();
                             p.names[PartnerID::b] = QStringLiteral("tomas %1").arg(++*n);
                             view->setInputs(p, true);
                         },
                         {}, 1.0});
    }
    return cases;
});

} // namespace
