#include "design/DesignFonts.h"
#include "design/DesignPaper.h"
#include "design/DesignText.h"
#include "design/DesignTokens.h"
#include "widgets/background/PaneComposite.h"
#include "widgets/background/PaneGlass.h"
#include "widgets/background/WindowPane.h"
#include "widgets/cityview/CityViewStore.h"
#include "widgets/support/ShaderLibrary.h"
#include "widgets/support/shaders/WindowShaders.h"
#include "platform/desktopsignals/ScreenSleepSource.h"

#include "fakes/widgets/FakeAmbientMotionMonitor.h"
#include "fakes/platform/FakeCityPhotographer.h"
#include "fakes/widgets/FakeRenderExecutor.h"
#include "fakes/widgets/FakeViewClock.h"
#include "fakes/widgets/RecordingShaderLibrary.h"
#include "support/PlaceSamples.h"
#include "fakes/widgets/WindowProbes.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

using namespace plinket;
using namespace plinket::test;
using Edge = WindowLayoutPane::CaptionEdge;

Q_DECLARE_METATYPE(plinket::WindowLayoutPane::CaptionEdge)
Q_DECLARE_METATYPE(std::optional<qreal>)

namespace {

QImage filled(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Relative luminance of an opaque colour, as contrast ratios use it.
double luminance(QRgb c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

const Here kLisbon = [] {
    Here h = hereAt(38.72, -9.14);
    h.label = QStringLiteral("Alfama");
    return h;
}();

// A pane in a scene over a store whose captures a test answers, on a fake clock and executor.
struct Fixture {
    FakeViewClock clock;
    FakeAmbientMotionMonitor monitor;
    FakeRenderExecutor executor;
    NullScreenSleepSource awake;
    FakeCityPhotographer *photographer = nullptr;
    std::unique_ptr<CityViewStore> store;
    QGraphicsScene scene;
    WindowPane *pane = nullptr;

    explicit Fixture(QSizeF size = QSizeF(300, 340), WindowPaneInputs in = inputs())
    {
        CityViewStore::Dependencies deps;
        deps.clock = &clock;
        deps.sleep = &awake;
        deps.pageRoot = [] { return QStringLiteral(":/page"); };
        deps.renderers = [this](const QString &) {
            auto made = std::make_unique<FakeCityPhotographer>();
            photographer = made.get();
            return made;
        };
        store = std::make_unique<CityViewStore>(deps);
        store->setKeyProvider([]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("KEY"); });
        pane = new WindowPane(environment(), &executor);
        scene.addItem(pane);
        if (in.now.seconds == 0)
            in.now = clock.now();
        pane->setInputs(in, size);
    }

    ~Fixture()
    {
        if (photographer)
            for (qsizetype i = 0; i < photographer->calls.size(); ++i)
                if (!photographer->calls[i].outcome)
                    photographer->fail(i, CityRenderFailure(CityRenderFailure::Kind::noPage));
        QCoreApplication::processEvents();
        delete pane;
    }

    BoardEnvironment environment()
    {
        BoardEnvironment e;
        e.clock = &clock;
        e.ambientMonitor = &monitor;
        e.cityViews = store.get();
        return e;
    }

    static WindowPaneInputs inputs()
    {
        WindowPaneInputs in;
        in.here = kLisbon;
        in.key = CityViewKey(kLisbon.lat, kLisbon.lon, 250, false);
        in.caption = QStringLiteral("Sam · Alfama");
        in.initial = QStringLiteral("S");
        in.lens = WindowLens{0.03, 0.3, 0.25, 0.25};
        return in;
    }

    int captures() const { return photographer ? int(photographer->calls.size()) : 0; }

    // Answers the capture in flight with a photograph and waits for the pane to show it.
    void deliver(QStringList credits = {QStringLiteral("Data A")})
    {
        QTRY_VERIFY(captures() > 0 && photographer->pending() > 0);
        const CityRenderPhotograph photograph{filled(QSize(750, 850), Qt::darkCyan),
                                              filled(QSize(750, 850), WindowShaders::encodeDepth(120)),
                                              credits, true};
        photographer->succeed(photographer->calls.size() - 1, photograph);
        QTRY_VERIFY(pane->photo());
    }

    void moveTo(Date now)
    {
        WindowPaneInputs in = pane->inputs();
        in.now = now;
        pane->setInputs(in, pane->size());
    }
};

// A row for each side the credit line may stand on.
void addEdgeRows()
{
    QTest::addColumn<Edge>("edge");
    QTest::newRow("leading") << Edge::leading;
    QTest::newRow("trailing") << Edge::trailing;
}

QImage render(QGraphicsScene &scene, QSizeF size)
{
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    scene.render(&p, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    return image;
}

} // namespace

class TestWindowPane : public QObject {
    Q_OBJECT

    RecordingShaderLibrary m_shaders;

private slots:
    void init()
    {
        m_shaders.clear();
        m_shaders.install();
    }
    void cleanup()
    {
        ShaderLibrary::setShaderOverride(std::nullopt);
        ShaderLibrary::setBundleHoldsLibraryForTesting(std::nullopt);
    }

    // The letter or heart in a face disc sits with its ink in the disc's middle, not its line box.
    void faceDiscCentresItsInk_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<qreal>("diameter");
        QTest::newRow("a capital") << QStringLiteral("S") << 56.0;
        QTest::newRow("a heart") << QStringLiteral("♥") << 56.0;
        QTest::newRow("a small letter in the credit's disc") << QStringLiteral("a") << 40.0;
    }
    void faceDiscCentresItsInk()
    {
        QFETCH(QString, initial);
        QFETCH(qreal, diameter);
        const qreal scale = 2;
        QImage image(QSize(80, 80) * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(QColor(0x5C, 0x61, 0x90));
        {
            QPainter p(&image);
            FaceDisc::paint(p, QPointF(40, 38), std::nullopt, initial, diameter);
        }
        // The glyph's pixels: nearer the letter's ink than the disc's pale fill.
        const auto distance = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (distance(c, DS::thread) < distance(c, DS::threadSoft) && distance(c, DS::thread) < 90)
                    ink |= QRect(x, y, 1, 1);
            }
        QVERIFY(!ink.isEmpty());
        const QPointF centre = QRectF(ink).center() / scale;
        QVERIFY2(std::abs(centre.y() - 38) <= 0.75, qPrintable(QStringLiteral("ink centred at y %1").arg(centre.y())));
        QVERIFY2(std::abs(centre.x() - 40) <= 0.75, qPrintable(QStringLiteral("ink centred at x %1").arg(centre.x())));
    }

    // The middle dot of a caption is a small round dot, not the display face's heavy square, and
    // a caption that wraps keeps it: "x ·" over "x".
    void captionDotIsSmallAndRound_data()
    {
        QTest::addColumn<bool>("wrapped");
        QTest::newRow("on one line") << false;
        QTest::newRow("wrapped") << true;
    }
    void captionDotIsSmallAndRound()
    {
        QFETCH(bool, wrapped);
        const QSizeF size(900, 900);
        WindowPaneInputs in = Fixture::inputs();
        in.caption = QStringLiteral("x · x");
        const WindowPane::CreditLayout whole = WindowPane::creditLayout(in, size, false, std::nullopt);
        DS::TextStyle style;
        style.font = DS::display(DS::Window::captionSize * whole.unit, DS::Weight::bold);
        if (wrapped) {
            // A column between the widths of "x ·" and "x · x": the credit share less the disc and its gap.
            const qreal column = (DS::textSize(QStringLiteral("x ·"), style).width() + whole.caption.width()) / 2;
            in.creditShare = (column + whole.disc.width() + 10 * whole.unit) / size.width();
        }
        const qreal scale = 4;
        QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            WindowPane::paintCredit(p, in, size, false, std::nullopt);
        }
        const WindowPane::CreditLayout l = WindowPane::creditLayout(in, size, false, std::nullopt);
        const qreal lineHeight = DS::layoutText(QStringLiteral("x"), style).lineHeight;
        QCOMPARE(l.caption.height() > 1.5 * lineHeight, wrapped);
        // The first line.
        const QRectF first(l.caption.topLeft(), QSizeF(l.caption.width(), lineHeight));
        const QRect area = QRectF(first.topLeft() * scale, first.size() * scale).toAlignedRect().adjusted(-8, -8, 8, 8);
        const auto bright = [&](int x, int y) { return image.pixelColor(x, y).lightness() > 128; };
        // The columns with ink fall in runs: a letter, the dot, and on one line a letter.
        std::vector<std::pair<int, int>> runs;
        for (int x = area.left(); x <= area.right(); ++x) {
            bool inked = false;
            for (int y = area.top(); y <= area.bottom() && !inked; ++y)
                inked = bright(x, y);
            if (inked && (runs.empty() || runs.back().second != x - 1))
                runs.push_back({x, x});
            else if (inked)
                runs.back().second = x;
        }
        QCOMPARE(runs.size(), size_t(wrapped ? 2 : 3));
        QRect blob;
        int lit = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = runs[1].first; x <= runs[1].second; ++x)
                if (bright(x, y)) {
                    blob |= QRect(x, y, 1, 1);
                    ++lit;
                }
        QVERIFY(!blob.isEmpty());
        const qreal em = DS::Window::captionSize * l.unit * scale;
        const qreal coverage = qreal(lit) / (blob.width() * blob.height());
        const QString seen = QStringLiteral("%1 × %2 px, %3 covered, em %4").arg(blob.width()).arg(blob.height()).arg(coverage).arg(em);
        QVERIFY2(blob.width() <= 0.2 * em && blob.height() <= 0.2 * em, qPrintable(seen));
        QVERIFY2(std::abs(blob.width() - blob.height()) <= 2, qPrintable(seen));
        QVERIFY2(coverage < 0.86, qPrintable(seen)); // a disc fills π/4 of its box, a square all
    }

    // The shadows under the credit line fade out wholly: around it, from a little way out, no
    // pixel steps from its neighbour by more than the smooth falloff of the scrim's blur.
    void creditShadowsEndSoftly_data()
    {
        addEdgeRows();
    }
    void creditShadowsEndSoftly()
    {
        QFETCH(Edge, edge);
        withoutWindowShaders();
        WindowPaneInputs in = Fixture::inputs();
        in.captionEdge = edge;
        const QSizeF size(600, 900); // one point per credit unit
        Fixture f(size, in);
        const QImage image = render(f.scene, size);
        const auto l = WindowPane::creditLayout(f.pane->inputs(), size, f.pane->isOnItsWay(), std::nullopt);
        const int from = 10; // past the letters' own shadow
        const auto steepest = [&](QPoint start, QPoint step) {
            int most = 0;
            for (QPoint p = start; image.rect().contains(p + step); p += step) {
                const QColor a = image.pixelColor(p), b = image.pixelColor(p + step);
                most = std::max({most, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                 std::abs(a.blue() - b.blue())});
            }
            return most;
        };
        const int y = int(l.column.center().y());
        const int x = int(l.column.center().x());
        const int up = steepest(QPoint(x, int(l.column.top()) - from), QPoint(0, -1));
        const int out = edge == Edge::leading ? steepest(QPoint(int(l.column.right()) + from, y), QPoint(1, 0))
                                              : steepest(QPoint(int(l.column.left()) - from, y), QPoint(-1, 0));
        QVERIFY2(up <= 3 && out <= 3, qPrintable(QStringLiteral("steps of %1 above, %2 beside").arg(up).arg(out)));
    }

    void renderScale_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<qreal>("display");
        QTest::addColumn<std::optional<qreal>>("expected");
        QTest::newRow("display caps it") << QSizeF(300, 340) << false << 2.0 << std::optional<qreal>(2);
        QTest::newRow("one-x display") << QSizeF(300, 340) << false << 1.0 << std::optional<qreal>(1);
        QTest::newRow("need below one gives one") << QSizeF(2000, 2400) << false << 2.0 << std::optional<qreal>(1);
        QTest::newRow("need caps it") << QSizeF(1000, 850) << false << 3.0 << std::optional<qreal>(2);
        QTest::newRow("wide shot's need") << QSizeF(1300, 400) << true << 8.0 << std::optional<qreal>(4);
        QTest::newRow("half a point wide") << QSizeF(0.5, 300) << false << 2.0 << std::optional<qreal>();
        QTest::newRow("one point high") << QSizeF(300, 1) << false << 2.0 << std::optional<qreal>();
    }
    void renderScale()
    {
        QFETCH(QSizeF, size);
        QFETCH(bool, wide);
        QFETCH(qreal, display);
        QFETCH(std::optional<qreal>, expected);
        const std::optional<qreal> scale =
            WindowPane::renderScale(size, wide ? CityCamera::whole : CityCamera::pane, display);
        QCOMPARE(scale.has_value(), expected.has_value());
        if (expected)
            QCOMPARE(*scale, *expected);
    }

    void bucket_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("expected");
        // 2024-07-15 11:59:59 and 12:00:00 UTC: 43200 seconds into the day start a bucket.
        QTest::newRow("a second before noon") << 1'721'044'799.0 << qint64(14'342'039);
        QTest::newRow("noon") << 1'721'044'800.0 << qint64(14'342'040);
        QTest::newRow("119 s into the bucket") << 1'721'044'919.0 << qint64(14'342'040);
        QTest::newRow("before 1970 rounds down") << -1.0 << qint64(-1);
    }
    void bucket()
    {
        QFETCH(double, seconds);
        QFETCH(qint64, expected);
        QCOMPARE(WindowPane::bucket(Date(seconds)), expected);
    }

    void creditsLine_data()
    {
        QTest::addColumn<QStringList>("credits");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList() << QStringLiteral("Google Maps");
        QTest::newRow("two") << QStringList{"A", "B"} << QStringLiteral("Google Maps · A · B");
    }
    void creditsLine()
    {
        QFETCH(QStringList, credits);
        QFETCH(QString, expected);
        QCOMPARE(WindowPane::creditsLine(credits), expected);
    }

    // The credit line scales with the pane's height ÷ 900, never below 0.6.
    void creditScale_data()
    {
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("unit");
        QTest::newRow("600 high") << 600.0 << 600.0 / 900;
        QTest::newRow("400 high is the floor") << 400.0 << 0.6;
        QTest::newRow("1800 high") << 1800.0 << 2.0;
    }
    void creditScale()
    {
        QFETCH(qreal, height);
        QFETCH(qreal, unit);
        const WindowPaneInputs in = Fixture::inputs();
        const QSizeF size(900, height);
        const auto l = WindowPane::creditLayout(in, size, false, std::nullopt);
        QCOMPARE(l.unit, unit);
        QCOMPARE(l.disc.width(), 40 * unit);
        QCOMPARE(l.disc.height(), 40 * unit);
        // 22u in from the side, 20u up from the bottom.
        QCOMPARE(l.row.left(), 22 * unit);
        QCOMPARE(l.row.bottom(), height - 20 * unit);
        QVERIFY(l.row.width() <= 0.6 * 900 + 1e-9);
    }

    // Leading: the disc left of the text at the left edge; trailing: right of it at the right edge.
    void creditSides_data()
    {
        addEdgeRows();
    }
    void creditSides()
    {
        QFETCH(Edge, edge);
        WindowPaneInputs in = Fixture::inputs();
        in.captionEdge = edge;
        const QSizeF size(800, 600);
        const auto l = WindowPane::creditLayout(in, size, false, QStringList{"Data A"});
        const qreal u = l.unit;
        QVERIFY(!l.caption.isEmpty());
        QVERIFY(!l.credits.isEmpty());
        QVERIFY(l.status.isEmpty());
        QVERIFY(l.credits.top() > l.caption.bottom());
        if (edge == Edge::leading) {
            QVERIFY(l.disc.right() < l.column.left());
            QCOMPARE(l.disc.left(), 22 * u);
            QCOMPARE(l.caption.left(), l.column.left());
        } else {
            QVERIFY(l.disc.left() > l.column.right());
            QCOMPARE(l.disc.right(), size.width() - 22 * u);
            QCOMPARE(l.caption.right(), l.column.right());
        }
    }

    // A long caption wraps inside the credit share instead of running across the pane.
    void creditShareBoundsTheRow()
    {
        WindowPaneInputs in = Fixture::inputs();
        in.caption = QStringLiteral("a very long caption that would never fit on one line of a narrow pane at all");
        in.creditShare = 0.42;
        const QSizeF size(700, 500);
        const auto l = WindowPane::creditLayout(in, size, true, std::nullopt);
        QVERIFY(l.row.width() <= 0.42 * 700 + 1e-9);
        QVERIFY(l.column.right() <= l.row.right() + 1e-9);
        QVERIFY(!l.status.isEmpty());
        QVERIFY(l.caption.height() > 2 * DS::Window::captionSize * l.unit);
    }

    // The caption is drawn where it was measured: a line that fits stays one line, nothing of it
    // below its rectangle.
    void captionDrawnAsMeasured_data()
    {
        addEdgeRows();
    }
    void captionDrawnAsMeasured()
    {
        QFETCH(Edge, edge);
        WindowPaneInputs in = Fixture::inputs();
        in.caption = QStringLiteral("Sam · Logan Square");
        in.captionEdge = edge;
        // Panes of a 1200 × 750 window and others near them: the measured width of a line is
        // whatever it is, and the line drawn must not wrap again where it was measured whole.
        QList<QSizeF> sizes{QSizeF(538.125, 625.35), QSizeF(536.625, 624.6)};
        for (qreal height = 600; height < 660; height += 5)
            sizes << QSizeF(540, height);
        for (const QSizeF &size : sizes) {
            const auto l = WindowPane::creditLayout(in, size, false, std::nullopt);
            // On a 2× display, as the pane draws it.
            QImage image((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(Qt::transparent);
            QPainter p(&image);
            WindowPane::paintCredit(p, in, size, false, std::nullopt);
            p.end();
            // The caption's ink spans its whole measured width.
            qreal left = size.width();
            qreal right = 0;
            for (int y = int(2 * l.caption.top()); y < int(2 * l.caption.bottom()); ++y)
                for (int x = int(2 * l.column.left()); x < int(2 * l.column.right()); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.alpha() > 120 && c.red() > 200) {
                        left = std::min(left, x / 2.0);
                        right = std::max(right, x / 2.0);
                    }
                }
            QVERIFY2(left <= l.caption.left() + 3 && right >= l.caption.right() - 3,
                     qPrintable(QStringLiteral("%1 × %2: ink from %3 to %4, caption from %5 to %6")
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(left)
                                    .arg(right)
                                    .arg(l.caption.left())
                                    .arg(l.caption.right())));
            QVERIFY(l.caption.height() < 1.6 * DS::Window::captionSize * l.unit);
        }
    }

    // The credit column reads on any sky, pale ones too: its ink keeps a contrast of at least
    // 4.5 : 1 against the ground right around its letters (the sky with whatever lies over it).
    void creditReadsOnAnySky_data()
    {
        QTest::addColumn<QString>("sky");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<Edge>("edge");
        QTest::addColumn<bool>("credits");
        // 900 points high sets the credit line at its full size; 500 at the smallest (0.6).
        const QSizeF full(600, 900), small(400, 500);
        QTest::newRow("waiting sky, on its way") << "waiting" << small << Edge::trailing << false;
        QTest::newRow("day, on its way") << "day" << full << Edge::leading << false;
        QTest::newRow("day, on its way, small") << "day" << small << Edge::trailing << false;
        QTest::newRow("day, credits, small") << "day" << small << Edge::trailing << true;
        QTest::newRow("dusk, on its way, small") << "dusk" << small << Edge::trailing << false;
        QTest::newRow("dusk, credits") << "dusk" << full << Edge::leading << true;
    }
    void creditReadsOnAnySky()
    {
        QFETCH(QString, sky);
        QFETCH(QSizeF, size);
        QFETCH(Edge, edge);
        QFETCH(bool, credits);
        // The board's own shaders paint the sky, not the recording ones.
        ShaderLibrary::setShaderOverride(std::nullopt);
        QImage ground;
        if (sky == QLatin1String("waiting")) {
            ground = WindowPane::waitingSky();
        } else {
            // Lisbon on 15 July 2024: 14:07 local, and 21:25, twenty minutes after sunset.
            const Date at(sky == QLatin1String("day") ? 1'721'048'820 : 1'721'075'100);
            const CityViewKey key(kLisbon.lat, kLisbon.lon, 250, false);
            const QSizeF small = size / 4; // the sky is smooth: a small one stretched is the same sky
            ground = CompositeCanvas::render(nullptr, PaneComposite::uniforms(kLisbon, key, at, small, false),
                                             WindowLens{0.03, 0.3, 0.25, 0.25}, small, 1);
        }
        QVERIFY(!ground.isNull());
        WindowPaneInputs in = Fixture::inputs();
        in.caption = QStringLiteral("Sam · Logan Square");
        in.captionEdge = edge;
        const std::optional<QStringList> credited = credits ? std::optional(QStringList{QStringLiteral("Data SIO, NOAA")})
                                                            : std::nullopt;
        const auto paint = [&](QImage &image) {
            QPainter p(&image);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            WindowPane::paintCredit(p, in, size, !credits, credited);
        };
        // The credit alone tells its ink from what lies under it; over the sky it is what a person sees.
        QImage alone((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
        alone.setDevicePixelRatio(2);
        alone.fill(Qt::transparent);
        paint(alone);
        QImage seen((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
        seen.setDevicePixelRatio(2);
        {
            QPainter p(&seen);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(QPointF(0, 0), size), ground);
        }
        paint(seen);

        const auto l = WindowPane::creditLayout(in, size, !credits, credited);
        const QRect column = QRectF(l.column.topLeft() * 2, l.column.size() * 2).toAlignedRect().intersected(seen.rect());
        const auto isInk = [&](int x, int y) {
            const QRgb c = alone.pixel(x, y);
            return qAlpha(c) > 225 && qRed(c) * 255 > 235 * qAlpha(c);
        };
        const auto isGround = [&](int x, int y) {
            // Shadow or nothing: no ink blended in.
            const QRgb c = alone.pixel(x, y);
            return qAlpha(c) < 8 || qRed(c) * 255 < 90 * qAlpha(c);
        };
        std::vector<double> ink, behind;
        for (int y = column.top() + 2; y < column.bottom() - 2; ++y)
            for (int x = column.left() + 2; x < column.right() - 2; ++x) {
                if (isInk(x, y)) {
                    ink.push_back(luminance(seen.pixel(x, y)));
                    continue;
                }
                if (!isGround(x, y))
                    continue;
                // Within two device pixels of a letter's ink.
                bool near = false;
                for (int dy = -2; dy <= 2 && !near; ++dy)
                    for (int dx = -2; dx <= 2 && !near; ++dx)
                        near = isInk(x + dx, y + dy);
                if (near)
                    behind.push_back(luminance(seen.pixel(x, y)));
            }
        QVERIFY(ink.size() > 200);
        QVERIFY(behind.size() > 200);
        std::sort(ink.begin(), ink.end());
        std::sort(behind.begin(), behind.end());
        // The ink's middle against the lightest tenth of the ground beside it.
        const double letters = ink[ink.size() / 2];
        const double groundLight = behind[behind.size() * 9 / 10];
        const double contrast = (letters + 0.05) / (groundLight + 0.05);
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1 : 1").arg(contrast, 0, 'f', 2)));
    }

    // The load is asked again when the bucket of the backdrop's time changes or a photo arrives,
    // not at every minute.
    void loadFollowsBucketAndPhoto()
    {
        // 11:58:30 UTC, in the bucket that ends at noon.
        const Date start(1'721'044'710);
        Fixture f;
        f.clock.setNow(start);
        f.moveTo(start);
        const int first = f.pane->loadsAsked();
        QVERIFY(first >= 1);
        f.moveTo(Date(1'721'044'799));
        QCOMPARE(f.pane->loadsAsked(), first);
        f.moveTo(Date(1'721'044'800));
        QCOMPARE(f.pane->loadsAsked(), first + 1);
        f.deliver();
        QCOMPARE(f.pane->loadsAsked(), first + 2);
        QVERIFY(f.pane->loadID().ready);
    }

    // The composite is rendered once per id: a new bucket, weather, lens, photo or whole-point
    // size asks again; anything else does not.
    void compositeOncePerID()
    {
        const Date start(1'721'044'710);
        Fixture f(QSizeF(300.2, 340));
        f.moveTo(start);
        f.executor.finishAll();
        const int before = int(m_shaders.calls(QStringLiteral("cityWindow")).size());

        f.moveTo(start + 60);
        f.pane->setInputs(f.pane->inputs(), QSizeF(300.9, 340.5));
        QCOMPARE(f.executor.pending(), 0);

        f.moveTo(start + 90); // 12:00:00
        QCOMPARE(f.executor.pending(), 1);
        f.executor.finishAll();
        QCOMPARE(int(m_shaders.calls(QStringLiteral("cityWindow")).size()), before + 1);

        WindowPaneInputs rainy = f.pane->inputs();
        Weather w;
        w.tempC = 9;
        w.code = 63;
        w.isDay = true;
        rainy.here.weather = w;
        f.pane->setInputs(rainy, f.pane->size());
        QCOMPARE(f.executor.pending(), 1);
        f.pane->setInputs(rainy, QSizeF(301, 340));
        QCOMPARE(f.executor.pending(), 2);
        f.executor.finishAll();
    }

    // A display of another scale renders again at the scale it can show.
    void displayScaleRendersAgain()
    {
        Fixture f;
        f.executor.finishAll();
        QCOMPARE(m_shaders.calls(QStringLiteral("cityWindow")).back().call.scale, 1.0);
        f.pane->setDisplayScale(2);
        QCOMPARE(f.executor.pending(), 1);
        f.executor.finishAll();
        QCOMPARE(m_shaders.calls(QStringLiteral("cityWindow")).back().call.scale, 2.0);
        QCOMPARE(f.pane->picture().size(), QSize(600, 680));
        f.pane->setDisplayScale(2);
        QCOMPARE(f.executor.pending(), 0);
    }

    // Renders finish in any order; only the one asked for last is shown.
    void olderRenderDropped()
    {
        Fixture f;
        f.executor.finishAll();
        m_shaders.setFill(QColor(10, 200, 10));
        f.moveTo(f.pane->inputs().now + 120);
        m_shaders.setFill(QColor(200, 10, 10));
        f.moveTo(f.pane->inputs().now + 120);
        QCOMPARE(f.executor.pending(), 2);
        f.executor.finish(1);
        QVERIFY(f.pane->showsComposite());
        const QImage latest = f.pane->picture();
        f.executor.finish(0);
        QCOMPARE(f.pane->picture().cacheKey(), latest.cacheKey());
        QCOMPARE(f.pane->requestedComposite()->bucket, WindowPane::bucket(f.pane->inputs().now));
    }

    // A render overtaken by a later one before it starts makes nothing and shows nothing: a window
    // laid out, then placed on a sharper screen, renders once.
    void overtakenRenderMakesNothing()
    {
        Fixture f;
        f.executor.finishAll();
        const QImage shown = f.pane->picture();
        const auto made = [&] { return m_shaders.calls(QStringLiteral("cityWindow")).size(); };
        const auto before = made();
        m_shaders.setFill(QColor(10, 200, 10));
        f.moveTo(f.pane->inputs().now + 120);
        f.pane->setDisplayScale(2);
        QCOMPARE(f.executor.pending(), 2);
        f.executor.finish(0);
        QCOMPARE(made(), before);
        QCOMPARE(f.pane->picture().cacheKey(), shown.cacheKey());
        f.executor.finish(0);
        QCOMPARE(made(), before + 1);
        QCOMPARE(m_shaders.calls(QStringLiteral("cityWindow")).back().call.scale, 2.0);
        QCOMPARE(f.pane->picture().size(), QSize(600, 680));
    }

    // A composite of the sky alone is not shown once a photo arrives: the waiting sky is, until the
    // photo's own composite is rendered; the new glass fades in over 0.5 s.
    void compositeFollowsPhoto()
    {
        Fixture f;
        f.executor.finishAll();
        QVERIFY(f.pane->showsComposite());
        QVERIFY(!f.pane->composite()->photo);
        const PaneGlass *oldGlass = f.pane->glass();

        f.deliver();
        QVERIFY(!f.pane->showsComposite());
        QCOMPARE(f.pane->picture().cacheKey(), WindowPane::waitingSky().cacheKey());
        QCOMPARE(f.pane->leavingGlass(), oldGlass);
        QVERIFY(f.pane->glass() != oldGlass);
        QVERIFY(f.pane->fade().isMoving());
        f.pane->fade().animation().setCurrentTime(0);
        QCOMPARE(f.pane->glass()->opacity(), 0.0);

        QCOMPARE(f.executor.pending(), 1);
        f.executor.finishAll();
        QVERIFY(f.pane->showsComposite());
        QCOMPARE(f.pane->composite()->photo, f.pane->photo());
        const auto calls = m_shaders.calls(QStringLiteral("cityWindow"));
        // The photo's own colour picture went to the shader.
        QCOMPARE(calls.back().call.image(1).size(), QSize(750, 850));

        QCOMPARE(f.pane->fade().animation().duration(), 500);
        f.pane->fade().animation().setCurrentTime(500);
        QVERIFY(!f.pane->leavingGlass());
        // The credit line fades to its new lines with the glass.
        QVERIFY(f.pane->creditFade().isMoving());
        QCOMPARE(f.pane->creditFade().animation().duration(), 500);
        QCOMPARE(f.pane->glass()->opacity(), 1.0);
    }

    // Photo validity follows the clock, not the backdrop's time.
    void photoValidityByWallClock()
    {
        Fixture f;
        f.deliver();
        const CityPhotoRef photo = f.pane->photo();
        // The backdrop's time far ahead changes nothing while the clock is before the expiry.
        f.moveTo(f.clock.now() + 20000);
        QCOMPARE(f.pane->photo(), photo);
        f.clock.setNow(photo->expiresAt() - 0.5);
        f.moveTo(f.pane->inputs().now + 60);
        QCOMPARE(f.pane->photo(), photo);
        f.clock.setNow(photo->expiresAt());
        f.moveTo(f.pane->inputs().now + 60);
        QVERIFY(!f.pane->photo());
        QVERIFY(!f.pane->loadID().ready);
    }

    void nothingRenderedWithoutShadersOrSize_data()
    {
        QTest::addColumn<bool>("shaders");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("no shader library") << false << QSizeF(300, 340);
        QTest::newRow("half a point wide") << true << QSizeF(0.5, 340);
        QTest::newRow("one point high") << true << QSizeF(300, 1);
    }
    void nothingRenderedWithoutShadersOrSize()
    {
        QFETCH(bool, shaders);
        QFETCH(QSizeF, size);
        if (!shaders)
            withoutWindowShaders();
        Fixture f(size);
        QCOMPARE(f.executor.pending(), 0);
        QVERIFY(!f.pane->showsComposite());
        QCOMPARE(f.pane->picture().cacheKey(), WindowPane::waitingSky().cacheKey());
    }

    // Without shaders the glass draws the waiting sky bare; the disc holds the initial on pink in
    // a cream ring.
    void waitingSkyAndDiscPixels()
    {
        withoutWindowShaders();
        const QSizeF size(400, 500);
        Fixture f(size);
        const QImage image = render(f.scene, size);
        QVERIFY(colourNear(image.pixelColor(200, 0), DS::Window::waitingSkyTop, 4));
        QVERIFY(colourNear(image.pixelColor(200, 499), DS::Window::waitingSkyBottom, 4));
        const auto l = WindowPane::creditLayout(f.pane->inputs(), size, false, std::nullopt);
        const QPointF c = l.disc.center();
        const qreal d = l.disc.width();
        QVERIFY(colourNear(image.pixelColor((c + QPointF(0.47 * d, 0)).toPoint()), Paper::cream, 6));
        QVERIFY(colourNear(image.pixelColor((c + QPointF(-0.38 * d, 0)).toPoint()), DS::threadSoft, 6));
    }

    void faceFillsTheDisc()
    {
        withoutWindowShaders();
        WindowPaneInputs in = Fixture::inputs();
        in.face = filled(QSize(60, 40), QColor(20, 160, 60));
        const QSizeF size(400, 500);
        Fixture f(size, in);
        const QImage image = render(f.scene, size);
        const auto l = WindowPane::creditLayout(in, size, false, std::nullopt);
        QVERIFY(colourNear(image.pixelColor(l.disc.center().toPoint()), QColor(20, 160, 60), 4));
        QVERIFY(colourNear(image.pixelColor((l.disc.center() + QPointF(-0.38 * l.disc.width(), 0)).toPoint()),
                     QColor(20, 160, 60), 4));
    }

    // "the view is on its way…" shows only while a capture runs and there is no photo; with a
    // photo the credits line does.
    void onItsWayWhileCapturing()
    {
        Fixture f;
        QTRY_VERIFY(f.captures() == 1);
        QVERIFY(f.store->isCapturing(f.pane->inputs().key));
        QVERIFY(f.pane->isOnItsWay());
        const auto waiting = WindowPane::creditLayout(f.pane->inputs(), f.pane->size(), true, std::nullopt);
        QVERIFY(!waiting.status.isEmpty());
        f.executor.finishAll();
        f.pane->creditFade().animation().setCurrentTime(500);
        const QRect row = waiting.row.toAlignedRect();
        const QImage before = render(f.scene, f.pane->size()).copy(row);

        f.deliver({QStringLiteral("Data A")});
        QVERIFY(!f.pane->isOnItsWay());
        const auto l = WindowPane::creditLayout(f.pane->inputs(), f.pane->size(), f.pane->isOnItsWay(),
                                                f.pane->photo()->credits());
        QVERIFY(l.status.isEmpty());
        QVERIFY(!l.credits.isEmpty());
        f.executor.finishAll();
        f.pane->fade().animation().setCurrentTime(500);
        // The lines cross-fade: at the start the old ones are drawn alone, at the end the new ones.
        QVERIFY(f.pane->creditFade().isMoving());
        f.pane->creditFade().animation().setCurrentTime(0);
        QCOMPARE(render(f.scene, f.pane->size()).copy(row), before);
        f.pane->creditFade().animation().setCurrentTime(500);
        QVERIFY(render(f.scene, f.pane->size()).copy(row) != before);
    }

    // A new bucket repaints the pane once, over its own rectangle, when its composite arrives; asking
    // for it repaints nothing.
    void newBucketRepaintsThePaneOnceItsCompositeArrives()
    {
        const Date start(1'721'044'710);
        Fixture f(QSizeF(300.5, 340));
        f.moveTo(start);
        f.executor.finishAll();
        QCoreApplication::processEvents();
        QList<QRectF> repainted;
        QObject::connect(&f.scene, &QGraphicsScene::changed, &f.scene, [&](const QList<QRectF> &region) {
            repainted += region;
        });
        // The new light's picture differs from the one shown (one that does not repaints nothing).
        m_shaders.setFill(QColor(60, 90, 160));
        f.moveTo(start + WindowPane::bucketSeconds);
        QCoreApplication::processEvents();
        QCOMPARE(f.executor.pending(), 1);
        QVERIFY(repainted.isEmpty());
        f.executor.finishAll();
        QCoreApplication::processEvents();
        QCOMPARE(repainted, QList<QRectF>{QRectF(QPointF(0, 0), f.pane->size())});
    }

    // Within one bucket a new minute repaints nothing.
    void idleMinuteRepaintsNothing()
    {
        const Date start(1'721'044'710);
        Fixture f;
        f.moveTo(start);
        f.executor.finishAll();
        QCoreApplication::processEvents();
        QSignalSpy changed(&f.scene, &QGraphicsScene::changed);
        QSignalSpy look(f.pane, &WindowPane::changedLook);
        f.moveTo(start + 60);
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(look.count(), 0);
        QCOMPARE(f.executor.pending(), 0);
    }
};

QTEST_MAIN(TestWindowPane)
#include "tst_windowpane.moc"
