#include "widgets/background/WindowFrame.h"
#include "widgets/background/WindowLayout.h"

#include "fakes/widgets/FakeRenderExecutor.h"
#include "fakes/widgets/RecordingShaderLibrary.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QTest>

using namespace plinket;
using Finish = DS::Window::Finish;

namespace {

std::vector<float> values(float first = 0.5f)
{
    std::vector<float> v(43, 0.25f);
    v[0] = first;
    return v;
}

QImage painted(WindowFrame &frame, QSizeF size)
{
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    frame.paintFrame(p, QRectF(QPointF(0, 0), size));
    return image;
}

// Lights of the room at three hours.
WindowLight noonLight()
{
    return WindowLight(RoomLight{{1.0f, 0.97f, 0.92f}, 1.0f}, RoomLight{{1.0f, 0.97f, 0.92f}, 1.0f}, 0);
}
WindowLight duskLight()
{
    return WindowLight(RoomLight{{0.95f, 0.62f, 0.45f}, 0.41f}, RoomLight{{0.78f, 0.55f, 0.6f}, 0.27f}, 0.55);
}
WindowLight nightLight()
{
    return WindowLight(RoomLight{{0.2f, 0.22f, 0.35f}, 0}, RoomLight{{0.18f, 0.2f, 0.33f}, 0}, 1);
}

// The function's whole picture of an oak frame of `layout` under `light`, at one pixel a point.
QImage wholeOak(const WindowLayout &layout, const WindowLight &light)
{
    return WindowFrame::render(layout.size, WindowFrame::rounded(layout.frameUniforms(light)), Finish::oak, 1);
}

// The largest channel difference between two pictures inside `area` (a null area: everywhere);
// 255 for pictures of different sizes.
int worstDifference(const QImage &a, const QImage &b, QRect area = {})
{
    if (a.size() != b.size())
        return 255;
    if (area.isNull())
        area = a.rect();
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

// A frame of this program's own function in a scene, rendering on a fake executor.
struct OwnFrame {
    test::FakeRenderExecutor executor;
    QGraphicsScene scene;
    WindowFrame *frame = nullptr;
    const WindowLayout layout{QSizeF(300, 200), BoardPresence::empty(), DS::Window::Style::oak()};
    OwnFrame()
    {
        ShaderLibrary::setShaderOverride(ShaderLibrary::builtIn());
        frame = new WindowFrame(&executor);
        scene.addItem(frame);
    }
};

// Counts the scene's turns that repaint something (a turn with nothing in it is not one).
struct Repaints {
    int count = 0;
    explicit Repaints(QGraphicsScene &scene)
    {
        QObject::connect(&scene, &QGraphicsScene::changed, &scene, [this](const QList<QRectF> &region) {
            if (!region.isEmpty())
                ++count;
        });
    }
};

} // namespace

class TestWindowFrame : public QObject {
    Q_OBJECT

    test::RecordingShaderLibrary m_shaders;

private slots:
    void init()
    {
        m_shaders = test::RecordingShaderLibrary();
        m_shaders.install();
    }
    void cleanup()
    {
        ShaderLibrary::setShaderOverride(std::nullopt);
        ShaderLibrary::setBundleHoldsLibraryForTesting(std::nullopt);
    }

    void rounding_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("expected");
        QTest::newRow("just under half a step rounds to 0") << 0.0019f << 0.0f;
        QTest::newRow("just over half a step rounds to one step") << 0.002f << 1.0f / 256;
        QTest::newRow("a half step rounds away from zero") << 1.0f / 512 << 1.0f / 256;
        QTest::newRow("a negative half step too") << -1.0f / 512 << -1.0f / 256;
        QTest::newRow("whole steps stay") << 0.5f << 0.5f;
        QTest::newRow("large values keep their steps") << 1234.567f << 1234.5664f;
        QTest::newRow("absent rows stay absent") << -1'000'000.0f << -1'000'000.0f;
    }
    void rounding()
    {
        QFETCH(float, value);
        QFETCH(float, expected);
        QCOMPARE(WindowFrame::rounded({value}).at(0), expected);
    }

