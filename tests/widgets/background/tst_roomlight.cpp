/*
 * Checks how RoomLight turns the sun's altitude and the weather into a room colour, a day factor
 * and a lamp level. Table rows feed altitudes straight into forSun and lampForAltitude, which
 * tests their curves without a place or a time. The tests of throughView and lamp start one level
 * higher, from a place and an instant, and the last test joins both levels by comparing lamp with
 * lampForAltitude at the altitude Skylight reports. Instants are built in UTC and lamp is handed
 * its time zone, so the hour rule does not hang on the machine's own zone.
 */
#include "widgets/background/RoomLight.h"

#include "widgets/support/Skylight.h"

#include <QDateTime>
#include "support/PlaceSamples.h"

#include <QTest>

#include <cmath>

using namespace plinket;

// Registered with Qt's meta-type system because these types travel through test data columns and
// QFETCH.
Q_DECLARE_METATYPE(plinket::WindowWeather)
Q_DECLARE_METATYPE(plinket::BoardPresence)
Q_DECLARE_METATYPE(plinket::Date)

namespace {

using Color = std::array<float, 3>;

WindowWeather clearSky()
{
    WindowWeather w = WindowWeather::fromCode(0);
    w.cloudHigh = 0;
    return w;
}

// Low cloud, mid cloud and fog are fractions of full cover, and high cloud stays 0 from clearSky,
// so a row's greying comes from these three values alone.
WindowWeather with(double low, double mid, double fog)
{
    WindowWeather w = clearSky();
    w.cloudLow = low;
    w.cloudMid = mid;
    w.fog = fog;
    return w;
}

Date utc(int y, int mo, int d, int h, int mi)
{
    // The hour must stay within 0 to 23, because QTime(25, 0) is invalid. To pass midnight, add
    // seconds to the result.
    return Date(QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()).toSecsSinceEpoch());
}

Here placeAt(double lat, double lon) { return test::hereAt(lat, lon); }

} // namespace

