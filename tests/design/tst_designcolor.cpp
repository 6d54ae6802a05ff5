/*
 * Pins the colour helpers and the design constants built with them. Helper results are compared as
 * CSS hex text, which leaves opacity out, so opacity is checked separately through alphaF. Small
 * tolerances there allow for QColor storing its components in 16 bits. The table-driven slots each
 * take their rows from the _data slot above them.
 */
#include "design/DesignColor.h"
#include "design/DesignTokens.h"

#include <QRegularExpression>
#include <QTest>

using namespace plinket;

class TestDesignColor : public QObject {
    Q_OBJECT
private slots:
    void hexIgnoresTopByte_data()
    {
        QTest::addColumn<quint32>("word");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << quint32(0x2B2622) << "#2b2622";
        QTest::newRow("top byte set") << quint32(0xFF2B2622) << "#2b2622";
        // 0x7A is dropped rather than read as an alpha: the colour is c94a66 with alpha 255.
        QTest::newRow("top byte partly set") << quint32(0x7AC94A66) << "#c94a66";
        QTest::newRow("white") << quint32(0xFFFFFF) << "#ffffff";
    }
    void hexIgnoresTopByte()
    {
        QFETCH(quint32, word);
        QFETCH(QString, expected);
        const QColor color = DS::hex(word);
        QCOMPARE(DS::cssHex(color), expected);
        QCOMPARE(color.alpha(), 255);
    }

    void opacityIsCarried()
    {
        QCOMPARE(DS::hex(0xC94A66, 0.55).alphaF(), 0.55f);
        QCOMPARE(DS::cssHex(DS::Selection::halo), QStringLiteral("#c94a66"));
        // 0.16 becomes 10486 of 65535, about 0.160006, which is too far off for QCOMPARE's
        // relative float comparison; hence the tolerance.
        QVERIFY(qAbs(DS::Elevation::contactColor.alphaF() - 0.16f) < 1e-4f);
        // The new opacity multiplies the one already there: 0.5 × 0.5 = 0.25.
        QVERIFY(qAbs(DS::withOpacity(DS::hex(0xFFFFFF, 0.5), 0.5).alphaF() - 0.25f) < 1e-4f);
    }

    // A spring that overshoots its end hands over an opacity a little past 0…1; the colour stays
    // within, without a word from Qt.
    void anOpacityPastTheEndsStaysWithin_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<float>("alpha");
        QTest::newRow("a bounce past whole") << DS::hex(0x4F8FDB) << 1.0374 << 1.0f;
        QTest::newRow("past whole by a hair") << DS::hex(0x4F8FDB) << 1.00005 << 1.0f;
        QTest::newRow("half, doubled and more") << DS::hex(0x2B2622, 0.5) << 2.5 << 1.0f;
        QTest::newRow("a bounce past nothing") << DS::hex(0x4F8FDB) << -0.03 << 0.0f;
        // The product is limited, not the factor: 0.5 × 1.5 = 0.75. Cutting 1.5 down to 1 first
        // would give 0.5.
        QTest::newRow("within") << DS::hex(0x4F8FDB, 0.5) << 1.5 << 0.75f;
    }
    void anOpacityPastTheEndsStaysWithin()
    {
        QFETCH(QColor, color);
        QFETCH(double, opacity);
        QFETCH(float, alpha);
        // Must come before the call under test. Qt warns when setAlphaF gets a value out of range,
        // and this turns that warning into a failure even if the resulting alpha is right.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QColor::setAlphaF")));
        const QColor faded = DS::withOpacity(color, opacity);
        QVERIFY2(qAbs(faded.alphaF() - alpha) < 1e-4f, qPrintable(QString::number(faded.alphaF())));
        // Red, green and blue must survive, also in the row that fades to alpha 0.
        QCOMPARE(DS::cssHex(faded), DS::cssHex(color));
    }

    void roomTintsAreComponentsNotBytes()
    {
        // 0.996 and 0.985 are not byte values: kept at 16 bits.
        QVERIFY(qAbs(DS::Room::daylight.greenF() - 0.996f) < 1e-4f);
        // As a byte this would be 251, or 0.9843, which misses 0.985 by about 0.0007 and fails the
        // tolerance.
        QVERIFY(qAbs(DS::Room::daylight.blueF() - 0.985f) < 1e-4f);
        QVERIFY(qAbs(DS::Room::lamplight.redF() - 0.95f) < 1e-4f);
    }

    void perceptualMix_data()
    {
        QTest::addColumn<QColor>("from");
        QTest::addColumn<QColor>("to");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("expected");
        // The value agrees with a mix in Oklab: lightness 0.5 cubed is 0.125 in linear light,
        // about 0.389 after the sRGB curve, so 99 or 0x63. A plain sRGB mix would give about 0x80.
        QTest::newRow("white to black halfway is not the sRGB mid grey")
            << QColor(Qt::white) << QColor(Qt::black) << 0.5 << "#636363";
        QTest::newRow("fraction 0 keeps the start") << DS::hex(0xE7D9C3) << QColor(Qt::white) << 0.0 << "#e7d9c3";
        QTest::newRow("fraction 1 gives the end") << DS::hex(0xE7D9C3) << DS::ink << 1.0 << "#2b2622";
        // The way into the mixing space and back must land on the same bytes.
        QTest::newRow("same colour stays") << DS::thread << DS::thread << 0.37 << "#c94a66";
    }
    void perceptualMix()
    {
        QFETCH(QColor, from);
        QFETCH(QColor, to);
        QFETCH(double, fraction);
        QFETCH(QString, expected);
        QCOMPARE(DS::cssHex(DS::mixPerceptual(from, to, fraction)), expected);
    }

    void perceptualMixInterpolatesOpacityLinearly()
    {
        // A quarter of the way from 0.2 to 0.6: 0.2 + 0.25 × 0.4 = 0.3.
        const QColor mixed = DS::mixPerceptual(DS::black(0.2), DS::black(0.6), 0.25);
        QVERIFY(qAbs(mixed.alphaF() - 0.3f) < 1e-3f);
    }

    void constantsThatAreComputed()
    {
        QCOMPARE(DS::NoteFace::lineSpacing, 21 * (1.35 - 1.25));
        // QCOMPARE on doubles is fuzzy and would accept 2.1 as well, so the exact value needs its
        // own check with !=.
        QVERIFY(DS::NoteFace::lineSpacing != 2.1); // the computed value, not the rounded one
        QCOMPARE(qstrlen(DS::NoteFace::cssFontFamily), size_t(77));
        QVERIFY(QByteArray(DS::NoteFace::cssFontFamily).startsWith("\"Gaegu\", ui-rounded"));
        QCOMPARE(DS::labelTracking, DS::labelSize * 0.16);
        QCOMPARE(DS::Wax::dotColor, DS::thread);
        QCOMPARE(DS::Window::skyPalette.size(), size_t(12));
        QCOMPARE(DS::cssHex(DS::Window::skyPalette[6]), QStringLiteral("#ffb866"));
        // Compared as hex text, so a difference in opacity between the two would not count.
        QCOMPARE(DS::cssHex(DS::Draft::stitch), DS::cssHex(DS::thread));
    }
};

QTEST_MAIN(TestDesignColor)
#include "tst_designcolor.moc"