    void renderScale_data()
    {
        QTest::addColumn<qreal>("display");
        QTest::addColumn<qreal>("render");
        QTest::newRow("retina") << 2.0 << 2.0;
        QTest::newRow("plain") << 1.0 << 1.0;
        QTest::newRow("below one renders at one") << 0.5 << 1.0;
        QTest::newRow("fractional") << 1.5 << 1.5;
    }
    void renderScale()
    {
        QFETCH(qreal, display);
        QFETCH(qreal, render);
        QCOMPARE(WindowFrame::renderScale(display), render);
    }

    void keyTruncatesTheSize()
    {
        const FrameID id = WindowFrame::key(QSizeF(1919.9, 1080.2), 2, {1}, Finish::sage);
        QCOMPARE(id.width, 1919);
        QCOMPARE(id.height, 1080);
        QCOMPARE(id.scale, 2.0);
        QCOMPARE(id.finish, Finish::sage);
    }

    void rendersOncePerKeyWithTheCallersArguments()
    {
        test::FakeRenderExecutor executor;
        WindowFrame frame(&executor);
        frame.setDisplayScale(2);
        frame.setInputs(values(0.0019f), Finish::oak, QSizeF(400.7, 300));
        QCOMPARE(executor.pending(), 1);
        executor.finishAll();
        const auto calls = m_shaders.calls(QStringLiteral("windowFrame"));
        QCOMPARE(calls.size(), size_t(1));
        const ShaderCall &call = calls[0].call;
        QCOMPARE(call.scale, 2.0);
        QCOMPARE(call.size, QSizeF(400.7, 300));
        QCOMPARE(call.float2(0), (ShaderFloat2{400.7f, 300.0f}));
        QCOMPARE(call.floats(1).size(), size_t(43));
        QCOMPARE(call.floats(1)[0], 0.0f); // rounded before it is passed
        QCOMPARE(call.floats(1)[1], 0.25f);
        const std::array<QColor, 5> oak = DS::Window::palette(Finish::oak);
        QCOMPARE(call.colors(2), std::vector<QColor>(oak.begin(), oak.end()));
        QVERIFY(frame.frameImage());
        QCOMPARE(frame.frameImage()->id, frame.currentKey());
        QCOMPARE(frame.frameImage()->picture.pixels, QSize(801, 600));

        // A change smaller than a step gives the same key: no new render.
        frame.setInputs(values(0.0015f), Finish::oak, QSizeF(400.2, 300.9));
        QCOMPARE(executor.pending(), 0);
        // A new finish, a new scale: new renders.
        frame.setInputs(values(0.0015f), Finish::cream, QSizeF(400.2, 300.9));
        QCOMPARE(executor.pending(), 1);
        frame.setDisplayScale(0.5);
        QCOMPARE(executor.pending(), 2);
        executor.finishAll();
        QCOMPARE(m_shaders.calls(QStringLiteral("windowFrame")).back().call.scale, 1.0);
    }

    void theOldPictureStaysStretchedUntilTheNewOneArrives()
    {
        test::FakeRenderExecutor executor;
        WindowFrame frame(&executor);
        m_shaders.setFill(QColor(200, 0, 0));
        frame.setInputs(values(), Finish::cream, QSizeF(80, 50));
        executor.finishAll();
        m_shaders.setFill(QColor(0, 0, 200));
        frame.setInputs(values(), Finish::oak, QSizeF(120, 90));
        QCOMPARE(executor.pending(), 1);
        // Still the cream picture, filling the new, larger frame.
        QImage image = painted(frame, QSizeF(120, 90));
        QCOMPARE(image.pixel(118, 88), qRgb(200, 0, 0));
        QCOMPARE(image.pixel(1, 1), qRgb(200, 0, 0));
        executor.finishAll();
        image = painted(frame, QSizeF(120, 90));
        QCOMPARE(image.pixel(60, 45), qRgb(0, 0, 200));
    }

