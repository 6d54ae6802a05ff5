/*
 * Checks the pomodoro rules as functions of a payload and a given time, with no clock involved.
 * The first tests cover the moves between resting, block and cool-down; the next ask what a
 * payload shows at a chosen moment, which is its face, progress, remaining time and who takes
 * part. The last one checks how seconds are written as a figure. Small builders make the payloads,
 * with times set relative to one fixed start.
 */
#include "core/sync/PomodoroRules.h"
#include "support/TestSupport.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace plinket;
using namespace plinket::PomodoroRules;

// Lets a payload be a test data column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(plinket::PomodoroPayload)

namespace {

const Date t0(1700000000);

PomodoroPayload resting(std::int64_t minutes = 25)
{
    return {minutes, PomodoroPhase::resting, std::nullopt, std::nullopt, std::nullopt};
}

// By default started by a at t0 and not joined, so a test names only what differs.
PomodoroPayload block(std::int64_t minutes, std::optional<PartnerID> by = PartnerID::a,
                      std::optional<Date> joinedAt = std::nullopt, std::optional<Date> startedAt = t0)
{
    return {minutes, PomodoroPhase::block, startedAt, by, joinedAt};
}

// Its 15 minutes put the end at t0 + 900.
PomodoroPayload coolDown(std::optional<PartnerID> by = PartnerID::b, std::optional<Date> joinedAt = std::nullopt)
{
    return {15, PomodoroPhase::coolDown, t0, by, joinedAt};
}

} // namespace

namespace QTest {
// Used by QCOMPARE to print both payloads when they differ. An absent date or starter is printed
// as "none", so it can be told from one that is set.
template <>
inline char *toString(const plinket::PomodoroPayload &p)
{
    auto opt = [](const std::optional<Date> &d) { return d ? QByteArray::number(d->seconds, 'f', 3) : QByteArray("none"); };
    return QTest::toString(QByteArray::number(p.minutes) + ' ' + plinket::toString(p.phase).toUtf8() + " started "
                           + opt(p.startedAt) + " by " + (p.startedBy ? plinket::toString(*p.startedBy).toUtf8() : "none")
                           + " joined " + opt(p.joinedAt));
}
} // namespace QTest

class TestPomodoroRules : public QObject {
    Q_OBJECT
private slots:
    void constants()
    {
        QCOMPARE(quickPicks.size(), std::size_t(2));
        QCOMPARE(quickPicks[0], std::int64_t(25));
        QCOMPARE(quickPicks[1], std::int64_t(60));
        QCOMPARE(coolDownMinutes, std::int64_t(15));
        QCOMPARE(restsAfterRinging, 3600.0);
    }

    // The rules run while the rows are being built, so each row already holds its result and
    // transitions() only compares.
    void transitions_data()
    {
        QTest::addColumn<PomodoroPayload>("result");
        QTest::addColumn<PomodoroPayload>("expected");
        const Date t(1700000500);
        QTest::newRow("start clamps 0 to 1") << started(resting(), 0, PartnerID::a, t) << block(1, PartnerID::a, std::nullopt, t);
        QTest::newRow("start clamps 500 to 180") << started(resting(), 500, PartnerID::b, t) << block(180, PartnerID::b, std::nullopt, t);
        // Neither the earlier join nor the 15 minutes of the cool-down may carry over into the new
        // block.
        QTest::newRow("start over a joined cool-down is fresh")
            << started(coolDown(PartnerID::b, t0 + 5), 25, PartnerID::a, t) << block(25, PartnerID::a, std::nullopt, t);
        QTest::newRow("partner joins") << joined(block(25, PartnerID::a), PartnerID::b, t) << block(25, PartnerID::a, t);
        QTest::newRow("starter joining changes nothing") << joined(block(25, PartnerID::a), PartnerID::a, t) << block(25, PartnerID::a);
        // The join time stays t0 + 1 and does not move to t.
        QTest::newRow("second join keeps the first") << joined(block(25, PartnerID::a, t0 + 1), PartnerID::b, t)
                                                    << block(25, PartnerID::a, t0 + 1);
        QTest::newRow("join without starter changes nothing") << joined(block(25, std::nullopt), PartnerID::b, t)
                                                             << block(25, std::nullopt);
        QTest::newRow("join on resting changes nothing") << joined(resting(40), PartnerID::b, t) << resting(40);
        QTest::newRow("cool-down can be joined") << joined(coolDown(PartnerID::b), PartnerID::a, t) << coolDown(PartnerID::b, t);
        // The cool-down gets its own 15 minutes, not the block's 60, and starts out unjoined.
        QTest::newRow("cooling down") << coolingDown(block(60, PartnerID::a, t0), PartnerID::a, t)
                                      << PomodoroPayload{15, PomodoroPhase::coolDown, t, PartnerID::a, std::nullopt};
        QTest::newRow("rest after a block keeps its minutes") << rested(block(60, PartnerID::a, t0)) << resting(60);
        // A cool-down's 15 minutes must not become the length of the next block, so resting goes
        // back to 25.
        QTest::newRow("rest after a cool-down sets 25") << rested(coolDown()) << resting(25);
        QTest::newRow("rest when resting keeps minutes") << rested(resting(40)) << resting(40);
    }
    void transitions()
    {
        QFETCH(PomodoroPayload, result);
        QFETCH(PomodoroPayload, expected);
        QCOMPARE(result, expected);
    }

