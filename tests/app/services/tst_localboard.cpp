// The starter board of a computer that is not paired yet.

#include "app/services/LocalBoard.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace plinket;

namespace {

// The starter board's JSON with the stamp and the countdown target (whole milliseconds) filled in.
// The tilt is FNV-1a of the countdown's identifier bytes, worked out by hand.
std::string golden(std::int64_t stampMs, std::int64_t targetMs)
{
    return QStringLiteral(
               R"({"v":1,"background":"oat","updatedAt":%1,"items":[)"
               R"({"id":"5747434b-0000-4000-8000-000000000a01","kind":"nowPlayingSlot","center":{"x":210,"y":250},"rotationDegrees":0,"z":0,"author":"a","createdAt":%1,"updatedAt":%1,"payload":{"slot":"a"}},)"
               R"({"id":"5747434b-0000-4000-8000-000000000b01","kind":"nowPlayingSlot","center":{"x":1390,"y":250},"rotationDegrees":0,"z":0,"author":"b","createdAt":%1,"updatedAt":%1,"payload":{"slot":"b"}},)"
               R"({"id":"5747434b-0000-4000-8000-0000000000cd","kind":"countdown","center":{"x":800,"y":880},"rotationDegrees":3.798894007810059,"z":1,"author":"a","createdAt":%1,"updatedAt":%1,"payload":{"targetDate":%2,"label":"until we meet again"}}]})")
        .arg(stampMs)
        .arg(targetMs)
        .toStdString();
}

} // namespace

class TestLocalBoard : public QObject {
    Q_OBJECT

private slots:
    void starter_data()
    {
        QTest::addColumn<double>("now");
        QTest::addColumn<std::optional<Date>>("target");
        QTest::addColumn<double>("stamp");
        QTest::addColumn<double>("expectedTarget");
        QTest::newRow("sub-millisecond now, default target from the unrounded now")
            << 1700000000.1234567 << std::optional<Date>() << 1700000000.123 << 1700000000.1234567 + 1209600;
        QTest::newRow("half a millisecond rounds up") << 1700000000.0625 << std::optional<Date>() << 1700000000.063
                                                      << 1700000000.0625 + 1209600;
        QTest::newRow("given target") << 1700000000.9996 << std::optional<Date>(Date(1800000000.5)) << 1700000001.0 << 1800000000.5;
    }
    void starter()
    {
        QFETCH(double, now);
        QFETCH(std::optional<Date>, target);
        QFETCH(double, stamp);
        QFETCH(double, expectedTarget);
        const Board board = LocalBoard::starter(Date(now), target);

        QCOMPARE(Wire::encode(board), golden(Wire::milliseconds(Date(stamp)), Wire::milliseconds(Date(expectedTarget))));
        // Exact values beyond what the JSON shows: the stamps are the rounded time itself and the
        // target keeps its sub-millisecond digits.
        QCOMPARE(board.updatedAt, Date(stamp));
        for (const BoardItem &item : board.items) {
            QCOMPARE(item.createdAt, Date(stamp));
            QCOMPARE(item.updatedAt, Date(stamp));
            QCOMPARE(item.scale, 1.0);
        }
        QCOMPARE(board.items[2].payload.countdown()->targetDate, Date(expectedTarget));
        QVERIFY(!board.threadTiedAt);
        QVERIFY(board.tombstones.isEmpty());
        QCOMPARE(board.items[0].id, LocalBoard::slotA);
        QCOMPARE(board.items[1].id, LocalBoard::slotB);
        QCOMPARE(board.items[2].id, LocalBoard::countdown);
    }
};

QTEST_GUILESS_MAIN(TestLocalBoard)
#include "tst_localboard.moc"
