/*
 * Checks the short texts made for clocks, zones, temperatures and weather codes against tables of
 * expected strings. A slot ending in _data fills the rows, and QTest then runs the slot of the
 * same name once for each row, which fetches its columns by name. Date, zone, locale and unit are
 * passed in explicitly, so the results don't follow the settings of the computer running the
 * tests. Zone offsets and abbreviations still come from the time zone data that Qt finds.
 */
#include "widgets/support/TimezonesFormatting.h"

#include <QDateTime>
#include <QTest>

#include <cmath>
#include <limits>

using namespace plinket;
namespace TF = plinket::TimezonesFormatting;

// Test columns are stored as QVariant, so a type of our own must be known to the meta-type system
// before addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(plinket::Date)
Q_DECLARE_METATYPE(plinket::TemperatureUnit)

namespace {

// Reads the fields as UTC, so that a row means the same instant on every computer. The seconds are
// zero; a test that needs some adds them to the result.
Date utc(int y, int mo, int d, int h, int mi)
{
    return Date(QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()).toSecsSinceEpoch());
}

} // namespace

class TestTimezonesFormatting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clock_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<Date>("at");
        QTest::addColumn<QString>("time");
        // Empty in the 24-hour rows, where the reading has no am or pm at all.
        QTest::addColumn<QString>("meridiem");

        // 12-hour habit: midnight and noon are 12, the words are our own lower-case ones.
        QTest::newRow("12h just after midnight") << "en_US" << QByteArray("UTC") << utc(2024, 3, 1, 0, 5) << "12:05" << "am";
        QTest::newRow("12h noon") << "en_US" << QByteArray("UTC") << utc(2024, 3, 1, 12, 0) << "12:00" << "pm";
        QTest::newRow("12h afternoon") << "en_US" << QByteArray("UTC") << utc(2024, 3, 1, 13, 7) << "1:07" << "pm";
        QTest::newRow("12h before noon") << "en_US" << QByteArray("UTC") << utc(2024, 3, 1, 11, 59) << "11:59" << "am";
        // 24-hour habit: no leading zero on the hour.
        QTest::newRow("24h just after midnight") << "de_DE" << QByteArray("UTC") << utc(2024, 3, 1, 0, 5) << "0:05" << "";
        QTest::newRow("24h morning") << "de_DE" << QByteArray("UTC") << utc(2024, 3, 1, 9, 30) << "9:30" << "";
        QTest::newRow("24h last minute") << "de_DE" << QByteArray("UTC") << utc(2024, 3, 1, 23, 59) << "23:59" << "";
        // The zone, with its daylight saving, decides the hour.
        QTest::newRow("Berlin winter") << "de_DE" << QByteArray("Europe/Berlin") << utc(2024, 1, 15, 12, 0) << "13:00" << "";
        // Berlin is one hour ahead of UTC in January and two in July, so the same 12:00 UTC reads
        // 13:00 and 14:00.
        QTest::newRow("Berlin summer") << "de_DE" << QByteArray("Europe/Berlin") << utc(2024, 7, 15, 12, 0) << "14:00" << "";
        // An offset of 5:30 moves the minutes as well: 12:00 UTC is 17:30 there.
        QTest::newRow("Kolkata half hour") << "en_US" << QByteArray("Asia/Kolkata") << utc(2024, 7, 15, 12, 0) << "5:30" << "pm";
        // Four hours behind UTC in July, so 02:45 falls at 22:45 on the day before. The negative
        // hour must wrap round, and the reading says nothing of the change of day.
        QTest::newRow("New York day before") << "en_US" << QByteArray("America/New_York") << utc(2024, 7, 15, 2, 45) << "10:45" << "pm";
        // Arabic writes its own digits: the reading keeps Western ones.
        QTest::newRow("Western digits") << "ar_EG" << QByteArray("UTC") << utc(2024, 3, 1, 21, 5) << "9:05" << "pm";
    }
    void clock()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, zone);
        QFETCH(Date, at);
        QFETCH(QString, time);
        QFETCH(QString, meridiem);
        QCOMPARE(TF::clock(at, QTimeZone(zone), QLocale(locale)), (TF::Clock{time, meridiem}));
    }

    // Minutes are floored, never rounded. Date(-0.5) is 23:59:59.5 on the last day of 1969;
    // cutting towards zero instead would give midnight, 0:00.
    void clockSecondsDoNotRoundUp()
    {
        // 12:00:59.9 is still 12:00.
        QCOMPARE(TF::clock(utc(2024, 3, 1, 12, 0) + 59.9, QTimeZone::utc(), QLocale("de_DE")).time, QStringLiteral("12:00"));
        // Before 1970 the minute floors too.
        QCOMPARE(TF::clock(Date(-0.5), QTimeZone::utc(), QLocale("de_DE")).time, QStringLiteral("23:59"));
    }

    void usesMeridiem_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("twelve");
        QTest::newRow("en_US") << "en_US" << true;
        // The marker stands before the hour in this locale, so looking for it only at the end of
        // the time format would miss it.
        QTest::newRow("ko_KR puts am/pm first") << "ko_KR" << true;
        QTest::newRow("de_DE") << "de_DE" << false;
        QTest::newRow("en_GB") << "en_GB" << false;
        QTest::newRow("ja_JP") << "ja_JP" << false;
    }
    void usesMeridiem()
    {
        QFETCH(QString, locale);
        QFETCH(bool, twelve);
        // Answers are remembered between calls and so between rows. With 12-hour and 24-hour
        // locales mixed in one table, an answer kept under the wrong key would fail a later row.
        QCOMPARE(TF::usesMeridiem(QLocale(locale)), twelve);
        QCOMPARE(TF::usesMeridiem(QLocale(locale)), twelve); // the remembered answer
    }

    void zoneLabel_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<Date>("at");
        QTest::addColumn<QString>("label"); // empty: none
        QTest::newRow("Berlin in January") << "Europe/Berlin" << utc(2024, 1, 15, 12, 0) << "CET";
        // The label belongs to the date as much as to the zone: the same zone reads CET in winter
        // and CEST in summer.
        QTest::newRow("Berlin in July") << "Europe/Berlin" << utc(2024, 7, 15, 12, 0) << "CEST";
        QTest::newRow("New York in July") << "America/New_York" << utc(2024, 7, 15, 12, 0) << "EDT";
        // This zone has no lettered abbreviation, and its offset in hours serves as the label.
        QTest::newRow("zone without letters") << "America/Sao_Paulo" << utc(2024, 7, 15, 12, 0) << "-03";
        QTest::newRow("no zone of that name") << "Nowhere/Special" << utc(2024, 7, 15, 12, 0) << "";
        QTest::newRow("empty is not this computer's zone") << "" << utc(2024, 7, 15, 12, 0) << "";
        QTest::newRow("a path is not a zone") << "../../../etc/localtime" << utc(2024, 7, 15, 12, 0) << "";
    }
    void zoneLabel()
    {
        QFETCH(QString, zone);
        QFETCH(Date, at);
        QFETCH(QString, label);
        const auto got = TF::zoneLabel(zone, at);
        QCOMPARE(got.value_or(QString()), label);
        // An absent label and an empty one look alike after value_or above, so this checks that
        // the failing names give no value at all.
        QCOMPARE(got.has_value(), !label.isEmpty());
    }

    void temperature_data()
    {
        QTest::addColumn<double>("celsius");
        QTest::addColumn<TemperatureUnit>("unit");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QString>("named");
        const auto C = TemperatureUnit::celsius;
        const auto F = TemperatureUnit::fahrenheit;
        // Halves round away from zero on both sides: 2.5 gives 3 and −2.5 gives −3.
        QTest::newRow("half up") << 2.5 << C << "3°" << "3°C";
        QTest::newRow("half away from zero below") << -2.5 << C << "-3°" << "-3°C";
        QTest::newRow("body") << 36.6 << C << "37°" << "37°C";
        // Rounding −0.4 gives negative zero, whose sign must not reach the text. −0.5 below is the
        // first half step that does round to −1.
        QTest::newRow("zero from below has no sign") << -0.4 << C << "0°" << "0°C";
        QTest::newRow("negative zero") << -0.0 << C << "0°" << "0°C";
        QTest::newRow("minus half") << -0.5 << C << "-1°" << "-1°C";
        QTest::newRow("freezing in F") << 0.0 << F << "32°" << "32°F";
        // 37 × 9 / 5 + 32 = 98.6, which rounds to 99.
        QTest::newRow("body in F") << 37.0 << F << "99°" << "99°F";
        QTest::newRow("minus forty meet") << -40.0 << F << "-40°" << "-40°F";
        QTest::newRow("far beyond weather") << 1500.0 << C << "1500°" << "1500°C";
        // A value that can't be shown gives dashes, and the named form then leaves out the unit
        // letter too.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << C << "--°" << "--°";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << F << "--°" << "--°";
        // The rounded value has to fit a signed 64-bit integer, which ends near 9.22e18.
        QTest::newRow("too large for 64 bits") << 1e19 << C << "--°" << "--°";
        // The range counts after conversion: 6e18 °C fits, but 6e18 × 9 / 5 is 1.08e19 °F and does
        // not.
        QTest::newRow("F overflows where C fits") << 6e18 << F << "--°" << "--°";
        // This is −2^63, which a double holds exactly and which is the lowest 64-bit integer. The
        // range has no matching value above zero, as it ends at 2^63 − 1.
        QTest::newRow("largest that fits") << -9223372036854775808.0 << C << "-9223372036854775808°" << "-9223372036854775808°C";
    }
    void temperature()
    {
        QFETCH(double, celsius);
        QFETCH(TemperatureUnit, unit);
        QFETCH(QString, reading);
        QFETCH(QString, named);
        QCOMPARE(TF::temperature(celsius, unit), reading);
        QCOMPARE(TF::temperatureNamed(celsius, unit), named);
    }

    void bothTemperatures_data()
    {
        QTest::addColumn<double>("celsius");
        QTest::addColumn<TemperatureUnit>("leading");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");
        QTest::newRow("celsius leads") << 20.0 << TemperatureUnit::celsius << "20°C" << "68°F";
        QTest::newRow("fahrenheit leads") << 20.0 << TemperatureUnit::fahrenheit << "68°F" << "20°C";
        // 20.6 °C is 69.08 °F, so 69. Converting the already rounded 21 °C would give 69.8 and
        // read 70.
        QTest::newRow("each rounded on its own") << 20.6 << TemperatureUnit::celsius << "21°C" << "69°F";
    }
    void bothTemperatures()
    {
        QFETCH(double, celsius);
        QFETCH(TemperatureUnit, leading);
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        QCOMPARE(TF::bothTemperatures(celsius, leading), (TF::Temperatures{primary, secondary}));
        // The bare letters depend on the unit alone, not on the row.
        QCOMPARE(TF::letter(TemperatureUnit::celsius), QStringLiteral("C"));
        QCOMPARE(TF::letter(TemperatureUnit::fahrenheit), QStringLiteral("F"));
    }

    void conditionText_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<bool>("isDay");
        QTest::addColumn<QString>("words");
        QTest::newRow("0 day") << qint64(0) << true << "clear";
        QTest::newRow("0 night") << qint64(0) << false << "clear night";
        // Night changes the words for code 0, but code 1 keeps its own words after dark.
        QTest::newRow("1 night is not the night glyph's words") << qint64(1) << false << "mostly clear";
        QTest::newRow("2") << qint64(2) << true << "some cloud";
        QTest::newRow("3") << qint64(3) << false << "overcast";
        QTest::newRow("45") << qint64(45) << true << "foggy";
        QTest::newRow("48") << qint64(48) << true << "foggy";
        QTest::newRow("51") << qint64(51) << true << "drizzling";
        QTest::newRow("55") << qint64(55) << true << "drizzling";
        QTest::newRow("56") << qint64(56) << true << "freezing drizzle";
        QTest::newRow("57") << qint64(57) << true << "freezing drizzle";
        // Rain has separate words for 61, 63 and 65, while other groups share theirs, such as 51
        // and 55 or 80 and 81. A code can't be reduced to its group before the lookup.
        QTest::newRow("61") << qint64(61) << true << "a little rain";
        QTest::newRow("63") << qint64(63) << true << "raining";
        QTest::newRow("65") << qint64(65) << true << "pouring";
        QTest::newRow("66") << qint64(66) << true << "freezing rain";
        QTest::newRow("67") << qint64(67) << true << "freezing rain";
        QTest::newRow("71") << qint64(71) << true << "snowing";
        QTest::newRow("73") << qint64(73) << true << "snowing";
        QTest::newRow("75") << qint64(75) << true << "heavy snow";
        QTest::newRow("77") << qint64(77) << true << "snow grains";
        QTest::newRow("80") << qint64(80) << true << "showers";
        QTest::newRow("81") << qint64(81) << true << "showers";
        QTest::newRow("82") << qint64(82) << true << "heavy showers";
        QTest::newRow("85") << qint64(85) << true << "snow showers";
        QTest::newRow("86") << qint64(86) << true << "snow showers";
        QTest::newRow("95") << qint64(95) << true << "thunderstorm";
        QTest::newRow("96") << qint64(96) << true << "storm and hail";
        QTest::newRow("99") << qint64(99) << true << "storm and hail";
        QTest::newRow("4 draws rain, reads weather") << qint64(4) << true << "weather";
        // An unlisted code is not drawn to its neighbours: 50 lies between 48, foggy, and 51,
        // drizzling, and takes the general word.
        QTest::newRow("50 between rows") << qint64(50) << true << "weather";
        QTest::newRow("100") << qint64(100) << true << "weather";
        QTest::newRow("-1") << qint64(-1) << true << "weather";
        // The low 32 bits of this value are all zero, so a code narrowed to 32 bits on the way
        // would become 0 and read "clear".
        QTest::newRow("64-bit code") << std::numeric_limits<qint64>::min() << true << "weather";
    }
    void conditionText()
    {
        QFETCH(qint64, code);
        QFETCH(bool, isDay);
        QFETCH(QString, words);
        QCOMPARE(TF::conditionText(code, isDay), words);
        Weather weather;
        weather.code = code;
        weather.isDay = isDay;
        // The overload taking a whole Weather must agree with the one taking code and isDay. Only
        // those two fields are set, so the words may depend on nothing else in it.
        QCOMPARE(TF::conditionText(weather), words);
    }
};

// Only text is made here, so a core application is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestTimezonesFormatting)
#include "tst_timezonesformatting.moc"
