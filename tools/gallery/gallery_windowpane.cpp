// The gallery's pictures of the whole window behind the board: two panes with (stub) photos, a
// pane beside a curtain, the one shared pane, the window without shaders, the first-run look, and
// a pane on its own while its view is on its way.

#include "Gallery.h"

#include "../../bench/BenchCityViews.h"

#include "widgets/background/WindowBackdrop.h"
#include "widgets/background/WindowFrame.h"
#include "widgets/background/WindowPane.h"
#include "widgets/cityview/CityViewStore.h"
#include "widgets/support/RenderExecutor.h"
#include "widgets/support/ShaderLibrary.h"
#include "core/sync/Sleeping.h"
#include "platform/desktopsignals/ScreenSleepSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>


namespace plinket::gallery {
namespace {

// 2024-07-15 13:07 UTC: afternoon in Berlin, morning in Chicago.
constexpr Date kMoment(1'721'048'820);
// In logical units; canvas multiplies this by kScale to get the pixels.
const QSizeF kBackdrop(1200, 750);

// Runs each render at once and hands the picture back on the next turn of the loop.
class InlineExecutor final : public RenderExecutor {
public:
    void run(std::function<QImage()> job, QObject *context, std::function<void(QImage)> done) override
    {
        // The job runs on the calling thread and is finished before run returns.
        QImage image = job();
        // Queued, so done never runs inside the call to run, and the caller can finish its own
        // bookkeeping first. Qt drops the call if context is destroyed before the event is
        // delivered. It needs a turning event loop, which settle provides.
        QMetaObject::invokeMethod(
            context, [done = std::move(done), image = std::move(image)] { done(image); }, Qt::QueuedConnection);
    }
};

// A photographer that keeps every capture waiting: the view is always on its way.
class HeldPhotographer final : public CityPhotographer {
public:
    QCoro::Task<CityRenderPhotograph> photograph(CityRenderRequest, QString) override
    {
        // Nothing in this class wakes the queue, so the coroutine stays suspended here. The line
        // after it gives the coroutine its result type's value but is not reached by way of this
        // class.
        co_await m_never.wait();
        co_return CityRenderPhotograph{};
    }

private:
    WaitQueue m_never;
};

// A store whose views come from the benches' stub street pictures, or one whose captures never end.
std::unique_ptr<CityViewStore> makeStore(StillClock &clock, bool photographs)
{
    // Both kinds of store get a bare pointer to this source, and to the clock passed in, so both
    // must outlive the store. Statics do.
    static NullScreenSleepSource awake;
    if (photographs)
        return bench::stubCityViews(&clock, &awake);
    CityViewStore::Dependencies deps;
    deps.clock = &clock;
    deps.sleep = &awake;
    deps.pageRoot = [] { return QStringLiteral(":/gallery"); };
    deps.renderers = [](const QString &) { return std::make_unique<HeldPhotographer>(); };
    auto store = std::make_unique<CityViewStore>(deps);
    // The key is a fixed word, so no real one is needed to draw the pictures.
    store->setKeyProvider([]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("gallery"); });
    return store;
}

Here place(QString label, std::optional<QString> city, QString tz, double lat, double lon, double tempC, int code)
{
    Here h;
    h.lat = lat;
    h.lon = lon;
    h.label = std::move(label);
    h.city = std::move(city);
    h.tz = std::move(tz);
    h.since = kMoment - 86400.0;
    h.sampledAt = kMoment - 60.0;
    Weather w;
    w.tempC = tempC;
    w.code = code;
    w.isDay = true;
    w.sampledAt = kMoment - 300.0;
    h.weather = w;
    return h;
}

// These two are initialised before the registrations further down, and the renderers that use them
// run later still, from main.
const Here kBerlin = place(QStringLiteral("Kreuzberg"), QStringLiteral("Berlin"), QStringLiteral("Europe/Berlin"), 52.5,
                           13.4, 21, 1);
const Here kChicago = place(QStringLiteral("Logan Square"), QStringLiteral("Chicago"), QStringLiteral("America/Chicago"),
                            41.9, -87.7, 14, 3);

// Both sides are paired, online and sharing, but neither has a place yet. Each picture adds the
// places it needs, and a side left without one is what brings up a curtain.
BoardPresence presence()
{
    BoardPresence p = BoardPresence::empty();
    p.me = PartnerID::a;
    p.names[PartnerID::a] = QStringLiteral("Ana");
    p.names[PartnerID::b] = QStringLiteral("Sam");
    p.paired = {PartnerID::a, PartnerID::b};
    p.online = {PartnerID::a, PartnerID::b};
    p.locationSharing = LocationSharing::sharing;
    return p;
}

// Lets captures, paintings and renders finish: the loop runs until nothing changes for a while.
void settle(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    // The wait ends after 20 seconds even if done is still false; there is no error, and the
    // picture is taken of whatever is there by then.
    while (!done() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Twenty more rounds deliver what was queued while the condition was turning true, such as a
    // picture that InlineExecutor has handed back.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// The defaults describe the usual picture, so most callers give only the background and the
// presence. The order of the first two fields matters to those brace lists.
struct Picture {
    BackgroundID background = BackgroundID::oat;
    BoardPresence presence;
    bool editable = true;
    bool photographs = true;
    bool drawnButtons = true;
    bool wordsHidden = false;
};

QImage backdropPicture(const Picture &picture)
{
    static StillClock clock(kMoment);
    static InlineExecutor executor;
    // Declared before the backdrop so that it is destroyed after it; the environment holds only a
    // bare pointer to the store.
    const std::unique_ptr<CityViewStore> store = makeStore(clock, picture.photographs);
    BoardEnvironment environment;
    environment.clock = &clock;
    environment.ambientEnabled = false; // a gallery picture is a still
    environment.cityViews = store.get();
    environment.windowCurtainWordsHidden = picture.wordsHidden;
    WindowBackdrop backdrop(environment, {&executor, nullptr});
    backdrop.setDrawsButtons(picture.drawnButtons);
    backdrop.setDisplayScale(kScale);
    backdrop.setSize(kBackdrop);
    backdrop.setInputs({picture.background, picture.presence, picture.editable});
    settle([&] {
        // Panes that this layout does not have come back null and are passed over, so one list of
        // ids serves two panes, a single one and the shared one.
        for (const QString id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("whole")}) {
            const WindowPane *pane = backdrop.pane(id);
            // A photo is awaited only when the store can deliver one. With held captures the
            // composite alone is enough, otherwise the on-its-way picture would sit out the full
            // 20 seconds.
            if (pane && ((picture.photographs && !pane->photo()) || !pane->showsComposite()))
                return false;
        }
        // Without shaders the wait does not ask for a frame image.
        return !ShaderLibrary::hasShaders() || (backdrop.frame()->frameImage().has_value());
    });
    // A new photo's glass and credit line fade in over half a second; the picture shows them arrived.
    for (const QString id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("whole")})
        if (WindowPane *pane = backdrop.pane(id))
            for (AnimatedValue *fade : {&pane->fade(), &pane->creditFade()})
                if (fade->isMoving())
                    fade->animation().setCurrentTime(fade->animation().duration());
    QImage image = canvas(kBackdrop, QColor(0xEF, 0xE8, 0xDA));
    QPainter painter(&image);
    backdrop.paint(painter, kBackdrop);
    return image;
}

const bool backdrop = add("windowbackdrop", [](Sink &sink) {
    BoardPresence both = presence();
    both.here[PartnerID::a] = kBerlin;
    both.here[PartnerID::b] = kChicago;
    sink.write("two-panes", backdropPicture({BackgroundID::oat, both}));
    sink.write("two-panes-oak", backdropPicture({BackgroundID::butter, both}));

    BoardPresence waiting = presence();
    waiting.here[PartnerID::a] = kBerlin;
    sink.write("pane-and-curtain", backdropPicture({BackgroundID::sage, waiting}));

    BoardPresence closed = presence();
    // This side has closed its sharing and has no place, while the other side still has one. The
    // asking and denied pictures below start from copies of this presence.
    closed.locationSharing = LocationSharing::closed;
    closed.here[PartnerID::b] = kChicago;
    sink.write("curtain-mine-editor", backdropPicture({BackgroundID::blush, closed}));
    // This side asking the system, and told no, over the whole window.
    for (const auto &[state, sharing] : {std::pair{"curtain-asking", LocationSharing::asking},
                                         std::pair{"curtain-denied", LocationSharing::denied}}) {
        BoardPresence p = closed;
        p.locationSharing = sharing;
        sink.write(QLatin1String(state), backdropPicture({BackgroundID::oat, p}));
    }
    Picture live{BackgroundID::blush, closed};
    // Only the drawn buttons are turned off; the rest matches the curtain-mine-editor picture, so
    // the two can be laid side by side.
    live.drawnButtons = false;
    sink.write("curtain-mine-live-buttons", backdropPicture(live));

    BoardPresence together = presence();
    together.here[PartnerID::a] = kBerlin;
    Here nearby = kBerlin;
    // A hundredth of a degree of latitude is about 1.1 km, near enough for the two places to share
    // one pane.
    nearby.lat += 0.01;
    nearby.label = QStringLiteral("Neukölln");
    together.here[PartnerID::b] = nearby;
    sink.write("whole", backdropPicture({BackgroundID::oat, together}));

    Picture onItsWay{BackgroundID::oat, both};
    // This picks the store whose captures never end, with the same two places as the first
    // picture.
    onItsWay.photographs = false;
    sink.write("on-its-way", backdropPicture(onItsWay));

    // The override is global to the process, so it is kept here and put back after the one picture
    // drawn without shaders.
    const std::optional<ShaderLibrary> saved = ShaderLibrary::shaderOverride();
    ShaderLibrary::setShaderOverride(std::nullopt);
    ShaderLibrary::setBundleHoldsLibraryForTesting(false);
    BoardPresence bare = presence();
    bare.here[PartnerID::a] = kBerlin;
    bare.locationSharing = LocationSharing::sharing;
    bare.paired = {PartnerID::a};
    sink.write("without-shaders", backdropPicture({BackgroundID::oat, bare}));
    // Both settings must be undone before the next picture. Otherwise first-run, and views that
    // main draws later such as windowframe, would also run without shaders.
    ShaderLibrary::setBundleHoldsLibraryForTesting(std::nullopt);
    ShaderLibrary::setShaderOverride(saved);

    Picture firstRun{BackgroundID::oat, WindowBackdropWidget::firstRunPresence()};
    firstRun.editable = false;
    firstRun.wordsHidden = true;
    sink.write("first-run", backdropPicture(firstRun));
});

const bool discs = add("facedisc", [](Sink &sink) {
    const auto draw = [&](const QString &state, const std::optional<QImage> &face, const QString &initial) {
        QImage image = canvas(QSizeF(80, 80), QColor(0x5C, 0x61, 0x90));
        QPainter painter(&image);
        FaceDisc::paint(painter, QPointF(40, 38), face, initial, 56);
        // Ends the painter before the sink saves the image.
        painter.end();
        sink.write(state, image);
    };
    draw(QStringLiteral("initial"), std::nullopt, QStringLiteral("S"));
    draw(QStringLiteral("heart"), std::nullopt, QStringLiteral("♥"));
    draw(QStringLiteral("empty"), std::nullopt, QString());
    // Wider than it is high, so the picture shows how a face that is not square is fitted into the
    // round disc.
    QImage face(120, 90, QImage::Format_ARGB32_Premultiplied);
    face.fill(QColor(0xE0, 0x9A, 0x70));
    {
        QPainter p(&face);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x4A, 0x30, 0x28));
        // The spot is centred at (60, 35), in the middle across but 10 above the middle of the 90
        // rows. A stretched or shifted face would show in its shape or place.
        p.drawEllipse(QRectF(45, 20, 30, 30));
    }
    draw(QStringLiteral("face"), face, QStringLiteral("S"));
});

} // namespace
} // namespace plinket::gallery
