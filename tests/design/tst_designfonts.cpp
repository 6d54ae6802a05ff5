/*
 * Checks that the design fonts resolve to the bundled faces at the right size and weight, and that
 * the note font is embedded correctly as CSS. QFontInfo is asked for the face really found, since
 * a QFont holds only the request. The first slot needs a process without registered fonts; the
 * later ones set off registration by calling the font functions, some already while their tables
 * are filled. The CSS tests compare against the text below and the raw font bytes.
 */
#include "design/DesignBundle.h"
#include "design/DesignFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace plinket;
using DS::Weight;

// Lets Weight values travel through addColumn and QFETCH. The macro belongs at global scope, hence
// the full name.
Q_DECLARE_METATYPE(plinket::DS::Weight)

namespace {

// The exact text that must surround the base64 data. The tests cut the data out by the lengths of
// these two strings, so a change to the generated CSS has to be repeated here.
const QString prefix = QStringLiteral(
    "@font-face{font-family:'Gaegu';font-style:normal;font-weight:700;font-display:block;src:url(data:font/ttf;base64,");
const QString suffix = QStringLiteral(")format('truetype')}");

// Gives empty bytes when the resource can't be opened.
QByteArray resourceBytes(const QString &name)
{
    QFile file(":/DesignSystem_DesignSystem.bundle/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the slots in the order they are declared, and each _data slot just before its own
// test, so the first slot must stay first.
class TestDesignFonts : public QObject {
    Q_OBJECT
private slots:
    // Runs first: nothing has registered the fonts yet.
    void dateStampNeedsNoRegistration()
    {
        const QFont font = DS::dateStamp(12);
        QVERIFY(FontRegistry::registeredIds().isEmpty());
        QCOMPARE(font.weight(), QFont::DemiBold);
        QCOMPARE(DS::logicalSize(font), 12.0);
        // Every character takes the same advance.
        const QFontMetricsF metrics(font);
        // The narrowest and the widest letters taking equal room shows that the face is
        // monospaced.
        QCOMPARE(metrics.horizontalAdvance("iiii"), metrics.horizontalAdvance("MMMM"));
        QCOMPARE(metrics.horizontalAdvance("1"), metrics.horizontalAdvance("8"));
        QCOMPARE(font.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    }

    void facesResolve_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("weight");
        // The fonts are made while the table is filled, which already needs the application object
        // and the bundle.
        QTest::newRow("display") << DS::display(20) << "Gaegu" << "Bold" << int(QFont::Bold);
        QTest::newRow("digits") << DS::digits(30) << "Gaegu" << "Bold" << int(QFont::Bold);
        QTest::newRow("note") << DS::note(21) << "Gaegu" << "Bold" << int(QFont::Bold);
        QTest::newRow("body regular") << DS::body(15) << "Nunito" << "Regular" << int(QFont::Normal);
        QTest::newRow("body semibold") << DS::body(15, Weight::semibold) << "Nunito" << "SemiBold" << int(QFont::DemiBold);
        QTest::newRow("body bold") << DS::body(15, Weight::bold) << "Nunito" << "Bold" << int(QFont::Bold);
        QTest::newRow("label") << DS::label(11) << "Nunito" << "Bold" << int(QFont::Bold);
    }
    void facesResolve()
    {
        QFETCH(QFont, font);
        QFETCH(QString, family);
        QFETCH(QString, style);
        QFETCH(int, weight);
        // If a face were missing, Qt would quietly put another in its place; family, style name
        // and weight together reveal that.
        const QFontInfo info(font);
        QCOMPARE(info.family(), family);
        QCOMPARE(info.styleName(), style);
        QCOMPARE(int(info.weight()), weight);
        QVERIFY(!info.italic());
    }

    void bodyWeights_data()
    {
        QTest::addColumn<Weight>("weight");
        QTest::addColumn<QString>("style");
        QTest::newRow("ultraLight") << Weight::ultraLight << "Regular";
        QTest::newRow("thin") << Weight::thin << "Regular";
        QTest::newRow("light") << Weight::light << "Regular";
        QTest::newRow("regular") << Weight::regular << "Regular";
        // Nine weights share three faces. Medium goes up to SemiBold, the lighter ones stay at
        // Regular, and heavy and black come down to Bold.
        QTest::newRow("medium") << Weight::medium << "SemiBold";
        QTest::newRow("semibold") << Weight::semibold << "SemiBold";
        QTest::newRow("bold") << Weight::bold << "Bold";
        QTest::newRow("heavy") << Weight::heavy << "Bold";
        QTest::newRow("black") << Weight::black << "Bold";
    }
    void bodyWeights()
    {
        QFETCH(Weight, weight);
        QFETCH(QString, style);
        QCOMPARE(QFontInfo(DS::body(15, weight)).styleName(), style);
    }

    void displayAndNoteIgnoreWeight()
    {
        // QFont equality compares the whole request, so the weight must be dropped before the font
        // is built, not merely lost when a face is matched.
        QCOMPARE(DS::display(20, Weight::regular), DS::display(20, Weight::black));
        QCOMPARE(DS::note(21, Weight::light), DS::note(21, Weight::heavy));
        QCOMPARE(DS::digits(20), DS::display(20));
    }

    void sizesAreLogicalPixels_data()
    {
        QTest::addColumn<double>("size");
        QTest::newRow("whole") << 21.0;
        // QFont::setPixelSize takes whole numbers only, so sizes such as 13.5 must be kept in the
        // font another way and still come back unchanged.
        QTest::newRow("fractional") << 13.5;
        QTest::newRow("fine fraction") << 15.84;
    }
    void sizesAreLogicalPixels()
    {
        QFETCH(double, size);
        QCOMPARE(DS::logicalSize(DS::note(size)), size);
        QCOMPARE(DS::logicalSize(DS::body(size, Weight::medium)), size);
        // A font that was given a plain pixel size must be read correctly too.
        QFont pixels;
        pixels.setPixelSize(9);
        QCOMPARE(DS::logicalSize(pixels), 9.0);
    }

    void gaeguLineHeightIncludesItsGap()
    {
        QFont font = DS::note(21);
        // Sets a whole pixel size so that the metrics below are exact.
        font.setPixelSize(21);
        const QFontMetricsF metrics(font);
        QCOMPARE(metrics.height(), 21.0);
        // 21 × 1.25 = 26.25: the face brings a gap of 5.25 of its own. NoteFace::lineSpacing adds
        // 21 × (1.35 - 1.25) to that, which makes 1.35 times the size.
        QCOMPARE(metrics.lineSpacing(), 26.25);
    }

    void digitAdvance()
    {
        // The advance is 0.6 of the size: 20 × 0.6 = 12.
        QCOMPARE(DS::digitAdvance(20), 12.0);
        QCOMPARE(DS::digitAdvance(0), 0.0);
    }

    // The love letter that ends the pairing sentences comes from the system's colour emoji font
    // (Noto Color Emoji, which scripts/setup installs): drawn in black ink, only that font's glyph
    // brings colour; without it the faces show their empty box.
    void theLoveLetterDrawsInColour_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::newRow("body") << DS::body(11.5);
        QTest::newRow("body semibold") << DS::body(11.5, Weight::semibold);
        QTest::newRow("display") << DS::display(20);
    }
    void theLoveLetterDrawsInColour()
    {
        QFETCH(QFont, font);
        // The letter lies beyond the 16-bit range and takes two QChars, which is why two are cut
        // off below to measure the words before it.
        const QString text = QStringLiteral("ask them for our link \U0001F48C");
        // Twice the logical size, so 840 × 120 device pixels; the loops below count those, and the
        // measured start is doubled to match.
        QImage image(QSize(420, 60) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, 0, 420, 60), Qt::AlignLeft | Qt::AlignVCenter, text);
        painter.end();
        // Where the letter stands: past the words before it.
        const qreal start = QFontMetricsF(font).horizontalAdvance(text.left(text.size() - 2));
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = int(start * 2); x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Black text on white has grey edges with no saturation, so they are not counted.
                // The limit on value leaves out nearly black pixels, where a tiny difference
                // between channels already reads as strong saturation.
                coloured += c.hsvSaturation() > 80 && c.value() > 60;
            }
        QVERIFY2(coloured > 30, qPrintable(QStringLiteral("%1 coloured pixels").arg(coloured)));
    }

