#include "design/DesignColor.h"
#include "design/DesignTokens.h"
#include "widgets/background/LinenCurtain.h"
#include "widgets/background/PaneGlass.h"
#include "widgets/background/WindowBackdrop.h"
#include "widgets/background/WindowCurtainWords.h"
#include "widgets/background/WindowFrame.h"
#include "widgets/background/WindowPane.h"
#include "widgets/cityview/CityViewStore.h"
#include "widgets/support/ShaderLibrary.h"
#include "widgets/support/Timeline.h"
#include "platform/desktopsignals/ScreenSleepSource.h"

#include "fakes/widgets/FakeAmbientMotionMonitor.h"
#include "fakes/widgets/FakeRenderExecutor.h"
#include "fakes/platform/FakeDesktopSignals.h"
#include "fakes/widgets/FakeViewClock.h"
#include "fakes/widgets/RecordingShaderLibrary.h"
#include "widgets/support/shaders/GlCityWindow.h"
#include "support/PlaceSamples.h"
#include "fakes/widgets/WindowProbes.h"

#include <QPaintEngine>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

using namespace plinket;
using namespace plinket::test;
using Case = WindowCaption::State::Case;

Q_DECLARE_METATYPE(plinket::BackgroundID)
Q_DECLARE_METATYPE(plinket::LocationSharing)
Q_DECLARE_METATYPE(plinket::WindowCaption::State::Case)
Q_DECLARE_METATYPE(plinket::PartnerID)
Q_DECLARE_METATYPE(std::optional<plinket::PartnerID>)
Q_DECLARE_METATYPE(plinket::Here)

