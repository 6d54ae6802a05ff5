/*
 * Tests the shadows under board items: which style a state gets, and what the painted pixels look
 * like. Most tests paint into a small image through the ImageProbe helpers and read alphas back at
 * device pixels, often chosen well inside or well outside the shape. Others paint one scene in two
 * ways and allow only a small difference, which ties the faster drawing paths to the plain one.
 * Numbers in the pixel checks follow from the shape, the offset and the blur radius, which acts as
 * the standard deviation σ of a Gaussian.
 */
#include "design/DesignElevation.h"
#include "design/DesignTokens.h"
#include "design/ImageProbe.h"

#include <QPainterPath>
#include <QTest>

#include <cmath>

using namespace plinket;
using namespace plinket::test;

namespace {

// The alpha at a device pixel.
int alphaAt(const QImage &image, int x, int y)
{
    // Alpha is the same number in premultiplied and plain formats, so no conversion is needed
    // here.
    return qAlpha(image.pixel(x, y));
}

} // namespace

class TestDesignElevation : public QObject {
    Q_OBJECT
private slots:
    void states_data()
    {
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<bool>("staged");
        QTest::addColumn<bool>("held");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("lift");
        QTest::newRow("rest") << false << false << false << 0.07 << 6.0 << 2.5 << 0.0;
        QTest::newRow("hovering") << true << false << false << 0.09 << 10.0 << 2.5 << 1.0;
        QTest::newRow("staged") << false << true << false << 0.10 << 12.0 << 5.0 << 2.0;
        // The shadow stays that of the staged row; only the lift adds up, 2 for staged and 1 for
        // hovering.
        QTest::newRow("staged and hovering lifts one more") << true << true << false << 0.10 << 12.0 << 5.0 << 3.0;
        // Held replaces the other states instead of adding to them: the lift is 5, not 5 + 2 + 1.
        QTest::newRow("held wins over staged and hovering") << true << true << true << 0.17 << 32.0 << 18.0 << 5.0;
        QTest::newRow("held alone") << false << false << true << 0.17 << 32.0 << 18.0 << 5.0;
        QTest::newRow("held wins over hovering") << true << false << true << 0.17 << 32.0 << 18.0 << 5.0;
    }
    void states()
    {
        QFETCH(bool, hovering);
        QFETCH(bool, staged);
        QFETCH(bool, held);
        QFETCH(double, opacity);
        QFETCH(double, radius);
        QFETCH(double, y);
        QFETCH(double, lift);
        const DS::ElevationStyle style = DS::boardElevation(hovering, staged, held);
        // The contact shadow is the same in each row; only the second shadow and the lift depend
        // on the state.
        QCOMPARE(style.contact, (DS::Shadow{DS::black(0.16), 1.4, QPointF(0, 0.8)}));
        QVERIFY(qAbs(style.state.color.alphaF() - opacity) < 1e-4);
        // QColor::rgb() leaves the alpha out, so this compares the colour alone, after the opacity
        // was checked above.
        QCOMPARE(style.state.color.rgb(), QColor(Qt::black).rgb());
        QCOMPARE(style.state.radius, radius);
        QCOMPARE(style.state.offset, QPointF(0, y));
        QCOMPARE(style.lift, lift);
        // y grows downwards, so a lift of 3 is an offset of -3.
        QCOMPARE(style.offset(), QPointF(0, -lift));
    }

    void pixelScale_data()
    {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("expected");
        QTest::newRow("plain") << 1.0 << 1.0 << 0.0 << 1.0;
        QTest::newRow("device ratio counts once") << 2.0 << 1.0 << 0.0 << 2.0;
        QTest::newRow("painter scale") << 1.0 << 2.0 << 0.0 << 2.0;
        QTest::newRow("both") << 2.0 << 1.5 << 0.0 << 3.0;
        // The scale has to come from the length of the transformed axis. Its x part alone would be
        // 2 × cos 30° ≈ 1.73, which rounds to 1.75 instead of 2.
        QTest::newRow("rotation keeps the scale") << 2.0 << 1.0 << 30.0 << 2.0;
        // 1.3 is 5.2 quarters, so it goes to 5 quarters, 1.25.
        QTest::newRow("quarter steps") << 1.0 << 1.3 << 0.0 << 1.25;
        // 0.05 would round to no quarters at all, a scale of 0, so the result is held at 0.25.
        QTest::newRow("never below a quarter") << 1.0 << 0.05 << 0.0 << 0.25;
    }
    void pixelScale()
    {
        QFETCH(double, dpr);
        QFETCH(double, scale);
        QFETCH(double, rotation);
        QFETCH(double, expected);
        // Declared before the painter, so that the painter is destroyed first and never outlives
        // the image it paints on.
        QImage image = blankImage(QSize(10, 10), dpr);
        QPainter painter(&image);
        painter.scale(scale, scale);
        painter.rotate(rotation);
        QCOMPARE(DS::pixelScale(painter), expected);
    }