    // The scene repaints the frame for new inputs only where the picture shown changes: at once for a
    // new size or while the live canvas shows, else when the new picture arrives.
    void newInputsRepaintWhenThePictureShownChanges_data()
    {
        QTest::addColumn<bool>("pictureFirst");
        QTest::addColumn<float>("light");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("atOnce");
        QTest::newRow("new light") << true << 0.75f << QSizeF(100, 60) << 0;
        QTest::newRow("new size") << true << 0.5f << QSizeF(140, 60) << 1;
        QTest::newRow("live canvas, new light") << false << 0.75f << QSizeF(100, 60) << 1;
    }
    void newInputsRepaintWhenThePictureShownChanges()
    {
        QFETCH(bool, pictureFirst);
        QFETCH(float, light);
        QFETCH(QSizeF, size);
        QFETCH(int, atOnce);
        test::FakeRenderExecutor executor;
        QGraphicsScene scene;
        auto *frame = new WindowFrame(&executor);
        scene.addItem(frame);
        frame->setInputs(values(), Finish::cream, QSizeF(100, 60));
        if (pictureFirst)
            executor.finishAll();
        QCoreApplication::processEvents();
        const Repaints repaints(scene);
        // The fake paints one colour whatever the inputs: a new one makes the new picture differ.
        m_shaders.setFill(QColor(90, 60, 30));
        frame->setInputs(values(light), Finish::cream, size);
        QCoreApplication::processEvents();
        QCOMPARE(repaints.count, atOnce);
        executor.finishAll();
        QCoreApplication::processEvents();
        QCOMPARE(repaints.count, atOnce + 1);
    }

    // A new picture of the same size repaints the frame around the glass, never the glass that is
    // clear in both pictures.
    void aNewPictureRepaintsAroundItsClearGlass_data()
    {
        QTest::addColumn<float>("glassRight");
        QTest::addColumn<QPointF>("alsoRepainted");
        QTest::newRow("new light") << 90.0f << QPointF(2, 2);
        QTest::newRow("glass narrower") << 70.0f << QPointF(80, 30);
    }
    void aNewPictureRepaintsAroundItsClearGlass()
    {
        QFETCH(float, glassRight);
        QFETCH(QPointF, alsoRepainted);
        // Two glass rectangles in their sashes, a bar across at y 60 and one along the left glass at x 50.
        std::vector<float> u(43, -1e7f);
        const std::vector<float> shape{1, 10, 10, 90, 110, 110, 10, 190, 110, 5, 5, 95, 115, 105, 5, 195, 115, 4, 60};
        std::copy(shape.begin(), shape.end(), u.begin());
        u[21] = 50;
        for (size_t i = 25; i < 43; ++i)
            u[i] = 0.5f;
        test::FakeRenderExecutor executor;
        QGraphicsScene scene;
        auto *frame = new WindowFrame(&executor);
        scene.addItem(frame);
        frame->setInputs(u, Finish::cream, QSizeF(200, 120));
        executor.finishAll();
        QCoreApplication::processEvents();
        QList<QRectF> repainted;
        QObject::connect(&scene, &QGraphicsScene::changed, &scene, [&](const QList<QRectF> &region) {
            repainted += region;
        });
        u[28] = 0.75f; // the lamp
        u[3] = glassRight;
        m_shaders.setFill(QColor(90, 60, 30));
        frame->setInputs(u, Finish::cream, QSizeF(200, 120));
        executor.finishAll();
        QCoreApplication::processEvents();
        const auto covered = [&](QPointF p) {
            return std::any_of(repainted.begin(), repainted.end(), [&](const QRectF &r) { return r.contains(p); });
        };
        // Casing, mullion, both bars, the moved glass edge.
        for (const QPointF p : {QPointF(2, 2), QPointF(100, 60), QPointF(30, 60), QPointF(150, 60), QPointF(50, 30),
                                QPointF(glassRight, 30), alsoRepainted})
            QVERIFY2(covered(p), qPrintable(QStringLiteral("%1, %2").arg(p.x()).arg(p.y())));
        for (const QPointF p : {QPointF(30, 30), QPointF(30, 90), QPointF(150, 30), QPointF(150, 90)})
            QVERIFY2(!covered(p), qPrintable(QStringLiteral("%1, %2").arg(p.x()).arg(p.y())));
    }

