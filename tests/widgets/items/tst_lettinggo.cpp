/*
 * Checks the slow tilt of an expiring note and the timetable on which it is redrawn. The angle
 * grows from 0 to 12 degrees over the last two hours, and transform turns that angle into a
 * perspective tilt hinged on the top edge. The schedule lists the moments for redrawing, and next
 * picks the one following a given moment. All times are offsets in seconds from one fixed expiry,
 * so the real clock plays no part.
 */
#include "widgets/items/LettingGo.h"
#include "support/TestSupport.h"

#include <QTest>

#include <cmath>

using namespace plinket;

// Test columns store their values in QVariant, so these types are declared as metatypes here, at
// global scope and ahead of their use in addColumn.
Q_DECLARE_METATYPE(std::optional<Date>)
Q_DECLARE_METATYPE(Date)

namespace {
const Date kExpiry(1'900'000'000);
// Must stay below kExpiry: namespace-scope constants of one source file are initialised in the
// order they are written, and this one reads the other.
const LettingGoSchedule kSchedule = LettingGoSchedule::forExpiry(kExpiry);

bool near(QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6; }
} // namespace

class TestLettingGo : public QObject {
    Q_OBJECT
private slots:
    // The angle is 12 * t^1.6, where t is the part of the 7200-second window that has passed.
    // After half an hour t is 1800 / 7200 = 0.25. Before the window it is held at 0 and after
    // expiry at 12, and without an expiry it is 0.
    void angle_data()
    {
        QTest::addColumn<std::optional<Date>>("expiresAt");
        QTest::addColumn<Date>("at");
        QTest::addColumn<double>("degrees");
        const std::optional<Date> expiring = kExpiry;
        QTest::newRow("kept") << std::optional<Date>{} << kExpiry << 0.0;
        QTest::newRow("a day before") << expiring << kExpiry - 86400 << 0.0;
        QTest::newRow("window opens") << expiring << kExpiry - 7200 << 0.0;
        QTest::newRow("after half an hour") << expiring << kExpiry - 5400 << 12 * std::pow(0.25, 1.6);
        QTest::newRow("half-way") << expiring << kExpiry - 3600 << 12 * std::pow(0.5, 1.6);
        QTest::newRow("at expiry") << expiring << kExpiry << 12.0;
        QTest::newRow("long after") << expiring << kExpiry + 86400 << 12.0;
    }
    void angle()
    {
        QFETCH(std::optional<Date>, expiresAt);
        QFETCH(Date, at);
        QFETCH(double, degrees);
        QCOMPARE(LettingGo::angle(expiresAt, at), degrees);
    }

    // Plain numbers worked out apart from the formula, so a wrong exponent or maximum shared with
    // the rows above would still show.
    void angleValuesInDegrees()
    {
        QVERIFY(std::abs(LettingGo::angle(kExpiry, kExpiry - 5400) - 1.306) < 0.001);
        QVERIFY(std::abs(LettingGo::angle(kExpiry, kExpiry - 3600) - 3.959) < 0.001);
    }

    void hingesOnTheTopEdge()
    {
        const QSizeF note(280, 280);
        // Zero degrees has to give an exact identity, not merely a matrix close to one.
        QVERIFY(LettingGo::transform(0, note).isIdentity());
        const QTransform t = LettingGo::transform(12, note);
        // The top edge stays where it is.
        QVERIFY(near(t.map(QPointF(0, 0)), QPointF(0, 0)));
        QVERIFY(near(t.map(QPointF(280, 0)), QPointF(280, 0)));
        QVERIFY(near(t.map(QPointF(140, 0)), QPointF(140, 0)));
        // The bottom edge comes toward the viewer: it spreads wider and stays centred.
        const QPointF left = t.map(QPointF(0, 280));
        const QPointF right = t.map(QPointF(280, 280));
        QVERIFY(right.x() - left.x() > 280);
        QVERIFY(std::abs((left.x() + right.x()) / 2 - 140) < 1e-9);
        // With the eye at 280 / 0.45 ≈ 622.2 in front of the edge: a bottom point at depth 280 sin 12°.
        const double d = 280 / 0.45;
        // The depth is about 58.2, so the magnification d / (d - z) is 622.2 / 564.0, about 1.103.
        // The bottom-right corner moves from (280, 280) to about (294.5, 302.2): wider and also
        // lower.
        const double z = 280 * std::sin(12 * M_PI / 180);
        QVERIFY(near(right, QPointF(140 + 140 * d / (d - z), 280 * std::cos(12 * M_PI / 180) * d / (d - z))));
    }

