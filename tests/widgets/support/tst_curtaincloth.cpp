/*
 * Checks that a curtain's picture can be split into a cloth, made once, and a light laid on it
 * afterwards. The helpers run in a chain: a named light goes into a curtain's uniforms, and these
 * into the call that the shader functions take. A cloth is made from one such call and lit with a
 * second, which must agree with the first in side, size and scale. The picture drawn in one go
 * from the second call is the reference. The tests share no state, as each builds its own cloth.
 */
#include "widgets/background/WindowLayout.h"
#include "design/DesignTokens.h"
#include "design/DesignWindowStyles.h"
#include "widgets/support/shaders/CurtainCloth.h"
#include "widgets/support/shaders/WindowShaders.h"

#include "widgets/support/shaders/GlCityWindow.h"

#include <QTest>

using namespace plinket;

// QTest keeps a column's values by their meta type, so the style must be declared before a test
// uses it as a column, and at global scope.
Q_DECLARE_METATYPE(plinket::DS::Window::Style)

namespace {

struct Light {
    RoomLight room;
    double lamp;
};

// Noon, dusk and night as the window's light gives them to the curtain.
Light lightNamed(const QByteArray &name)
{
    if (name == "noon")
        return {{{1.0f, 0.97f, 0.92f}, 1.0f}, 0.1};
    if (name == "dusk")
        return {{{1.0f, 0.72f, 0.52f}, 0.35f}, 0.65};
    // Night is the fallback, so a misspelt name gives this light and no failure.
    return {{{0.32f, 0.38f, 0.62f}, 0.0f}, 1.0};
}

// The size of `reach` becomes the picture's size, while `screen` and `uniforms` are passed on as
// arguments.
struct Curtain {
    QSizeF screen;
    QRectF reach;
    std::vector<float> uniforms;
};

// Side 0 is the left curtain, any other number the right one. Each reaches 48 units past the
// middle, 320 on this screen, so the two overlap there. Both are equally wide, so their pictures
// have the same size.
Curtain curtainAt(int side, const DS::Window::Style &style, const QByteArray &light)
{
    const QSizeF screen(640, 420);
    const WindowLayout layout(screen, BoardPresence::empty(), style);
    const qreal W = screen.width(), reachWidth = W / 2 + 48 * layout.unit;
    const QRectF reach(side == 0 ? 0 : W / 2 - 48 * layout.unit, 0, reachWidth, screen.height());
    const Light l = lightNamed(light);
    return {screen, reach, layout.curtainUniforms(side, WindowLight(l.room, l.room, l.lamp), reach.left())};
}

ShaderCall callOf(const Curtain &c, qreal scale)
{
    ShaderCall call;
    call.size = c.reach.size();
    call.scale = scale;
    // The arguments are found by position: the screen's size, the uniforms, then the linen
    // colours.
    call.arguments = {ShaderFloat2{float(c.screen.width()), float(c.screen.height())}, c.uniforms,
                      std::vector<QColor>(DS::Window::linen.begin(), DS::Window::linen.end())};
    return call;
}

} // namespace

