#include "design/GaussianBoxes.h"
#include "design/Glass.h"
#include "design/GlassBlur.h"

#include "design/ImageProbe.h"

#include <QPainterPath>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace plinket;
using namespace plinket::test;

namespace {

const QRectF shapeRect(40, 40, 120, 40);

QImage glassOn(const QColor &background, const GlassRole &role, const GlassBackdrop *backdrop = nullptr)
{
    return paintedImage(
        QSize(200, 140), [&](QPainter &p) { DS::paintGlass(p, DS::glassCapsule(shapeRect), role, backdrop); }, 2,
        background);
}

int lightness(const QColor &c) { return qGray(c.rgb()); }

} // namespace


// The blur as three box passes along each line, then down each column, a pixel at a time, each
// channel's window sum scaled and rounded alike; the pixels beyond the picture are clear.
QImage referenceBlur(const QImage &picture, double sigma)
{
    const int pad = int(std::ceil(3 * sigma)) + 1;
    const int w = picture.width() + 2 * pad, h = picture.height() + 2 * pad;
    std::vector<quint32> a(std::size_t(w) * std::size_t(h), 0), b(a.size());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            a[std::size_t(y + pad) * std::size_t(w) + std::size_t(x + pad)] =
                reinterpret_cast<const quint32 *>(picture.constScanLine(y))[x];
    const auto pass = [](const std::vector<quint32> &in, std::vector<quint32> &out, int count, int lines,
                         std::ptrdiff_t step, std::ptrdiff_t lineStep, int radius) {
        const int inverse = (1 << 16) / (2 * radius + 1);
        for (int line = 0; line < lines; ++line)
            for (int i = 0; i < count; ++i) {
                quint32 pixel = 0;
                for (int channel = 0; channel < 4; ++channel) {
                    int sum = 0;
                    for (int j = std::max(0, i - radius); j <= std::min(count - 1, i + radius); ++j)
                        sum += int((in[std::size_t(line * lineStep + j * step)] >> (8 * channel)) & 0xff);
                    pixel |= quint32(std::min(255, (sum * inverse + 0x8000) >> 16)) << (8 * channel);
                }
                out[std::size_t(line * lineStep + i * step)] = pixel;
            }
    };
    for (int width : DS::gaussianBoxWidths(sigma)) {
        const int radius = (width - 1) / 2;
        pass(a, b, w, h, 1, w, radius);
        pass(b, a, h, w, w, 1, radius);
    }
    QImage out(picture.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            reinterpret_cast<quint32 *>(out.scanLine(y))[x] = a[std::size_t(y + pad) * std::size_t(w) + std::size_t(x + pad)];
    return out;
}

class TestGlass : public QObject {
    Q_OBJECT
private slots:
    void roleEquality_data()
    {
        QTest::addColumn<GlassRole>("a");
        QTest::addColumn<GlassRole>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("prominent, same colour") << GlassRole::prominent(Qt::red) << GlassRole::prominent(Qt::red) << true;
        QTest::newRow("prominent, other colour") << GlassRole::prominent(Qt::red) << GlassRole::prominent(Qt::blue) << false;
        QTest::newRow("regular and panel") << GlassRole::regular() << GlassRole::panel() << false;
        QTest::newRow("regular") << GlassRole::regular() << GlassRole::regular() << true;
        QTest::newRow("prominent and regular") << GlassRole::prominent(DS::Glass::cream) << GlassRole::regular() << false;
    }
    void roleEquality()
    {
        QFETCH(GlassRole, a);
        QFETCH(GlassRole, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
    }

    void fills_data()
    {
        QTest::addColumn<GlassRole>("role");
        QTest::addColumn<QColor>("rgb");
        QTest::addColumn<double>("opacity");
        QTest::newRow("regular") << GlassRole::regular() << QColor(0xFF, 0xF2, 0xEB) << 0.54;
        QTest::newRow("panel") << GlassRole::panel() << QColor(0xFF, 0xF2, 0xEB) << 0.82;
        QTest::newRow("prominent accent") << GlassRole::prominent(DS::Glass::accent) << QColor(0xC9, 0x4A, 0x66) << 0.92;
        // The prominent colour's own opacity is kept and multiplied.
        QTest::newRow("prominent at 0.85") << GlassRole::prominent(DS::withOpacity(DS::thread, 0.85))
                                           << QColor(0xC9, 0x4A, 0x66) << 0.85 * 0.92;
    }
    void fills()
    {
        QFETCH(GlassRole, role);
        QFETCH(QColor, rgb);
        QFETCH(double, opacity);
        QCOMPARE(role.fill().rgb(), rgb.rgb());
        QVERIFY(std::abs(role.fill().alphaF() - opacity) < 1.0 / 255);
    }

    void fillsLayerByRole()
    {
        // On a dark ground the denser panel is lighter than regular glass, and prominent glass
        // takes its colour.
        const QColor dark(0x20, 0x20, 0x20);
        const QPointF centre = shapeRect.center();
        const QColor regular = colorAt(glassOn(dark, GlassRole::regular()), centre);
        const QColor panel = colorAt(glassOn(dark, GlassRole::panel()), centre);
        const QColor prominent = colorAt(glassOn(dark, GlassRole::prominent(DS::Glass::accent)), centre);
        QVERIFY(lightness(panel) > lightness(regular) + 30);
        QVERIFY(lightness(regular) > lightness(dark) + 60);
        QVERIFY(std::abs(prominent.red() - 0xC9) < 20);
        QVERIFY(prominent.red() > prominent.green() + 80);
        // Cream: red above blue.
        QVERIFY(panel.red() > panel.blue());
    }

    void rimIsLightAtTheTopFaintAtTheBottom()
    {
        const QColor grey(0x80, 0x80, 0x80);
        const QImage image = glassOn(grey, GlassRole::prominent(grey));
        // On the straight top and bottom edges, the rim's line: probe the edge row of pixels.
        const int x = int(shapeRect.center().x() * 2);
        const int top = lightness(pixelAt(image, x, int(shapeRect.top() * 2)));
        const int bottom = lightness(pixelAt(image, x, int(shapeRect.bottom() * 2) - 1));
        const int inside = lightness(pixelAt(image, x, int(shapeRect.center().y() * 2)));
        QVERIFY2(top > bottom + 25, qPrintable(QStringLiteral("top %1 bottom %2").arg(top).arg(bottom)));
        QVERIFY(bottom >= inside);
    }

    void shadowFallsBelow()
    {
        const QColor white(Qt::white);
        const QImage image = glassOn(white, GlassRole::regular());
        const qreal x = shapeRect.center().x();
        const int below = lightness(colorAt(image, {x, shapeRect.bottom() + 6}));
        const int above = lightness(colorAt(image, {x, shapeRect.top() - 6}));
        const int far = lightness(colorAt(image, {x, shapeRect.bottom() + 40}));
        QVERIFY2(below < above - 3, qPrintable(QStringLiteral("below %1 above %2").arg(below).arg(above)));
        QVERIFY(below < 255);
        QCOMPARE(far, 255);
        // Warm: the shadow's red is above its blue.
        const QColor shade = colorAt(image, {x, shapeRect.bottom() + 6});
        QVERIFY(shade.red() > shade.blue());
    }

    void backdropShowsBlurred()
    {
        // Black and white stripes 4 logical pixels wide under the glass: blurred, the middle of the
        // glass is an even grey where the stripes were sharp.
        QImage stripes = blankImage(QSize(200, 140), 2, Qt::white);
        {
            QPainter p(&stripes);
            for (int x = 0; x < 200; x += 8)
                p.fillRect(QRectF(x, 0, 4, 140), Qt::black);
        }
        const GlassBackdrop backdrop{stripes, QRectF(0, 0, 200, 140)};
        const QImage image = paintedImage(
            QSize(200, 140),
            [&](QPainter &p) {
                p.drawImage(QRectF(0, 0, 200, 140), stripes);
                DS::paintGlass(p, DS::glassCapsule(shapeRect), GlassRole::regular(), &backdrop);
            },
            2);
        int lo = 255, hi = 0;
        for (qreal x = 80; x < 120; x += 0.5) {
            const int l = lightness(colorAt(image, {x, 60}));
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
        QVERIFY2(hi - lo < 24, qPrintable(QStringLiteral("spread %1").arg(hi - lo)));
        // Outside the glass the stripes stay sharp.
        QVERIFY(lightness(colorAt(image, {1, 120})) < 40);
        QVERIFY(lightness(colorAt(image, {5, 120})) > 215);
    }

    void interactiveGlassDrawsAlike()
    {
        const auto draw = [](GlassResponse response) {
            return paintedImage(QSize(200, 140), [&](QPainter &p) {
                DS::paintGlass(p, DS::glassCapsule(shapeRect), GlassRole::regular(), nullptr, response);
            }, 2, Qt::white);
        };
        QCOMPARE(draw(GlassResponse::interactive), draw(GlassResponse::none));
    }

    void blurIsMadeOncePerPicture()
    {
        QImage picture = blankImage(QSize(64, 64), 1, Qt::darkGreen);
        const QImage first = DS::frostedBlur(picture);
        QCOMPARE(DS::frostedBlur(picture).cacheKey(), first.cacheKey());
        QCOMPARE(first.size(), picture.size());
        picture.fill(Qt::red); // a changed picture gets a new key and a new blur
        QVERIFY(DS::frostedBlur(picture).cacheKey() != first.cacheKey());
        QVERIFY(DS::frostedBlur(QImage()).isNull());
    }

    // A Gaussian's spread across a step from opaque to clear: at each distance from the step the
    // alpha is the normal distribution's share, so a blur of the wrong width (or one blind to the
    // pixel ratio) shows at ±σ.
    void blurSpreadFollowsRadius_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("outRatio"); // of the result
        QTest::newRow("narrow, 1x") << 1.0 << 3.0 << 1.0;
        QTest::newRow("page, 1x") << 1.0 << 12.0 << 1.0;
        QTest::newRow("page, 2x") << 2.0 << 12.0 << 2.0;
        QTest::newRow("half, 2x") << 2.0 << 6.0 << 2.0;
        // A picture taken small comes back at the screen's ratio, its blur as wide in points.
        QTest::newRow("page, taken at 0.5, out at 2x") << 0.5 << 12.0 << 2.0;
        QTest::newRow("page, taken at 0.5, out at 1x") << 0.5 << 12.0 << 1.0;
        QTest::newRow("page, taken at 1x, out at 2x") << 1.0 << 12.0 << 2.0;
    }
    void blurSpreadFollowsRadius()
    {
        QFETCH(qreal, dpr);
        QFETCH(qreal, radius);
        QFETCH(qreal, outRatio);
        const int sigma = int(radius * dpr);
        const int edge = 10 * sigma; // pixels [0, edge) are opaque
        QImage step = blankImage(QSize(20 * sigma, 4 * sigma) / dpr, dpr);
        {
            QPainter p(&step);
            if (dpr < 1)
                p.scale(dpr, dpr);
            p.fillRect(QRectF(0, 0, edge / dpr, step.height() / dpr), Qt::white);
        }
        const QImage out = outRatio == dpr ? DS::blurred(step, radius) : DS::blurred(step, radius, outRatio);
        QCOMPARE(out.size(), step.size() * (outRatio / dpr));
        QCOMPARE(out.devicePixelRatio(), outRatio);
        const int y = out.height() / 2;
        // The same distances in the result's pixels.
        const double outSigma = radius * outRatio, outEdge = edge * (outRatio / dpr);
        for (double k : {-2.0, -1.0, 0.0, 1.0, 2.0}) {
            const int x = int(std::lround(outEdge + k * outSigma));
            const double d = (x + 0.5) - outEdge;
            const double expected = 0.5 * std::erfc(d / outSigma / std::sqrt(2.0));
            const QColor c = out.pixelColor(x, y);
            QVERIFY2(std::abs(c.alphaF() - expected) < 0.04,
                     qPrintable(QStringLiteral("at %1σ: alpha %2, expected %3").arg(k).arg(c.alphaF()).arg(expected)));
            // The colour under the alpha stays white.
            if (c.alpha() > 40)
                QVERIFY2(c.red() > 235 && c.blue() > 235, qPrintable(c.name(QColor::HexArgb)));
        }
    }

    // Outside the picture counts as transparent: an opaque picture's edges fade to about half, its
    // corners to about a quarter, while its middle stays opaque. (The frosted blur repeats the edge.)
    void blurIsTheBoxPassesExactly_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("radius");
        // Radii that keep the picture whole (a reduced copy comes from 6 pixels of σ on), sizes
        // that are not multiples of anything, and pictures a single pixel thin.
        QTest::newRow("small radius") << QSize(37, 23) << 1.0;
        QTest::newRow("middle radius") << QSize(64, 41) << 2.5;
        QTest::newRow("largest whole") << QSize(50, 70) << 5.5;
        QTest::newRow("one pixel wide") << QSize(1, 30) << 3.0;
        QTest::newRow("one pixel tall") << QSize(45, 1) << 3.0;
    }
    void blurIsTheBoxPassesExactly()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, radius);
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        quint32 seed = 12345;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const quint32 alpha = seed >> 24;
                const auto channel = [&](int shift) { return ((seed >> shift) & 0xff) * alpha / 255; };
                reinterpret_cast<quint32 *>(picture.scanLine(y))[x] =
                    alpha << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
            }
        const QImage got = DS::blurred(picture, radius);
        const QImage wanted = referenceBlur(picture, radius);
        QCOMPARE(got.size(), wanted.size());
        QCOMPARE(got.format(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const quint32 g = reinterpret_cast<const quint32 *>(got.constScanLine(y))[x];
                const quint32 r = reinterpret_cast<const quint32 *>(wanted.constScanLine(y))[x];
                QVERIFY2(g == r, qPrintable(QStringLiteral("at %1, %2: %3 where %4")
                                                .arg(x)
                                                .arg(y)
                                                .arg(g, 8, 16, QLatin1Char('0'))
                                                .arg(r, 8, 16, QLatin1Char('0'))));
            }
    }
    void blurFadesAtTheEdges_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }
    void blurFadesAtTheEdges()
    {
        QFETCH(qreal, dpr);
        const QImage opaque = blankImage(QSize(240, 160), dpr, DS::Glass::cream);
        const QImage out = DS::blurred(opaque, 12);
        const int w = out.width(), h = out.height();
        QCOMPARE(out.pixelColor(w / 2, h / 2).alpha(), 255);
        QVERIFY2(std::abs(out.pixelColor(0, h / 2).alphaF() - 0.5) < 0.06, qPrintable(QString::number(out.pixelColor(0, h / 2).alphaF())));
        QVERIFY2(std::abs(out.pixelColor(w / 2, h - 1).alphaF() - 0.5) < 0.06, qPrintable(QString::number(out.pixelColor(w / 2, h - 1).alphaF())));
        QVERIFY2(std::abs(out.pixelColor(w - 1, 0).alphaF() - 0.25) < 0.06, qPrintable(QString::number(out.pixelColor(w - 1, 0).alphaF())));
        const QColor edge = out.pixelColor(0, h / 2);
        QCOMPARE(edge.red(), 255);
        QVERIFY(std::abs(edge.blue() - DS::Glass::cream.blue()) <= 3);
    }

    void blurOfNothingAndOfNoRadius()
    {
        QVERIFY(DS::blurred(QImage(), 12).isNull());
        QVERIFY(DS::blurred(QImage(), 12, 2).isNull());
        QImage picture = blankImage(QSize(40, 30), 2);
        {
            QPainter p(&picture);
            p.fillRect(QRectF(10, 10, 5, 5), Qt::darkGreen);
        }
        const QImage same = DS::blurred(picture, 0.2); // under half a pixel at 2x
        QCOMPARE(maxDifference(same, picture), 0);
        QCOMPARE(same.devicePixelRatio(), 2.0);
        QVERIFY(maxDifference(DS::blurred(picture, 1), picture) > 0);
        // No blur but another ratio: the picture only enlarged, a square's middle as it was.
        const QImage larger = DS::blurred(picture, 0.2, 4);
        QCOMPARE(larger.size(), QSize(160, 120));
        QCOMPARE(larger.devicePixelRatio(), 4.0);
        QCOMPARE(larger.pixelColor(50, 50), picture.pixelColor(25, 25));
        QCOMPARE(larger.pixelColor(10, 10).alpha(), 0);
        QVERIFY(DS::blurred(picture, 12, 0).isNull());
    }

    void capsuleEndsAreRound()
    {
        const QPainterPath capsule = DS::glassCapsule(QRectF(0, 0, 100, 30));
        QVERIFY(capsule.contains(QPointF(50, 1)));
        QVERIFY(!capsule.contains(QPointF(1, 1)));    // the corner is outside
        QVERIFY(capsule.contains(QPointF(1, 15)));    // the end's middle is inside
        QVERIFY(!capsule.contains(QPointF(5, 3)));
    }
};

QTEST_MAIN(TestGlass)
#include "tst_glass.moc"
