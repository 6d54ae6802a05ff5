#include "widgets/support/shaders/CityTerms.h"

#include "design/DesignWindowStyles.h"
#include "widgets/background/PaneComposite.h"
#include "widgets/background/WindowLayout.h"
#include "widgets/support/Skylight.h"
#include "widgets/support/shaders/GlCityWindow.h"
#include "widgets/support/shaders/LitWindows.h"
#include "widgets/support/shaders/WindowShaders.h"

#include <QPainter>
#include <QTest>

using namespace plinket;
using WindowShaders::CityTerms;

namespace {

// How far a relit composite may lie from the full one, in 8-bit channel steps: at most this much
// at any channel of any pixel, and this much on average over all of them.
constexpr int maxStep = 2;
constexpr double meanStep = 0.1;

using Difference = WindowShaders::Apart;
Difference difference(const QImage &a, const QImage &b)
{
    return WindowShaders::apart(a, b);
}

// A street as the benches' stub photographer paints it: a sky picture over blocks of differing
// heights and depths, with rows of windows; with `soft` the blocks' tops fade out over a few rows, so some photo pixels
// only partly cover the sky, and the farthest block stands past where lit windows may show.
CityPhotoRef street(QSize size, int heading, bool soft)
{
    QImage color(size, QImage::Format_ARGB32_Premultiplied);
    QImage depth(size, QImage::Format_RGB32);
    depth.fill(WindowShaders::encodeDepth(WindowShaders::skyDepth));
    QPainter p(&color);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x8d, 0xb8, 0xe0));
    sky.setColorAt(1, QColor(0xe6, 0xee, 0xf2));
    p.fillRect(color.rect(), sky);
    QPainter d(&depth);
    const int blocks = 9;
    for (int i = 0; i < blocks; ++i) {
        const int w = size.width() / blocks;
        const int h = int(size.height() * (0.25 + 0.05 * ((i * 7 + heading) % 6)));
        const QRect r(i * w, size.height() - h, w - 2, h);
        p.fillRect(r, QColor::fromHsv((20 * i + heading) % 360, 40, 150 + 10 * (i % 3)));
        // Rows of dark windows, which light up after dark.
        for (int y = r.top() + 14; y + 12 < r.bottom(); y += 26)
            for (int x = r.left() + 6; x + 10 < r.right(); x += 20)
                p.fillRect(QRect(x, y, 10, 12), QColor::fromHsv((20 * i + heading) % 360, 30, 45));
        d.fillRect(r, QColor::fromRgb(WindowShaders::encodeDepth(std::uint16_t(i == 4 ? 4500 : 200 + 40 * (i % 4)))));
        if (soft) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            for (int k = 0; k < 6; ++k)
                p.fillRect(QRect(r.left(), r.top() + k, r.width(), 1), QColor(90, 80, 70, 40 * k + 20));
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    return CityPhoto::make(color, depth, {}, Date(0), true);
}

Weather weatherOf(int code, double tempC = 14)
{
    Weather w;
    w.tempC = tempC;
    w.code = code;
    w.isDay = true;
    return w;
}

Here place(double lat, double lon, int code)
{
    Here h;
    h.lat = lat;
    h.lon = lon;
    h.label = QStringLiteral("here");
    h.weather = weatherOf(code);
    return h;
}

const Here kBerlin = place(52.5, 13.4, 1);
const Here kChicago = place(41.9, -87.7, 3);
const Here kParis = place(48.85, 2.35, 0);

// One pane of a window of `backdrop` points, as the backdrop lays it out for two people (or for
// both in one place), with the camera key the layout gives it.
struct Pane {
    QSizeF size;
    CityViewKey key{0, 0, 0, false};
};

Pane paneOf(QSizeF backdrop, const Here &mine, const Here &theirs, const QString &id)
{
    BoardPresence presence = BoardPresence::empty();
    presence.me = PartnerID::a;
    presence.paired = {PartnerID::a, PartnerID::b};
    presence.locationSharing = LocationSharing::sharing;
    presence.here[PartnerID::a] = mine;
    presence.here[PartnerID::b] = theirs;
    const WindowLayout layout(backdrop, presence, DS::Window::Style::oak());
    for (const WindowLayout::Pane &pane : layout.panes)
        if (pane.id == id && pane.content.key)
            return {pane.rect.normalized().size(), *pane.content.key};
    return {};
}