    void shadowFallsBelowAndBlurs()
    {
        // The offset of 6 moves the shadow to y 36…76. The probe at y 56 is its middle, 20 pixels
        // or five radii from either edge, so it shows the full opacity: 0.5 × 255 ≈ 128.
        const QRectF rect(30, 30, 40, 40);
        const DS::Shadow shadow{DS::black(0.5), 4, QPointF(0, 6)};
        const QImage image = paintedImage(QSize(100, 110), [&](QPainter &p) { DS::paintShadow(p, rect, 4, shadow); });
        // Inside the shape, away from the blur, the colour's own opacity.
        QVERIFY(qAbs(alphaAt(image, 50, 56) - 128) <= 3);
        // Offset down: more shadow below the shape than above it.
        QVERIFY(alphaAt(image, 50, 78) > alphaAt(image, 50, 28) + 20);
        // Blurred: a soft edge rather than a step at the offset shape's border (y 36…76).
        QVERIFY(alphaAt(image, 50, 80) > 5 && alphaAt(image, 50, 80) < 100);
        // It fades to nothing within the blur's reach.
        QCOMPARE(alphaAt(image, 50, 100), 0);
        // 25 pixels left of the shape, more than six radii away, so nothing may arrive here.
        QCOMPARE(alphaAt(image, 5, 50), 0);
        // The colour is the shadow's.
        QCOMPARE(pixelAt(image, 50, 56).rgb() & 0xFFFFFF, 0u);
    }