namespace {

// 2024-07-15 11:00 UTC: midday in Berlin and Lisbon, so the lamp is off.
constexpr Date kMidday(1'721'041'200);
const QSizeF kSize(1200, 750);

Here place(double lat, double lon, QString label, std::optional<QString> city = std::nullopt)
{
    Here h = hereAt(lat, lon);
    h.label = std::move(label);
    h.city = std::move(city);
    h.tz = QStringLiteral("Europe/Berlin");
    h.since = kMidday - 3600.0;
    h.sampledAt = kMidday - 60.0;
    return h;
}

const Here kBerlin = place(52.5, 13.4, QStringLiteral("Kreuzberg"), QStringLiteral("Berlin"));
const Here kLisbon = place(38.72, -9.14, QStringLiteral("Alfama"), QStringLiteral("Lisbon"));

BoardPresence presence()
{
    BoardPresence p = BoardPresence::empty();
    p.me = PartnerID::a;
    p.names[PartnerID::a] = QStringLiteral("Ana");
    p.names[PartnerID::b] = QStringLiteral("Sam");
    p.paired = {PartnerID::a, PartnerID::b};
    p.locationSharing = LocationSharing::sharing;
    return p;
}

// A backdrop of kSize on a fake clock, executor, power monitor and sleep source; the city view
// store is one that never photographs.
struct Fixture {
    FakeViewClock clock{kMidday};
    FakeAmbientMotionMonitor monitor;
    FakeRenderExecutor executor;
    FakeScreenSleepSource sleep;
    CityViewStore store{CityViewStore::Dependencies{&clock, &sleep, {}, [] { return QString(); }}};
    BoardImageStore images;
    std::unique_ptr<WindowBackdrop> backdrop;
    QSizeF size = kSize;

    explicit Fixture(const BoardBackdrop::Inputs &inputs = {BackgroundID::oat, presence(), true},
                     bool wordsHidden = false, QSizeF at = kSize)
        : size(at)
    {
        backdrop = std::make_unique<WindowBackdrop>(environment(wordsHidden),
                                                    WindowBackdrop::Dependencies{&executor, &sleep});
        backdrop->setSize(size);
        backdrop->setInputs(inputs);
    }

    BoardEnvironment environment(bool wordsHidden = false)
    {
        BoardEnvironment e;
        e.clock = &clock;
        e.ambientMonitor = &monitor;
        e.cityViews = &store;
        e.boardImages = &images;
        e.windowCurtainWordsHidden = wordsHidden;
        e.timeZone = QTimeZone("Europe/Berlin");
        return e;
    }

    void setPresence(const BoardPresence &p, bool editable = true)
    {
        BoardBackdrop::Inputs in = backdrop->inputs();
        in.presence = p;
        in.isEditable = editable;
        backdrop->setInputs(in);
    }

    // The built-in shaders, `placed` at a place and the other half curtained, painted once at
    // `scale` and settled; the curtain.
    LinenCurtain *curtainWith(PartnerID placed, const QString &curtained, qreal scale)
    {
        ShaderLibrary::setShaderOverride(ShaderLibrary::builtIn());
        BoardPresence p = presence();
        p.here[placed] = kBerlin;
        setPresence(p);
        paint(scale);
        executor.finishAll();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return backdrop->curtain(curtained);
    }

    QImage paint(qreal scale = 1, const QColor &under = Qt::black)
    {
        QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(under);
        QPainter p(&image);
        backdrop->paint(p, size);
        return image;
    }
};

// Colours each window function alike across its picture, so a probe tells the layers apart: the
// frame red in a band across the middle (clear elsewhere), the curtain green, the composite blue,
// the glass its layer unchanged.
ShaderLibrary layeredLibrary()
{
    const auto flat = [](QColor colour) {
        return ShaderLibrary::ImageFunction([colour](const ShaderCall &call) {
            QImage image(call.pixelSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(colour);
            return image;
        });
    };
    ShaderLibrary l;
    l.add(QStringLiteral("windowFrame"), ShaderLibrary::ImageFunction([](const ShaderCall &call) {
              QImage image(call.pixelSize(), QImage::Format_ARGB32_Premultiplied);
              image.fill(Qt::transparent);
              QPainter p(&image);
              p.fillRect(QRect(0, image.height() / 2 - 10, image.width(), 20), Qt::red);
              return image;
          }));
    l.add(QStringLiteral("windowCurtain"), flat(Qt::green));
    l.add(QStringLiteral("cityWindow"), flat(Qt::blue));
    l.add(QStringLiteral("windowLens"), ShaderLibrary::ImageFunction([](const ShaderCall &call) { return call.layer; }));
    l.add(QStringLiteral("windowGlass"), ShaderLibrary::ImageFunction([](const ShaderCall &call) { return call.layer; }));
    l.add(QStringLiteral("cityPaint"), flat(Qt::gray));
    return l;
}

} // namespace

class TestWindowBackdrop : public QObject {
    Q_OBJECT

    RecordingShaderLibrary m_shaders;

private slots:
    void init() { m_shaders.install(); }
    void cleanup()
    {
        ShaderLibrary::setShaderOverride(std::nullopt);
        ShaderLibrary::setBundleHoldsLibraryForTesting(std::nullopt);
    }

    void style_data()
    {
        QTest::addColumn<BackgroundID>("background");
        QTest::addColumn<QString>("style");
        QTest::newRow("oat") << BackgroundID::oat << "cream";
        QTest::newRow("sky is the house style") << BackgroundID::sky << "cream";
        QTest::newRow("sage") << BackgroundID::sage << "sage";
        QTest::newRow("butter") << BackgroundID::butter << "oak";
        QTest::newRow("blush") << BackgroundID::blush << "blush";
        QTest::newRow("lilac") << BackgroundID::lilac << "blush";
    }
    void style()
    {
        QFETCH(BackgroundID, background);
        QFETCH(QString, style);
        QCOMPARE(WindowBackdrop::style(background).id, style);
    }

    void curtainReach_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("first from the left edge") << 0 << 1200.0 << QRectF(0, 0, 600 + 36, 750);
        QTest::newRow("second from the right edge") << 1 << 1200.0 << QRectF(600 - 36, 0, 600 + 36, 750);
        QTest::newRow("odd width") << 1 << 1001.0 << QRectF(500.5 - 36, 0, 500.5 + 36, 750);
    }
    void curtainReach()
    {
        QFETCH(int, index);
        QFETCH(qreal, width);
        QFETCH(QRectF, expected);
        const QRectF reach = WindowBackdrop::curtainReach(index, QSizeF(width, 750), 0.75);
        QCOMPARE(reach, expected);
        QCOMPARE(reach.right() - reach.left(), expected.width());
    }

    // The sky behind a curtain turns from the waiting sky toward the night palette as the lamp rises.
    void curtainSky()
    {
        QCOMPARE(WindowBackdrop::curtainSkyTop(0), DS::Window::waitingSkyTop);
        QCOMPARE(WindowBackdrop::curtainSkyBottom(0), DS::Window::waitingSkyBottom);
        QVERIFY(colourNear(WindowBackdrop::curtainSkyTop(1), DS::Window::skyPalette[0], 1));
        QVERIFY(colourNear(WindowBackdrop::curtainSkyBottom(1), DS::Window::skyPalette[1], 1));
        const QColor half = WindowBackdrop::curtainSkyTop(0.5);
        QCOMPARE(half, DS::mixPerceptual(DS::Window::waitingSkyTop, DS::Window::skyPalette[0], 0.5));
        QVERIFY(half.lightness() < DS::Window::waitingSkyTop.lightness());
        QVERIFY(half.lightness() > DS::Window::skyPalette[0].lightness());
    }

    void caption_data()
    {
        QTest::addColumn<bool>("together");
        QTest::addColumn<Here>("here");
        QTest::addColumn<QString>("expected");
        Here noCity = kBerlin;
        noCity.city.reset();
        QTest::newRow("together in a city") << true << kBerlin << QStringLiteral("together · Berlin");
        QTest::newRow("together without a city") << true << noCity << QStringLiteral("together · Kreuzberg");
        QTest::newRow("the partner's place")
            << false << kBerlin << WindowCaption::place(QStringLiteral("Sam"), WindowCaption::State::at(kBerlin), false);
    }
    void caption()
    {
        QFETCH(bool, together);
        QFETCH(Here, here);
        QFETCH(QString, expected);
        QCOMPARE(WindowBackdrop::caption(PartnerID::b, here, together, presence()), expected);
    }

    // Far apart: one pane each, the western person on the left, faces from the store and initials
    // from the names; no curtains and no words.
    void twoPanes()
    {
        Fixture f;
        QImage face(20, 20, QImage::Format_ARGB32_Premultiplied);
        face.fill(Qt::magenta);
        f.images.setFace(face, PartnerID::b);
        BoardPresence p = presence();
        p.here[PartnerID::a] = kBerlin;
        p.here[PartnerID::b] = kLisbon;
        f.setPresence(p);
        WindowPane *left = f.backdrop->pane("b");
        WindowPane *right = f.backdrop->pane("a");
        QVERIFY(left && right);
        QVERIFY(left->pos().x() < right->pos().x());
        QCOMPARE(left->inputs().captionEdge, WindowLayoutPane::CaptionEdge::leading);
        QCOMPARE(left->inputs().heartX, 0.82);
        QCOMPARE(right->inputs().heartX, 0.18);
        QCOMPARE(left->inputs().creditShare, 0.6);
        QCOMPARE(left->inputs().initial, QStringLiteral("S"));
        QCOMPARE(right->inputs().initial, QStringLiteral("A"));
        QVERIFY(left->inputs().face.has_value());
        QVERIFY(!right->inputs().face.has_value());
        QCOMPARE(left->inputs().lens, WindowLens::of(DS::Window::Style::cream()));
        QVERIFY(!f.backdrop->curtain("a") && !f.backdrop->curtain("b"));
        QVERIFY(!f.backdrop->words("a") && !f.backdrop->words("b"));
        QVERIFY(f.backdrop->buttons().empty());

        // A face arriving later reaches the pane.
        f.images.setFace(face, PartnerID::a);
        QVERIFY(f.backdrop->pane("a")->inputs().face.has_value());
    }

    // Within the merge distance: one whole pane, "♥", no face, credit share 0.42, heart at 0.62.
    void together()
    {
        Fixture f;
        QImage face(20, 20, QImage::Format_ARGB32_Premultiplied);
        face.fill(Qt::magenta);
        f.images.setFace(face, PartnerID::a);
        BoardPresence p = presence();
        p.here[PartnerID::a] = kBerlin;
        Here nearby = kBerlin;
        nearby.lat += 0.01;
        p.here[PartnerID::b] = nearby;
        f.setPresence(p);
        WindowPane *whole = f.backdrop->pane("whole");
        QVERIFY(whole);
        QVERIFY(!f.backdrop->pane("a") && !f.backdrop->pane("b"));
        QCOMPARE(whole->inputs().caption, QStringLiteral("together · Berlin"));
        QCOMPARE(whole->inputs().initial, QStringLiteral("♥"));
        QVERIFY(!whole->inputs().face);
        QCOMPARE(whole->inputs().creditShare, 0.42);
        QCOMPARE(whole->inputs().heartX, 0.62);
        QVERIFY(whole->inputs().key.wide);
        QVERIFY(f.backdrop->buttons().empty());
    }

    // A partner without a place on the right: a curtain reaching from the right edge to 48 units
    // left of the middle, and words over that pane only.
    void curtainOnTheRight()
    {
        Fixture f;
        BoardPresence p = presence();
        p.here[PartnerID::a] = kBerlin;
        f.setPresence(p);
        const WindowLayout &layout = *f.backdrop->layout();
        LinenCurtain *curtain = f.backdrop->curtain("b");
        QVERIFY(curtain);
        QCOMPARE(curtain->pos(), QPointF(kSize.width() / 2 - 48 * layout.unit, 0));
        QCOMPARE(curtain->boundingRect().size(), QSizeF(kSize.width() / 2 + 48 * layout.unit, kSize.height()));
        WindowCurtainWords *words = f.backdrop->words("b");
        QVERIFY(words);
        const QRectF paneRect = layout.panes[1].rect;
        QCOMPARE(words->pos(), paneRect.topLeft());
        QCOMPARE(words->boundingRect().size(), paneRect.size());
        QCOMPARE(WindowCurtainWords::words(words->inputs().state, words->inputs().isMine, words->inputs().name,
                                           words->inputs().possessive),
                 QStringLiteral("waiting for Sam\nto open theirs"));
        // Layers: panes, frame, curtains, words.
        WindowPane *pane = f.backdrop->pane("a");
        QVERIFY(pane->zValue() < f.backdrop->frame()->zValue());
        QVERIFY(f.backdrop->frame()->zValue() < curtain->zValue());
        QVERIFY(curtain->zValue() < words->zValue());
    }

    // Own slot: closed → closed, asking → asking, denied → denied, sharing → asking; the other slot
    // waits when paired, else nobody is there yet. Buttons only for this computer's side in the
    // editor.
    void curtainStates_data()
    {
        QTest::addColumn<std::optional<PartnerID>>("me");
        QTest::addColumn<LocationSharing>("sharing");
        QTest::addColumn<bool>("partnerPaired");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<Case>("mine");
        QTest::addColumn<Case>("theirs");
        QTest::addColumn<QStringList>("buttons");
        const std::optional<PartnerID> a = PartnerID::a;
        QTest::newRow("closed in the editor") << a << LocationSharing::closed << true << true << Case::closed
                                              << Case::waiting << QStringList{"open my window"};
        QTest::newRow("closed on the desktop")
            << a << LocationSharing::closed << true << false << Case::closed << Case::waiting << QStringList{};
        QTest::newRow("asking") << a << LocationSharing::asking << false << true << Case::asking << Case::notConnected
                                << QStringList{};
        QTest::newRow("denied") << a << LocationSharing::denied << true << true << Case::denied << Case::waiting
                                << QStringList{"turn it on in settings"};
        QTest::newRow("sharing before a fix") << a << LocationSharing::sharing << true << true << Case::asking
                                              << Case::waiting << QStringList{};
    }
    void curtainStates()
    {
        QFETCH(std::optional<PartnerID>, me);
        QFETCH(LocationSharing, sharing);
        QFETCH(bool, partnerPaired);
        QFETCH(bool, editable);
        QFETCH(Case, mine);
        QFETCH(Case, theirs);
        QFETCH(QStringList, buttons);
        BoardPresence p = presence();
        p.me = me;
        p.locationSharing = sharing;
        p.paired = partnerPaired ? std::set<PartnerID>{PartnerID::a, PartnerID::b} : std::set<PartnerID>{PartnerID::a};
        Fixture f({BackgroundID::oat, p, editable});
        QCOMPARE(f.backdrop->words("a")->inputs().state.kind, mine);
        QCOMPARE(f.backdrop->words("b")->inputs().state.kind, theirs);
        QStringList labels;
        for (const BackdropButton &b : f.backdrop->buttons()) {
            labels << b.label;
            QVERIFY(b.person == PartnerID::a);
            QVERIFY(f.backdrop->layout()->panes[0].rect.contains(b.rect));
            // Where the words item puts its own button, in view coordinates.
            const CurtainButton *item = f.backdrop->words("a")->buttonItem();
            QVERIFY(item);
            QCOMPARE(item->mapToScene(item->capsule()).boundingRect(), b.rect);
            QVERIFY(!item->isVisible()); // the host places the live one
        }
        QCOMPARE(labels, buttons);
    }

    // With no one at this computer, an unpaired slot reads "nobody's here yet" and a paired one
    // waits, both without buttons.
    void nobodyAtThisComputer()
    {
        BoardPresence p = presence();
        p.me.reset();
        p.names.clear();
        p.paired = {PartnerID::b};
        Fixture f({BackgroundID::oat, p, true});
        const auto text = [&](const char *id) {
            const WindowCurtainWordsInputs &in = f.backdrop->words(id)->inputs();
            return WindowCurtainWords::words(in.state, in.isMine, in.name, in.possessive);
        };
        QCOMPARE(text("a"), QStringLiteral("nobody's here yet"));
        QCOMPARE(text("b"), QStringLiteral("waiting for your person\nto open theirs"));
        QVERIFY(f.backdrop->buttons().empty());
    }

    void buttonsFollowThePresence()
    {
        BoardPresence p = presence();
        p.locationSharing = LocationSharing::closed;
        Fixture f({BackgroundID::oat, p, true});
        QCOMPARE(f.backdrop->buttons().size(), size_t(1));
        QSignalSpy spy(f.backdrop.get(), &BoardBackdrop::buttonsChanged);
        p.here[PartnerID::a] = kBerlin;
        f.setPresence(p);
        QCOMPARE(spy.count(), 1);
        QVERIFY(f.backdrop->buttons().empty());
        f.setPresence(p);
        QCOMPARE(spy.count(), 1);
    }

    // Drawn buttons call the backdrop's callbacks.
    void drawnButtonsCall()
    {
        BoardPresence p = presence();
        p.locationSharing = LocationSharing::closed;
        Fixture f({BackgroundID::oat, p, true});
        int connects = 0;
        f.backdrop->setCallbacks([&] { ++connects; }, {});
        f.backdrop->setDrawsButtons(true);
        CurtainButton *button = f.backdrop->words("a")->buttonItem();
        QVERIFY(button && button->isVisible());
        button->trigger();
        QCOMPARE(connects, 1);
    }

    // Hidden words leave the curtains (and their motion) alone.
    void hiddenWords()
    {
        Fixture f({BackgroundID::oat, presence(), true}, true);
        QVERIFY(f.backdrop->curtain("a") && f.backdrop->curtain("b"));
        QVERIFY(!f.backdrop->words("a") && !f.backdrop->words("b"));
        QVERIFY(f.backdrop->buttons().empty());
        QVERIFY(f.backdrop->curtain("a")->isMoving());
    }

    // Layer order as drawn: the frame over a pane, a curtain over the frame.
    void layersInPixels()
    {
        ShaderLibrary::setShaderOverride(layeredLibrary());
        Fixture f;
        BoardPresence p = presence();
        p.here[PartnerID::b] = kLisbon; // the view on the right, a curtain on the left
        f.setPresence(p);
        f.paint();
        f.executor.finishAll();
        QCoreApplication::processEvents();
        const QImage image = f.paint();
        const WindowLayout &layout = *f.backdrop->layout();
        const QRectF right = layout.panes[1].rect;
        const int mid = int(kSize.height() / 2);
        QCOMPARE(image.pixelColor(int(right.center().x()), mid), QColor(Qt::red));
        QCOMPARE(image.pixelColor(int(right.center().x()), int(right.top() + 40)), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(int(layout.panes[0].rect.center().x()), mid), QColor(Qt::green));
    }

    // At every size the panes meet the real frame on whole device pixels: no pixel along a glass
    // edge is left partly clear, which would show as a dark seam over the desktop.
    void panesMeetTheFrameOnWholePixels_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("1000 × 625 at 2") << QSizeF(1000, 625) << 2.0;
        QTest::newRow("1440 × 900 at 2") << QSizeF(1440, 900) << 2.0;
        QTest::newRow("1200 × 750 at 2") << QSizeF(1200, 750) << 2.0;
        QTest::newRow("1366 × 768 at 1") << QSizeF(1366, 768) << 1.0;
        QTest::newRow("1280 × 800 at 1.5") << QSizeF(1280, 800) << 1.5;
    }
    void panesMeetTheFrameOnWholePixels()
    {
        QFETCH(QSizeF, size);
        QFETCH(qreal, scale);
        ShaderLibrary::setShaderOverride(std::nullopt);
        const auto seams = [](const QImage &image) {
            int count = 0;
            QPoint first(-1, -1);
            for (int y = 0; y < image.height(); ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(line[x]) < 255 && count++ == 0)
                        first = QPoint(x, y);
            }
            return count == 0 ? QString() : QStringLiteral("%1 pixels not opaque, the first at %2, %3").arg(count).arg(first.x()).arg(first.y());
        };
        for (const bool together : {false, true}) {
            BoardPresence p = presence();
            p.here[PartnerID::a] = kBerlin;
            p.here[PartnerID::b] = together ? kBerlin : kLisbon;
            Fixture f({BackgroundID::oat, p, true}, false, size);
            f.paint(scale);
            f.executor.finishAll();
            QCoreApplication::processEvents();
            const QString settled = seams(f.paint(scale, Qt::transparent));
            QVERIFY2(settled.isEmpty(), qPrintable(settled));
            // Moved to a screen of another scale: until the frame and panes are drawn anew for
            // it, the pictures of the old one are stretched, and still no seam shows.
            const QString moved = seams(f.paint(scale + 0.5, Qt::transparent));
            QVERIFY2(moved.isEmpty(), qPrintable(moved + (together ? " (together)" : "")));
        }
    }

    // Without shaders: no frame and no curtains, but the sky behind the curtain and the words.
    void noShaderLibrary()
    {
        withoutWindowShaders();
        Fixture f;
        const QImage image = f.paint();
        const QRectF pane = f.backdrop->layout()->panes[0].rect;
        QVERIFY(colourNear(image.pixelColor(int(pane.left() + 4), int(pane.top() + 1)), DS::Window::waitingSkyTop, 4));
        QVERIFY(colourNear(image.pixelColor(int(pane.left() + 4), int(pane.bottom() - 1)), DS::Window::waitingSkyBottom, 4));
        // Outside the glass nothing is drawn.
        QCOMPARE(image.pixelColor(1, 1), QColor(Qt::black));
        QVERIFY(f.backdrop->words("a"));
        QVERIFY(!f.backdrop->curtain("a")->isMoving());
        QVERIFY(f.executor.pending() == 0);
    }

    // The backdrop's time starts when it is made and moves by its 60 s timeline; the panes take it.
    void minuteTimeline()
    {
        Fixture f;
        BoardPresence p = presence();
        p.here[PartnerID::a] = kBerlin;
        f.setPresence(p);
        QCOMPARE(f.backdrop->now(), kMidday);
        f.clock.advance(59);
        QCOMPARE(f.backdrop->now(), kMidday);
        QCOMPARE(f.backdrop->pane("a")->inputs().now, kMidday);
        f.clock.advance(1);
        QCOMPARE(f.backdrop->now(), kMidday + 60);
        QCOMPARE(f.backdrop->pane("a")->inputs().now, kMidday + 60);
    }

    // At midday with both panes curtained and the curtains still, a minute changes nothing and
    // nothing repaints.
    void idleMinuteRepaintsNothing()
    {
        Fixture f;
        BoardEnvironment still = f.environment();
        still.ambientEnabled = false;
        f.backdrop->setEnvironment(still);
        f.paint();
        f.executor.finishAll();
        QCoreApplication::processEvents();
        QSignalSpy changed(f.backdrop.get(), &BoardBackdrop::changed);
        f.clock.advance(60);
        QCoreApplication::processEvents();
        QCOMPARE(f.backdrop->now(), kMidday + 60);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.executor.pending(), 0);
    }

    // Towards evening the sun shifts the light through a pane a little every minute; the frame is
    // rendered again only once the light has moved a step its picture can show, and then for the
    // light of that step.
    void frameWaitsForAVisibleLightStep()
    {
        Fixture f;
        BoardPresence p = presence();
        p.here[PartnerID::a] = kBerlin;
        f.setPresence(p);
        f.clock.advance(6.5 * 3600); // 17:30 UTC, the sun some 12 degrees up in Berlin
        QCoreApplication::processEvents();
        const auto lightNow = [&] {
            return WindowLight(*f.backdrop->layout(), p, f.backdrop->now(), QTimeZone("Europe/Berlin"));
        };
        const auto keyFor = [&](const WindowLight &light) {
            return WindowFrame::key(kSize, 1, WindowFrame::rounded(f.backdrop->layout()->frameUniforms(light)),
                                    f.backdrop->layout()->style.finish);
        };
        int invisible = 0, rendered = 0;
        for (int minute = 0; minute < 60; ++minute) {
            const WindowLight before = lightNow();
            const std::optional<FrameID> requested = f.backdrop->frame()->requestedKey();
            QVERIFY(requested);
            QVERIFY(*requested == keyFor(before.forFrame()));
            f.clock.advance(60);
            QCoreApplication::processEvents();
            const WindowLight after = lightNow();
            if (before.forFrame() == after.forFrame()) {
                QVERIFY(f.backdrop->frame()->requestedKey() == requested);
                invisible += keyFor(before) == keyFor(after) ? 0 : 1;
            } else {
                QVERIFY(*f.backdrop->frame()->requestedKey() == keyFor(after.forFrame()));
                ++rendered;
            }
        }
        // Minutes whose change the old key saw but the picture could not show, and a step that did.
        QVERIFY(invisible > 0);
        QVERIFY(rendered > 0);
    }

    // A breathing curtain says where the picture changed: within its own reach.
    void breathChangesOnlyTheCurtain()
    {
        Fixture f;
        BoardPresence p = presence();
        p.here[PartnerID::a] = kBerlin;
        f.setPresence(p);
        f.paint();
        f.executor.finishAll();
        // The renders' changes reach the scene's signal a turn or two of the loop later.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QSignalSpy changed(f.backdrop.get(), &BoardBackdrop::changed);
        // A frame comes once the linen has moved far enough to show, within a breath.
        const auto nextFrame = [&] {
            for (int tick = 0; tick < 90 && changed.isEmpty(); ++tick) {
                f.clock.advance(1.0 / 12);
                QCoreApplication::processEvents();
            }
            return !changed.isEmpty();
        };
        QVERIFY(nextFrame());
        changed.clear();
        QVERIFY(nextFrame());
        const QRectF reach = WindowBackdrop::curtainReach(1, kSize, f.backdrop->layout()->unit);
        for (const QList<QVariant> &args : changed) {
            const QRectF area = args.at(0).toRectF();
            QVERIFY(!area.isNull());
            QVERIFY2(reach.adjusted(-1, -1, 1, 1).contains(area),
                     qPrintable(QStringLiteral("%1 %2 %3 %4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
        }
    }

    // The linen hides what lies under it, so a paint draws the lower layers only around it; the
    // picture is still the scene's own, pixel for pixel, with the words over the linen, whether
    // painted whole or through a region.
    void theLinenCoversTheLayersUnderIt_data()
    {
        QTest::addColumn<PartnerID>("placed");
        QTest::addColumn<QString>("curtained");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("curtain on the right") << PartnerID::a << QStringLiteral("b") << 1.0;
        QTest::newRow("curtain on the left, 2x") << PartnerID::b << QStringLiteral("a") << 2.0;
        QTest::newRow("curtain on the right, 1.5x") << PartnerID::a << QStringLiteral("b") << 1.5;
    }
    void theLinenCoversTheLayersUnderIt()
    {
        QFETCH(PartnerID, placed);
        QFETCH(QString, curtained);
        QFETCH(qreal, scale);
        Fixture f;
        LinenCurtain *curtain = f.curtainWith(placed, curtained, scale);
        QVERIFY(curtain);
        QVERIFY(!curtain->coveredRect().isEmpty());
        QVERIFY(f.backdrop->words(curtained));
        QVERIFY(curtain->isMoving());
        // Through a breath and a half, the linen swinging both ways.
        for (int step = 0; step < 8; ++step) {
            const QImage painted = f.paint(scale);
            QImage whole(painted.size(), QImage::Format_ARGB32_Premultiplied);
            whole.setDevicePixelRatio(scale);
            whole.fill(Qt::black);
            {
                QPainter painter(&whole);
                painter.setRenderHint(QPainter::Antialiasing, false);
                const QRectF all(QPointF(0, 0), kSize);
                curtain->scene()->render(&painter, all, all);
            }
            QCOMPARE(WindowShaders::apart(painted, whole).most, 0);
            f.clock.advance(1.45);
        }
        // A frame repaints through the window's own region of a few rectangles (device pixels),
        // across the linen's leading edge, inside it and around it: inside that region the picture
        // is the whole one, and nothing outside it is touched.
        const QImage whole = f.paint(scale);
        const QRect linen = QTransform::fromScale(scale, scale).mapRect(curtain->mapRectToScene(curtain->coveredRect())).toAlignedRect();
        const int edge = curtained == QStringLiteral("b") ? linen.left() : linen.right();
        const QRegion region = QRegion(edge - 40, 30, 90, 50) + QRect(edge - 20, 80, 60, 24) + QRect(edge + 70, 200, 33, 17)
                               + QRect(5, 5, 40, 40) + QRect(linen.center() - QPoint(60, 30), QSize(120, 60));
        const auto magenta = [&] {
            QImage image(whole.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::magenta);
            return image;
        };
        QImage inRegion = magenta(), expected = magenta();
        inRegion.setDevicePixelRatio(scale);
        inRegion.paintEngine()->setSystemClip(region);
        {
            QPainter painter(&inRegion);
            f.backdrop->paint(painter, f.size);
            QImage flat = whole;
            flat.setDevicePixelRatio(1);
            QPainter copy(&expected);
            copy.setClipRegion(region);
            copy.drawImage(0, 0, flat);
        }
        QCOMPARE(WindowShaders::apart(inRegion, expected).most, 0);
    }

    // A new style cross-fades over 1.2 s; a background of the same style does not.
    void styleCrossfade()
    {
        Fixture f;
        f.paint();
        BoardBackdrop::Inputs in = f.backdrop->inputs();
        in.background = BackgroundID::sky; // also cream
        f.backdrop->setInputs(in);
        QVERIFY(!f.backdrop->isCrossfading());
        in.background = BackgroundID::butter;
        f.backdrop->setInputs(in);
        QVERIFY(f.backdrop->isCrossfading());
        QCOMPARE(f.backdrop->currentStyle().id, QStringLiteral("oak"));
        QCOMPARE(f.backdrop->crossfade().animation().duration(), 1200);
        f.backdrop->crossfade().animation().setCurrentTime(1200);
        QVERIFY(!f.backdrop->isCrossfading());
    }

    // The curtain's breath stops while the screens sleep, the view is hidden or the gate closes.
    void motionStops()
    {
        Fixture f;
        LinenCurtain *curtain = f.backdrop->curtain("a");
        QVERIFY(curtain->isMoving());
        f.sleep.set(true);
        QVERIFY(!f.backdrop->motionAllowed());
        QVERIFY(!curtain->isMoving());
        f.sleep.set(false);
        QVERIFY(curtain->isMoving());

        QWidget view;
        f.backdrop->attach(&view);
        QVERIFY(!curtain->isMoving());
        QVERIFY(!f.backdrop->timeline().isShown());
        view.show();
        QVERIFY(curtain->isMoving());
        QVERIFY(f.backdrop->timeline().isShown());
        view.hide();
        QVERIFY(!curtain->isMoving());
        view.show();

        f.monitor.setLowPower(true);
        QVERIFY(!curtain->isMoving());
        f.monitor.setLowPower(false);
        BoardEnvironment e = f.environment();
        e.ambientEnabled = false;
        f.backdrop->setEnvironment(e);
        QVERIFY(!curtain->isMoving());
        f.backdrop->attach(nullptr);
    }

    // The first-run screen: the cream window, both panes curtained, no words, nothing clickable.
    void firstRun()
    {
        FakeViewClock clock(kMidday);
        FakeAmbientMotionMonitor monitor;
        BoardEnvironment e;
        e.clock = &clock;
        e.ambientMonitor = &monitor;
        WindowBackdropWidget widget(e);
        widget.resize(600, 400);
        QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        widget.render(&image);
        WindowBackdrop &b = widget.backdrop();
        QCOMPARE(b.currentStyle().id, QStringLiteral("cream"));
        QVERIFY(b.curtain("a") && b.curtain("b"));
        QVERIFY(!b.words("a") && !b.words("b"));
        QVERIFY(!b.pane("a") && !b.pane("b"));
        QVERIFY(b.buttons().empty());
        QVERIFY(widget.testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!b.inputs().isEditable);
        QVERIFY(!b.inputs().presence.me);
        QVERIFY(b.inputs().presence.paired.empty());
        QVERIFY(b.inputs().presence.locationSharing == LocationSharing::closed);
        QCOMPARE(b.size(), QSizeF(600, 400));
    }
};

QTEST_MAIN(TestWindowBackdrop)
#include "tst_windowbackdrop.moc"
