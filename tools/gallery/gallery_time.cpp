// The gallery's pictures of the time-driven item views: the countdown chip, the pomodoro card, the
// alarm glyph, the calendar day page and the now-playing disk, each at a fixed moment.

#include "Gallery.h"

#include "core/sync/BoardPresence.h"
#include "widgets/items/AlarmGlyph.h"
#include "widgets/items/BlockCardView.h"
#include "widgets/items/CountdownView.h"
#include "widgets/support/BoardImageStore.h"
#include "widgets/items/DayPageView.h"
#include "widgets/items/DiskView.h"
#include "widgets/support/ViewClock.h"

#include "design/DesignPaper.h"

#include <QGraphicsScene>
#include <QPainter>

namespace plinket::gallery {
namespace {

// 2026-12-13 09:41:20 UTC, a Sunday; time stands still in the gallery.
constexpr Date moment(1'797'154'880);

// One clock serves the whole file, so the views and the payload times built from the same fixed
// moment agree on what "now" is.
StillClock &stillClock()
{
    // As a function's static it is built on first use, whatever order the file-level registrations
    // run in, and it outlives each view that holds its address.
    static StillClock clock(moment);
    return clock;
}

// Clock, zone and locale are all pinned, so the pictures don't change with the machine or the hour
// they are made at.
BoardEnvironment environment()
{
    BoardEnvironment env;
    env.clock = &stillClock();
    env.reduceMotion = true; // pictures show the end of every change
    // Lisbon is on UTC in December, so the moment reads 09:41:20 there too. The day that today()
    // hands out names the same zone.
    env.timeZone = QTimeZone(QByteArrayLiteral("Europe/Lisbon"));
    env.locale = QLocale(QStringLiteral("en_US"));
    return env;
}

// The item and its children on the oat board, with a margin.
QImage picture(QGraphicsItem &item, qreal margin = 14)
{
    // The scene is only a stage for one picture: the item is lent to it, rendered and taken back
    // before the scene is destroyed.
    QGraphicsScene scene;
    scene.addItem(&item);
    // Only the item's own bounding rectangle is measured, so a child reaching further out than the
    // margin is cut off. The default margin of 14 makes the picture 28 wider and 28 higher than
    // the item.
    const QRectF bounds = item.boundingRect().adjusted(-margin, -margin, margin, margin);
    QImage image = canvas(bounds.size(), BackgroundPreset::preset(QStringLiteral("oat")).base);
    {
        // The inner block ends the painter before the image is handed on.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Source and target have the same size, so nothing is scaled. The shift only brings the
        // rectangle's top left corner, which may be negative, to the picture's origin.
        scene.render(&p, QRectF(QPointF(), bounds.size()), bounds);
    }
    // addItem gave the scene ownership, and a scene deletes its items when destroyed. The callers'
    // views are local variables, so without this step they would be destroyed twice.
    scene.removeItem(&item);
    return image;
}

const bool countdown = add("countdown", [](Sink &sink) {
    const auto chip = [&](const char *state, double ahead, const QString &label) {
        CountdownView view({moment + ahead, label}, QUuid(), environment());
        sink.write(QString::fromLatin1(state), picture(view));
    };
    // A target 23 days, 4 hours, 5 minutes and 6 seconds ahead gives each unit a different value,
    // so swapped units would show.
    chip("cool", 23 * 86400.0 + 4 * 3600 + 5 * 60 + 6, QString());
    chip("warm", 26 * 3600.0 + 7 * 60 + 42, QStringLiteral("lisbon, finally"));
    chip("final", 7, QStringLiteral("lisbon, finally"));
    // A negative distance puts the target 30 seconds before the clock's moment.
    chip("arrived", -30, QStringLiteral("lisbon, finally"));
    chip("days-123", 123 * 86400.0, QString());
});

// The viewer is partner a, "maren", unless told otherwise, which makes "tomas" the other one.
// Calendars and pairing stay as empty() leaves them, and callers fill in what their picture needs.
BoardPresence presence(std::optional<PartnerID> me = PartnerID::a)
{
    BoardPresence p = BoardPresence::empty();
    p.me = me;
    p.names = {{PartnerID::a, QStringLiteral("maren")}, {PartnerID::b, QStringLiteral("tomas")}};
    return p;
}

const bool blockCard = add("blockcard", [](Sink &sink) {
    const auto card = [&](const char *state, const PomodoroPayload &payload, bool editable,
                          const std::function<void(BlockCardView &)> &poke = {}) {
        BlockCardView view(payload, presence(), editable, environment());
        if (poke)
            poke(view);
        sink.write(QString::fromLatin1(state), picture(view));
    };
    card("resting-editor", {25, PomodoroPhase::resting, {}, {}, {}}, true);
    card("resting-own", {45, PomodoroPhase::resting, {}, {}, {}}, true);
    card("resting-desktop", {25, PomodoroPhase::resting, {}, {}, {}}, false);
    // With 25 read as minutes the block lasts 1500 seconds; begun 301 seconds ago, it has 1199
    // left, or 19:59.
    card("running-join", {25, PomodoroPhase::block, moment - 301, PartnerID::b, {}}, true);
    card("running-join-desktop", {25, PomodoroPhase::block, moment - 301, PartnerID::b, {}}, false);
    card("running-mine", {60, PomodoroPhase::block, moment - 1250, PartnerID::a, {}}, true);
    card("running-shared", {25, PomodoroPhase::block, moment - 900, PartnerID::b, moment - 600}, true);
    card("cooling", {15, PomodoroPhase::coolDown, moment - 200, PartnerID::a, {}}, true);
    // The phase still says block, but 1560 seconds have gone by of 1500. Only the clock tells this
    // card from a running one, so shortening the offset below 1500 would lose the state.
    card("rung", {25, PomodoroPhase::block, moment - 1560, PartnerID::a, {}}, true);
    card("rung-desktop", {25, PomodoroPhase::block, moment - 1560, PartnerID::a, {}}, false);
});

const bool alarm = add("alarmglyph", [](Sink &sink) {
    AlarmGlyph glyph(QSizeF(58, 54));
    sink.write("card", picture(glyph, 6));
    AlarmGlyph large(QSizeF(128, 120));
    sink.write("large", picture(large, 6));
});

// The day's text is written by hand and doesn't follow the moment; change both together.
CalendarDay today(std::vector<CalendarEvent> events)
{
    // The gallery's moment is 09:41 in Lisbon on 13 December 2026.
    return {QStringLiteral("2026-12-13"), QStringLiteral("Europe/Lisbon"), std::move(events), moment - 600};
}

const bool dayPage = add("daypage", [](Sink &sink) {
    const auto page = [&](const char *state, const BoardPresence &p, bool editable) {
        DayPageView view(p, editable, environment());
        sink.write(QString::fromLatin1(state), picture(view));
    };
    BoardPresence running = presence();
    running.calendarStatus = {{PartnerID::a, CalendarStatus::connected}, {PartnerID::b, CalendarStatus::connected}};
    // From 09:30:20 to 10:00:20, so the moment falls inside the event, while the partner's begins
    // an hour later.
    running.calendar[PartnerID::a] = today({{QStringLiteral("standup with the design crew"), moment - 660, moment + 1140, false}});
    running.calendar[PartnerID::b] = today({{QStringLiteral("dentist"), moment + 3600, moment + 5400, false}});
    page("event-now", running, true);

    BoardPresence allDay = running;
    allDay.calendar[PartnerID::a] = today({{QStringLiteral("lisbon, finally"), moment - 34000, moment + 52000, true}});
    // An empty list is a day with no events, unlike the "reading" page below, where the status is
    // connected but no day is given.
    allDay.calendar[PartnerID::b] = today({});
    page("all-day", allDay, true);

    BoardPresence asking = presence();
    asking.calendarStatus = {{PartnerID::a, CalendarStatus::notConnected}, {PartnerID::b, CalendarStatus::pending}};
    page("connect", asking, true);
    page("desktop-waiting", asking, false);

    BoardPresence stale = running;
    // Only this partner's reading ages, from 10 minutes to 100; the events and the partner's day
    // stay as copied.
    stale.calendar[PartnerID::a].fetchedAt = moment - 6000;
    page("stale", stale, true);

    // The crowded pages: titles that want two lines, and the connect button beside a full row.
    const CalendarEvent review{QStringLiteral("quarterly review of the whole studio, with lunch after it"), moment + 600,
                               moment + 7200, false};
    BoardPresence longTitles = running;
    longTitles.calendar[PartnerID::a] = today({review});
    longTitles.calendar[PartnerID::b] = today({review});
    page("long-titles", longTitles, true);
    BoardPresence connectBeside = asking;
    connectBeside.calendarStatus[PartnerID::b] = CalendarStatus::connected;
    connectBeside.calendar[PartnerID::b] = today({review});
    page("connect-beside-event", connectBeside, true);

    // The rows' other words: signing in, reading a day not yet come, no calendars on this board,
    // a connection to make again, a partner not yet on the board.
    BoardPresence signingIn = presence();
    signingIn.calendarStatus = {{PartnerID::a, CalendarStatus::pending}, {PartnerID::b, CalendarStatus::connected}};
    page("signing-in", signingIn, true);
    BoardPresence reading = presence();
    reading.calendarStatus = {{PartnerID::a, CalendarStatus::connected}};
    reading.paired = {PartnerID::a};
    page("reading-not-paired", reading, true);
    BoardPresence unavailable = presence();
    unavailable.calendarUnavailable = true;
    page("unavailable", unavailable, true);
    BoardPresence failed = presence();
    failed.calendarStatus = {{PartnerID::a, CalendarStatus::failed}, {PartnerID::b, CalendarStatus::connected}};
    page("failed", failed, true);
});

// A made-up album cover: a warm sky, a sun and two hills.
QImage albumCover()
{
    // A new QImage holds undefined pixels; the sky fills the whole rectangle first, so none
    // remain.
    QImage cover(300, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&cover);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(0xF2, 0x9E, 0x6B));
    sky.setColorAt(1, QColor(0x6B, 0x4E, 0x9A));
    p.fillRect(cover.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xE0, 0x8A));
    p.drawEllipse(QPointF(190, 130), 48, 48);
    p.setBrush(QColor(0x2E, 0x3B, 0x5C));
    // Both ellipses run past the bottom edge, to 410, so only their tops show as hills. The second
    // overlaps the first and must come after it to stand in front.
    p.drawEllipse(QRectF(-80, 190, 300, 220));
    p.setBrush(QColor(0x1F, 0x28, 0x40));
    p.drawEllipse(QRectF(120, 210, 280, 200));
    return cover;
}

const bool disk = add("disk", [](Sink &sink) {
    BoardImageStore store;
    const QUrl art(QStringLiteral("https://art.example/cover.jpg"));
    // The loader answers before it returns, with a painted cover, so no network or event loop is
    // needed. It has to be set before the artwork is asked for.
    store.setArtworkLoader([](const QUrl &, std::function<void(std::optional<QImage>)> done) { done(albumCover()); });
    store.loadArtwork(art);
    const auto record = [&](const char *state, const DiskView::Inputs &in) {
        DiskView view(in, &store, environment());
        sink.write(QString::fromLatin1(state), picture(view));
    };
    NowPlaying song{true, 61500, moment - 2, 215000, QStringLiteral("harbour lights"), QStringLiteral("the small hours"), art,
                    MusicSource::spotify};
    record("playing", {song, QStringLiteral("tomas"), true, true, false});
    NowPlaying bare = song;
    bare.artworkURL.reset();
    record("playing-no-artwork", {bare, QStringLiteral("tomas"), true, true, false});
    NowPlaying paused = song;
    paused.isPlaying = false;
    // This copy comes from the song, not from the bare one, so the artwork has to be dropped
    // again.
    paused.artworkURL.reset();
    record("paused", {paused, QStringLiteral("tomas"), false, true, false});
    record("waiting-offline", {std::nullopt, QStringLiteral("tomas"), false, true, false});
    record("waiting-unpaired", {std::nullopt, QStringLiteral("tomas"), false, false, false});
    record("waiting-own", {std::nullopt, QStringLiteral("maren"), false, false, true});
});

} // namespace
} // namespace plinket::gallery
