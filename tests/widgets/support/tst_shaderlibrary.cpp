/*
 * Checks the shader functions drawn by name through ShaderLibrary, where the libraries holding
 * them come from, and the paper tiles behind tooth and grain. The pixel tests draw on the image
 * from sample, mostly through applied, and compare the result with the untouched image or with a
 * second drawing. Other tests switch the override, the bundle flag and the grain setting, which
 * are shared by the whole process. For that reason cleanup puts them back after each test.
 */
#include "widgets/support/BoardShaders.h"
#include "widgets/support/PaperEffects.h"
#include "widgets/support/ShaderLibrary.h"
#include "widgets/support/WidgetsBundle.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace plinket;

namespace {

// A flat colour with a transparent band on the right, at ratio 2.
QImage sample(QColor colour = QColor(0xE8, 0xC9, 0x9B))
{
    // The image is 200 by 120 pixels, which ratio 2 makes 100 by 60 units. Columns 160 to 199 are
    // transparent, so tests that compare colours stop at column 160.
    QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 160; x < image.width(); ++x)
            image.setPixel(x, y, 0);
    image.setDevicePixelRatio(2);
    return image;
}

// The image is taken by value, so the caller's copy keeps its pixels. When the library doesn't
// draw the function the result is a null image, which fails a comparison with a real one instead
// of passing as unchanged.
QImage applied(const QString &function, std::initializer_list<float> args, QImage image = sample())
{
    QPainter p(&image);
    const bool ran = ShaderLibrary::builtIn().apply(function, p, QRectF(0, 0, 100, 60), args);
    // Painting has to end before the image is handed back, as it must not be copied while a
    // painter is active on it.
    p.end();
    return ran ? image : QImage();
}

// Both images must have the same size, since b is read at the positions of a. Each differing pixel
// adds 1.
int changedPixels(const QImage &a, const QImage &b)
{
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y);
    return changed;
}

} // namespace

