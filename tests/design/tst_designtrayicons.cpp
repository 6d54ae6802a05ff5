/*
 * Checks the tray icons: the string form of a WidgetIcon, the order of the icons, the names and
 * labels tied to them, and the pictures made from SVG files. The name tests hold fixed tables
 * against what toString, enumFromString and WidgetIcons return. The picture tests render to a
 * QImage and judge it by counted pixels, the bounds of the ink or a sampled colour, so an icon can
 * be redrawn without new reference images. One table of rows feeds both the label test and the
 * render test.
 */
#include "design/DesignTrayIcons.h"
#include "design/ImageProbe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

// Lets a WidgetIcon be a column of test data, which is stored by meta type. The macro has to stand
// outside any namespace, with the full name.
Q_DECLARE_METATYPE(plinket::WidgetIcon)

namespace {

// How many pixels are drawn, and how many of them are dark outline ink.
std::pair<int, int> coverage(const QImage &image)
{
    int drawn = 0, dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = pixelAt(image, x, y);
            // Just pixels more than half opaque count, which leaves out faint edges and keeps
            // clear pixels, whose colour may read as black, out of the dark count.
            if (c.alpha() > 128) {
                ++drawn;
                // Adds 1 or 0. An ink like #2B2622 has a lightness of 38, well under the limit of
                // 80.
                dark += c.lightness() < 80;
            }
        }
    return {drawn, dark};
}

} // namespace