// 2024-12-10: the light at noon, at dusk and at night, by the sun in Paris.
constexpr double kDay = 1'733'788'800;
const Date kNoon(kDay + 11.75 * 3600);
const Date kDusk(kDay + 16.5 * 3600);
const Date kNight(kDay + 22 * 3600);

std::vector<float> uniformsFor(const Here &here, const Pane &pane, Date at, bool photo)
{
    return PaneComposite::uniforms(here, pane.key, at, pane.size, photo);
}

} // namespace

Q_DECLARE_METATYPE(plinket::Here)

class TestCityTerms : public QObject {
    Q_OBJECT
private slots:
    void init() { ShaderLibrary::setShaderOverride(ShaderLibrary::builtIn()); }
    void cleanup() { ShaderLibrary::setShaderOverride(std::nullopt); }

    void lightsOfTheFixture()
    {
        // The three lights the comparisons below stand on.
        QVERIFY(Skylight::sun(kParis.lat, kParis.lon, kNoon).altitude > 15);
        const double dusk = Skylight::sun(kParis.lat, kParis.lon, kDusk).altitude;
        QVERIFY2(dusk < 0 && dusk > -8, qPrintable(QString::number(dusk)));
        QVERIFY(Skylight::sun(kParis.lat, kParis.lon, kNight).altitude < -30);
        // The street's windows are found, so that the night's comparisons take lit ones in.
        const CityPhotoRef photo = street(QSize(750, 850), 250, false);
        QVERIFY(WindowShaders::LitWindows::of(photo->color(), photo->depth())->windows >= 50);
    }

    // A composite relit from the terms kept one bucket earlier (and, for the jump, from noon's)
    // matches the full composite of the new light: the gallery's panes (a 1200 × 750 window at
    // 2×, two places and one shared pane) and the bench's (a 1920 × 1080 screen at 1×, a 1280 ×
    // 720 one at 2×), at noon, dusk and night, with and without a lens, in fog and in cloud.
    void relightMatchesTheFullComposite_data()
    {
        QTest::addColumn<QSizeF>("backdrop");
        QTest::addColumn<QString>("pane");
        QTest::addColumn<Here>("here");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<bool>("lens");
        QTest::addColumn<bool>("soft");
        QTest::addColumn<double>("at");
        QTest::addColumn<double>("keptAt");
        const QSizeF gallery(1200, 750), left(1920, 1080), right(1280, 720);
        Here fog = kParis;
        fog.weather = weatherOf(45, 4);
        struct Light {
            const char *name;
            Date at;
        };
        for (const Light &light : {Light{"noon", kNoon}, Light{"dusk", kDusk}, Light{"night", kNight}}) {
            const double at = light.at.seconds, before = at - 120;
            const auto row = [&](const char *what) -> QTestData & { return QTest::addRow("%s, %s", what, light.name); };
            row("gallery a, cloud, lens") << gallery << "a" << kBerlin << 2.0 << true << false << at << before;
            row("gallery b, overcast, no lens") << gallery << "b" << kChicago << 2.0 << false << false << at << before;
            row("gallery whole, soft photo") << gallery << "whole" << kBerlin << 1.0 << true << true << at << before;
            row("bench left a, clear") << left << "a" << kParis << 1.0 << true << false << at << before;
            row("bench right b, clear") << right << "b" << kParis << 2.0 << true << false << at << before;
            row("fog, soft photo") << gallery << "a" << fog << 1.0 << true << true << at << before;
            row("kept at noon") << gallery << "a" << kParis << 1.0 << true << true << at << kNoon.seconds;
        }
    }
    void relightMatchesTheFullComposite()
    {
        QFETCH(QSizeF, backdrop);
        QFETCH(QString, pane);
        QFETCH(Here, here);
        QFETCH(qreal, scale);
        QFETCH(bool, lens);
        QFETCH(bool, soft);
        QFETCH(double, at);
        QFETCH(double, keptAt);
        // The other person is somewhere else, or nearby for the shared pane.
        Here other = here.lat == kChicago.lat ? kBerlin : kChicago;
        if (pane == QStringLiteral("whole")) {
            other = here;
            other.lat += 0.01;
        }
        const Pane p = pane == QStringLiteral("b") ? paneOf(backdrop, other, here, pane) : paneOf(backdrop, here, other, pane);
        QVERIFY(!p.size.isEmpty());
        const WindowLens look = lens ? WindowLens::of(DS::Window::Style::oak()) : WindowLens{};
        const CityPhotoRef photo = street(p.key.shot().width > 2000 ? QSize(1300, 800) : QSize(750, 850), 250, soft);
        const ShaderLibrary &library = ShaderLibrary::board();

        const CompositeCanvas::Kept kept = CompositeCanvas::renderKeeping(
            library, photo.get(), uniformsFor(here, p, Date(keptAt), true), look, p.size, scale);
        QVERIFY(kept.terms);
        const std::vector<float> now = uniformsFor(here, p, Date(at), true);
        const QImage full = CompositeCanvas::render(library, photo.get(), now, look, p.size, scale);
        const QImage relit = CompositeCanvas::relight(*kept.terms, now);
        QCOMPARE(relit.size(), full.size());
        QCOMPARE(relit.format(), full.format());
        const Difference d = difference(full, relit);
        QVERIFY2(d.most <= maxStep && d.mean <= meanStep,
                 qPrintable(QStringLiteral("max %1, mean %2").arg(d.most).arg(d.mean)));
    }

