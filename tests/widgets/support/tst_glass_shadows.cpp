// The glass shadows layer: a glass button deep in boxes that end flush with it casts its shadow
// whole, under and beside it, at any pixel ratio and depth; under its glass the shadow is drawn
// once; a hidden button leaves none; a button under a widget that wears an effect draws its own;
// the layer stays above what the host takes in later.

#include "widgets/support/GlassShadows.h"

#include "design/Glass.h"
#include "design/ImageProbe.h"
#include "widgets/support/GlassButton.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

const QColor ground(0xF4, 0xEE, 0xE6);

// A host on the page's cream with its layer, and a button in `depth` boxes, each flush with it,
// the outermost at (120, 90).
struct Scene {
    QWidget host;
    QWidget *outer = nullptr;
    GlassButton *button = nullptr;

    explicit Scene(int depth)
    {
        host.resize(480, 300);
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, ground);
        host.setPalette(palette);
        new GlassShadows(&host);
        QWidget *parent = &host;
        for (int i = 0; i < depth; ++i) {
            auto *box = new QWidget(parent);
            if (!outer)
                outer = box;
            parent = box;
        }
        button = new GlassButton(QStringLiteral("i have their link or code"), GlassButton::Weight::quiet,
                                 GlassButton::ControlSize::regular, parent);
        const QSize size = button->sizeHint();
        for (QWidget *w = parent; w != &host; w = w->parentWidget())
            w->resize(size);
        outer->move(120, 90);
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.show();
        QCoreApplication::processEvents();
    }
    QImage picture(qreal dpr)
    {
        QImage image(host.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::white);
        host.render(&image);
        return image;
    }
    QRectF capsule() const { return QRectF(button->mapTo(&host, QPoint(0, 0)), button->size()); }
    // The button drawn whole, its own shadow and all, where it stands on a picture like `like`.
    QImage drawnWhole(const QImage &like) const
    {
        QImage whole = like.copy();
        whole.fill(ground);
        QPainter p(&whole);
        GlassButton::Look look = button->look();
        look.capsule = capsule();
        GlassButton::paint(p, look);
        return whole;
    }
};

} // namespace

class TestGlassShadows : public QObject {
    Q_OBJECT
private slots:
    void theShadowReachesPastItsBoxes_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("one box, 1x") << 1 << 1.0;
        QTest::newRow("one box, 2x") << 1 << 2.0;
        QTest::newRow("three boxes, 2x") << 3 << 2.0;
    }
    void theShadowReachesPastItsBoxes()
    {
        QFETCH(int, depth);
        QFETCH(qreal, dpr);
        Scene scene(depth);
        QCOMPARE(GlassShadows::of(scene.button), scene.host.findChild<GlassShadows *>());
        const QImage image = scene.picture(dpr);
        const QRectF capsule = scene.capsule();
        // The glass's own shadow, as it falls round a capsule of this size on the cream.
        QImage expected = image.copy();
        expected.fill(ground);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            DS::paintGlassShadow(p, DS::glassCapsule(capsule));
        }
        for (const QPointF at : {QPointF(capsule.center().x(), capsule.bottom() + 3), QPointF(capsule.center().x(), capsule.bottom() + 14),
                                 QPointF(capsule.left() - 5, capsule.center().y()), QPointF(capsule.center().x(), capsule.top() - 3)}) {
            const QColor shown = colorAt(image, at), shadow = colorAt(expected, at);
            QVERIFY2(qAbs(shown.lightness() - shadow.lightness()) <= 2 && shown.lightness() < ground.lightness(),
                     qPrintable(QStringLiteral("at %1,%2: %3, the shadow %4").arg(at.x()).arg(at.y()).arg(shown.name(), shadow.name())));
        }
        QVERIFY(largestStepDown(image, capsule.left() - 5, capsule.top() - 20, capsule.bottom() + 20) <= 3);
        // Under the glass the shadow is drawn once: there the button looks as it does drawn whole.
        const QImage whole = scene.drawnWhole(image);
        const QPointF inside(capsule.left() + capsule.height() / 2, capsule.bottom() - 3);
        QVERIFY2(qAbs(colorAt(image, inside).lightness() - colorAt(whole, inside).lightness()) <= 2,
                 qPrintable(colorAt(image, inside).name() + " " + colorAt(whole, inside).name()));
    }

    // Hidden, or with its box hidden, the button leaves no shadow behind.
    void aHiddenButtonLeavesNone_data()
    {
        QTest::addColumn<bool>("itsBox");
        QTest::newRow("the button") << false;
        QTest::newRow("its box") << true;
    }
    void aHiddenButtonLeavesNone()
    {
        QFETCH(bool, itsBox);
        Scene scene(2);
        const QRectF capsule = scene.capsule();
        scene.picture(1);
        auto *layer = scene.host.findChild<GlassShadows *>();
        QVERIFY(!layer->footprint(scene.button).isEmpty());
        (itsBox ? static_cast<QWidget *>(scene.button->parentWidget()) : scene.button)->hide();
        QVERIFY(layer->footprint(scene.button).isEmpty());
        const QImage image = scene.picture(1);
        QCOMPARE(colorAt(image, {capsule.center().x(), capsule.bottom() + 3}), ground);
    }

    // A box that wears an effect is drawn as a picture of itself: the button under it draws its
    // whole shadow into that picture, and the layer none.
    void underAnEffectTheButtonDrawsItsOwn()
    {
        Scene scene(2);
        scene.button->parentWidget()->setGraphicsEffect(new QGraphicsOpacityEffect);
        QCOMPARE(GlassShadows::of(scene.button), nullptr);
        const QRectF capsule = scene.capsule();
        const QImage image = scene.picture(2);
        QVERIFY(scene.host.findChild<GlassShadows *>()->footprint(scene.button).isEmpty());
        // Under its glass the button looks as it does drawn whole, its own shadow and all.
        const QImage whole = scene.drawnWhole(image);
        const QPointF inside(capsule.left() + capsule.height() / 2, capsule.bottom() - 3);
        QVERIFY2(qAbs(colorAt(image, inside).lightness() - colorAt(whole, inside).lightness()) <= 2,
                 qPrintable(colorAt(image, inside).name() + " " + colorAt(whole, inside).name()));
    }

    // What the host takes in later goes under the layer.
    void theLayerStaysOnTop()
    {
        Scene scene(1);
        auto *late = new QWidget(&scene.host);
        late->show();
        QCOMPARE(scene.host.children().last(), static_cast<QObject *>(scene.host.findChild<GlassShadows *>()));
        QVERIFY(scene.host.findChild<GlassShadows *>()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(scene.host.findChild<GlassShadows *>()->geometry(), scene.host.rect());
        scene.host.resize(500, 320);
        QCOMPARE(scene.host.findChild<GlassShadows *>()->geometry(), scene.host.rect());
    }
};

QTEST_MAIN(TestGlassShadows)
#include "tst_glass_shadows.moc"