class TestDesignTrayIcons : public QObject {
    Q_OBJECT
private slots:
    void rawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("known");
        QTest::newRow("photo") << "photo" << true;
        QTest::newRow("eraser") << "eraser" << true;
        QTest::newRow("capital letter") << "Photo" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("asset name") << "tray-note" << false;
    }
    void rawValues()
    {
        QFETCH(QString, raw);
        QFETCH(bool, known);
        const auto icon = enumFromString<WidgetIcon>(raw);
        QCOMPARE(icon.has_value(), known);
        // An unknown string gives an empty optional, which must not be dereferenced.
        if (known)
            QCOMPARE(toString(*icon), raw);
    }

    void orderAndStrip()
    {
        QStringList all;
        for (WidgetIcon icon : allCases<WidgetIcon>())
            all << toString(icon);
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(all, (QStringList{"photo", "note", "music", "countdown", "calendar", "timezones", "pomodoro",
                                   "draw", "eraser"}));
        const QList<WidgetIcon> strip = WidgetIcons::strip();
        QCOMPARE(strip.size(), 8);
        QVERIFY(!strip.contains(WidgetIcon::eraser));
        QStringList stripNames;
        for (WidgetIcon icon : strip)
            stripNames << toString(icon);
        // The strip must be the first eight icons in the same order, so the eraser has to stay
        // last; an icon added after it would break this.
        QCOMPARE(stripNames, all.mid(0, 8));
    }

    void labels_data()
    {
        // Also the rows of everyIconRendersWithInk, so a new icon needs a row here to be rendered
        // at that size as well.
        QTest::addColumn<WidgetIcon>("icon");
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("label");
        QTest::newRow("photo") << WidgetIcon::photo << "tray-photo" << "photo — a camera seen from the back";
        QTest::newRow("note") << WidgetIcon::note << "tray-note" << "note — a torn scrap taped up";
        QTest::newRow("music") << WidgetIcon::music << "tray-music" << "music — a cassette";
        QTest::newRow("countdown") << WidgetIcon::countdown << "tray-countdown" << "countdown — two cats on a string";
        QTest::newRow("calendar") << WidgetIcon::calendar << "tray-calendar" << "calendar — a tear-off day page";
        QTest::newRow("timezones") << WidgetIcon::timezones << "tray-timezones" << "timezones — a cat asleep on a cloud";
        QTest::newRow("pomodoro") << WidgetIcon::pomodoro << "tray-pomodoro" << "pomodoro — an hourglass";
        QTest::newRow("draw") << WidgetIcon::draw << "tray-draw" << "draw — a chalk marker and the heart it drew";
        QTest::newRow("eraser") << WidgetIcon::eraser << "tray-eraser" << "eraser — a pink-and-blue eraser";
    }
    void labels()
    {
        QFETCH(WidgetIcon, icon);
        QFETCH(QString, asset);
        QFETCH(QString, label);
        QCOMPARE(WidgetIcons::title(icon), toString(icon));
        QCOMPARE(WidgetIcons::assetName(icon), asset);
        QCOMPARE(WidgetIcons::accessibleLabel(icon), label);
        // For "photo" the letters take indexes 0 to 4 and the space 5, so the dash is at 6, the
        // title's length plus one.
        QCOMPARE(label.indexOf(QChar(0x2014)), WidgetIcons::title(icon).size() + 1); // an em dash between spaces
        QCOMPARE(WidgetIcons::title(icon) + " \u2014 " + WidgetIcons::drawing(icon), label);
    }

    // Qt Test finds rows by the test's name, so this passes on the label rows; the asset and label
    // columns go unread.
    void everyIconRendersWithInk_data() { labels_data(); }
    void everyIconRendersWithInk()
    {
        QFETCH(WidgetIcon, icon);
        const QImage image = WidgetIcons::image(icon, 78);
        QVERIFY2(!image.isNull(), "the SVG image plugin (qt6-svg) read nothing");
        QCOMPARE(image.size(), QSize(78, 78));
        const auto [drawn, dark] = coverage(image);
        // Of 6084 pixels, more than 760 must be drawn and more than 156 dark, and at least one
        // must stay undrawn.
        QVERIFY2(drawn > 78 * 78 / 8, qPrintable(QString::number(drawn))); // a drawing, not a speck
        QVERIFY2(dark > 78 * 2, qPrintable(QString::number(dark)));        // with ink outlines
        QVERIFY(drawn < 78 * 78);                                          // on a clear ground
    }

    void drawnAtItsSizeCentred_data()
    {
        QTest::addColumn<double>("dpr");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }
    void drawnAtItsSizeCentred()
    {
        QFETCH(double, dpr);
        for (WidgetIcon icon : allCases<WidgetIcon>()) {
            const QImage image = paintedImage(QSize(60, 60), [&](QPainter &p) {
                paintTrayIcon(p, icon, QPointF(30, 30));
            }, dpr);
            const QRect ink = inkBounds(image);
            // Ink is found in device pixels; dividing by dpr lets the same limits serve both rows,
            // as 78 pixels at 2x are 39 logical ones.
            const QRectF logical(ink.x() / dpr, ink.y() / dpr, ink.width() / dpr, ink.height() / dpr);
            // Inside the 39.1 square around the centre, and reaching well beyond the middle.
            const QRectF box(30 - 19.55, 30 - 19.55, 39.1, 39.1);
            // The square runs from 10.45 to 49.55. Half a pixel more on each side allows for soft
            // edges and for ink bounds that end on whole pixels.
            QVERIFY2(box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(logical), qPrintable(toString(icon)));
            // One long side is enough, since a drawing may be flat or narrow.
            QVERIFY2(logical.width() > 26 || logical.height() > 26, qPrintable(toString(icon)));
        }
    }

    void imageSizeIgnoresTheFilesOwnSize()
    {
        QTemporaryDir bundle;
        // The folder holds this one image, so the request for the note further down finds no file.
        QFile file(QDir(bundle.path()).filePath("tray-music.svg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<svg xmlns='http://www.w3.org/2000/svg' width='500' height='500' viewBox='0 0 10 10'>"
                   "<rect x='0' y='0' width='10' height='10' fill='#2B2622'/></svg>");
        // Closing writes the buffered bytes out before the image is read.
        file.close();
        const QImage image = WidgetIcons::imageFrom(bundle.path(), WidgetIcon::music, 39);
        QCOMPARE(image.size(), QSize(39, 39));
        // The last pixel of 39 has the fill colour, so the 10 × 10 drawing was scaled to the whole
        // image and not left small in a corner.
        QCOMPARE(pixelAt(image, 38, 38).rgb(), QColor("#2B2622").rgb());
        // A missing image is a null image: nothing to draw.
        QVERIFY(WidgetIcons::imageFrom(bundle.path(), WidgetIcon::note, 39).isNull());
    }
};

QTEST_MAIN(TestDesignTrayIcons)
#include "tst_designtrayicons.moc"
