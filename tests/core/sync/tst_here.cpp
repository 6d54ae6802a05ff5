/*
 * Checks the value type for a partner's place: how its coordinates and label are made coarser, how
 * it is judged against a moment or another place, and how it is written as JSON. Most tests start
 * from berlin(), change just the fields in question and compare the outcome. A function ending in
 * "_data" fills a table, and Qt Test runs the function of the same name once per row. Coordinates
 * are mostly compared with == inside QVERIFY, because QCOMPARE treats nearly equal doubles as
 * equal and would hide an error in the last digits.
 */
#include "core/sync/Here.h"
#include "support/TestSupport.h"

#include <QTest>

#include <cmath>

using namespace plinket;
using Kind = WireError::Kind;

namespace {
// A complete place without weather. It was sampled 600 seconds after its "since" time, so the two
// times cannot be mixed up unnoticed.
Here berlin()
{
    return Here{52.52, 13.405, QStringLiteral("Kreuzberg"), QStringLiteral("Berlin"), QStringLiteral("Europe/Berlin"),
                HerePrecision::neighbourhood, Date(1700000000), Date(1700000600), std::nullopt};
}

Weather weather(double tempC, std::int64_t code, bool isDay, Date sampledAt)
{
    Weather w;
    w.tempC = tempC;
    w.code = code;
    w.isDay = isDay;
    w.sampledAt = sampledAt;
    return w;
}

// Counts whole units, not UTF-16 code units, so a multi-part emoji is never split: 40 waving hands
// with a skin tone take 160 QChars.
QString repeated(const QString &unit, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += unit;
    return out;
}
} // namespace

class TestHere : public QObject {
    Q_OBJECT
private slots:
    // Rows sit on or near a half at the last kept digit, with both signs. For example, -0.125 at
    // two decimals scales to -12.5 and goes to -13, giving -0.13; rounding halves upwards would
    // give -0.12 instead.
    void roundingHalvesAwayFromZero_data()
    {
        QTest::addColumn<HerePrecision>("precision");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        QTest::newRow("neighbourhood up") << HerePrecision::neighbourhood << 51.50745 << 51.51;
        QTest::newRow("neighbourhood negative half") << HerePrecision::neighbourhood << -0.125 << -0.13;
        QTest::newRow("neighbourhood 52.52004") << HerePrecision::neighbourhood << 52.52004 << 52.52;
        QTest::newRow("block 52.52004") << HerePrecision::block << 52.52004 << 52.52;
        // The same value lands differently per precision: at three decimals 52.5255 becomes
        // 52.526, at two it becomes 52.53 in the next row.
        QTest::newRow("block half") << HerePrecision::block << 52.5255 << 52.526;
        QTest::newRow("neighbourhood 52.5255") << HerePrecision::neighbourhood << 52.5255 << 52.53;
        QTest::newRow("block negative") << HerePrecision::block << -0.0005 << -0.001;
    }
    void roundingHalvesAwayFromZero()
    {
        QFETCH(HerePrecision, precision);
        QFETCH(double, value);
        QFETCH(double, rounded);
        // The comparison is exact, and on failure 17 significant digits are printed, enough to
        // tell any two doubles apart.
        QVERIFY2(Here::round(precision, value) == rounded, qPrintable(QString::number(Here::round(precision, value), 'g', 17)));
    }

    void decimals()
    {
        QCOMPARE(Here::decimals(HerePrecision::neighbourhood), 2);
        QCOMPARE(Here::decimals(HerePrecision::block), 3);
        QVERIFY(enumFromString<HerePrecision>(u"neighbourhood") == HerePrecision::neighbourhood);
        QVERIFY(enumFromString<HerePrecision>(u"block") == HerePrecision::block);
        QCOMPARE(toString(HerePrecision::neighbourhood), QStringLiteral("neighbourhood"));
        // The texts are matched exactly, and an unknown one yields no value rather than a default
        // precision.
        QVERIFY(!enumFromString<HerePrecision>(u"neighborhood"));
    }