class TestShaderLibrary : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this after every test function and every data row, also after a failed one, so a
    // setting changed in one test can't reach the next.
    void cleanup()
    {
        ShaderLibrary::setShaderOverride(std::nullopt);
        ShaderLibrary::setBundleHoldsLibraryForTesting(std::nullopt);
        BoardShaders::setGrainEnabled(true);
    }

    void seedOfText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("seed");
        // The seed is the low 12 bits of a 64-bit FNV-1a hash. Empty text leaves the start value
        // 0xcbf29ce484222325 as it is, and its last three digits 0x325 are 805.
        QTest::newRow("empty") << QString() << 805.0;
        QTest::newRow("abc") << QStringLiteral("abc") << 1867.0;
        // UTF-8 bytes, not UTF-16 units: "é" is C3 A9.
        QTest::newRow("two bytes") << QStringLiteral("é") << double(((((0xcbf29ce484222325ULL ^ 0xC3) * 0x100000001b3ULL) ^ 0xA9) * 0x100000001b3ULL) & 0xFFF);
    }
    void seedOfText()
    {
        QFETCH(QString, text);
        QFETCH(double, seed);
        QCOMPARE(BoardShaders::seed(text), seed);
        // Twelve bits go up to 0xFFF = 4095, whatever the length of the text.
        QVERIFY(BoardShaders::seed(text + text) <= 4095);
    }

    void applicationHoldsGrain()
    {
        QVERIFY(BoardShaders::hasLibrary());
        QCOMPARE(ShaderLibrary::application().names(), QStringList{"paperGrain"});
        QVERIFY(BoardShaders::grainEnabled());
    }

    void bundleIsCompiledInAndNamesToothAndTheWindow()
    {
        QCOMPARE(WidgetsBundle::path(), QStringLiteral(":/Widgets_Widgets.bundle"));
        QVERIFY(ShaderLibrary::hasShaders());
        // Grain is absent from this list: it belongs to the application's library, and the board's
        // holds the tooth and the window functions.
        QCOMPARE(ShaderLibrary::board().names(), (QStringList{"cityPaint", "cityWindow", "paperTooth", "windowCurtain",
                                                              "windowFrame", "windowGlass", "windowLens"}));
    }

    void bundleFoundInTheFirstFolderThatHoldsIt()
    {
        QTemporaryDir first, second;
        QVERIFY(QDir(second.path()).mkpath("Widgets_Widgets.bundle"));
        // The first folder is empty and is passed over. The last, ":/", holds a bundle too, so the
        // answer also shows that the earlier folder wins.
        QCOMPARE(WidgetsBundle::find({first.path(), second.path(), ":/"}),
                 QDir(second.path()).filePath("Widgets_Widgets.bundle"));
        QCOMPARE(WidgetsBundle::find({first.path()}), QString());
    }

    void overrideDecidesEvenWhenEmpty()
    {
        ShaderLibrary::setBundleHoldsLibraryForTesting(false);
        QVERIFY(!ShaderLibrary::hasShaders());
        // A default-made library has no functions, yet setting it counts as an override:
        // hasShaders turns true although the bundle is said to hold none.
        ShaderLibrary::setShaderOverride(ShaderLibrary());
        QVERIFY(ShaderLibrary::hasShaders());
        QVERIFY(ShaderLibrary::board().isEmpty());
        ShaderLibrary::setShaderOverride(ShaderLibrary::application());
        QCOMPARE(ShaderLibrary::board().names(), QStringList{"paperGrain"});
    }

    void listFileTakesOnlyKnownNames()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("default.shaders"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Names are trimmed, and unknown names and blank lines are dropped without failing the
        // whole file. The result comes back sorted, grain before tooth, not in file order.
        file.write("paperTooth\n  paperGrain  \nnoSuchShader\n\n");
        file.close();
        const auto library = ShaderLibrary::fromListFile(file.fileName());
        QVERIFY(library);
        QCOMPARE(library->names(), (QStringList{"paperGrain", "paperTooth"}));
        QVERIFY(!ShaderLibrary::fromListFile(dir.filePath("missing")));
    }

    void unknownFunctionDrawsNothing()
    {
        QImage image = sample();
        QPainter p(&image);
        // The false result is the only sign of an unknown name, and applied relies on it to return
        // a null image.
        QVERIFY(!ShaderLibrary::builtIn().apply("noSuchShader", p, QRectF(0, 0, 100, 60), {1, 1}));
    }

    void zeroStrengthLeavesPixelsExactly_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<float>("first");
        QTest::addColumn<float>("second");
        // The two functions take their arguments in different order: grain has intensity and then
        // seed, tooth has seed and then amount. The strength is therefore first here and second in
        // the rows below.
        QTest::newRow("grain intensity 0") << "paperGrain" << 0.0f << 812.0f;
        QTest::newRow("tooth amount 0") << "paperTooth" << 304.3f << 0.0f;
        QTest::newRow("tooth amount negative") << "paperTooth" << 304.3f << -1.0f;
        // Every ordered comparison with a NaN is false, so a test for amount <= 0 would let it
        // through; the amount must be shown to be above 0.
        QTest::newRow("tooth amount not a number") << "paperTooth" << 304.3f << float(qQNaN());
    }
    void zeroStrengthLeavesPixelsExactly()
    {
        QFETCH(QString, function);
        QFETCH(float, first);
        QFETCH(float, second);
        QCOMPARE(applied(function, {first, second}), sample());
    }

    void effectsAreDeterministicPerSeed_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<bool>("seedFirst");
        QTest::newRow("grain") << "paperGrain" << false;
        QTest::newRow("tooth") << "paperTooth" << true;
    }
    void effectsAreDeterministicPerSeed()
    {
        QFETCH(QString, function);
        QFETCH(bool, seedFirst);
        const QImage plain = sample();
        const QImage a = seedFirst ? applied(function, {304.3f, 1.0f}) : applied(function, {0.06f, 304.3f});
        const QImage again = seedFirst ? applied(function, {304.3f, 1.0f}) : applied(function, {0.06f, 304.3f});
        // The seeds differ by exactly 1, so neighbouring seeds must already give different
        // patterns.
        const QImage other = seedFirst ? applied(function, {305.3f, 1.0f}) : applied(function, {0.06f, 305.3f});
        QCOMPARE(a, again);
        QVERIFY(a != other);
        // Most pixels of the area change, none outside it, and transparent pixels stay so.
        QVERIFY(changedPixels(a, plain) > 200 * 120 / 4);
        // Column 199 lies in the transparent band and column 100 in the opaque part: the first
        // must stay 0 in all channels, the second keep full alpha. The count above asks for more
        // than 6000 changed pixels out of 160 * 120 = 19200 opaque ones.
        for (int y = 0; y < a.height(); ++y) {
            QCOMPARE(a.pixel(199, y), 0u);
            QCOMPARE(qAlpha(a.pixel(100, y)), 255);
        }
    }

    void toothDarkensOnlyAndGrowsWithAmount()
    {
        const QImage plain = sample();
        const QImage light = applied("paperTooth", {42, 0.4f});
        const QImage full = applied("paperTooth", {42, 1.0f});
        qint64 lightLoss = 0, fullLoss = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                const int base = qGray(plain.pixel(x, y));
                // Tooth may leave a pixel as it was but not lighten it, so each loss added below
                // is zero or more.
                QVERIFY(qGray(full.pixel(x, y)) <= base);
                lightLoss += base - qGray(light.pixel(x, y));
                fullLoss += base - qGray(full.pixel(x, y));
            }
        QVERIFY(lightLoss > 0);
        // The amounts 1.0 and 0.4 have a ratio of 2.5, so asking for more than double leaves room
        // for rounding. The red limit below is int(232 * 0.87) = 201, a little under the 203 that
        // 12.5 % off would leave.
        QVERIFY(fullLoss > 2 * lightLoss);
        // At most 12.5 % darker anywhere.
        for (int x = 0; x < 160; ++x)
            QVERIFY(qRed(full.pixel(x, 60)) >= int(0xE8 * 0.87));
    }

    void grainLightensAndDarkens()
    {
        // Mid grey leaves room on both sides, so neither lightening nor darkening is cut off at
        // white or black.
        const QImage plain = sample(QColor(128, 128, 128));
        const QImage grained = applied("paperGrain", {0.06f, 7}, plain);
        int lighter = 0, darker = 0;
        for (int x = 0; x < 160; ++x) {
            const int d = qGray(grained.pixel(x, 30)) - 128;
            lighter += d > 0;
            darker += d < 0;
            // Grain at this strength stays within 119 to 137 around the grey of 128.
            QVERIFY(std::abs(d) <= 9);
        }
        QVERIFY(lighter > 20);
        QVERIFY(darker > 20);
    }

    void toothFollowsThePainterNotThePixels()
    {
        // Drawn with a turned painter, the tooth turns with it: the same logical spot of the paper
        // gets the same tooth whether the painter is turned or not.
        QImage straight = sample(Qt::white), turned = sample(Qt::white);
        {
            // The block ends the painter before the pixels are compared.
            QPainter p(&straight);
            PaperEffects::tooth(p, QRectF(0, 0, 100, 60), 9, 1);
        }
        {
            QPainter p(&turned);
            // About a pixel's centre, so that pixel centres land on pixel centres.
            p.translate(50.25, 30.25);
            p.rotate(90);
            // A point passes through these calls from last to first: this shift takes (50.25,
            // 30.25) to the origin, the turn follows, and the first translate moves it back.
            p.translate(-50.25, -30.25);
            PaperEffects::tooth(p, QRectF(0, 0, 100, 60), 9, 1);
        }
        // The centre of device pixel (80, 60) is logical (40.25, 30.25); turned by 90° it lands on
        // logical (50.25, 20.25), the centre of device pixel (100, 40).
        QCOMPARE(turned.pixel(100, 40), straight.pixel(80, 60));
    }

    void tilesAreMadePerRatio()
    {
        // A tile covers 128 units at either ratio, so ratio 2 needs 128 * 2 = 256 pixels a side
        // for the pattern to keep its size on the paper.
        const QImage one = PaperEffects::toothTile(5, 1), two = PaperEffects::toothTile(5, 2);
        QCOMPARE(one.size(), QSize(128, 128));
        QCOMPARE(two.size(), QSize(256, 256));
        QCOMPARE(two.devicePixelRatio(), 2.0);
        QCOMPARE(PaperEffects::grainTile(5, 2), PaperEffects::grainTile(5, 2));
        QVERIFY(PaperEffects::grainTile(5, 2) != PaperEffects::grainTile(6, 2));
    }
};

QTEST_MAIN(TestShaderLibrary)
#include "tst_shaderlibrary.moc"
