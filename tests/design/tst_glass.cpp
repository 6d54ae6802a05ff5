#include "design/Glass.h"

#include "design/ImageProbe.h"

#include <QPainterPath>
#include <QTest>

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
