/*
 * Checks that the tape placements, tape style, tape seeds and tooth values of a board item are a
 * fixed function of its kind and identifier. Expected numbers are pinned for the all-zero
 * identifier, which sampleItem has to use by default for these rows to hold. Random identifiers
 * then check only the ranges. Data slots ending in _data fill the table that the slot of the same
 * name reads row by row through QFETCH.
 */
#include "widgets/items/ItemMount.h"

#include "widgets/items/BoardSeed.h"

#include "fakes/widgets/SampleItems.h"

#include <QTest>

using namespace plinket;
using plinket::test::sampleItem;

namespace {

// An absolute tolerance, because the expected decimals are rounded to about six digits; the much
// tighter relative comparison of QCOMPARE would reject them.
bool near(double a, double b, double tolerance = 1e-4) { return std::abs(a - b) < tolerance; }

} // namespace

class TestItemMount : public QObject {
    Q_OBJECT
private slots:
    // The three lists run in parallel, one entry for each tape, so they must keep equal lengths
    // within a row. Empty lists mean the kind gets no tape here.
    void placementsByKind_data()
    {
        QTest::addColumn<ItemKind>("kind");
        QTest::addColumn<QList<QPointF>>("at");
        QTest::addColumn<QList<double>>("angles");
        QTest::addColumn<QList<double>>("lengths");
        // The zero identifier: u(113) … u(122) as the seed gives them.
        QTest::newRow("photo") << ItemKind::photo << QList<QPointF>{{0.549194, 0}} << QList<double>{-6.04775}
                               << QList<double>{74};
        // Positions are fractions of the card's size, not units: {0, 0.5} is half-way down the
        // left edge and {1, 0.5} half-way down the right one.
        QTest::newRow("countdown") << ItemKind::countdown << QList<QPointF>{{0, 0.5}, {1, 0.5}}
                                   << QList<double>{92.7694, 82.5781} << QList<double>{52, 52};
        QTest::newRow("note") << ItemKind::note << QList<QPointF>{} << QList<double>{} << QList<double>{};
        QTest::newRow("disk") << ItemKind::nowPlayingSlot << QList<QPointF>{} << QList<double>{} << QList<double>{};
        QTest::newRow("location") << ItemKind::location << QList<QPointF>{} << QList<double>{} << QList<double>{};
        QTest::newRow("sticker") << ItemKind::sticker << QList<QPointF>{} << QList<double>{} << QList<double>{};
        QTest::newRow("ink") << ItemKind::doodle << QList<QPointF>{} << QList<double>{} << QList<double>{};
    }
    void placementsByKind()
    {
        QFETCH(ItemKind, kind);
        QFETCH(QList<QPointF>, at);
        QFETCH(QList<double>, angles);
        QFETCH(QList<double>, lengths);
        const auto placements = ItemMount::placements(sampleItem(kind));
        // The count is compared first: QCOMPARE leaves the slot on a mismatch, so the loop cannot
        // index past the end of placements.
        QCOMPARE(int(placements.size()), int(at.size()));
        for (int i = 0; i < at.size(); ++i) {
            QVERIFY2(near(placements[i].at.x(), at[i].x()) && near(placements[i].at.y(), at[i].y()),
                     qPrintable(QStringLiteral("tape %1 at %2,%3").arg(i).arg(placements[i].at.x()).arg(placements[i].at.y())));
            QVERIFY2(near(placements[i].angle, angles[i]), qPrintable(QString::number(placements[i].angle)));
            QCOMPARE(placements[i].length, lengths[i]);
        }
    }