    void faceOverABlock_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("face");
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("remaining");
        // Before the start, progress stops at 0 but the remaining time is not capped: 1500 + 10
        // gives 1510.
        QTest::newRow("before the start") << -10.0 << int(Face::running) << 0.0 << 1510.0;
        QTest::newRow("at the start") << 0.0 << int(Face::running) << 0.0 << 1500.0;
        QTest::newRow("half way") << 750.0 << int(Face::running) << 0.5 << 750.0;
        QTest::newRow("a second before the end") << 1499.0 << int(Face::running) << 1499.0 / 1500 << 1.0;
        // The end itself already counts as rung. Ringing covers offsets from 1500 up to, but not
        // including, 1500 + 3600 = 5100.
        QTest::newRow("at the end") << 1500.0 << int(Face::rung) << 1.0 << 0.0;
        QTest::newRow("still ringing") << 1500.0 + 3599 << int(Face::rung) << 1.0 << 0.0;
        QTest::newRow("rested by time") << 1500.0 + 3600 << int(Face::resting) << 1.0 << 0.0;
    }
    void faceOverABlock()
    {
        QFETCH(double, offset);
        QFETCH(int, face);
        QFETCH(double, progress);
        QFETCH(double, remaining);
        const PomodoroPayload p = block(25);
        QCOMPARE(endsAt(p), std::optional<Date>(t0 + 1500));
        // The fetched values hide the functions of the same names, hence the full qualification.
        QCOMPARE(int(PomodoroRules::face(p, t0 + offset)), face);
        QCOMPARE(PomodoroRules::progress(p, t0 + offset), progress);
        QCOMPARE(PomodoroRules::remaining(p, t0 + offset), remaining);
    }

    // At 900 seconds the face goes straight from running to resting, without the hour of ringing
    // that a block has.
    void coolDownNeverRings()
    {
        const PomodoroPayload p = coolDown();
        QCOMPARE(endsAt(p), std::optional<Date>(t0 + 900));
        QVERIFY(face(p, t0 + 899) == Face::running);
        QVERIFY(face(p, t0 + 900) == Face::resting);
        QVERIFY(face(p, t0 + 901) == Face::resting);
    }

    // A join time is set on purpose: without a starter nobody is included, yet the block still
    // counts as shared.
    void blockWithoutStart()
    {
        const PomodoroPayload p = block(25, std::nullopt, t0, std::nullopt);
        QVERIFY(!endsAt(p));
        QVERIFY(face(p, t0) == Face::resting);
        QCOMPARE(progress(p, t0), 0.0);
        QCOMPARE(remaining(p, t0), 0.0);
        QVERIFY(!includes(p, PartnerID::a));
        QVERIFY(!includes(p, PartnerID::b));
        QVERIFY(isShared(p)); // someone joined, though nobody started it
    }

    void restingHasNoEnd()
    {
        // The start time stays set, so this shows that the phase alone takes the end away.
        PomodoroPayload p = block(25);
        p.phase = PomodoroPhase::resting;
        QVERIFY(!endsAt(p));
        QVERIFY(face(p, t0) == Face::resting);
        QCOMPARE(progress(p, t0), 0.0);
    }

    // A length of zero or less counts as complete even before its start, which also keeps progress
    // away from dividing by zero.
    void emptyBlockIsDoneOnceStarted_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("negative") << qint64(-5);
    }
    void emptyBlockIsDoneOnceStarted()
    {
        QFETCH(qint64, minutes);
        const PomodoroPayload p = block(minutes);
        for (const double offset : {-100.0, 0.0, 100.0})
            QCOMPARE(progress(p, t0 + offset), 1.0);
        // Remaining time is still the plain distance to the end: for -5 minutes that is 1e9 - 300
        // seconds.
        QCOMPARE(remaining(p, t0 - 1e9), 1e9 + double(minutes) * 60);
    }

    void remainingNotANumberIsZero()
    {
        // A time that is not a number has to give 0 and not be passed on to the caller.
        QCOMPARE(remaining(block(25), Date(std::nan(""))), 0.0);
        QCOMPARE(progress(block(25), Date(std::nan(""))), 0.0);
    }

    void whoTakesPart()
    {
        QVERIFY(includes(block(25, PartnerID::a), PartnerID::a));
        QVERIFY(!includes(block(25, PartnerID::a), PartnerID::b));
        QVERIFY(includes(block(25, PartnerID::a, t0 + 1), PartnerID::b));
        QVERIFY(!includes(resting(), PartnerID::a));
        QVERIFY(!isShared(block(25, PartnerID::a)));
        QVERIFY(isShared(block(25, PartnerID::a, t0 + 1)));
        QVERIFY(isShared(coolDown(PartnerID::b, t0 + 1)));
        // Starter and join time are both kept, so only the resting phase can make it not shared.
        PomodoroPayload restingJoined = block(25, PartnerID::a, t0 + 1);
        restingJoined.phase = PomodoroPhase::resting;
        QVERIFY(!isShared(restingJoined));
    }

    // Seconds are rounded up before they are split, so 59.5 becomes 60 and shows as 1:00. Minutes
    // do not roll over into hours: 10800 seconds is 180:00.
    void figure_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0:00";
        QTest::newRow("0.2") << 0.2 << "0:01";
        QTest::newRow("59.5") << 59.5 << "1:00";
        QTest::newRow("61") << 61.0 << "1:01";
        QTest::newRow("1500") << 1500.0 << "25:00";
        QTest::newRow("10800") << 10800.0 << "180:00";
        QTest::newRow("not a number") << std::nan("") << "0:00";
        // Infinity is capped at the largest 64-bit signed integer: 153722867280912930 * 60 + 7 =
        // 9223372036854775807.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "153722867280912930:07";
    }
    void figure()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(PomodoroFormatting::figure(seconds), text);
    }
};

QTEST_GUILESS_MAIN(TestPomodoroRules)
#include "tst_pomodororules.moc"
