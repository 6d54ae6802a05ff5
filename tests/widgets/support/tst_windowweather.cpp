/*
 * Table-driven checks of how a weather reading becomes the ten numbers of a WindowWeather. A code
 * alone gives a full row through fromCode(); from() is then expected to keep that row and replace
 * just the values the reading carries, with low visibility also able to raise the fog. Expected
 * rows are written by position, so they depend on the order of the struct's fields. The last tests
 * pin the result for no reading at all and the agreement of equality with hashing.
 */
#include "widgets/support/WindowWeather.h"

#include <QTest>

#include <cmath>

using namespace plinket;

// Lets the type travel through QTest columns and QFETCH. The macro specialises a Qt template, so
// it has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(plinket::WindowWeather)
Q_DECLARE_METATYPE(plinket::Weather)

namespace {

// Ends each row with wind from 270 degrees at 8 km/h, the result when no wind was measured. The
// arguments follow the field order, so swapping two of them still compiles and silently changes
// the expectation.
WindowWeather row(double low, double mid, double high, double rain, double fog, double snow, double storm, double km)
{
    return {low, mid, high, rain, fog, snow, storm, km, 270, 8};
}

Weather weatherWith(std::int64_t code)
{
    Weather w;
    w.code = code;
    return w;
}

} // namespace