    void aLateResultForAnOlderKeyIsDropped()
    {
        test::FakeRenderExecutor executor;
        WindowFrame frame(&executor);
        frame.setInputs(values(), Finish::cream, QSizeF(100, 100));
        frame.setInputs(values(), Finish::blush, QSizeF(100, 100));
        QCOMPARE(executor.pending(), 2);
        executor.finish(1); // blush, the latest
        QCOMPARE(frame.frameImage()->id.finish, Finish::blush);
        executor.finish(0); // cream arrives late
        QCOMPARE(frame.frameImage()->id.finish, Finish::blush);
    }

    // A render overtaken before it starts makes nothing, and what it would have shown is not
    // shown: a key asked for again after another (cream, blush, cream) shows the last render's.
    void anOvertakenRenderMakesNothing()
    {
        test::FakeRenderExecutor executor;
        WindowFrame frame(&executor);
        frame.setInputs(values(), Finish::cream, QSizeF(100, 100));
        frame.setInputs(values(), Finish::blush, QSizeF(100, 100));
        frame.setInputs(values(), Finish::cream, QSizeF(100, 100));
        QCOMPARE(executor.pending(), 3);
        const auto made = [&] { return m_shaders.calls(QStringLiteral("windowFrame")).size(); };
        const auto before = made();
        executor.finish(0); // cream, overtaken
        executor.finish(0); // blush, overtaken
        QCOMPARE(made(), before);
        QVERIFY(!frame.frameImage());
        executor.finish(0);
        QCOMPARE(made(), before + 1);
        QVERIFY(frame.frameImage());
        QCOMPARE(frame.frameImage()->id.finish, Finish::cream);
    }

    void aRenderWithoutPictureKeepsTheLiveCanvas()
    {
        test::FakeRenderExecutor executor;
        WindowFrame frame(&executor);
        m_shaders.setFailing(QStringLiteral("windowFrame"));
        frame.setInputs(values(), Finish::sage, QSizeF(200, 100));
        executor.finishAll();
        QVERIFY(frame.frameImage());
        QCOMPARE(frame.frameImage()->id, frame.currentKey());
        QVERIFY(frame.frameImage()->picture.isNull());
        m_shaders.setFailing(QStringLiteral("windowFrame"), false);
        m_shaders.clear();
        const QImage image = painted(frame, QSizeF(200, 100));
        // The function drawn on the spot, at a low resolution, for the same values.
        const auto live = m_shaders.calls(QStringLiteral("windowFrame"));
        QCOMPARE(live.size(), size_t(1));
        QVERIFY(live[0].call.scale < 1);
        QCOMPARE(live[0].call.floats(1), WindowFrame::rounded(values()));
        QCOMPARE(image.pixel(100, 50), qRgb(40, 120, 200));
    }

