// What an item's picture wholly hides: the rectangle of opaque pixels about its centre.

#include "widgets/support/LayerPicture.h"

#include <QPainter>
#include <QTest>

using namespace plinket;

namespace {

// QImage leaves its memory unset, so the transparent fill gives alpha 0 to whatever draw does not
// cover. Antialiasing leaves partly covered pixels along curved edges, and those are not opaque.
QImage picture(QSize size, const std::function<void(QPainter &)> &draw, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(size, format);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

} // namespace

class TestLayerPicture : public QObject {
    Q_OBJECT
private slots:
    void opaqueInside_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QRect>("within"); // the answer holds this rectangle; empty: no answer at all
        const QSize size(60, 40);
        QTest::newRow("opaque throughout") << picture(size, [](QPainter &p) { p.fillRect(0, 0, 60, 40, Qt::white); })
                                           << QRect(0, 0, 60, 40);
        // The 8 pixel inset clears the 6 pixel radius: 60 - 2 * 8 = 44 wide, 40 - 2 * 8 = 24 high.
        // A larger answer passes too, as long as its pixels are opaque.
        QTest::newRow("rounded corners") << picture(size, [](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(200, 30, 30));
            p.drawRoundedRect(QRectF(0, 0, 60, 40), 6, 6);
        }) << QRect(8, 8, 44, 24);
        QTest::newRow("a paper on a transparent margin")
            << picture(size, [](QPainter &p) { p.fillRect(5, 3, 50, 34, Qt::white); }) << QRect(5, 3, 50, 34);
        // The hole spans columns 20 to 39 and rows 10 to 29, so it takes in the centre at (30,
        // 20). The opaque pixels around it then count for nothing.
        QTest::newRow("a ring") << picture(size, [](QPainter &p) {
            p.fillRect(0, 0, 60, 40, Qt::white);
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.fillRect(20, 10, 20, 20, Qt::transparent);
        }) << QRect();
        QTest::newRow("translucent") << picture(size, [](QPainter &p) { p.fillRect(0, 0, 60, 40, QColor(0, 0, 0, 200)); })
                                     << QRect();
        QImage solid(size, QImage::Format_RGB32);
        solid.fill(Qt::black);
        QTest::newRow("no alpha channel") << solid << QRect(0, 0, 60, 40);
    }
    void opaqueInside()
    {
        QFETCH(QImage, image);
        QFETCH(QRect, within);
        const QRect found = LayerPictureEffect::opaqueInside(image);
        if (within.isEmpty()) {
            QCOMPARE(found, QRect());
            return;
        }
        // Containment sets the lower limit and the pixel loop the upper one: the answer may reach
        // past within, but not onto a pixel with alpha below 255.
        QVERIFY2(found.contains(within), qPrintable(QDebug::toString(found)));
        // Format_RGB32 pixels get alpha 255 in this conversion. QRect::bottom() and right() are
        // the last row and column inside, hence <= in the loops.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = found.top(); y <= found.bottom(); ++y)
            for (int x = found.left(); x <= found.right(); ++x)
                QVERIFY2(qAlpha(argb.pixel(x, y)) == 255, qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
    }
};

QTEST_MAIN(TestLayerPicture)
#include "tst_layerpicture.moc"