class TestRoomLight : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void forSun_data()
    {
        QTest::addColumn<double>("altitude");
        QTest::addColumn<WindowWeather>("weather");
        QTest::addColumn<double>("red");
        QTest::addColumn<double>("green");
        QTest::addColumn<double>("blue");
        QTest::addColumn<double>("day");
        const WindowWeather clear = clearSky();
        QTest::newRow("high sun") << 45.0 << clear << 1.00 << 0.98 << 0.95 << 1.0;
        QTest::newRow("exactly the first key") << 30.0 << clear << 1.00 << 0.98 << 0.95 << 1.0;
        // Colour is linear between neighbouring keys: green is midway between 0.92 and 0.76, so
        // 0.84. Day follows a smoothstep from −8° to 6° instead: at 5°, t = 13/14 and 3t² − 2t³ =
        // 0.98542.
        QTest::newRow("halfway between 8 and 2") << 5.0 << clear << 1.00 << 0.84 << 0.675 << 0.98542274;
        QTest::newRow("exactly 2") << 2.0 << clear << 1.00 << 0.76 << 0.55 << 0.80174927;
        QTest::newRow("between -6 and -12") << -9.0 << clear << 0.47 << 0.46 << 0.65 << 0.0;
        QTest::newRow("exactly the last key") << -18.0 << clear << 0.22 << 0.24 << 0.40 << 0.0;
        QTest::newRow("deep night") << -25.0 << clear << 0.22 << 0.24 << 0.40 << 0.0;
        QTest::newRow("day at -1 is half") << -1.0 << clear << 0.9625 << 0.655 << 0.55 << 0.5;
        // Overcast: grey 0.3 + 0.588 + 0.095 = 0.983; each channel moves 60 % toward it.
        QTest::newRow("low cloud 1") << 45.0 << with(1, 0, 0) << 0.9898 << 0.9818 << 0.9698 << 1.0;
        QTest::newRow("mid cloud counts 0.8") << 45.0 << with(0, 1, 0) << 1 + (0.983 - 1) * 0.48 << 0.98 + (0.983 - 0.98) * 0.48
                                              << 0.95 + (0.983 - 0.95) * 0.48 << 1.0;
        // The larger cover wins and the two are not added: fog 0.5 beats low cloud 0.2, giving 0.5
        // × 0.6 = 0.3. A sum would give 0.7 × 0.6 = 0.42.
        QTest::newRow("fog counts whole") << 45.0 << with(0.2, 0, 0.5) << 1 + (0.983 - 1) * 0.3 << 0.98 + (0.983 - 0.98) * 0.3
                                          << 0.95 + (0.983 - 0.95) * 0.3 << 1.0;
        // A measured cover above 100 % is not clamped: the move overshoots past the grey.
        QTest::newRow("cover of 1.5") << 45.0 << with(1.5, 0, 0) << 1 + (0.983 - 1) * 0.9 << 0.98 + (0.983 - 0.98) * 0.9
                                      << 0.95 + (0.983 - 0.95) * 0.9 << 1.0;
    }
    void forSun()
    {
        QFETCH(double, altitude);
        QFETCH(WindowWeather, weather);
        QFETCH(double, red);
        QFETCH(double, green);
        QFETCH(double, blue);
        QFETCH(double, day);
        const RoomLight light = RoomLight::forSun(altitude, weather);
        const Color expected{float(red), float(green), float(blue)};
        // Colours are floats while the table holds doubles, so each channel is compared within a
        // small tolerance.
        for (int c = 0; c < 3; ++c)
            QVERIFY2(std::fabs(light.color[c] - expected[c]) < 1e-5,
                     qPrintable(QStringLiteral("channel %1: %2").arg(c).arg(light.color[c], 0, 'g', 9)));
        QVERIFY2(std::fabs(light.day - day) < 1e-6, qPrintable(QString::number(light.day)));
    }

    void keysAreExactAtTheirAltitudes()
    {
        // Compared without a tolerance of its own, so a clear sky must add no grey and blending
        // must land on the key's colour at its altitude.
        for (const auto &key : RoomLight::keys)
            QCOMPARE(RoomLight::forSun(key.altitude, clearSky()).color, key.color);
    }

    void curtain()
    {
        const RoomLight light = RoomLight::throughCurtain(0.25);
        QCOMPARE(light.color, (Color{0.96f, 0.94f, 0.90f}));
        // Day is what the argument leaves over: 1 − 0.25 = 0.75.
        QCOMPARE(light.day, 0.75f);
    }

    void throughViewUsesThePlacesSunAndWeather()
    {
        // Noon and midnight in Lisbon at midsummer, without weather (the unknown sky).
        Here lisbon = placeAt(38.72, -9.14);
        const RoomLight noon = RoomLight::throughView(lisbon, utc(2024, 6, 21, 13, 0));
        QCOMPARE(noon.day, 1.0f);
        QVERIFY(noon.color[2] > 0.94f);
        const RoomLight night = RoomLight::throughView(lisbon, utc(2024, 6, 21, 1, 0));
        QCOMPARE(night.day, 0.0f);
        QVERIFY(night.color[2] < 0.6f && night.color[0] < 0.4f);
        // Fog in the weather greys the noon light.
        Weather fog;
        fog.code = 45;
        lisbon.weather = fog;
        const RoomLight foggy = RoomLight::throughView(lisbon, utc(2024, 6, 21, 13, 0));
        // Fog pulls every channel toward one grey that lies between red and blue, so the warm noon
        // light loses red and gains blue.
        QVERIFY(foggy.color[0] < noon.color[0]);
        QVERIFY(foggy.color[2] > noon.color[2]);
    }

    void lampForAltitude_data()
    {
        QTest::addColumn<double>("altitude");
        QTest::addColumn<double>("lamp");
        QTest::newRow("sun up") << 10.0 << 0.0;
        QTest::newRow("exactly 2") << 2.0 << 0.0;
        QTest::newRow("-4 is half") << -4.0 << 0.5;
        QTest::newRow("exactly -10") << -10.0 << 1.0;
        QTest::newRow("deep night") << -40.0 << 1.0;
        // Smoothstep from 2° down to −10°: at −1°, t = 3/12 = 0.25, and 3t² − 2t³ = 0.1875 −
        // 0.03125 = 0.15625.
        QTest::newRow("eased") << -1.0 << 0.15625;
    }
    void lampForAltitude()
    {
        QFETCH(double, altitude);
        QFETCH(double, lamp);
        QCOMPARE(RoomLight::lampForAltitude(altitude), lamp);
    }

    void lamp_data()
    {
        QTest::addColumn<BoardPresence>("presence");
        QTest::addColumn<Date>("at");
        QTest::addColumn<double>("lamp");
        BoardPresence nobody = BoardPresence::empty();
        nobody.me = PartnerID::a;
        // Without my place: the hour in this computer's zone (Tokyo, UTC+9, chosen by the test).
        QTest::newRow("18:59 local") << nobody << utc(2024, 3, 1, 9, 59) << 0.0;
        QTest::newRow("19:00 local") << nobody << utc(2024, 3, 1, 10, 0) << 1.0;
        QTest::newRow("06:59 local") << nobody << utc(2024, 2, 29, 21, 59) << 1.0;
        QTest::newRow("07:00 local") << nobody << utc(2024, 2, 29, 22, 0) << 0.0;
        // The partner's place does not light my lamp.
        BoardPresence theirs = nobody;
        theirs.here[PartnerID::b] = placeAt(38.72, -9.14);
        // It is 19:00 in Tokyo but daytime in Lisbon, so using the partner's place by mistake
        // would give 0 here.
        QTest::newRow("only their place") << theirs << utc(2024, 3, 1, 10, 0) << 1.0;
        // Without me, no place counts either.
        BoardPresence unpaired = theirs;
        unpaired.me.reset();
        unpaired.here[PartnerID::a] = placeAt(38.72, -9.14);
        QTest::newRow("no me") << unpaired << utc(2024, 3, 1, 9, 59) << 0.0;
        // With my place: its sun. Lisbon at 13:00 UTC in June is day, at 01:00 night.
        BoardPresence mine = nobody;
        mine.here[PartnerID::a] = placeAt(38.72, -9.14);
        QTest::newRow("my place at noon") << mine << utc(2024, 6, 21, 13, 0) << 0.0;
        // 10:00 plus 15 hours is 01:00 UTC on 22 June.
        QTest::newRow("my place at night") << mine << utc(2024, 6, 21, 10, 0) + 15 * 3600.0 << 1.0;
    }
    void lamp()
    {
        QFETCH(BoardPresence, presence);
        QFETCH(Date, at);
        QFETCH(double, lamp);
        QCOMPARE(RoomLight::lamp(presence, at, QTimeZone("Asia/Tokyo")), lamp);
    }

    void lampFollowsMySunThroughDusk()
    {
        // At Lisbon dusk the lamp eases on between the sun at 2° and at −10°.
        BoardPresence mine = BoardPresence::empty();
        mine.me = PartnerID::b;
        mine.here[PartnerID::b] = placeAt(38.72, -9.14);
        bool seenBetween = false;
        for (int minute = 0; minute < 180; minute += 5) {
            const Date at = utc(2024, 6, 21, 19, 30) + minute * 60.0;
            const double expected = RoomLight::lampForAltitude(Skylight::sun(38.72, -9.14, at).altitude);
            // The zone is UTC and the samples start at 19:30, when the hour rule would already
            // give 1. Agreement therefore shows that my place overrides the hour.
            QCOMPARE(RoomLight::lamp(mine, at, QTimeZone::utc()), expected);
            // Without a value strictly between off and on, the comparison could pass on samples
            // that never reach the eased part.
            seenBetween = seenBetween || (expected > 0.05 && expected < 0.95);
        }
        QVERIFY(seenBetween);
    }
};

QTEST_GUILESS_MAIN(TestRoomLight)
#include "tst_roomlight.moc"
