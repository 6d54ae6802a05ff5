#include "widgets/support/Skylight.h"

#include <QDateTime>
#include <QTimeZone>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace plinket;
using namespace plinket::Skylight;

Q_DECLARE_METATYPE(plinket::Date)

namespace {

Date utc(int y, int mo, int d, int h, int mi)
{
    return Date(QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()).toSecsSinceEpoch());
}

constexpr double kRad = M_PI / 180;

// The angle between two directions on the sky, degrees, from their altitudes and azimuths.
double separation(Position a, Position b)
{
    const double c = std::sin(a.altitude * kRad) * std::sin(b.altitude * kRad)
                     + std::cos(a.altitude * kRad) * std::cos(b.altitude * kRad) * std::cos((a.azimuth - b.azimuth) * kRad);
    return std::acos(std::clamp(c, -1.0, 1.0)) / kRad;
}

// The same from right ascensions and declinations.
double separation(const PlanetPlace &a, const PlanetPlace &b)
{
    return separation(Position{a.dec, a.ra}, Position{b.dec, b.ra});
}

} // namespace

// Checked against published astronomy rather than against the formulas themselves.
class TestSkylight : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sunAtNoonOfTheSolstice()
    {
        // At 40° N on 2024-06-20 the sun culminates at 90 − 40 + 23.44 = 73.44°, due south.
        Position highest{-90, 0};
        for (int minute = 0; minute < 1440; ++minute) {
            const Position p = sun(40, -75, utc(2024, 6, 20, 0, 0) + minute * 60.0);
            if (p.altitude > highest.altitude)
                highest = p;
        }
        QVERIFY2(std::fabs(highest.altitude - 73.4) <= 0.1, qPrintable(QString::number(highest.altitude)));
        QVERIFY2(std::fabs(highest.azimuth - 180) <= 1, qPrintable(QString::number(highest.azimuth)));
    }

    void sunRisesInTheEastAndSetsInTheWest()
    {
        // New York at the equinox: morning sun in the east, evening sun in the west, night below.
        const Position morning = sun(40.7, -74.0, utc(2024, 3, 20, 13, 0)); // 09:00 EDT
        const Position evening = sun(40.7, -74.0, utc(2024, 3, 20, 22, 0)); // 18:00 EDT
        const Position night = sun(40.7, -74.0, utc(2024, 3, 21, 5, 0));    // 01:00 EDT
        QVERIFY(morning.altitude > 10 && morning.azimuth > 90 && morning.azimuth < 180);
        QVERIFY(evening.altitude > 0 && evening.azimuth > 180 && evening.azimuth < 300);
        QVERIFY(night.altitude < -30);
    }

    void sunAtThePoles_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("azimuth");
        QTest::newRow("north pole") << 90.0 << 180.0;
        QTest::newRow("south pole") << -90.0 << 0.0;
    }
    void sunAtThePoles()
    {
        QFETCH(double, lat);
        QFETCH(double, azimuth);
        for (int hour : {0, 7, 13, 19})
            QCOMPARE(sun(lat, 12, utc(2024, 6, 20, hour, 0)).azimuth, azimuth);
        // The altitude at a pole is the sun's declination: near +23.4 in June in the north.
        QVERIFY(std::fabs(sun(90, 0, utc(2024, 6, 20, 12, 0)).altitude - 23.4) < 0.2);
    }

    void moonPhases_data()
    {
        QTest::addColumn<Date>("at");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<bool>("waxing");
        // Full moon 2024-01-25 17:54 UTC; new moon (the eclipse) 2024-04-08 18:21 UTC.
        QTest::newRow("full") << utc(2024, 1, 25, 17, 54) << 0.99 << 1.0 << false;
        QTest::newRow("three days after full") << utc(2024, 1, 28, 17, 54) << 0.5 << 0.99 << false;
        QTest::newRow("new") << utc(2024, 4, 8, 18, 21) << 0.0 << 0.01 << true;
        QTest::newRow("four days after new") << utc(2024, 4, 12, 18, 21) << 0.05 << 0.5 << true;
    }
    void moonPhases()
    {
        QFETCH(Date, at);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(bool, waxing);
        const Moon m = moon(32.78, -96.80, at);
        QVERIFY2(m.illumination >= minimum && m.illumination <= maximum, qPrintable(QString::number(m.illumination)));
        // Right at full or new the side is a coin toss: only check it away from them.
        if (minimum > 0.01 && maximum < 0.99)
            QCOMPARE(m.isWaxing, waxing);
        QVERIFY(m.distanceKm > 356000 && m.distanceKm < 407000);
    }

    void moonCoversTheSunOverDallas()
    {
        // The total eclipse of 2024-04-08 over Dallas, 18:40 UTC.
        const Date at = utc(2024, 4, 8, 18, 40);
        const Moon m = moon(32.78, -96.80, at);
        const Position s = sun(32.78, -96.80, at);
        QVERIFY2(separation(m.position, s) < 2, qPrintable(QString::number(separation(m.position, s))));
        QVERIFY(s.altitude > 60);
    }

    void moonRefractionAtTheHorizon()
    {
        // Below the horizon the refraction of the horizon is added (about 0.48°), so the altitude
        // reads higher than the geometric one and a moon just below can read as just above.
        // Scan a day for the moon's setting: its altitude crosses zero, never jumps by the
        // refraction back and forth.
        double previous = moon(51.5, 0, utc(2024, 3, 1, 0, 0)).position.altitude;
        for (int minute = 1; minute < 1440; ++minute) {
            const double a = moon(51.5, 0, utc(2024, 3, 1, 0, 0) + minute * 60.0).position.altitude;
            QVERIFY(std::fabs(a - previous) < 0.3);
            previous = a;
        }
        QVERIFY(moon(51.5, 0, utc(2024, 3, 1, 0, 0)).position.azimuth >= 0);
    }

    void greatConjunction()
    {
        // Jupiter and Saturn on 2020-12-21 at 18:00 UTC: about 0.1° apart.
        const auto places = planets(utc(2020, 12, 21, 18, 0));
        QVERIFY2(separation(places[2], places[3]) < 0.5, qPrintable(QString::number(separation(places[2], places[3]))));
        // Venus is the brightest, every magnitude plausible.
        QVERIFY(places[0].mag < -3.5 && places[0].mag > -5);
        QVERIFY(places[2].mag < -1.5 && places[3].mag < 1.5);
        QCOMPARE(places[0].bv, 0.8);
        QCOMPARE(places[1].bv, 1.4);
        for (const auto &p : places)
            QVERIFY(p.ra >= 0 && p.ra < 360 && std::fabs(p.dec) < 30);
    }

    void lightsAboveMinusTwoDegrees()
    {
        // At the north pole a star's altitude is its declination, to the last bit or two: at this
        // moment the declination just below −2 gives an altitude of exactly −2.0, which stays out,
        // while the one above it gives −1.9999999999999996, which is listed.
        const Date at = utc(2024, 1, 1, 0, 0);
        const double onTheLine = -2.0000000000000009;
        const std::vector<Star> fixture{{10, 45, 1.0, 0.5}, {20, onTheLine, 2.0, 0.6}, {30, -1.9, 3.0, 0.7}};
        const auto got = lights(90, 0, at, fixture);
        const auto places = planets(at);
        size_t planetsUp = 0;
        for (const auto &p : places)
            planetsUp += p.dec > -2 ? 1 : 0;
        QCOMPARE(got.size(), 2 + planetsUp);
        QVERIFY(std::fabs(got[0].position.altitude - 45) < 1e-9);
        QCOMPARE(got[0].magnitude, 1.0);
        QCOMPARE(got[0].colorIndex, 0.5);
        QVERIFY(std::fabs(got[1].position.altitude + 1.9) < 1e-9);
        QCOMPARE(got[1].magnitude, 3.0);
        // Planets follow the stars, in their own order.
        size_t next = 2;
        for (const auto &p : places) {
            if (p.dec > -2)
                QCOMPARE(got[next++].magnitude, p.mag);
        }
        for (const auto &light : got)
            QVERIFY(light.position.azimuth >= 0 && light.position.azimuth <= 360);

        const auto above = lights(90, 0, at, {{20, std::nextafter(onTheLine, 0.0), 2.0, 0.6}});
        QVERIFY(!above.empty());
        QCOMPARE(above.front().magnitude, 2.0);
        QVERIFY(above.front().position.altitude > -2 && above.front().position.altitude < -1.999999999);
    }

    void lightsRiseAndSet()
    {
        // Sirius (ra 101.29, dec −16.72) from Paris: up at midnight in January, down at noon.
        const std::vector<Star> sirius{{101.29, -16.72, -1.46, 0.0}};
        const auto midnight = lights(48.85, 2.35, utc(2024, 1, 15, 0, 0), sirius);
        QVERIFY(!midnight.empty());
        QCOMPARE(midnight.front().magnitude, -1.46);
        // It culminated at 90 − 48.85 − 16.72 = 24.43° about an hour before, due south.
        QVERIFY(midnight.front().position.altitude > 21 && midnight.front().position.altitude < 24.43);
        QVERIFY(midnight.front().position.azimuth > 185 && midnight.front().position.azimuth < 205);
        const auto noon = lights(48.85, 2.35, utc(2024, 1, 15, 12, 0), sirius);
        QVERIFY(noon.empty() || noon.front().magnitude != -1.46);
    }

    void readCatalogue_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("stars");
        QTest::newRow("rows of four") << QByteArray(R"({"stars": [[1, 2, 3, 4], [5.5, -6, 7, 0.25]]})") << 2;
        QTest::newRow("other lengths skipped") << QByteArray(R"({"stars": [[1, 2, 3], [1, 2, 3, 4], [1, 2, 3, 4, 5], []]})") << 1;
        QTest::newRow("a string anywhere fails all") << QByteArray(R"({"stars": [[1, 2, 3, 4], [1, 2, "3", 4]]})") << 0;
        QTest::newRow("a null fails all") << QByteArray(R"({"stars": [[1, 2, 3, 4], [1, 2, null, 4]]})") << 0;
        QTest::newRow("a string in a skipped row fails all") << QByteArray(R"({"stars": [[1, 2, 3, 4], ["x"]]})") << 0;
        QTest::newRow("a row that is not a list") << QByteArray(R"({"stars": [[1, 2, 3, 4], 5]})") << 0;
        QTest::newRow("no stars key") << QByteArray(R"({"planets": [[1, 2, 3, 4]]})") << 0;
        QTest::newRow("stars not a list") << QByteArray(R"({"stars": {"a": [1, 2, 3, 4]}})") << 0;
        QTest::newRow("not an object") << QByteArray(R"([[1, 2, 3, 4]])") << 0;
        QTest::newRow("broken JSON") << QByteArray(R"({"stars": [[1, 2, 3, 4])") << 0;
        QTest::newRow("other keys are fine") << QByteArray(R"({"version": 2, "stars": [[1, 2, 3, 4]]})") << 1;
    }
    void readCatalogue()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, stars);
        QTemporaryDir dir;
        QFile file(dir.filePath("stars.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
        file.close();
        const auto got = Skylight::readCatalogue(file.fileName());
        QCOMPARE(int(got.size()), stars);
        if (stars == 2)
            QCOMPARE(got[1], (Star{5.5, -6, 7, 0.25}));
        QVERIFY(Skylight::readCatalogue(dir.filePath("missing.json")).empty());
    }

    void builtInCatalogue()
    {
        // The stars of magnitude 5.5 and brighter with a colour index, right ascension in 0 … 360.
        const auto &stars = catalogue();
        QVERIFY2(stars.size() > 2500 && stars.size() < 3200, qPrintable(QString::number(stars.size())));
        bool sirius = false;
        for (const Star &s : stars) {
            QVERIFY(s.ra >= 0 && s.ra < 360);
            QVERIFY(s.dec >= -90 && s.dec <= 90);
            QVERIFY(s.mag <= 5.5);
            sirius = sirius || (std::fabs(s.ra - 101.29) < 0.1 && std::fabs(s.dec + 16.72) < 0.1 && s.mag < -1);
        }
        QVERIFY(sirius);
        QCOMPARE(&catalogue(), &stars); // read once
        QVERIFY(lights(48.85, 2.35, utc(2024, 1, 15, 0, 0)).size() > 500);
    }
};

QTEST_GUILESS_MAIN(TestSkylight)
#include "tst_skylight.moc"