    void blurIsAGaussianOfTheRadius_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("dpr");
        QTest::newRow("narrow") << 3.0 << 1.0;
        QTest::newRow("wide, made at a lower resolution") << 12.0 << 1.0;
        QTest::newRow("wide at 2x") << 12.0 << 2.0;
    }
    void blurIsAGaussianOfTheRadius()
    {
        QFETCH(double, radius);
        QFETCH(double, dpr);
        // A long edge at x = 100: the shadow across it is the normal distribution of σ = radius.
        const QImage image = paintedImage(QSize(200, 40), [&](QPainter &p) {
            // The rectangle runs far past the image on the other three sides, so only the edge at
            // x = 100 shows. Full black, no corner and no offset make the alpha the plain share of
            // the blur.
            DS::paintShadow(p, QRectF(-300, -300, 400, 640), 0, DS::Shadow{DS::black(1), radius, QPointF()});
        }, dpr);
        // Each pixel against the normal distribution at its centre.
        for (double sigmas : {-1.5, -1.0, 0.0, 0.5, 1.0, 2.0}) {
            const int x = int((100 + sigmas * radius) * dpr);
            // A pixel is compared at its centre, since the probe position is cut to a whole pixel.
            // At radius 3 and 0 σ the pixel is 100 and its centre 100.5, where 0.43 is expected;
            // taking 0.5 there would already miss the 0.03 allowed.
            const double centre = (x + 0.5) / dpr;
            const double expected = 0.5 * std::erfc((centre - 100) / radius / std::sqrt(2.0));
            const double actual = qAlpha(image.pixel(x, int(20 * dpr))) / 255.0;
            QVERIFY2(qAbs(actual - expected) < 0.03, qPrintable(QStringLiteral("%1 σ: %2 for %3").arg(sigmas).arg(actual).arg(expected)));
        }
    }

    void shadowFollowsThePaintersScale()
    {
        // Under the doubled painter both the square and the blur must double: 20 pixels become 40,
        // and a radius of 2 becomes 4 device pixels.
        const DS::Shadow shadow{DS::black(1), 2, QPointF(0, 0)};
        const QImage small = paintedImage(QSize(60, 60), [&](QPainter &p) {
            DS::paintShadow(p, QRectF(10, 10, 20, 20), 0, shadow);
        });
        const QImage large = paintedImage(QSize(120, 120), [&](QPainter &p) {
            p.scale(2, 2);
            DS::paintShadow(p, QRectF(10, 10, 20, 20), 0, shadow);
        });
        // A tolerance of 20 skips the faint outer tail of the blur, whose last visible pixel
        // depends on rounding. The two pixels allowed below cover one at either side.
        const QRect a = inkBounds(small, Qt::transparent, 20), b = inkBounds(large, Qt::transparent, 20);
        QVERIFY2(qAbs(b.width() - 2 * a.width()) <= 2, qPrintable(QStringLiteral("%1 %2").arg(a.width()).arg(b.width())));
        // Sharp at the larger scale too: the inside is solid.
        QCOMPARE(alphaAt(large, 40, 40), 255);
    }

    void cachedShadowDrawsTheSame()
    {
        const DS::Shadow shadow{DS::hex(0x1E1A2D, 0.45), 3, QPointF(1, 2)};
        // Each call paints into a fresh image, so equal results come from the shadow code and not
        // from pixels left behind.
        auto draw = [&] {
            return paintedImage(QSize(50, 50), [&](QPainter &p) { DS::paintShadow(p, QRectF(10, 10, 25, 15), 5, shadow); });
        };
        const QImage first = draw();
        QCOMPARE(draw(), first);
        // Another colour with the same shape is not served the first colour.
        const QImage red = paintedImage(QSize(50, 50), [&](QPainter &p) {
            DS::paintShadow(p, QRectF(10, 10, 25, 15), 5, DS::Shadow{DS::hex(0xFF0000, 0.45), 3, QPointF(1, 2)});
        });
        // The probe lies near the middle of the shadow, which the offset moves to x 11…36 and y
        // 12…27. pixelAt undoes the premultiplication, so at 0.45 opacity red still reads near 255
        // here, and near 0x1E = 30 in the first image.
        QVERIFY(pixelAt(red, 22, 19).red() > 200);
        QVERIFY(pixelAt(first, 22, 19).red() < 60);
    }

    void opaqueShapeHidesTheSameShadow_data()
    {
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<bool>("staged");
        QTest::addColumn<bool>("held");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<QSizeF>("size");
        const QSizeF card(120, 100), large(300, 260); // drawn whole, and in pieces
        QTest::newRow("rest") << false << false << false << 0.0 << 1.0 << card;
        QTest::newRow("held, tilted, 2x") << false << false << true << 7.0 << 2.0 << card;
        QTest::newRow("staged and hovering, tilted") << true << true << false << -12.0 << 1.0 << card;
        QTest::newRow("large at rest, tilted, 2x") << false << false << false << 11.0 << 2.0 << large;
        QTest::newRow("large and staged, tilted") << false << true << false << -5.0 << 1.0 << large;
    }
    // Tells paintElevation that the shape is opaque, then that it is not, and paints the same
    // opaque card on top each time. What is left out under the card must not show, not even
    // through the antialiased edge of a tilted one, where the pixels mix with what lies beneath.
    void opaqueShapeHidesTheSameShadow()
    {
        QFETCH(bool, hovering);
        QFETCH(bool, staged);
        QFETCH(bool, held);
        QFETCH(double, rotation);
        QFETCH(double, dpr);
        QFETCH(QSizeF, size);
        const DS::ElevationStyle style = DS::boardElevation(hovering, staged, held);
        auto card = [&](DS::ShapeFill fill) {
            // Leaves 70 pixels at either side of the untilted card for the shadow. The shape sits
            // 10 above the middle, because the shadows fall downwards.
            const int side = int(size.width()) + 140;
            return paintedImage(QSize(side, side), [&](QPainter &p) {
                p.translate(side / 2, side / 2 - 10);
                p.rotate(rotation);
                const QRectF rect(QPointF(-size.width() / 2, -size.height() / 2), size);
                DS::paintElevation(p, rect, 5, style, fill);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor("#FAF3E3"));
                p.drawRoundedRect(rect, 5, 5);
            }, dpr, QColor("#E7D9C3"));
        };
        const int difference = maxDifference(card(DS::ShapeFill::translucent), card(DS::ShapeFill::opaque));
        // maxDifference gives -1 for images of different sizes, so the lower bound keeps a
        // mismatch from passing as a small difference.
        QVERIFY2(difference >= 0 && difference <= 2, qPrintable(QString::number(difference)));
    }

    void largeShapesDrawTheSameShadowInPieces_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("corner");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("dpr");
        QTest::newRow("contact") << 1.4 << 0.0 << 0.0 << 1.0;
        QTest::newRow("rest, rounded, tilted") << 6.0 << 5.0 << 9.0 << 2.0;
        QTest::newRow("staged, tilted the other way") << 12.0 << 4.0 << -21.0 << 1.0;
    }
    void largeShapesDrawTheSameShadowInPieces()
    {
        QFETCH(double, radius);
        QFETCH(double, corner);
        QFETCH(double, rotation);
        QFETCH(double, dpr);
        // The rounded rectangle in pieces (it is large) against the same outline's whole blurred mask.
        const QRectF rect(-150, -130, 300, 260);
        const DS::Shadow shadow{DS::black(0.17), radius, QPointF(0, 3)};
        QPainterPath outline;
        // The outline starts at (0, 0) because the path version of paintShadow takes the position
        // as an argument of its own.
        outline.addRoundedRect(QRectF(QPointF(), rect.size()), corner, corner);
        auto draw = [&](bool pieces) {
            return paintedImage(QSize(420, 420), [&](QPainter &p) {
                p.translate(210, 210);
                p.rotate(rotation);
                if (pieces)
                    DS::paintShadow(p, rect, corner, shadow);
                else
                    DS::paintShadow(p, rect.topLeft(), rect.size(), outline, 99, shadow);
            }, dpr);
        };
        const int difference = maxDifference(draw(true), draw(false));
        // The shadow's full alpha is 0.17 × 255 ≈ 43, so 4 allows about a tenth of it for rounding
        // and for resampling under the tilt.
        QVERIFY2(difference >= 0 && difference <= 4, qPrintable(QString::number(difference)));
    }

    void hollowShadowLeavesItsMiddleClear()
    {
        const DS::Shadow shadow{DS::black(1), 2, QPointF(0, 2)};
        const QImage image = paintedImage(QSize(100, 100), [&](QPainter &p) {
            DS::paintShadow(p, QRectF(20, 20, 60, 60), 4, shadow, DS::ShapeFill::opaque);
        });
        QCOMPARE(alphaAt(image, 50, 50), 0);
        // The shape ends at y 80 and its shadow, moved by 2, at 82. This pixel is just inside the
        // shadow's edge but outside the shape, so a little over half the full alpha is expected.
        QVERIFY(alphaAt(image, 50, 81) > 100); // the ring below still shows
    }

    void pathShadowUsesItsShape()
    {
        QPainterPath triangle;
        triangle.moveTo(0, 0);
        triangle.lineTo(40, 0);
        triangle.lineTo(0, 40);
        triangle.closeSubpath();
        const QImage image = paintedImage(QSize(80, 80), [&](QPainter &p) {
            // Moved to (20, 20), the slanted side is the line x + y = 80.
            DS::paintShadow(p, QPointF(20, 20), QSizeF(40, 40), triangle, 7, DS::Shadow{DS::black(1), 1, QPointF()});
        });
        QVERIFY(alphaAt(image, 28, 28) > 240);   // inside the triangle
        // This point is still within the 40 × 40 size handed over, so a shadow made from the
        // bounding box would darken it.
        QCOMPARE(alphaAt(image, 52, 52), 0);      // beyond its diagonal
    }

    void elevationDrawsBothShadows()
    {
        const DS::ElevationStyle rest = DS::boardElevation(false, false, false);
        const DS::ElevationStyle held = DS::boardElevation(false, false, true);
        auto extent = [](const DS::ElevationStyle &style) {
            // With a tolerance of 0 the faintest trace of shadow counts. The shape ends at y 170
            // and the image at 240, so bottom() is at most 239.
            return inkBounds(paintedImage(QSize(240, 240), [&](QPainter &p) {
                DS::paintElevation(p, QRectF(70, 70, 100, 100), 4, style);
            }), Qt::transparent, 0);
        };
        // The held shadow reaches much further down than the resting one.
        QVERIFY(extent(held).bottom() > extent(rest).bottom() + 20);
        QVERIFY(!extent(rest).isEmpty());
    }
};

QTEST_MAIN(TestDesignElevation)
#include "tst_designelevation.moc"