    // Qt's own rotation about the x axis keeps its eye at 1024: an item whose larger side is
    // 1024 × 0.45 must tilt exactly as Qt tilts it.
    void agreesWithQtAtQtsDistance()
    {
        // The larger side sets the viewing distance: 460.8 / 0.45 = 1024. The height of 200 must
        // stay the smaller side for this to hold.
        const QSizeF size(1024 * 0.45, 200);
        const double cx = size.width() / 2;
        QTransform qt;
        qt.rotate(7.5, Qt::XAxis);
        // QTransform products apply the left factor first: the item's middle is moved to x = 0,
        // tilted, then moved back. In the reverse order the vanishing point would lie off centre.
        const QTransform expected = QTransform::fromTranslate(-cx, 0) * qt * QTransform::fromTranslate(cx, 0);
        const QTransform ours = LettingGo::transform(7.5, size);
        for (QPointF p : {QPointF(0, 0), QPointF(460.8, 200), QPointF(17, 123), QPointF(300, -20)})
            QVERIFY(near(ours.map(p), expected.map(p)));
    }

    // The window holds 120 one-minute steps. Starting at F + 90, the steps F + 150 up to F + 7170
    // make 118 entries; adding the start and U gives 120. The final gap is then only 30 seconds.
    void schedule_data()
    {
        QTest::addColumn<Date>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<Date>("second");
        QTest::addColumn<Date>("last");
        const Date F = kSchedule.from;
        const Date U = kSchedule.until;
        QTest::newRow("before the window") << F - 5000 << 1 + 120 + 1 << F << U;
        QTest::newRow("at the window's opening") << F << 120 + 1 << F + 60 << U;
        QTest::newRow("inside") << F + 90 << 1 + 118 + 1 << F + 150 << U;
        QTest::newRow("last minute") << U - 30 << 2 << U << U;
        QTest::newRow("at expiry") << U << 1 << U << U;
        QTest::newRow("after expiry") << U + 10 << 1 << U + 10 << U + 10;
    }
    void schedule()
    {
        QFETCH(Date, start);
        QFETCH(int, count);
        QFETCH(Date, second);
        QFETCH(Date, last);
        const std::vector<Date> entries = kSchedule.entries(start);
        QCOMPARE(int(entries.size()), count);
        QCOMPARE(entries.front(), start);
        // A schedule with a single entry has no second one, so those rows repeat the start in that
        // column.
        QCOMPARE(entries.size() > 1 ? entries[1] : entries[0], second);
        QCOMPARE(entries.back(), last);
        // Strictly rising order also rules out duplicates, such as the start listed twice when it
        // falls exactly on the opening or on expiry.
        for (std::size_t i = 1; i < entries.size(); ++i)
            QVERIFY(entries[i - 1] < entries[i]);
        // Inner steps are a minute apart.
        for (std::size_t i = 2; i + 1 < entries.size(); ++i)
            QCOMPARE(entries[i] - entries[i - 1], 60.0);
    }

    // The first argument is where the schedule starts, the second the moment asked about. The
    // answer is strictly later than that moment: asked at the opening itself, it is one minute on.
    void nextTickNeverRunsOutsideTheWindow()
    {
        const Date start = kSchedule.from - 86400;
        // Before the window: the one tick that opens it.
        QCOMPARE(kSchedule.next(start, start), std::optional<Date>(kSchedule.from));
        QCOMPARE(kSchedule.next(start, kSchedule.from - 1), std::optional<Date>(kSchedule.from));
        QCOMPARE(kSchedule.next(start, kSchedule.from), std::optional<Date>(kSchedule.from + 60));
        QCOMPARE(kSchedule.next(start, kSchedule.until - 1), std::optional<Date>(kSchedule.until));
        // An empty result ends the chain of ticks; a start after expiry gives none either.
        QVERIFY(!kSchedule.next(start, kSchedule.until));
        QVERIFY(!kSchedule.next(kSchedule.until + 5, kSchedule.until + 5));
    }
};

// Dates and QTransform need no window system, so a core application is enough.
QTEST_GUILESS_MAIN(TestLettingGo)
#include "tst_lettinggo.moc"