    void webFontFaceDecodesToTheResource()
    {
        const QString &css = DS::NoteFace::webFontFaceCSS();
        QVERIFY(css.startsWith(prefix));
        QVERIFY(css.endsWith(suffix));
        const QString base64 = css.mid(prefix.size(), css.size() - prefix.size() - suffix.size());
        QVERIFY(!base64.contains('\n'));
        QCOMPARE(QByteArray::fromBase64(base64.toLatin1()), resourceBytes("Fonts/Gaegu-Bold.ttf"));
        // Comparing addresses shows that a second call returns the same object and does not encode
        // the font again.
        QCOMPARE(&DS::NoteFace::webFontFaceCSS(), &css); // built once
    }

    void webFontFaceLooksInFontsThenTheRoot()
    {
        // The same path is asked again after each change, so this version must look at the folder
        // on each call and not remember its first answer.
        QTemporaryDir bundle;
        QVERIFY(DS::NoteFace::webFontFaceCSS(bundle.path()).isEmpty()); // missing: ""
        // The file closes, and its bytes reach the disk, when the lambda ends; that has to happen
        // before the CSS is built from it.
        auto write = [&](const QString &name, const QByteArray &bytes) {
            QDir(bundle.path()).mkpath("Fonts");
            QFile file(QDir(bundle.path()).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        write("Gaegu-Bold.ttf", "root");
        QCOMPARE(DS::NoteFace::webFontFaceCSS(bundle.path()), prefix + QByteArray("root").toBase64() + suffix);
        // The root file is still there, so this shows that the one under Fonts is preferred when
        // both exist.
        write("Fonts/Gaegu-Bold.ttf", "fonts");
        QCOMPARE(DS::NoteFace::webFontFaceCSS(bundle.path()), prefix + QByteArray("fonts").toBase64() + suffix);
        // Unreadable (here a folder in the file's place): "".
        QTemporaryDir broken;
        QVERIFY(QDir(broken.path()).mkpath("Fonts/Gaegu-Bold.ttf"));
        QVERIFY(DS::NoteFace::webFontFaceCSS(broken.path()).isEmpty());
    }
};

// Creates the application object, without which fonts can't be resolved or measured.
QTEST_MAIN(TestDesignFonts)
#include "tst_designfonts.moc"
