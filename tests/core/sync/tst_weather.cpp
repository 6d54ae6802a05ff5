/*
 * Pins down a weather sample's behaviour: which sky a code and the daylight flag give, how
 * temperatures convert, when a sample goes stale and how it is written to and read from JSON. The
 * slots with a partner ending in _data run once per row of that partner's table, and Qt Test fills
 * the table first. Each run builds the samples it needs from scratch, so rows share no state. The
 * JSON tests compare exact text on the way out and exact error kinds on the way in, so a change of
 * key order, number format or error kind shows here.
 */
#include "core/sync/Weather.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace plinket;
using Kind = WireError::Kind;

class TestWeather : public QObject {
    Q_OBJECT
private slots:
    void skyOfCodes_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("night");
        QTest::newRow("0") << qint64(0) << "clear" << "night";
        QTest::newRow("1") << qint64(1) << "clear" << "night";
        // The braces hold plain ints, and the loop variable widens them: the %lld in the row name
        // and the qint64 column both need a 64-bit value.
        for (qint64 code : {2, 3})
            QTest::addRow("%lld", code) << code << "cloud" << "cloud";
        for (qint64 code : {45, 48})
            QTest::addRow("%lld", code) << code << "fog" << "fog";
        for (qint64 code : {71, 73, 75, 77, 85, 86})
            QTest::addRow("%lld", code) << code << "snow" << "snow";
        for (qint64 code : {95, 96, 99})
            QTest::addRow("%lld", code) << code << "storm" << "storm";
        // Rain is also the answer for codes outside the other groups. Several rows sit right
        // beside those groups, such as 44 and 46 around 45, or 84 and 87 around 85 and 86, so
        // matching by range instead of by exact code would fail. Even 100 and -1 must give a sky,
        // not an error.
        for (qint64 code : {51, 53, 55, 56, 57, 61, 63, 65, 66, 67, 80, 81, 82, 4, 44, 46, 72, 74, 76, 78, 84, 87, 94, 97, 98,
                            100, -1})
            QTest::addRow("%lld", code) << code << "rain" << "rain";
    }
    void skyOfCodes()
    {
        QFETCH(qint64, code);
        QFETCH(QString, day);
        QFETCH(QString, night);
        QCOMPARE(toString(skyFor(code, true)), day);
        QCOMPARE(toString(skyFor(code, false)), night);
        // The member must hand its own code and isDay to the same rule: with code 0 and isDay
        // false it has to say "night", not "clear".
        Weather w;
        w.code = code;
        w.isDay = false;
        QCOMPARE(toString(w.sky()), night);
    }

    void skyRawValues()
    {
        QStringList texts;
        for (Sky s : allCases<Sky>())
            texts << toString(s);
        // The comparison is ordered, so adding, renaming or moving a case of Sky fails here.
        QCOMPARE(texts, (QStringList{"clear", "cloud", "rain", "night", "fog", "snow", "storm"}));
        // Lookup by text is case-sensitive: "clear" is a case, "Clear" gives none.
        QVERIFY(!enumFromString<Sky>(u"Clear"));
    }

    void fahrenheit_data()
    {
        QTest::addColumn<double>("celsius");
        QTest::addColumn<double>("fahrenheit");
        QTest::newRow("freezing") << 0.0 << 32.0;
        QTest::newRow("boiling") << 100.0 << 212.0;
        QTest::newRow("minus 40") << -40.0 << -40.0;
        // 21.5 * 9 / 5 = 38.7, and 38.7 + 32 = 70.7, a value with no exact binary form, so it
        // shows rounding differences that the whole-number rows would hide.
        QTest::newRow("21.5") << 21.5 << 70.7;
    }
    void fahrenheit()
    {
        QFETCH(double, celsius);
        QFETCH(double, fahrenheit);
        Weather w;
        w.tempC = celsius;
        // QCOMPARE treats doubles as equal when they are merely close, so == is used to demand the
        // exact value. On failure, 17 significant digits are enough to tell two neighbouring
        // doubles apart.
        QVERIFY2(w.temperature(TemperatureUnit::fahrenheit) == fahrenheit,
                 qPrintable(QString::number(w.temperature(TemperatureUnit::fahrenheit), 'g', 17)));
        QCOMPARE(Weather::convert(celsius, TemperatureUnit::celsius), celsius);
        QCOMPARE(w.temperature(TemperatureUnit::celsius), celsius);
    }

    void isStale_data()
    {
        QTest::addColumn<double>("age");
        QTest::addColumn<bool>("stale");
        // The limit is 3 * 3600 = 10800 seconds and still counts as fresh; staleness begins just
        // beyond it.
        QTest::newRow("exactly three hours") << 10800.0 << false;
        QTest::newRow("a millisecond more") << 10800.001 << true;
        // A sample dated after the current time has a negative age. It is fresh however large the
        // gap, so the check must not use the absolute difference.
        QTest::newRow("sampled in the future") << -50000.0 << false;
        QTest::newRow("fresh") << 60.0 << false;
    }
    void isStale()
    {
        QFETCH(double, age);
        QFETCH(bool, stale);
        Weather w;
        w.sampledAt = Date(1700000000);
        QCOMPARE(w.isStale(w.sampledAt + age), stale);
    }

    void jsonWithEveryField()
    {
        Weather w;
        w.tempC = 21.5;
        w.feelsC = 20;
        w.code = 3;
        w.isDay = true;
        w.hiC = 24.25;
        w.loC = -1.5;
        w.cloudLow = 10;
        w.cloudMid = 20;
        w.cloudHigh = 30.5;
        w.visibilityM = 24000;
        w.windDeg = 270;
        w.windKmh = 12.5;
        // Dates are built from seconds but travel as whole milliseconds: 1700000000.123 becomes
        // 1700000000123 in the text below.
        w.sampledAt = Date(1700000000.123);
        const std::string text = Wire::encode(w);
        QCOMPARE(text, std::string("{\"tempC\":21.5,\"feelsC\":20,\"code\":3,\"isDay\":true,\"hiC\":24.25,\"loC\":-1.5,"
                                   "\"cloudLow\":10,\"cloudMid\":20,\"cloudHigh\":30.5,\"visibilityM\":24000,\"windDeg\":270,"
                                   "\"windKmh\":12.5,\"sampledAt\":1700000000123}"));
        QCOMPARE(Wire::decode<Weather>(text), w);
    }

    void jsonWithOnlyRequiredKeys()
    {
        // Key order does not matter when reading, an unknown key is ignored, and null counts the
        // same as a missing optional.
        const std::string text = "{\"isDay\":false,\"sampledAt\":1000,\"code\":61,\"tempC\":-2,\"feelsC\":null,\"extra\":1}";
        const Weather w = Wire::decode<Weather>(text);
        QVERIFY(!w.feelsC && !w.hiC && !w.loC && !w.cloudLow && !w.cloudMid && !w.cloudHigh && !w.visibilityM && !w.windDeg
                && !w.windKmh);
        QCOMPARE(w.tempC, -2.0);
        QCOMPARE(w.code, qint64(61));
        QCOMPARE(w.sampledAt, Date(1));
        // Empty optionals are left out when writing, so the null feelsC does not come back, and
        // the keys return to their fixed order.
        QCOMPARE(Wire::encode(w), std::string("{\"tempC\":-2,\"code\":61,\"isDay\":false,\"sampledAt\":1000}"));
    }

    void malformedJson_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<WireError::Kind>("kind");
        QTest::newRow("no isDay") << "{\"tempC\":1,\"code\":0,\"sampledAt\":0}" << Kind::keyNotFound;
        QTest::newRow("no sampledAt") << "{\"tempC\":1,\"code\":0,\"isDay\":true}" << Kind::keyNotFound;
        QTest::newRow("no tempC") << "{\"code\":0,\"isDay\":true,\"sampledAt\":0}" << Kind::keyNotFound;
        // 0.5 is a number, so the type fits but the value cannot be a whole code: hence
        // dataCorrupted and not typeMismatch.
        QTest::newRow("fractional code") << "{\"tempC\":1,\"code\":0.5,\"isDay\":true,\"sampledAt\":0}" << Kind::dataCorrupted;
        // Being optional excuses a missing or null key only; a present value of the wrong type
        // still fails the whole decode.
        QTest::newRow("optional of the wrong type") << "{\"tempC\":1,\"code\":0,\"isDay\":true,\"sampledAt\":0,\"hiC\":\"x\"}"
                                                    << Kind::typeMismatch;
    }
    void malformedJson()
    {
        QFETCH(QString, text);
        QFETCH(WireError::Kind, kind);
        QVERIFY(test::throwsWire([&] { Wire::decode<Weather>(text.toStdString()); }, kind));
    }
};

QTEST_GUILESS_MAIN(TestWeather)
#include "tst_weather.moc"
