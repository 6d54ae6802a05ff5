/*
 * Checks the key that names a city view, made of a place, a whole-degree heading and a wide flag,
 * together with the sphere arithmetic behind it. A heading given as a number is wrapped into 0 to
 * 359. One taken from a second place is the bearing toward it, rounded to a degree, unless that
 * place is absent or within 3000 m, when the key falls back to 250. Many rows sit right at a
 * limit, and two helpers build places to order so that the limit is hit to the last digit.
 */
#include "widgets/cityview/CityViewKey.h"

#include "support/PlaceSamples.h"

#include <QTest>

#include <cmath>

using namespace plinket;

// Lets these types serve as test data columns. The macro has to stand at global scope, outside any
// namespace.
Q_DECLARE_METATYPE(plinket::Here)
Q_DECLARE_METATYPE(std::optional<plinket::Here>)

namespace {

// Latitude comes first, so at(0, 5) lies east of at(0, 0) and at(-5, 0) lies south of it.
Here at(double lat, double lon) { return test::hereAt(lat, lon); }

// The northernmost latitude due north of (0, 0) that is still within `metres`: the next double up
// is beyond it.
double edgeNorth(double metres)
{
    // One degree north is about 111 km, so this bracket only holds for smaller limits. From here
    // on `lo` stays within the limit and `hi` beyond it; for 3000 m they close in on about
    // 0.02698°.
    double lo = 0, hi = 1;
    while (std::nextafter(lo, hi) < hi) {
        const double mid = lo + (hi - lo) / 2;
        // A midpoint that rounds onto an end would leave the bracket unchanged and the loop
        // without progress.
        if (mid == lo || mid == hi)
            break;
        (CityViewKey::distance(at(0, 0), at(mid, 0)) <= metres ? lo : hi) = mid;
    }
    return lo;
}

} // namespace