class TestWindowWeather : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fromCode_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<WindowWeather>("expected");
        QTest::newRow("0") << qint64(0) << row(0, 0, 0.05, 0, 0, 0, 0, 30);
        QTest::newRow("1") << qint64(1) << row(0.1, 0.05, 0.2, 0, 0, 0, 0, 30);
        QTest::newRow("2") << qint64(2) << row(0.35, 0.3, 0.3, 0, 0, 0, 0, 25);
        QTest::newRow("3") << qint64(3) << row(0.85, 0.8, 0.4, 0, 0, 0, 0, 18);
        QTest::newRow("45") << qint64(45) << row(0.6, 0, 0, 0, 0.85, 0, 0, 0.4);
        QTest::newRow("48") << qint64(48) << row(0.6, 0, 0, 0, 0.85, 0, 0, 0.4);
        // The printf-style addRow() names each row by its code, so a failure tells which code of
        // the group broke.
        for (int code : {51, 53, 55, 56, 57})
            QTest::addRow("%d", code) << qint64(code) << row(0.9, 0.7, 0, 0.4, 0, 0, 0, 8);
        for (int code : {61, 66, 80})
            QTest::addRow("%d", code) << qint64(code) << row(0.9, 0.8, 0, 0.6, 0, 0, 0, 7);
        for (int code : {63, 81})
            QTest::addRow("%d", code) << qint64(code) << row(0.95, 0.9, 0, 0.8, 0, 0, 0, 5);
        for (int code : {65, 67, 82})
            QTest::addRow("%d", code) << qint64(code) << row(1, 1, 0, 1, 0, 0, 0, 3);
        for (int code : {71, 85})
            QTest::addRow("%d", code) << qint64(code) << row(0.9, 0.7, 0, 0, 0, 0.5, 0, 4);
        for (int code : {73, 77})
            QTest::addRow("%d", code) << qint64(code) << row(0.95, 0.8, 0, 0, 0, 0.75, 0, 2);
        for (int code : {75, 86})
            QTest::addRow("%d", code) << qint64(code) << row(1, 1, 0, 0, 0, 1, 0, 1);
        QTest::newRow("95") << qint64(95) << row(1, 1, 0, 0.8, 0, 0, 0.8, 4);
        QTest::newRow("96") << qint64(96) << row(1, 1, 0, 1, 0, 0, 1, 3);
        QTest::newRow("99") << qint64(99) << row(1, 1, 0, 1, 0, 0, 1, 3);
        // Everything else takes the last row.
        for (qint64 code : {4, 47, 62, 100, -1})
            QTest::addRow("unlisted %lld", static_cast<long long>(code)) << code << row(0.8, 0.6, 0, 0.4, 0, 0, 0, 10);
    }
    void fromCode()
    {
        QFETCH(qint64, code);
        QFETCH(WindowWeather, expected);
        QCOMPARE(WindowWeather::fromCode(code), expected);
    }

    void measured_data()
    {
        QTest::addColumn<Weather>("weather");
        QTest::addColumn<WindowWeather>("expected");

        // 40 % becomes 0.4, while the two layers without a measurement keep code 0's values, 0 and
        // 0.05.
        Weather clouds = weatherWith(0);
        clouds.cloudLow = 40;
        QTest::newRow("measured low cloud over a clear code")
            << clouds << WindowWeather{0.4, 0, 0.05, 0, 0, 0, 0, 30, 270, 8};

        // A measured 0 counts as a measurement: mid cloud falls from code 2's 0.3 to 0.
        Weather over = weatherWith(2);
        over.cloudLow = 120;
        over.cloudMid = 0;
        over.cloudHigh = 55;
        QTest::newRow("cloud cover not clamped") << over << WindowWeather{1.2, 0, 0.55, 0, 0, 0, 0, 25, 270, 8};

        Weather wind = weatherWith(63);
        wind.windDeg = 90;
        wind.windKmh = 31;
        QTest::newRow("measured wind") << wind << WindowWeather{0.95, 0.9, 0, 0.8, 0, 0, 0, 5, 90, 31};

        Weather kilometre = weatherWith(3);
        kilometre.visibilityM = 1000;
        QTest::newRow("1 km keeps the code's fog") << kilometre << WindowWeather{0.85, 0.8, 0.4, 0, 0, 0, 0, 1, 270, 8};

        // 10 m is 0.01 km, raised to the floor of 0.05 km, and the fog goes from code 3's 0 to 1.
        Weather murk = weatherWith(3);
        murk.visibilityM = 10;
        QTest::newRow("10 m: at least 50 m of view, total fog") << murk << WindowWeather{0.85, 0.8, 0.4, 0, 1, 0, 0, 0.05, 270, 8};

        Weather fog = weatherWith(45);
        fog.visibilityM = 5000;
        QTest::newRow("a clear view never lowers fog") << fog << WindowWeather{0.6, 0, 0, 0, 0.85, 0, 0, 5, 270, 8};

        Weather snow = weatherWith(75);
        snow.visibilityM = 600;
        // 0.6 km lies 0.4 km below the 1 km where fog sets in, over a span of 0.8 km. So s = 0.5,
        // and the smoothstep gives 0.25 × 2 = 0.5.
        const double s = 0.4 / 0.8;
        QTest::newRow("600 m: fog halfway") << snow << WindowWeather{1, 1, 0, 0, s * s * (3 - 2 * s), 1, 0, 0.6, 270, 8};
    }
    void measured()
    {
        QFETCH(Weather, weather);
        QFETCH(WindowWeather, expected);
        const WindowWeather got = WindowWeather::from(weather);
        QCOMPARE(got, expected);
        QCOMPARE(qHash(got), qHash(expected));
    }

    void withoutWeatherIsUnknown()
    {
        const WindowWeather got = WindowWeather::from(std::nullopt);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(got, (WindowWeather{0.05, 0.05, 0.2, 0, 0, 0, 0, 30, 270, 8}));
        QCOMPARE(got, WindowWeather::unknown);
    }

    void equalityAndHashCoverEveryField()
    {
        const WindowWeather base{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 8, 90, 12};
        // Written out by hand: a field added to the struct is covered only once its pointer is
        // listed here.
        double WindowWeather::*fields[] = {&WindowWeather::cloudLow, &WindowWeather::cloudMid, &WindowWeather::cloudHigh,
                                           &WindowWeather::rain, &WindowWeather::fog, &WindowWeather::snow,
                                           &WindowWeather::storm, &WindowWeather::visibilityKm,
                                           &WindowWeather::windFromDeg, &WindowWeather::windKmh};
        for (auto field : fields) {
            WindowWeather changed = base;
            changed.*field += 1;
            QVERIFY(changed != base);
            QVERIFY(qHash(changed) != qHash(base));
        }
        // Zero of either sign: equal, and hashed alike.
        WindowWeather zero = base;
        zero.rain = 0.0;
        WindowWeather negativeZero = base;
        // -0.0 == 0.0 holds although their bits differ, so a hash over the raw bytes would give
        // equal values different hashes.
        negativeZero.rain = -0.0;
        QCOMPARE(zero, negativeZero);
        QCOMPARE(qHash(zero, 7), qHash(negativeZero, 7));
    }
};

// Needs no GUI application, as nothing here paints. The .moc include below is required because the
// Q_OBJECT class lives in a source file.
QTEST_GUILESS_MAIN(TestWindowWeather)
#include "tst_windowweather.moc"