    // Without a photo the pane is sky alone, and relights as well.
    void skyAloneRelights()
    {
        const Pane p = paneOf(QSizeF(1200, 750), kBerlin, kChicago, QStringLiteral("a"));
        const WindowLens look = WindowLens::of(DS::Window::Style::oak());
        const CompositeCanvas::Kept kept = CompositeCanvas::renderKeeping(
            ShaderLibrary::board(), nullptr, uniformsFor(kBerlin, p, Date(kDusk.seconds - 120), false), look, p.size, 1);
        QVERIFY(kept.terms);
        const std::vector<float> now = uniformsFor(kBerlin, p, kDusk, false);
        const Difference d = difference(CompositeCanvas::render(ShaderLibrary::board(), nullptr, now, look, p.size, 1),
                                        CompositeCanvas::relight(*kept.terms, now));
        QVERIFY2(d.most <= maxStep && d.mean <= meanStep, qPrintable(QStringLiteral("max %1").arg(d.most)));
    }

    // A relit picture is made on memory whose bytes are not to be relied on, and leaves out the
    // sky where the photo hides it: every pixel must still be written anew.
    void relightWritesEveryPixel_data()
    {
        QTest::addColumn<bool>("lens");
        QTest::newRow("lens") << true;
        QTest::newRow("no lens") << false;
    }
    void relightWritesEveryPixel()
    {
        QFETCH(bool, lens);
        const Pane p = paneOf(QSizeF(1200, 750), kBerlin, kChicago, QStringLiteral("a"));
        const CityPhotoRef photo = street(QSize(750, 850), 250, true);
        const WindowLens look = lens ? WindowLens::of(DS::Window::Style::oak()) : WindowLens{};
        const std::vector<float> now = uniformsFor(kBerlin, p, kDusk, true);
        const CompositeCanvas::Kept kept =
            CompositeCanvas::renderKeeping(ShaderLibrary::board(), photo.get(), now, look, p.size, 1);
        QVERIFY(kept.terms);
        const Difference d = difference(kept.image, CompositeCanvas::relight(*kept.terms, now));
        QVERIFY2(d.most <= maxStep && d.mean <= meanStep, qPrintable(QStringLiteral("max %1, mean %2").arg(d.most).arg(d.mean)));
    }

