#include "widgets/support/PaperEffectItems.h"
#include "widgets/support/ShaderLibrary.h"

#include "design/ImageProbe.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// A paper-coloured card under the effect, rendered at ratio 2.
QImage renderCard(QGraphicsEffect *effect)
{
    QGraphicsScene scene(0, 0, 160, 120);
    auto *card = scene.addRect(QRectF(20, 20, 120, 80), Qt::NoPen, QColor(0xF6, 0xE7, 0xB8));
    card->setGraphicsEffect(effect);
    QImage image = blankImage(QSize(160, 120), 2, Qt::white);
    QPainter p(&image);
    scene.render(&p, QRectF(0, 0, 160, 120), scene.sceneRect());
    return image;
}

} // namespace

class TestPaperToothEffect : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        ShaderLibrary::setShaderOverride(std::nullopt);
        ShaderLibrary::setBundleHoldsLibraryForTesting(std::nullopt);
    }

    void plainWithoutToothOrShaders_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("shaders");
        QTest::newRow("amount 0") << 0.0 << true;
        QTest::newRow("no shaders") << 1.0 << false;
    }
    void plainWithoutToothOrShaders()
    {
        QFETCH(double, amount);
        QFETCH(bool, shaders);
        ShaderLibrary::setBundleHoldsLibraryForTesting(shaders);
        const QImage plain = renderCard(nullptr);
        QCOMPARE(renderCard(new PaperToothEffect(304.3, amount)), plain);
    }

    void toothIsTheSameForTheSameSeed()
    {
        const QImage plain = renderCard(nullptr);
        const QImage a = renderCard(new PaperToothEffect(304.3, 1.0));
        QCOMPARE(renderCard(new PaperToothEffect(304.3, 1.0)), a);
        QVERIFY(a != plain);
        QVERIFY(renderCard(new PaperToothEffect(12.0, 1.0)) != a);
        // Only the card is toothed; the white around it is untouched.
        QCOMPARE(pixelAt(a, 10, 10), QColor(Qt::white));
    }

    void anOverrideLibraryDecides()
    {
        // An override without "paperTooth": shaders are on, but the library has no tooth to draw.
        ShaderLibrary::setBundleHoldsLibraryForTesting(false);
        ShaderLibrary::setShaderOverride(ShaderLibrary::application());
        QCOMPARE(renderCard(new PaperToothEffect(304.3, 1.0)), renderCard(nullptr));
        ShaderLibrary::setShaderOverride(ShaderLibrary::builtIn());
        QVERIFY(renderCard(new PaperToothEffect(304.3, 1.0)) != renderCard(nullptr));
    }

    void toothIsLaidInItemCoordinates()
    {
        // The same paper seen through pictures whose corners lie at different item points gets the
        // same tooth at the same item point: a picture that grows keeps the tooth in place.
        QImage big = blankImage(QSize(100, 100), 2, QColor(0xF6, 0xE7, 0xB8));
        QImage small = blankImage(QSize(60, 60), 2, QColor(0xF6, 0xE7, 0xB8));
        const QImage a = PaperToothEffect::toothed(big, QPointF(0, 0), 42, 1);
        const QImage b = PaperToothEffect::toothed(small, QPointF(30, 20), 42, 1);
        for (int i = 0; i < 40; ++i) {
            const QPointF item(31 + i, 21 + i * 0.7);
            QCOMPARE(colorAt(b, item - QPointF(30, 20)), colorAt(a, item));
        }
    }

    void aPictureHandedOverIsToothedInPlaceAndASharedOneIsLeftAlone()
    {
        const QImage plain = blankImage(QSize(60, 60), 2, QColor(0xF6, 0xE7, 0xB8));
        const QImage before = plain.copy();
        const QImage fromShared = PaperToothEffect::toothed(plain, QPointF(30, 20), 42, 1);
        QCOMPARE(plain, before);
        QVERIFY(fromShared != before);
        // A picture no one else holds needs no copy of its pixels: a card's minute costs one less.
        QImage handed = plain.copy();
        const uchar *pixels = handed.constBits();
        const QImage inPlace = PaperToothEffect::toothed(std::move(handed), QPointF(30, 20), 42, 1);
        QCOMPARE(inPlace.constBits(), pixels);
        QCOMPARE(inPlace, fromShared);
    }
};

QTEST_MAIN(TestPaperToothEffect)
#include "tst_papertootheffect.moc"
