// A board a person would have: two notes, a print of a loaded photo, a sticker, the record with its
// artwork, a countdown, the clocks card and a little ink, over a window whose panes show city
// views made from the gallery's own photographs (fixtures/). By day and by night, in the editor
// and on the desktop, at 16:10 and at a wide and a tall size.

#include "Gallery.h"
#include "GalleryBoard.h"

#include "widgets/cityview/CityRenderer.h"
#include "widgets/cityview/CityViewStore.h"
#include "widgets/support/BoardImageStore.h"
#include "widgets/support/shaders/WindowShaders.h"
#include "platform/desktopsignals/ScreenSleepSource.h"

#include <QDir>

namespace plinket::gallery {
namespace {

// Assembles a full board with its presence data, images and city views, and writes it in both
// modes at several sizes by day and by night. A single moment is chosen for each picture, and the
// notes' expiries, the countdown, the weather samples and the clock all follow from it.
// Photographs, artwork and depth pictures are read from the fixtures folder, and the city view
// store is given a photographer that reads them too. The ids and the cover address tie board,
// presence and image store together and must agree in all three.
QString fixture(const QString &name) { return QDir(QStringLiteral(PLINKET_GALLERY_FIXTURES)).filePath(name); }

// The photographs of fixtures/: New York west of the Atlantic, Paris east of it, cropped to fill
// the asked size; the depth pictures hold tens of metres in grey, white for the sky.
class FixturePhotographer final : public CityPhotographer {
public:
    // Answers without suspending, from two pictures for each city: colour and depth. The split at
    // longitude -30 puts Brooklyn at -73.99 on one side and Paris at 2.36 on the other.
    QCoro::Task<CityRenderPhotograph> photograph(CityRenderRequest request, QString) override
    {
        const QString city = request.lon < -30 ? QStringLiteral("city-new-york") : QStringLiteral("city-paris");
        // A width or height of zero or less is raised to 1, so there is always an image to scale
        // and fill.
        const QSize size(std::max(1, request.width), std::max(1, request.heightPx));
        // Scales until the size is covered, then cuts the overhang evenly from both sides. A
        // picture of 1000 by 500 asked for at 300 by 300 becomes 600 by 300 and is cropped from x
        // 150.
        const auto fill = [&](const QImage &source, Qt::TransformationMode mode) {
            const QImage scaled = source.scaled(size, Qt::KeepAspectRatioByExpanding, mode);
            return scaled.copy(QRect(QPoint((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2), size));
        };
        const QImage color = fill(QImage(fixture(city + QStringLiteral(".jpg"))).convertToFormat(QImage::Format_RGB32),
                                  Qt::SmoothTransformation);
        // Nearest-pixel scaling keeps the greys exact. Smoothing would blend white sky with the
        // buildings next to it, giving false distances and pixels that miss the test for 255
        // below.
        const QImage grey = fill(QImage(fixture(city + QStringLiteral("-depth.png"))).convertToFormat(QImage::Format_Grayscale8),
                                 Qt::FastTransformation);
        // Sky the pictures show below the camera's horizon is far-off city, not sky.
        const double horizon = (0.5 + request.pitch / std::max(1.0, request.fov)) * size.height() - 2;
        QImage depth(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y) {
            const uchar *in = grey.constScanLine(y);
            auto *out = reinterpret_cast<QRgb *>(depth.scanLine(y));
            const std::uint16_t open = y < horizon ? WindowShaders::skyDepth : std::uint16_t(3000);
            // Greys 0 to 254 become 10 to 2550, so the 3000 used for white below the horizon stays
            // farther away than anything measured.
            for (int x = 0; x < size.width(); ++x)
                out[x] = WindowShaders::encodeDepth(in[x] == 255 ? open : std::uint16_t(in[x] * 10 + 10));
        }
        co_return CityRenderPhotograph{color, depth, {QStringLiteral("gallery photographs")}, true};
    }
};

// The store is given the clock and sleep source as bare pointers, so the caller must keep both
// alive for as long as the store.
std::unique_ptr<CityViewStore> fixtureCityViews(ViewClock *clock, ScreenSleepSource *sleep)
{
    CityViewStore::Dependencies deps;
    deps.clock = clock;
    deps.sleep = sleep;
    deps.renderers = [](const QString &) { return std::make_unique<FixturePhotographer>(); };
    deps.pageRoot = [] { return QStringLiteral("fixtures"); };
    auto store = std::make_unique<CityViewStore>(deps);
    store->setKeyProvider([]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("fixtures"); });
    return store;
}

// realBoard() puts these ids in its payloads and realImages() stores pictures under them; a change
// on one side alone would leave an item without its picture.
const QUuid kPrint(0x6a11e7, 0x1, 0x2, 0, 0, 0, 0, 0, 0, 0, 1);
const QUuid kSticker(0x6a11e7, 0x1, 0x2, 0, 0, 0, 0, 0, 0, 0, 2);
const QUrl kCover(QStringLiteral("https://art.example/gallery/cover.jpg"));

// Every time is counted back from the given moment: there for two hours, place sampled a minute
// ago, weather five minutes ago. So the data is equally fresh in the day and night pictures. High
// and low follow from the temperature: 24 gives 28 and 18.
Here place(QString label, QString city, double lat, double lon, QString tz, Date at, double tempC, int code, bool isDay)
{
    Here here;
    here.lat = lat;
    here.lon = lon;
    here.label = std::move(label);
    here.city = std::move(city);
    here.tz = std::move(tz);
    here.since = at - 7200.0;
    here.sampledAt = at - 60.0;
    Weather w;
    w.tempC = tempC;
    w.code = code;
    w.isDay = isDay;
    w.hiC = tempC + 4;
    w.loC = tempC - 6;
    w.sampledAt = at - 300.0;
    here.weather = w;
    return here;
}

} // namespace

// Two partners who are both online, paired and sharing their location, seen from the one in Paris.
// It stands outside the unnamed namespace, as realBoard() and realImages() do, so other gallery
// code can link to it.
BoardPresence realPresence(Date at, bool parisDay, bool newYorkDay)
{
    BoardPresence out;
    out.me = PartnerID::a;
    out.names = {{PartnerID::a, QStringLiteral("ada")}, {PartnerID::b, QStringLiteral("bo")}};
    out.online = {PartnerID::a, PartnerID::b};
    out.paired = {PartnerID::a, PartnerID::b};
    out.locationSharing = LocationSharing::sharing;
    out.here[PartnerID::a] = place(QStringLiteral("le marais"), QStringLiteral("paris"), 48.857, 2.36,
                                   QStringLiteral("Europe/Paris"), at, 24, 1, parisDay);
    out.here[PartnerID::b] = place(QStringLiteral("brooklyn"), QStringLiteral("new york"), 40.69, -73.99,
                                   QStringLiteral("America/New_York"), at, 19, 2, newYorkDay);
    // The song belongs to partner b, the same one the board's now-playing slot names.
    out.nowPlaying[PartnerID::b] = NowPlaying{true, 83'000, at - 5.0, 241'000, QStringLiteral("slow river"),
                                              QStringLiteral("the lanterns"), kCover, MusicSource::spotify};
    return out;
}

namespace {

// The number n gives the id, the stacking order and the creation time, so it must differ for each
// item on a board; a higher n is both newer and higher in z.
BoardItem item(int n, QPointF center, double rotation, Payload payload, PartnerID author = PartnerID::a)
{
    BoardItem out;
    out.id = QUuid(0xb0a4d000 + n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    out.center = center;
    out.rotationDegrees = rotation;
    out.z = n;
    out.author = author;
    out.createdAt = Date(1'687'000'000 + n);
    out.updatedAt = out.createdAt;
    out.payload = std::move(payload);
    return out;
}

// The elements of an initializer list are const, so the runs are copied here and not moved.
PMNode text(std::initializer_list<std::vector<PMNode>> paragraphs)
{
    std::vector<PMNode> out;
    for (const auto &runs : paragraphs)
        out.push_back(PMNode::paragraph(runs));
    return PMNode::doc(std::move(out));
}

} // namespace

// Expiries and the countdown are set from the given moment, so a note with 20 hours left has 20
// hours left by day and by night. The print's date and the items' creation times stay fixed.
Board realBoard(Date at)
{
    Board board;
    board.background = BackgroundID::oat;
    const auto plain = [](const char *t) { return PMNode::textNode(QString::fromUtf8(t)); };
    board.items.push_back(item(1, {330, 300}, -3,
                               NotePayload{text({{plain("back at six, ")}, {PMNode::textNode(QStringLiteral("love you ✿"), std::vector{PMMark::bold()})}}),
                                           QStringLiteral("blush"), QStringLiteral("pin1"), at + 20 * 3600}));
    board.items.push_back(item(2, {600, 760}, 2,
                               NotePayload{text({{plain("plums")}, {plain("coffee")}, {plain("the good bread")}}),
                                           QStringLiteral("butter"), QStringLiteral("pin2"), at + 3 * 86400},
                               PartnerID::b));
    board.items.push_back(item(3, {1060, 320}, 4,
                               PhotoPayload{kPrint, QStringLiteral("by the lake, last summer"), Date(1'660'000'000), 4.0 / 3}));
    board.items.push_back(item(4, {1390, 610}, -8, StickerPayload{kSticker, 1.0}, PartnerID::b));
    board.items.push_back(item(5, {930, 700}, 0, NowPlayingSlotPayload{PartnerID::b}));
    board.items.push_back(item(6, {1330, 170}, -2, CountdownPayload{at + 12 * 86400, QStringLiteral("lisbon!")}));
    board.items.push_back(item(7, {330, 640}, 1, TimezonesPayload{TemperatureUnit::celsius}));
    DoodlePayload ink{220, 160, {}, std::nullopt};
    InkStroke heart{QStringLiteral("thread"), 6, {}};
    for (int i = 0; i <= 40; ++i) {
        const double t = 2 * M_PI * i / 40;
        // The curve is centred on x 110 and spans 70 to either side; its tip at t = pi lies at y
        // 152, inside the doodle's 220 by 160.
        heart.points.push_back(QPointF(110 + 70 * std::pow(std::sin(t), 3),
                                       80 - (55 * std::cos(t) - 22 * std::cos(2 * t) - 9 * std::cos(3 * t) - 4 * std::cos(4 * t))));
    }
    ink.strokes.push_back(heart.quantized());
    board.items.push_back(item(8, {700, 170}, 0, ink));
    return board;
}

// Filled once, on the first call, and shared by all the pictures after that.
BoardImageStore &realImages()
{
    static BoardImageStore store;
    static const bool filled = [] {
        store.setMedia(QImage(fixture(QStringLiteral("print-lake.jpg"))), kPrint);
        store.setMedia(QImage(fixture(QStringLiteral("sticker-sun.png"))), kSticker);
        // The loader ignores the address and calls back at once with a local picture. It has to be
        // set before loadArtwork() is called, so that the cover comes from here.
        store.setArtworkLoader([](const QUrl &, std::function<void(std::optional<QImage>)> done) {
            done(QImage(fixture(QStringLiteral("record-cover.jpg"))));
        });
        store.loadArtwork(kCover);
        return true;
    }();
    Q_UNUSED(filled);
    return store;
}

namespace {

QImage real(BoardMode mode, QSize size, bool night)
{
    // Midsummer: 12:00 UTC is lunch in Paris and breakfast in New York; 23:00 UTC is a late night
    // in Paris and the evening in New York.
    const Date at(night ? 1'687'388'400 : 1'687'348'800);
    // Declared before the city view store, which points at the clock and the sleep source and is
    // therefore destroyed first.
    StillClock clock(at);
    NullScreenSleepSource sleep;
    auto cityViews = fixtureCityViews(&clock, &sleep);
    // New York counts as day in both cases: at the later time it is evening there, and still light
    // in midsummer, while Paris is dark.
    return boardPicture({realBoard(at), realPresence(at, !night, true), mode, size, &clock, &sleep, cityViews.get(), &realImages()});
}

const bool registered = add(QStringLiteral("boardview"), [](Sink &sink) {
    const QSize standard(1440, 900), wide(2560, 1080), tall(900, 1400);
    sink.write(QStringLiteral("real-editor-day"), real(BoardMode::editor, standard, false));
    sink.write(QStringLiteral("real-editor-night"), real(BoardMode::editor, standard, true));
    sink.write(QStringLiteral("real-desktop-day"), real(BoardMode::desktop, standard, false));
    sink.write(QStringLiteral("real-desktop-night"), real(BoardMode::desktop, standard, true));
    // The wide and tall sizes are drawn once in each mode, one by day and the other by night,
    // rather than in every combination.
    sink.write(QStringLiteral("real-editor-wide"), real(BoardMode::editor, wide, false));
    sink.write(QStringLiteral("real-desktop-wide"), real(BoardMode::desktop, wide, true));
    sink.write(QStringLiteral("real-editor-tall"), real(BoardMode::editor, tall, true));
    sink.write(QStringLiteral("real-desktop-tall"), real(BoardMode::desktop, tall, false));
});

} // namespace
} // namespace plinket::gallery