    void coarsenedRoundsAndClampsOnly()
    {
        Here h = berlin();
        h.lat = 52.5255;
        // This value already has just three decimals, so block precision must leave it alone. The
        // last check lowers the precision to two decimals, where the same value becomes -0.13.
        h.lon = -0.125;
        h.label = QStringLiteral("  Mitte \n");
        h.precision = HerePrecision::block;
        h.weather = weather(3, 2, true, Date(1700000000));
        const Here c = h.coarsened();
        QVERIFY(c.lat == 52.526);
        QVERIFY(c.lon == -0.125);
        QCOMPARE(c.label, QStringLiteral("Mitte"));
        // The expected place is the original with only latitude and label replaced. Comparing
        // whole objects proves that the other fields, weather included, pass through unchanged.
        Here expected = h;
        expected.lat = c.lat;
        expected.label = c.label;
        QCOMPARE(c, expected);
        // The constructor itself neither rounds nor clamps.
        QVERIFY(h.lat == 52.5255);
        QCOMPARE(h.coarsened().lon, Here::round(HerePrecision::block, -0.125));
        h.precision = HerePrecision::neighbourhood;
        QVERIFY(h.coarsened().lon == -0.13);
    }

    // The limit is 40 characters as a reader sees them, not code units. A label with nothing left
    // after trimming becomes "somewhere".
    void clampLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        const QString forty = repeated(QStringLiteral("a"), 40);
        const QString skinTone = QString::fromUtf8("\U0001F44B\U0001F3FD"); // waving hand, medium skin tone
        const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QTest::newRow("empty") << "" << "somewhere";
        QTest::newRow("spaces only") << "    " << "somewhere";
        QTest::newRow("newlines only") << "\n\n\r\n" << "somewhere";
        QTest::newRow("trimmed, inner spaces kept") << "  Prenzlauer Berg \n" << "Prenzlauer Berg";
        QTest::newRow("exactly 40") << forty << forty;
        QTest::newRow("41 loses the last, no ellipsis") << forty + "b" << forty;
        // Trimming happens before the cut, not after it: 39 letters, a space and "bc" make 42
        // characters, and the first 40 end in the space.
        QTest::newRow("trailing space at 40 is kept") << repeated(QStringLiteral("a"), 39) + " bc" << repeated(QStringLiteral("a"), 39) + " ";
        QTest::newRow("40 emoji with skin tones") << repeated(skinTone, 40) << repeated(skinTone, 40);
        QTest::newRow("41 emoji with skin tones") << repeated(skinTone, 41) << repeated(skinTone, 40);
        // Three emoji tied together by two zero-width joiners are 8 UTF-16 units but count as one
        // character, so 42 families are cut to 40.
        QTest::newRow("joined family emoji count once") << repeated(family, 42) << repeated(family, 40);
        // The letter and its combining accent are two code units and one character. Cutting by
        // code units would keep only 20 of them.
        QTest::newRow("combining accents count once") << repeated(QString::fromUtf8("e\u0301"), 45) << repeated(QString::fromUtf8("e\u0301"), 40);
    }
    void clampLabel()
    {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QCOMPARE(Here::clampLabel(text), label);
    }

    // The limit of 600 seconds is exclusive. A negative age also counts as fresh, so a sample
    // dated slightly ahead of the local clock is not thrown out.
    void isFresh_data()
    {
        QTest::addColumn<double>("age");
        QTest::addColumn<bool>("fresh");
        QTest::newRow("599.9 s") << 599.9 << true;
        QTest::newRow("exactly 600 s") << 600.0 << false;
        QTest::newRow("later") << 3600.0 << false;
        QTest::newRow("sampled in the future") << -30.0 << true;
    }
    void isFresh()
    {
        QFETCH(double, age);
        QFETCH(bool, fresh);
        const Here h = berlin();
        // The moment is passed in and not read from a clock, which keeps the edge cases
        // repeatable.
        QCOMPARE(h.isFresh(h.sampledAt + age), fresh);
    }

    void dwellIsNeverNegative()
    {
        const Here h = berlin();
        QCOMPARE(h.dwell(h.since + 90.5), 90.5);
        // Ten seconds before "since" would give -10, which is raised to 0.
        QCOMPARE(h.dwell(h.since - 10), 0.0);
    }

    void distance()
    {
        const Here a = berlin();
        QCOMPARE(a.distance(a), 0.0);
        Here p = a;
        p.lat = 0;
        p.lon = 0;
        Here q = p;
        q.lon = 1;
        // One degree along the equator of a sphere with a radius of 6371 km is 6371000 × π / 180,
        // about 111194.93 m, hence the tolerance of one metre.
        QVERIFY2(std::fabs(p.distance(q) - 111195) < 1, qPrintable(QString::number(p.distance(q), 'f', 3)));
        QCOMPARE(p.distance(q), q.distance(p));
        QVERIFY(!p.isTogether(q));
    }

    void togetherAtExactly1500Metres()
    {
        Here p = berlin();
        p.lat = 0;
        p.lon = 0;
        Here q = p;
        // The value is picked so that the computed distance is exactly 1500.0 as a double.
        // Rearranging the arithmetic in distance(), even in a mathematically equal way, can shift
        // the last bit and fail this test.
        q.lat = 0.013489824088780959; // exactly 1500 m north along the meridian
        QVERIFY2(p.distance(q) == 1500.0, qPrintable(QString::number(p.distance(q), 'g', 17)));
        QVERIFY(p.isTogether(q));
        // Moves to the next representable latitude, the smallest step past the limit. Together
        // they show that the limit is inclusive: 1500 m is together, the slightest bit more is
        // not.
        q.lat = std::nextafter(q.lat, 1.0);
        QVERIFY(p.distance(q) > 1500.0);
        QVERIFY(!p.isTogether(q));
    }

    void timeZone_data()
    {
        QTest::addColumn<QString>("tz");
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("known") << "Asia/Tokyo" << QByteArray("Asia/Tokyo");
        // The fallback is whatever zone the machine running the test has, so the expected value is
        // asked for here instead of being written down.
        QTest::newRow("empty") << "" << QTimeZone::systemTimeZoneId();
        QTest::newRow("unknown") << "Nowhere/Special" << QTimeZone::systemTimeZoneId();
        // A zone file reached through the path is still not a zone name.
        QTest::newRow("path out of the zone folder") << "../../../etc/localtime" << QTimeZone::systemTimeZoneId();
    }
    void timeZone()
    {
        QFETCH(QString, tz);
        QFETCH(QByteArray, zone);
        Here h = berlin();
        h.tz = tz;
        QCOMPARE(h.timeZone().id(), zone);
    }

    // The first column names the change that isSameSpot() makes to its copy. Sampling time, city
    // and weather may differ within one spot; each of the other fields changed here makes it a
    // different one.
    void isSameSpot_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("same");
        QTest::newRow("sampledAt") << "sampledAt" << true;
        QTest::newRow("city") << "city" << true;
        QTest::newRow("weather") << "weather" << true;
        // The two labels are the same text in different Unicode forms: a single "é" against "e"
        // followed by a combining accent.
        QTest::newRow("decomposed label") << "decomposed" << true;
        QTest::newRow("since") << "since" << false;
        QTest::newRow("precision") << "precision" << false;
        QTest::newRow("lat") << "lat" << false;
        QTest::newRow("lon") << "lon" << false;
        QTest::newRow("label") << "label" << false;
        QTest::newRow("tz") << "tz" << false;
    }
    void isSameSpot()
    {
        QFETCH(QString, change);
        QFETCH(bool, same);
        Here a = berlin();
        a.label = QString::fromUtf8("Caf\u00e9");
        Here b = a;
        // Applies exactly one change to the copy. A key without a branch here would leave both
        // places equal, and the last check of this function would catch that.
        if (change == "sampledAt")
            b.sampledAt = a.sampledAt + 5;
        else if (change == "city")
            b.city = std::nullopt;
        else if (change == "weather")
            b.weather = weather(1, 3, true, Date(1));
        else if (change == "decomposed")
            b.label = QString::fromUtf8("Cafe\u0301");
        else if (change == "since")
            b.since = a.since + 1;
        else if (change == "precision")
            b.precision = HerePrecision::block;
        else if (change == "lat")
            b.lat = std::nextafter(a.lat, 90.0);
        else if (change == "lon")
            b.lon = a.lon + 0.01;
        else if (change == "label")
            b.label = QStringLiteral("Cafe");
        else if (change == "tz")
            b.tz = QStringLiteral("Europe/Paris");
        QCOMPARE(a.isSameSpot(b), same);
        QCOMPARE(b.isSameSpot(a), same);
        // Holds for the rows that are the same spot too: operator== is stricter than isSameSpot()
        // and sees the changed field, even a label that differs only in its Unicode form.
        QVERIFY(a != b);
    }

    void jsonKeyOrderAndRoundTrip()
    {
        Here h = berlin();
        h.weather = weather(3.5, 61, false, Date(1700000500));
        const std::string text = Wire::encode(h);
        // Pins the order of the keys as well as the values. Times are whole milliseconds, so
        // 1700000500 s is written as 1700000500000.
        QCOMPARE(text,
                 std::string("{\"lat\":52.52,\"lon\":13.405,\"label\":\"Kreuzberg\",\"city\":\"Berlin\",\"tz\":\"Europe/Berlin\","
                             "\"precision\":\"neighbourhood\",\"since\":1700000000000,\"sampledAt\":1700000600000,"
                             "\"weather\":{\"tempC\":3.5,\"code\":61,\"isDay\":false,\"sampledAt\":1700000500000}}"));
        QCOMPARE(Wire::decode<Here>(text), h);
    }

    void cityAndWeatherAreOptional_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::newRow("absent") << "";
        QTest::newRow("null") << ",\"city\":null,\"weather\":null";
    }
    void cityAndWeatherAreOptional()
    {
        QFETCH(QString, extra);
        // Carries a key the type does not know, holding an array, to show that extra keys are
        // skipped on reading.
        const std::string text = "{\"lat\":1,\"lon\":2,\"label\":\"x\",\"tz\":\"UTC\",\"precision\":\"block\",\"since\":0,"
                                 "\"sampledAt\":1000,\"unknown\":[1]"
            + extra.toStdString() + "}";
        const Here h = Wire::decode<Here>(text);
        QVERIFY(!h.city);
        QVERIFY(!h.weather);
        QVERIFY(h.precision == HerePrecision::block);
        QCOMPARE(h.sampledAt, Date(1));
        // Missing values are left out on writing and not written as null, so both rows give the
        // same text. Whole coordinates appear without a decimal point.
        QCOMPARE(Wire::encode(h),
                 std::string("{\"lat\":1,\"lon\":2,\"label\":\"x\",\"tz\":\"UTC\",\"precision\":\"block\",\"since\":0,\"sampledAt\":1000}"));
    }

    void malformedJson_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<WireError::Kind>("kind");
        // Holds the remaining required keys, all valid, and the closing brace, so each row that
        // uses it has a single fault. The kinds follow one scheme: a missing key is keyNotFound,
        // null is valueNotFound, a wrong JSON type is typeMismatch, and a well-typed but
        // unacceptable value is dataCorrupted.
        const QString rest = ",\"tz\":\"UTC\",\"since\":0,\"sampledAt\":0}";
        QTest::newRow("precision with a capital") << "{\"lat\":1,\"lon\":2,\"label\":\"x\",\"precision\":\"Block\"" + rest
                                                  << Kind::dataCorrupted;
        QTest::newRow("American spelling") << "{\"lat\":1,\"lon\":2,\"label\":\"x\",\"precision\":\"neighborhood\"" + rest
                                           << Kind::dataCorrupted;
        QTest::newRow("no label") << "{\"lat\":1,\"lon\":2,\"precision\":\"block\"" + rest << Kind::keyNotFound;
        QTest::newRow("null lat") << "{\"lat\":null,\"lon\":2,\"label\":\"x\",\"precision\":\"block\"" + rest << Kind::valueNotFound;
        QTest::newRow("lat as text") << "{\"lat\":\"1\",\"lon\":2,\"label\":\"x\",\"precision\":\"block\"" + rest << Kind::typeMismatch;
        QTest::newRow("weather not an object") << "{\"lat\":1,\"lon\":2,\"label\":\"x\",\"precision\":\"block\",\"weather\":3" + rest
                                               << Kind::typeMismatch;
        QTest::newRow("not an object") << "[]" << Kind::typeMismatch;
    }
    void malformedJson()
    {
        QFETCH(QString, text);
        QFETCH(WireError::Kind, kind);
        QVERIFY(test::throwsWire([&] { Wire::decode<Here>(text.toStdString()); }, kind));
    }
};

QTEST_GUILESS_MAIN(TestHere)
#include "tst_here.moc"