    // The cards whose numbers the worked examples do not give: positions and lengths are fixed,
    // the seeded parts come from their own salts.
    void cardsUseTheirOwnSalts_data()
    {
        QTest::addColumn<ItemKind>("kind");
        QTest::addColumn<QList<TapePlacement>>("expected");
        const QUuid id;
        // Stretches a unit value to the range around zero: 0.75 becomes 2 * 0.75 - 1 = 0.5, and
        // 0.5 becomes 0.
        const auto u = [&](quint64 salt) { return 2 * BoardSeed::unit(id, salt) - 1; };
        // Two tapes lean opposite ways near the top corners, each swaying by up to 4 degrees
        // around 42 under a salt of its own.
        QTest::newRow("timezones") << ItemKind::timezones
                                   << QList<TapePlacement>{TapePlacement{{0.01, 0.02}, -42 + u(115) * 4, 58},
                                                           TapePlacement{{0.99, 0.02}, 42 + u(116) * 4, 58}};
        // One tape near the middle of the top edge. The position and the angle use different
        // salts, so x stays within 0.42 to 0.58 independently of the tilt.
        QTest::newRow("calendar") << ItemKind::calendar
                                  << QList<TapePlacement>{TapePlacement{{0.5 + u(117) * 0.08, 0}, u(118) * 5, 66}};
        QTest::newRow("pomodoro") << ItemKind::pomodoro
                                  << QList<TapePlacement>{TapePlacement{{0.5 + u(119) * 0.1, 0}, u(120) * 6, 64}};
    }
    void cardsUseTheirOwnSalts()
    {
        QFETCH(ItemKind, kind);
        QFETCH(QList<TapePlacement>, expected);
        const auto placements = ItemMount::placements(sampleItem(kind));
        // QCOMPARE needs both sides to have one type, so the returned range is copied into a QList
        // first.
        QCOMPARE(QList<TapePlacement>(placements.begin(), placements.end()), expected);
    }

    // Fresh random identifiers on each run, so only bounds can be checked. The photo's x is 0.5
    // give or take 0.12, its angle 0 give or take 7, and the countdown's angles 90 give or take 8.
    void rangesOverManyItems()
    {
        for (int i = 0; i < 500; ++i) {
            const QUuid id = QUuid::createUuid();
            const TapePlacement photo = ItemMount::placements(sampleItem(ItemKind::photo, id)).at(0);
            QVERIFY(photo.at.x() >= 0.38 && photo.at.x() < 0.62);
            QVERIFY(photo.angle >= -7 && photo.angle < 7);
            for (const TapePlacement &tape : ItemMount::placements(sampleItem(ItemKind::countdown, id)))
                QVERIFY(tape.angle >= 82 && tape.angle < 98);
            QVERIFY(QStringList({"pin1", "pin2", "pin3"}).contains(ItemMount::style(id)));
        }
    }

    void styleAndSeeds()
    {
        QCOMPARE(ItemMount::style(QUuid()), QStringLiteral("pin3"));
        // The second argument is the tape's index: two tapes on one item get different seeds.
        QCOMPARE(ItemMount::tapeSeed(QUuid(), 0), quint64(71507));
        QCOMPARE(ItemMount::tapeSeed(QUuid(), 1), quint64(112010));
        QVERIFY(std::abs(ItemMount::toothSeed(QUuid()) - 304.343) < 1e-3);
    }

    // The amount depends on the kind alone. Having no tape in placementsByKind does not imply 0:
    // the note has none there and still gets the full 1.0.
    void toothAmounts_data()
    {
        QTest::addColumn<ItemKind>("kind");
        QTest::addColumn<double>("amount");
        QTest::newRow("note") << ItemKind::note << 1.0;
        QTest::newRow("photo") << ItemKind::photo << 0.4;
        QTest::newRow("countdown") << ItemKind::countdown << 0.85;
        QTest::newRow("timezones") << ItemKind::timezones << 0.85;
        QTest::newRow("calendar") << ItemKind::calendar << 0.85;
        QTest::newRow("pomodoro") << ItemKind::pomodoro << 0.85;
        QTest::newRow("disk") << ItemKind::nowPlayingSlot << 0.0;
        QTest::newRow("location") << ItemKind::location << 0.0;
        QTest::newRow("sticker") << ItemKind::sticker << 0.0;
        QTest::newRow("ink") << ItemKind::doodle << 0.0;
    }
    void toothAmounts()
    {
        QFETCH(ItemKind, kind);
        QFETCH(double, amount);
        // The fuzzy comparison behind QCOMPARE is relative, so the rows expecting 0.0 accept
        // nothing but an exact zero.
        QCOMPARE(ItemMount::toothAmount(kind), amount);
    }
};

// No application object is created, so the code tested here must not come to need one, for
// instance by measuring fonts.
QTEST_APPLESS_MAIN(TestItemMount)
#include "tst_itemmount.moc"
