/*
 * Pins down the ink palette, the fallback for unknown tokens, the time a stroke takes to draw
 * itself, and the pen widths. Expected values are written out as literals, so changing a colour, a
 * name or the order in the design code fails here until the table is changed too. Token lookups
 * match exactly, including case and spaces, and a miss gives charcoal instead of an error.
 */
#include "design/DesignInk.h"

#include <QSet>
#include <QTest>

#include <algorithm>
#include <limits>

using namespace plinket;
namespace Ink = plinket::DS::Ink;

class TestDesignInk : public QObject {
    Q_OBJECT
private slots:
    void palette_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("colour");
        QTest::newRow("thread") << "thread" << "thread red" << "#d9445e";
        QTest::newRow("sun") << "sun" << "marigold" << "#f2b23a";
        QTest::newRow("sage") << "sage" << "sage" << "#5faa74";
        QTest::newRow("sky") << "sky" << "sky blue" << "#4f8fdb";
        QTest::newRow("lilac") << "lilac" << "lilac" << "#9c7bdb";
        QTest::newRow("chalk") << "chalk" << "chalk white" << "#fbf8f2";
        QTest::newRow("charcoal") << "charcoal" << "charcoal" << "#2d2824";
    }
    void palette()
    {
        QFETCH(QString, token);
        QFETCH(QString, name);
        QFETCH(QString, colour);
        // The iterators come from separate calls to markers(), so it has to hand out the same
        // container each time for them to be comparable.
        const auto found = std::find_if(Ink::markers().begin(), Ink::markers().end(),
                                        [&](const Ink::Marker &m) { return m.token == token; });
        QVERIFY(found != Ink::markers().end());
        const Ink::Marker &marker = *found;
        QCOMPARE(marker.name, name);
        QCOMPARE(DS::cssHex(marker.color), colour);
        // The lookup by token must agree with the colour stored in the marker, as drawing code may
        // take either way.
        QCOMPARE(DS::cssHex(Ink::color(token)), colour);
        QCOMPARE(marker.id(), token);
    }

    void paletteOrder()
    {
        QStringList tokens;
        for (const Ink::Marker &marker : Ink::markers())
            tokens << marker.token;
        QCOMPARE(tokens, (QStringList{"thread", "sun", "sage", "sky", "lilac", "chalk", "charcoal"}));
        QCOMPARE(Ink::markers().first().token, QString(Ink::first));
    }

    void unknownTokensAreCharcoal_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("empty") << "";
        QTest::newRow("not an ink") << "red";
        QTest::newRow("case matters") << "Thread";
        QTest::newRow("trailing space") << "sky ";
    }
    void unknownTokensAreCharcoal()
    {
        QFETCH(QString, token);
        QCOMPARE(DS::cssHex(Ink::color(token)), QStringLiteral("#2d2824"));
    }

    void threadInkIsNotTheAccent()
    {
        // The two reds are near each other, #d9445e against #c94a66, and are easily merged by
        // mistake.
        QVERIFY(Ink::color("thread") != DS::hex(0xC94A66));
    }

    void pale_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("pale");
        QTest::newRow("sun") << "sun" << true;
        QTest::newRow("chalk") << "chalk" << true;
        QTest::newRow("charcoal") << "charcoal" << false;
        // A token with the wrong case counts as unknown, and unknown tokens draw as charcoal,
        // which is not pale.
        QTest::newRow("Sun") << "Sun" << false;
        QTest::newRow("empty") << "" << false;
    }
    void pale()
    {
        QFETCH(QString, token);
        QFETCH(bool, pale);
        QCOMPARE(Ink::isPale(token), pale);
    }

    void drawOnDuration_data()
    {
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("seconds");
        QTest::newRow("zero") << 0.0 << 0.4;
        QTest::newRow("negative") << -50.0 << 0.4;
        // The rows fit 0.25 + length / 650, held between 0.4 and 2.6 seconds. A length of 97.5
        // gives 0.25 + 0.15 = 0.4, 650 gives 1.25, and 1527.5 gives 0.25 + 2.35 = 2.6, so the two
        // edge rows sit exactly where the limits take over.
        QTest::newRow("lower bound edge") << 97.5 << 0.4;
        QTest::newRow("between") << 650.0 << 1.25;
        QTest::newRow("upper bound edge") << 1527.5 << 2.6;
        QTest::newRow("long") << 10000.0 << 2.6;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 2.6;
        // NaN fails every ordered comparison, so the clamp has to be written so that it ends at
        // the lower limit.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.4;
    }
    void drawOnDuration()
    {
        QFETCH(double, length);
        QFETCH(double, seconds);
        QCOMPARE(Ink::drawOnDuration(length), seconds);
    }

    void nibs()
    {
        QCOMPARE(Ink::nibs().size(), 3);
        QCOMPARE(Ink::nibs()[0], (Ink::Nib{"fine", 3.0}));
        QCOMPARE(Ink::nibs()[1], (Ink::Nib{"marker", 6.0}));
        QCOMPARE(Ink::nibs()[2], (Ink::Nib{"bold", 11.0}));
        QCOMPARE(Ink::firstNib, Ink::nibs()[1].width);
        // Identity is the width; equality and hashing use the name too.
        const Ink::Nib renamed{"felt", 6.0};
        QCOMPARE(renamed.id(), Ink::nibs()[1].id());
        QVERIFY(renamed != Ink::nibs()[1]);
        // 0.0 and -0.0 compare equal but differ in their bits; equal nibs must hash alike or a set
        // could hold both.
        QCOMPARE(qHash(Ink::Nib{"x", 0.0}), qHash(Ink::Nib{"x", -0.0}));
        // The second nib is listed twice and must collapse into one entry, leaving three.
        const QSet<Ink::Nib> set{Ink::nibs()[0], Ink::nibs()[1], Ink::nibs()[2], Ink::nibs()[1]};
        QCOMPARE(set.size(), 3);
    }
};

QTEST_MAIN(TestDesignInk)
#include "tst_designink.moc"