class TestCurtainCloth : public QObject {
    Q_OBJECT

private slots:
    // The cloth made under one light and lit by another draws what the full render of that other
    // light draws: one level at most in any channel, and rarely that (about one channel in seventy).
    void aRelitClothMatchesTheFullRender_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<DS::Window::Style>("style");
        QTest::addColumn<QByteArray>("madeAt");
        QTest::addColumn<QByteArray>("litAt");
        QTest::addColumn<qreal>("scale");
        // The names are wrapped in QByteArray because a bare literal would be streamed as a
        // QString and not match the column's type. With one light for both, this row shows the
        // error of the split alone.
        QTest::newRow("left, noon, at its own light") << 0 << DS::Window::Style::cream() << QByteArray("noon") << QByteArray("noon") << 1.0;
        QTest::newRow("left, noon to dusk") << 0 << DS::Window::Style::cream() << QByteArray("noon") << QByteArray("dusk") << 1.0;
        QTest::newRow("right, dusk to night, 2x") << 1 << DS::Window::Style::cream() << QByteArray("dusk") << QByteArray("night") << 2.0;
        QTest::newRow("right, night to noon, oak") << 1 << DS::Window::Style::oak() << QByteArray("night") << QByteArray("noon") << 1.0;
        QTest::newRow("left, dusk to noon, blush, 1.5x") << 0 << DS::Window::Style::blush() << QByteArray("dusk") << QByteArray("noon") << 1.5;
    }
    void aRelitClothMatchesTheFullRender()
    {
        QFETCH(int, side);
        QFETCH(DS::Window::Style, style);
        QFETCH(QByteArray, madeAt);
        QFETCH(QByteArray, litAt);
        QFETCH(qreal, scale);
        // Side, style and scale are the same in both calls, so the light is all that changes
        // between making and lighting.
        const WindowShaders::CurtainCloth cloth = WindowShaders::curtainCloth(callOf(curtainAt(side, style, madeAt), scale));
        const ShaderCall lit = callOf(curtainAt(side, style, litAt), scale);
        const QImage relit = WindowShaders::curtainLit(cloth, lit);
        const QImage full = WindowShaders::windowCurtain(lit);
        QCOMPARE(relit.size(), full.size());
        QCOMPARE(relit.format(), full.format());
        const WindowShaders::Apart d = WindowShaders::apart(relit, full);
        QVERIFY2(d.most <= 1, qPrintable(QStringLiteral("largest channel difference %1").arg(d.most)));
        // With no channel more than one level off, the mean is the share of channels that differ:
        // one in seventy is about 0.014, half of what is allowed.
        QVERIFY2(d.mean < 0.03, qPrintable(QStringLiteral("mean channel difference %1").arg(d.mean)));
    }

    void theLightMakesNoNewCloth()
    {
        const Curtain noon = curtainAt(0, DS::Window::Style::cream(), "noon");
        const Curtain night = curtainAt(0, DS::Window::Style::cream(), "night");
        QCOMPARE(WindowShaders::curtainShape(noon.uniforms), WindowShaders::curtainShape(night.uniforms));
        // Without this, two identical lists of uniforms would pass the comparison above and prove
        // nothing.
        QVERIFY(noon.uniforms != night.uniforms);
        // Neither do the time and the motion flag.
        std::vector<float> breathing = noon.uniforms;
        // The copy differs from noon's uniforms at these two positions only, so a new shape could
        // come from nothing else.
        breathing[5] = 12.5f;
        breathing[6] = 1;
        QCOMPARE(WindowShaders::curtainShape(breathing), WindowShaders::curtainShape(noon.uniforms));
        // The side, the reach and the style's seed do.
        QVERIFY(WindowShaders::curtainShape(curtainAt(1, DS::Window::Style::cream(), "noon").uniforms)
                != WindowShaders::curtainShape(noon.uniforms));
    }

    // A new light writes into the picture it replaces when nothing else holds it, every pixel of
    // it; a picture held elsewhere, or of another size, is left as it is.
    void aNewLightReusesThePictureItReplaces()
    {
        const WindowShaders::CurtainCloth cloth = WindowShaders::curtainCloth(callOf(curtainAt(1, DS::Window::Style::cream(), "noon"), 2));
        const ShaderCall dusk = callOf(curtainAt(1, DS::Window::Style::cream(), "dusk"), 2);
        const QImage fresh = WindowShaders::curtainLit(cloth, dusk);
        QVERIFY(!fresh.isNull());

        QImage old(fresh.size(), QImage::Format_ARGB32_Premultiplied);
        // Magenta makes any pixel that is left unwritten show up in the comparison with `fresh`.
        old.fill(qRgba(255, 0, 255, 255));
        const uchar *memory = old.constBits();
        // Moving the picture in leaves no second holder here; a plain copy would share the pixels
        // and rule out writing in place.
        const QImage reused = WindowShaders::curtainLit(cloth, dusk, std::move(old));
        QCOMPARE(reused.constBits(), memory);
        QCOMPARE(reused, fresh);

        QImage shown(fresh.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(qRgba(0, 255, 0, 255));
        // `held` shares its pixels with `shown`, so it would reveal a write into the picture
        // passed below.
        const QImage held = shown;
        QCOMPARE(WindowShaders::curtainLit(cloth, dusk, shown), fresh);
        QCOMPARE(held.pixel(0, 0), qRgba(0, 255, 0, 255));
        QImage smaller(fresh.size() - QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        smaller.fill(Qt::black);
        QCOMPARE(WindowShaders::curtainLit(cloth, dusk, std::move(smaller)), fresh);
    }

    void aClothLightsOnlyWhatItWasMadeFor_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("wider");
        // Both sides have pictures of one size, so the refusal has to come from the uniforms here.
        QTest::newRow("the other side") << 1 << 1.0 << 0.0;
        QTest::newRow("another scale") << 0 << 2.0 << 0.0;
        QTest::newRow("another size") << 0 << 1.0 << 10.0;
    }
    void aClothLightsOnlyWhatItWasMadeFor()
    {
        QFETCH(int, side);
        QFETCH(qreal, scale);
        QFETCH(qreal, wider);
        const WindowShaders::CurtainCloth cloth = WindowShaders::curtainCloth(callOf(curtainAt(0, DS::Window::Style::cream(), "noon"), 1));
        QVERIFY(!cloth.isNull());
        // The cloth takes two bytes a pixel.
        QCOMPARE(cloth.bytes(), size_t(cloth.pixels.width()) * size_t(cloth.pixels.height()) * 2);
        ShaderCall other = callOf(curtainAt(side, DS::Window::Style::cream(), "noon"), scale);
        // Widened after the uniforms were made, so that the size alone differs from the cloth's.
        other.size.rwidth() += wider;
        QVERIFY(WindowShaders::curtainLit(cloth, other).isNull());
        QVERIFY(WindowShaders::curtainLit({}, callOf(curtainAt(0, DS::Window::Style::cream(), "noon"), 1)).isNull());
    }
};

// The tests draw into memory only, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestCurtainCloth)
#include "tst_curtaincloth.moc"