class TestCityViewKey : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void headingIsNormalised_data()
    {
        QTest::addColumn<qint64>("heading");
        QTest::addColumn<int>("normalised");
        QTest::newRow("360") << qint64(360) << 0;
        QTest::newRow("-90") << qint64(-90) << 270;
        QTest::newRow("725") << qint64(725) << 5;
        // The remainder is already 0, so adding a full turn to it would give 360, which is out of
        // range.
        QTest::newRow("-720") << qint64(-720) << 0;
        QTest::newRow("359") << qint64(359) << 359;
        QTest::newRow("-1") << qint64(-1) << 359;
        // The lowest 64-bit number leaves a remainder of -8, and 360 - 8 = 352. Cutting it to 32
        // bits first would give 0, and negating it would overflow. It is written as a subtraction
        // because its digits alone do not fit a signed literal.
        QTest::newRow("64-bit") << qint64(-9223372036854775807LL - 1) << 352;
    }
    void headingIsNormalised()
    {
        QFETCH(qint64, heading);
        QFETCH(int, normalised);
        const CityViewKey key(48.85, 2.35, heading, false);
        QCOMPARE(key.heading, normalised);
        QCOMPARE(key.lat, 48.85);
        QCOMPARE(key.lon, 2.35);
    }

    void equalityAndHash()
    {
        const CityViewKey plus(0.0, 10, 90, false);
        const CityViewKey minus(-0.0, 10, 90, false);
        QCOMPARE(plus, minus);
        // Equal keys must hash alike or a hash lookup would miss them. 0.0 and -0.0 compare equal
        // although their bits differ.
        QCOMPARE(qHash(plus, 3), qHash(minus, 3));
        QVERIFY(CityViewKey(0.0, -0.0, 90, true) == CityViewKey(0.0, 0.0, 450, true));
        QCOMPARE(qHash(CityViewKey(0.0, -0.0, 90, true)), qHash(CityViewKey(0.0, 0.0, 450, true)));
        QVERIFY(plus != CityViewKey(0.0, 10, 90, true));
        QVERIFY(plus != CityViewKey(0.0, 10, 91, false));
        QVERIFY(plus != CityViewKey(0.0, 10.5, 90, false));
        // Hashes of unequal keys may collide in general; this pins one pair that differs in the
        // wide flag alone.
        QVERIFY(qHash(plus) != qHash(CityViewKey(0.0, 10, 90, true)));
    }

    void shots()
    {
        QCOMPARE(CityViewKey(1, 2, 3, true).shot(), CityCamera::whole);
        QCOMPARE(CityViewKey(1, 2, 3, false).shot(), CityCamera::pane);
        QCOMPARE(CityCamera::pane, (CityCamera::Shot{1500, 1700, -6, 56}));
        QCOMPARE(CityCamera::whole, (CityCamera::Shot{2600, 1600, -4, 46}));
        QCOMPARE(CityCamera::pane.aspect(), 1500.0 / 1700.0);
        // Both sky pitches equal half the shot's field of view less one degree: 46 / 2 - 1 = 22
        // and 56 / 2 - 1 = 27.
        QCOMPARE(CityCamera::whole.skyPitch(), 22.0);
        QCOMPARE(CityCamera::pane.skyPitch(), 27.0);
        QCOMPARE(CityCamera::height, 40.0);
        QCOMPARE(CityCamera::quality(), (CityCamera::Quality{2.0, 8.0}));
    }

    // Distances and bearings against values worked out independently of the formula's code.
    void distanceAndBearing_data()
    {
        QTest::addColumn<Here>("from");
        QTest::addColumn<Here>("to");
        QTest::addColumn<double>("metres");
        QTest::addColumn<double>("bearing");
        // One degree of a meridian on a sphere of 6,371 km: π × 12,742,000 / 360 m.
        QTest::newRow("one degree north") << at(0, 0) << at(1, 0) << 111194.92664455873 << 0.0;
        QTest::newRow("one degree east on the equator") << at(0, 0) << at(0, 1) << 111194.92664455873 << 90.0;
        QTest::newRow("due south") << at(10, 20) << at(5, 20) << 5 * 111194.92664455873 << 180.0;
        QTest::newRow("due west") << at(0, 20) << at(0, 19) << 111194.92664455873 << 270.0;
        // London to Paris: about 343.5 km, first heading about 148°.
        QTest::newRow("London to Paris") << at(51.5074, -0.1278) << at(48.8566, 2.3522) << 343.56e3 << 148.1;
        QTest::newRow("the same place") << at(40, 40) << at(40, 40) << 0.0 << 0.0;
        // Half the sphere's circumference, about 20,015 km. At this extreme rounding can push the
        // argument of an arc function just past 1, which would turn the distance into NaN.
        QTest::newRow("antipodes clamp") << at(0, 0) << at(0, 180) << M_PI * 6371000 << 90.0;
    }
    void distanceAndBearing()
    {
        QFETCH(Here, from);
        QFETCH(Here, to);
        QFETCH(double, metres);
        QFETCH(double, bearing);
        // Allows two parts in ten thousand, about 69 m between London and Paris; the floor of a
        // millionth of a metre is for the row whose distance is 0.
        QVERIFY2(std::fabs(CityViewKey::distance(from, to) - metres) <= std::max(1e-6, metres * 2e-4),
                 qPrintable(QString::number(CityViewKey::distance(from, to), 'g', 17)));
        const double got = CityViewKey::bearing(from, to);
        QVERIFY(got >= 0 && got < 360);
        // The difference is not wrapped, so 359.99 where 0 is expected fails.
        QVERIFY2(std::fabs(got - bearing) < 0.1, qPrintable(QString::number(got, 'g', 17)));
    }

    void keyTowardAnotherPlace_data()
    {
        QTest::addColumn<Here>("here");
        QTest::addColumn<std::optional<Here>>("toward");
        QTest::addColumn<int>("heading");
        QTest::newRow("no other place") << at(10, 10) << std::optional<Here>() << 250;
        QTest::newRow("far, due east") << at(0, 0) << std::optional<Here>(at(0, 5)) << 90;
        QTest::newRow("far, due south") << at(0, 0) << std::optional<Here>(at(-5, 0)) << 180;
        QTest::newRow("London toward Paris rounds") << at(51.5074, -0.1278) << std::optional<Here>(at(48.8566, 2.3522)) << 148;
        // 0.02° is about 2224 m, inside the limit, so the bearing of 0 is ignored.
        QTest::newRow("within 3000 m") << at(0, 0) << std::optional<Here>(at(0.02, 0)) << 250;
        const double edge = edgeNorth(3000);
        // The limit itself still counts as near; the next double up, in the row below, is far and
        // takes the bearing of 0.
        QTest::newRow("exactly at the edge") << at(0, 0) << std::optional<Here>(at(edge, 0)) << 250;
        QTest::newRow("just past the edge") << at(0, 0) << std::optional<Here>(at(std::nextafter(edge, 1.0), 0)) << 0;
    }
    void keyTowardAnotherPlace()
    {
        QFETCH(Here, here);
        QFETCH(std::optional<Here>, toward);
        QFETCH(int, heading);
        const CityViewKey key(here, toward);
        QCOMPARE(key.heading, heading);
        QCOMPARE(key.lat, here.lat);
        QCOMPARE(key.lon, here.lon);
        QVERIFY(!key.wide);
        // Works because no far row has a bearing that rounds to 250; a new row must keep it so.
        if (toward)
            QCOMPARE(CityViewKey::areTogether(here, *toward), heading == 250);
    }

    void bearingRounding_data()
    {
        // Bearings a hair either side of a half: the construction below is good to about 1e-12°,
        // so an exact half cannot be made from two places.
        QTest::addColumn<double>("bearing");
        QTest::addColumn<int>("heading");
        // Rounding gives 360 first, so the wrap has to come after it.
        QTest::newRow("359.6 wraps to 0") << 359.6 << 0;
        QTest::newRow("0.4") << 0.4 << 0;
        QTest::newRow("just above 180.5") << 180.5000001 << 181;
        QTest::newRow("just below 180.5") << 180.4999999 << 180;
        QTest::newRow("89.5") << 89.5 << 90;
        QTest::newRow("270.49") << 270.49 << 270;
    }
    void bearingRounding()
    {
        QFETCH(double, bearing);
        QFETCH(int, heading);
        // From the equator, the initial bearing toward (lat2, Δlon) is atan2(sin Δlon cos lat2,
        // sin lat2); a place 1000 km away along that bearing has lat2 = asin(cos b sin δ) and
        // Δlon = atan2(sin b sin δ, cos δ) for the angular distance δ.
        const double b = bearing * M_PI / 180;
        // About 0.157 radians. The distance must stay above 3000 m, or the key would ignore the
        // bearing and take 250.
        const double delta = 1000e3 / 6371e3;
        const double lat2 = std::asin(std::cos(b) * std::sin(delta)) * 180 / M_PI;
        const double dLon = std::atan2(std::sin(b) * std::sin(delta), std::cos(delta)) * 180 / M_PI;
        const Here from = at(0, 0);
        const Here to = at(lat2, dLon);
        // Checks the construction before the rounding. The closest rows lie 1e-7° from a half, so
        // an error below 1e-9° cannot carry one across.
        QVERIFY(std::fabs(CityViewKey::bearing(from, to) - bearing) < 1e-9);
        QCOMPARE(CityViewKey(from, to).heading, heading);
    }

    void togetherKey()
    {
        const Here h = at(-33.86, 151.2);
        const CityViewKey key = CityViewKey::together(h);
        // The same heading as the fallback for a near place, but wide, so the two keys stay
        // unequal and name different shots.
        QCOMPARE(key, CityViewKey(-33.86, 151.2, 250, true));
        QVERIFY(key.wide);
    }
};

// Runs without a display, since keys and their arithmetic need no GUI application.
QTEST_GUILESS_MAIN(TestCityViewKey)
#include "tst_cityviewkey.moc"