    // Relit only where the pane shows, the composite there is the whole relight's to the byte, and
    // every pixel beyond what the lens reads around it keeps the picture before: about half the
    // pixels of a pane half hidden are worked on.
    void relightOnlyWhereShown_data()
    {
        QTest::addColumn<QSizeF>("backdrop");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<bool>("lens");
        QTest::addColumn<double>("at");
        QTest::addColumn<QString>("hidden");
        const QSizeF gallery(1200, 750), right(1280, 720);
        QTest::newRow("left half, lens, dusk") << gallery << 1.0 << true << kDusk.seconds << "left";
        QTest::newRow("left half, no lens, noon") << gallery << 1.0 << false << kNoon.seconds << "left";
        QTest::newRow("middle block, lens, night") << gallery << 1.0 << true << kNight.seconds << "middle";
        QTest::newRow("bench right at 2×, lens, dusk") << right << 2.0 << true << kDusk.seconds << "left";
    }
    void relightOnlyWhereShown()
    {
        QFETCH(QSizeF, backdrop);
        QFETCH(qreal, scale);
        QFETCH(bool, lens);
        QFETCH(double, at);
        QFETCH(QString, hidden);
        const Pane p = paneOf(backdrop, kParis, kChicago, QStringLiteral("a"));
        const WindowLens look = lens ? WindowLens::of(DS::Window::Style::oak()) : WindowLens{};
        const CityPhotoRef photo = street(QSize(750, 850), 250, true);
        const CompositeCanvas::Kept kept = CompositeCanvas::renderKeeping(
            ShaderLibrary::board(), photo.get(), uniformsFor(kParis, p, Date(at - 120), true), look, p.size, scale);
        QVERIFY(kept.terms);
        const QSize pixels = kept.terms->pixels();
        const QRect all(QPoint(0, 0), pixels);
        const QRect cover = hidden == QLatin1String("left")
                                ? QRect(0, 0, pixels.width() / 2, pixels.height())
                                : QRect(pixels.width() / 4, pixels.height() / 4, pixels.width() / 2, pixels.height() / 2);
        const QRegion shown = QRegion(all) - cover;
        QImage before(pixels, QImage::Format_ARGB32_Premultiplied);
        before.fill(qRgb(255, 0, 255));

        const std::vector<float> now = uniformsFor(kParis, p, Date(at), true);
        const QImage whole = CompositeCanvas::relight(*kept.terms, now);
        const QImage part = CompositeCanvas::relight(*kept.terms, now, shown, before);
        QCOMPARE(part.size(), whole.size());
        const int reach = kept.terms->reach();
        QCOMPARE(reach > 0, lens);
        qint64 worked = 0;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x) {
                const QPoint at(x, y);
                const QRgb got = part.pixel(at);
                if (shown.contains(at)) {
                    if (got != whole.pixel(at))
                        QFAIL(qPrintable(QStringLiteral("shown pixel %1, %2 differs").arg(x).arg(y)));
                } else if (cover.adjusted(reach, reach, -reach, -reach).contains(at) && got != qRgb(255, 0, 255)) {
                    QFAIL(qPrintable(QStringLiteral("hidden pixel %1, %2 was worked on").arg(x).arg(y)));
                }
                worked += got != qRgb(255, 0, 255) ? 1 : 0;
            }
        const double share = double(worked) / (double(pixels.width()) * pixels.height());
        const double expected = hidden == QLatin1String("left") ? 0.5 : 0.75;
        QVERIFY2(share >= expected && share < expected + 0.12, qPrintable(QString::number(share)));