    void aTinyFrameRendersNothing_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("one point wide") << QSizeF(1, 300);
        QTest::newRow("one point high") << QSizeF(300, 1);
        QTest::newRow("empty") << QSizeF(0, 0);
    }
    void aTinyFrameRendersNothing()
    {
        QFETCH(QSizeF, size);
        test::FakeRenderExecutor executor;
        WindowFrame frame(&executor);
        frame.setInputs(values(), Finish::cream, size);
        QCOMPARE(executor.pending(), 0);
        // Growing past one point renders.
        frame.setInputs(values(), Finish::cream, QSizeF(2, 2));
        QCOMPARE(executor.pending(), 1);
    }

    void withoutShadersThereIsNoFrame()
    {
        ShaderLibrary::setShaderOverride(std::nullopt);
        ShaderLibrary::setBundleHoldsLibraryForTesting(false);
        test::FakeRenderExecutor executor;
        WindowFrame frame(&executor);
        frame.setInputs(values(), Finish::cream, QSizeF(100, 100));
        QCOMPARE(executor.pending(), 0);
        const QImage image = painted(frame, QSizeF(100, 100));
        QCOMPARE(image.pixel(50, 50), 0u);
    }

    // Between two steps of the frame's light the picture kept differs from the exact light's by a
    // level or two at most, below what shows on a wooden or painted frame.
    void frameLightStepIsInvisible()
    {
        ShaderLibrary::setShaderOverride(std::nullopt);
        const QSizeF kSize(1200, 750);
        BoardPresence nobody = BoardPresence::empty();
        const WindowLayout layout(kSize, nobody, DS::Window::Style::cream());
        const QSizeF size(240, 150);
        const auto frameAt = [&](const WindowLight &light) {
            const std::vector<float> u = layout.frameUniforms(light);
            // Only the light: the frame's shape scaled into the small picture.
            return WindowFrame::render(kSize, WindowFrame::rounded(u), DS::Window::Finish::cream, size.width() / kSize.width());
        };
        for (const double shift : {0.0, 0.0017, 0.0039, 0.0061}) {
            const RoomLight left{{float(0.95 + shift), float(0.70 - shift), float(0.57 + shift)}, float(0.61 + shift)};
            const RoomLight right{{float(0.62 - shift), float(0.58 + shift), float(0.78 - shift)}, float(0.33 - shift)};
            const WindowLight exact(left, right, 0.4 + 5 * shift);
            const QImage a = frameAt(exact), b = frameAt(exact.forFrame());
            QVERIFY(!a.isNull());
            QCOMPARE(a.size(), b.size());
            int worst = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                                      std::abs(qBlue(pa) - qBlue(pb))});
                }
            QVERIFY2(worst <= 2, qPrintable(QStringLiteral("shift %1: %2 levels").arg(shift).arg(worst)));
        }
    }

    // With this program's own function a new light relights the terms kept from the full render;
    // a new shape renders whole again. Either picture, drawn, is the function's whole picture.
    void aNewLightRelightsTheKeptTerms()
    {
        OwnFrame own;
        const WindowLight noon = noonLight(), dusk = duskLight();
        const auto worst = [](const QImage &a, const QImage &b) { return worstDifference(a, b); };

        own.frame->setInputs(own.layout.frameUniforms(noon), Finish::oak, own.layout.size);
        own.executor.finishAll();
        QCOMPARE(own.frame->renders().full, 1);
        QVERIFY(worst(painted(*own.frame, own.layout.size), wholeOak(own.layout, noon)) <= 1);
        const size_t kept = own.frame->keptBytes();
        QVERIFY(kept > 0);

        QCoreApplication::processEvents();
        const Repaints repaints(own.scene);
        own.frame->setInputs(own.layout.frameUniforms(dusk), Finish::oak, own.layout.size);
        QCOMPARE(own.executor.pending(), 0);
        QVERIFY(own.frame->isRelighting());
        QTRY_VERIFY(!own.frame->isRelighting());
        QCoreApplication::processEvents();
        QCOMPARE(own.frame->renders().full, 1);
        QCOMPARE(own.frame->renders().relit, 1);
        QVERIFY(repaints.count >= 1);
        QCOMPARE(own.frame->frameImage()->id, own.frame->currentKey());
        QVERIFY(worst(painted(*own.frame, own.layout.size), wholeOak(own.layout, dusk)) <= 1);
        // Relit in its own memory: nothing more is kept.
        QCOMPARE(own.frame->keptBytes(), kept);
        own.frame->setInputs(own.layout.frameUniforms(noon), Finish::oak, own.layout.size);
        QTRY_VERIFY(!own.frame->isRelighting());
        QCOMPARE(own.frame->renders().relit, 2);
        QCOMPARE(own.frame->keptBytes(), kept);
        QVERIFY(worst(painted(*own.frame, own.layout.size), wholeOak(own.layout, noon)) <= 1);

        // A new shape cannot be relit.
        std::vector<float> wider = own.layout.frameUniforms(noon);
        wider[3] += 4; // the left glass's right edge
        own.frame->setInputs(wider, Finish::oak, own.layout.size);
        // Its terms go at once; the picture shown stays until the new one comes.
        QCOMPARE(own.frame->keptBytes(), own.frame->frameImage()->picture.bytes());
        QVERIFY(worstDifference(painted(*own.frame, own.layout.size), wholeOak(own.layout, noon)) <= 1);
        own.executor.finishAll();
        QCOMPARE(own.frame->renders().full, 2);
        QCOMPARE(own.frame->renders().relit, 2);
        // Nor another finish.
        own.frame->setInputs(wider, Finish::cream, own.layout.size);
        own.executor.finishAll();
        QCOMPARE(own.frame->renders().full, 3);
    }

    // A new light that moves no byte of the picture repaints nothing.
    void aLightThatChangesNoByteRepaintsNothing()
    {
        OwnFrame own;
        test::FakeRenderExecutor &executor = own.executor;
        QGraphicsScene &scene = own.scene;
        WindowFrame *frame = own.frame;
        const WindowLayout layout(QSizeF(300, 200), BoardPresence::empty(), DS::Window::Style::cream());
        std::vector<float> u = layout.frameUniforms(
            WindowLight(RoomLight{{0.5f, 0.5f, 0.6f}, 0.2f}, RoomLight{{0.5f, 0.5f, 0.6f}, 0.2f}, 0.25));
        u[39] = 10; // a warmth that saturates the lamp's glow: the lamp then moves nothing
        frame->setInputs(u, Finish::cream, layout.size);
        executor.finishAll();
        QCoreApplication::processEvents();
        const Repaints repaints(scene);
        u[28] = 0.75f;
        frame->setInputs(u, Finish::cream, layout.size);
        QTRY_VERIFY(!frame->isRelighting());
        QCoreApplication::processEvents();
        QCOMPARE(frame->renders().relit, 1);
        QCOMPARE(repaints.count, 0);
        QCOMPARE(frame->frameImage()->id, frame->currentKey());
    }

    // A new light leaves what opaque things in front hide as it was, and brings it to the light
    // when it shows again; lights asked for while a relight runs end in the latest.
    void aRelightLeavesWhatIsCoveredUntilItShows()
    {
        OwnFrame own;
        const WindowLight noon = noonLight(), dusk = duskLight(), night = nightLight();
        const auto worstIn = [](const QImage &a, const QImage &b, const QRect &area) { return worstDifference(a, b, area); };
        own.frame->setInputs(own.layout.frameUniforms(noon), Finish::oak, own.layout.size);
        own.executor.finishAll();
        const QImage atNoon = painted(*own.frame, own.layout.size);
        const QRect left(0, 0, 150, 200), hidden(2, 2, 146, 196), right(152, 0, 148, 200);
        own.frame->setCovered(QRegion(left));

        own.frame->setInputs(own.layout.frameUniforms(dusk), Finish::oak, own.layout.size);
        // Another light before the first is done: the picture ends in the latest.
        QCoreApplication::processEvents();
        own.frame->setInputs(own.layout.frameUniforms(night), Finish::oak, own.layout.size);
        QTRY_VERIFY(!own.frame->isRelighting());
        QCOMPARE(own.executor.pending(), 0);
        QCOMPARE(own.frame->frameImage()->id, own.frame->currentKey());
        const QImage covered = painted(*own.frame, own.layout.size);
        QCOMPARE(worstIn(covered, atNoon, hidden), 0);
        QVERIFY(worstIn(covered, wholeOak(own.layout, night), right) <= 1);
        QVERIFY(worstIn(atNoon, wholeOak(own.layout, night), hidden) > 8);

        // Uncovered, the part hidden is relit and repainted.
        QCoreApplication::processEvents();
        const Repaints repaints(own.scene);
        own.frame->setCovered(QRegion(QRect(0, 0, 60, 200)));
        QTRY_VERIFY(!own.frame->isRelighting());
        QCoreApplication::processEvents();
        QVERIFY(repaints.count >= 1);
        const QImage partly = painted(*own.frame, own.layout.size);
        QVERIFY(worstIn(partly, wholeOak(own.layout, night), QRect(62, 0, 238, 200)) <= 1);
        QCOMPARE(worstIn(partly, atNoon, QRect(2, 2, 56, 196)), 0);
        own.frame->setCovered(QRegion());
        QTRY_VERIFY(!own.frame->isRelighting());
        QVERIFY(worstIn(painted(*own.frame, own.layout.size), wholeOak(own.layout, night), QRect(0, 0, 300, 200)) <= 1);
        QCOMPARE(own.frame->renders().full, 1);
    }

    void renderOnTheThreadPoolArrivesOnTheMainThread()
    {
        WindowFrame frame;
        frame.setInputs(values(), Finish::oak, QSizeF(64, 32));
        QTRY_VERIFY(frame.frameImage().has_value());
        QCOMPARE(frame.frameImage()->picture.pixels, QSize(64, 32));
    }
};

QTEST_MAIN(TestWindowFrame)
#include "tst_windowframe.moc"