        // All of it shown: the whole relight.
        QCOMPARE(CompositeCanvas::relight(*kept.terms, now, QRegion(all), before), whole);
        // A picture of another size cannot lend its pixels.
        QCOMPARE(CompositeCanvas::relight(*kept.terms, now, shown, QImage(8, 8, QImage::Format_ARGB32_Premultiplied)), whole);
    }

    // Anything but the light (the weather, the crop, the place's seed) needs a full composite.
    void onlyTheLightFits_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("fits");
        QTest::newRow("sun altitude") << 0 << true;
        QTest::newRow("moon distance") << 5 << true;
        QTest::newRow("time of day") << 19 << true;
        QTest::newRow("pitch") << 6 << false;
        QTest::newRow("cloud") << 9 << false;
        QTest::newRow("fog") << 13 << false;
        QTest::newRow("wind") << 18 << false;
        QTest::newRow("place seed") << 20 << false;
        QTest::newRow("crop") << 26 << false;
        QTest::newRow("softness") << 27 << false;
    }
    void onlyTheLightFits()
    {
        QFETCH(int, index);
        QFETCH(bool, fits);
        const Pane p = paneOf(QSizeF(1200, 750), kBerlin, kChicago, QStringLiteral("a"));
        const std::vector<float> kept = uniformsFor(kBerlin, p, kNoon, true);
        const CompositeCanvas::Kept k = CompositeCanvas::renderKeeping(
            ShaderLibrary::board(), street(QSize(300, 340), 0, false).get(), kept, WindowLens{}, QSizeF(150, 170), 1);
        QVERIFY(k.terms);
        std::vector<float> other = kept;
        other[size_t(index)] += 0.25f;
        QCOMPARE(k.terms->fits(other), fits);
        QCOMPARE(k.terms->relight(other).isNull(), !fits);
        QCOMPARE(k.terms->lightKey(other).empty(), !fits);
    }

    // Two lights with one key make the same picture: a calm downpour's night hides the stars and
    // moves no cloud, so its next bucket changes nothing; a clear night's stars move, and so do a
    // windy night's clouds.
    void equalLightKeysMakeTheSamePicture_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<double>("wind");
        QTest::addColumn<double>("at");
        QTest::addColumn<bool>("same");
        QTest::newRow("calm downpour, night") << 65 << 0.0 << kNight.seconds << true;
        QTest::newRow("windy downpour, night") << 65 << 20.0 << kNight.seconds << false;
        QTest::newRow("clear night") << 0 << 0.0 << kNight.seconds << false;
        QTest::newRow("calm downpour, dusk") << 65 << 0.0 << kDusk.seconds << false;
    }
    void equalLightKeysMakeTheSamePicture()
    {
        QFETCH(int, code);
        QFETCH(double, wind);
        QFETCH(double, at);
        QFETCH(bool, same);
        Here here = kParis;
        here.weather = weatherOf(code, 4);
        here.weather->windKmh = wind;
        const Pane p = paneOf(QSizeF(1200, 750), here, kChicago, QStringLiteral("a"));
        const CityPhotoRef photo = street(QSize(750, 850), 250, true);
        const WindowLens look = WindowLens::of(DS::Window::Style::oak());
        const std::vector<float> first = uniformsFor(here, p, Date(at), true);
        const std::vector<float> next = uniformsFor(here, p, Date(at + 120), true);
        const CompositeCanvas::Kept kept =
            CompositeCanvas::renderKeeping(ShaderLibrary::board(), photo.get(), first, look, p.size, 1);
        QVERIFY(kept.terms);
        QCOMPARE(kept.terms->lightKey(first) == kept.terms->lightKey(next), same);
        const QImage later = CompositeCanvas::render(ShaderLibrary::board(), photo.get(), next, look, p.size, 1);
        const Difference d = difference(kept.image, later);
        if (same)
            QVERIFY2(d.most <= maxStep && d.mean <= meanStep, qPrintable(QStringLiteral("max %1").arg(d.most)));
        else
            QVERIFY2(d.most > 0, "a changed key changes pixels");
    }

    // Only this program's own functions split by the light: another library's composite keeps no
    // terms.
    void anotherLibraryKeepsNoTerms()
    {
        ShaderLibrary other;
        other.add(QStringLiteral("cityWindow"), ShaderLibrary::ImageFunction([](const ShaderCall &call) {
                      QImage image(call.pixelSize(), QImage::Format_ARGB32_Premultiplied);
                      image.fill(Qt::red);
                      return image;
                  }));
        const Pane p = paneOf(QSizeF(1200, 750), kBerlin, kChicago, QStringLiteral("a"));
        const CompositeCanvas::Kept kept = CompositeCanvas::renderKeeping(
            other, nullptr, uniformsFor(kBerlin, p, kNoon, false), WindowLens{}, QSizeF(100, 100), 1);
        QVERIFY(!kept.image.isNull());
        QVERIFY(!kept.terms);
        QVERIFY(ShaderLibrary::builtIn().carriesBuiltIn(QStringLiteral("cityWindow")));
        QVERIFY(!other.carriesBuiltIn(QStringLiteral("cityWindow")));
    }
};

QTEST_MAIN(TestCityTerms)
#include "tst_cityterms.moc"
