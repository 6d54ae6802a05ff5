/*
 * Checks the JSON layer the other types are written with: parsing with limits on depth and
 * members, typed readers for required and optional keys, and writers for times, numbers, strings
 * and UUIDs. Bad input has to surface as a WireError whose Kind tells what went wrong, both for
 * text that cannot be read and for values that cannot be written. Other tests rely on the exact
 * output text, so spelling and key order are pinned here too.
 */
#include "core/board/Wire.h"
#include "support/TestSupport.h"

#include <QTest>

#include <cmath>
#include <ctime>
#include <limits>

using namespace plinket;
using Kind = WireError::Kind;

class TestWire : public QObject {
    Q_OBJECT
private slots:
    void millisecondsRoundHalvesAwayFromZero_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("ms");
        // 0.0625 is a power of two and so exact in binary: times 1000 it is 62.5, a true half,
        // which goes to 63. Its negative goes to -63, where rounding halves upwards would give
        // -62.
        QTest::newRow("half up") << 0.0625 << qint64(63);
        QTest::newRow("half down before 1970") << -0.0625 << qint64(-63);
        QTest::newRow("quarter") << 0.25 << qint64(250);
        QTest::newRow("2.5 ms") << 0.0025 << qint64(3);
        QTest::newRow("-2.5 ms") << -0.0025 << qint64(-3);
        QTest::newRow("ordinary") << 1700000000.1234 << qint64(1700000000123);
    }
    void millisecondsRoundHalvesAwayFromZero()
    {
        QFETCH(double, seconds);
        QFETCH(qint64, ms);
        QCOMPARE(Wire::milliseconds(Date(seconds)), ms);
        QCOMPARE(Wire::dump(Wire::time(Date(seconds))), std::to_string(ms));
    }

    void timeThatCannotBeWrittenIsInvalidValue_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::newRow("nan") << std::nan("");
        QTest::newRow("inf") << std::numeric_limits<double>::infinity();
        // 1e17 seconds are 1e20 milliseconds, past the int64 limit of about 9.22e18. Converting
        // such a double to an integer is undefined in C++, so the range has to be checked first.
        QTest::newRow("beyond int64 ms") << 1e17;
    }
    void timeThatCannotBeWrittenIsInvalidValue()
    {
        QFETCH(double, seconds);
        QVERIFY(test::throwsWire([&] { Wire::milliseconds(Date(seconds)); }, Kind::invalidValue));
    }

    void truncatedToMillisecondsRoundTripsExactly()
    {
        const Date t = Wire::truncatedToMilliseconds(Date(1700000000.12345));
        // A time cut to milliseconds must equal itself after writing and reading; the full value
        // would come back changed, since the wire carries whole milliseconds.
        QCOMPARE(t, Date(1700000000.123));
        const Json obj = {{"t", Wire::time(t)}};
        QCOMPARE(Wire::readTime(Wire::parse(Wire::dump(obj)), "t"), t);
        // The result is the nearest millisecond, with the same rounding as milliseconds(): 62.5 ms
        // becomes 63, not 62.
        QCOMPARE(Wire::truncatedToMilliseconds(Date(0.0625)), Date(0.063));
    }

    // An integer may be spelled with a zero fraction or an exponent as long as its value is whole
    // and in range. The value column is only looked at in rows where ok is true.
    void strictIntegers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("integer") << "63" << true << qint64(63);
        QTest::newRow("zero fraction") << "63.0" << true << qint64(63);
        QTest::newRow("exponent") << "1e2" << true << qint64(100);
        QTest::newRow("negative zero") << "-0" << true << qint64(0);
        QTest::newRow("int64 max") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
        QTest::newRow("int64 min") << "-9223372036854775808" << true << std::numeric_limits<qint64>::min();
        // As a double this number rounds to exactly -2^63, which would seem to fit.
        QTest::newRow("just below int64 min") << "-9223372036854775809" << false << qint64(0);
        // Refused although its value is int64 min: once it is a double it cannot be told from the
        // out-of-range number in the row above. Only the plain integer spelling is accepted at
        // this bound.
        QTest::newRow("int64 min written as a float") << "-9.223372036854775808e18" << false << qint64(0);
        QTest::newRow("fraction") << "62.5" << false << qint64(0);
        QTest::newRow("past int64 max") << "9223372036854775808" << false << qint64(0);
        QTest::newRow("huge float") << "1e19" << false << qint64(0);
        QTest::newRow("string") << "\"63\"" << false << qint64(0);
        QTest::newRow("boolean") << "true" << false << qint64(0);
    }
    void strictIntegers()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        const Json obj = Wire::parse("{\"n\":" + text.toStdString() + "}");
        if (ok) {
            QCOMPARE(Wire::readInt64(obj, "n"), value);
        } else {
            // Rows may fail with either of two kinds, which throwsWire does not cover as it takes
            // one. Any other kind leaves threw false and fails the row.
            bool threw = false;
            try {
                Wire::readInt64(obj, "n");
            } catch (const WireError &e) {
                threw = e.kind() == Kind::typeMismatch || e.kind() == Kind::dataCorrupted;
            }
            QVERIFY(threw);
        }
    }

    void missingAndNullKeys()
    {
        const Json obj = Wire::parse(R"({"a":null})");
        // Required readers tell a missing key from a null one by the kind, while the optional
        // reader gives nullopt for both.
        QVERIFY(test::throwsWire([&] { Wire::readInt64(obj, "b"); }, Kind::keyNotFound));
        QVERIFY(test::throwsWire([&] { Wire::readInt64(obj, "a"); }, Kind::valueNotFound));
        QCOMPARE(Wire::readOptionalInt64(obj, "a"), std::nullopt);
        QCOMPARE(Wire::readOptionalInt64(obj, "b"), std::nullopt);
    }

    void numbersWriteWholeValuesWithoutFraction_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 2.0 << "2";
        QTest::newRow("zero") << 0.0 << "0";
        // Printed as a double this would be -0.0; going through an integer drops the sign.
        QTest::newRow("negative zero is zero") << -0.0 << "0";
        QTest::newRow("negative whole") << -15.0 << "-15";
        QTest::newRow("fraction") << 1.5 << "1.5";
        QTest::newRow("shortest") << 0.1 << "0.1";
        QTest::newRow("large whole beyond int64") << 1e20 << "1e+20";
        // Whole doubles become integers only strictly above -2^63. The float form makes this value
        // read back as a double in rich-text attributes, apart from the integer int64 min.
        QTest::newRow("-2^63 keeps its float form") << -9223372036854775808.0 << "-9.223372036854776e+18";
    }
    void numbersWriteWholeValuesWithoutFraction()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(Wire::dump(Wire::number(value))), text);
    }

    void nonFiniteNumbersFailEncoding_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("nan") << std::nan("");
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity();
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
    }
    void nonFiniteNumbersFailEncoding()
    {
        QFETCH(double, value);
        // The writer must refuse these itself, because JSON has no spelling for them.
        QVERIFY(test::throwsWire([&] { Wire::number(value); }, Kind::invalidValue));
    }

    void slashesAreNotEscaped()
    {
        const Json obj = {{"url", Wire::string(QStringLiteral("https://a.example/b/c"))}, {"n", "é"}};
        QCOMPARE(Wire::dump(obj), std::string("{\"url\":\"https:\x2f/a.example/b/c\",\"n\":\"é\"}"));
    }

    void keysKeepInsertionOrder()
    {
        // z is put in before a, so an object type that sorted its keys would fail here.
        Json obj = Json::object();
        obj["z"] = 1;
        obj["a"] = 2;
        QCOMPARE(Wire::dump(obj), std::string(R"({"z":1,"a":2})"));
    }

    // Only the 36-character form with hyphens is accepted, in either case. QUuid::fromString would
    // also take the braces, so its success alone is not enough for the reader.
    void uuids_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("lower") << "0f8fad5b-d9cb-469f-a165-70867728950e" << true;
        QTest::newRow("upper") << "0F8FAD5B-D9CB-469F-A165-70867728950E" << true;
        QTest::newRow("braces") << "{0f8fad5b-d9cb-469f-a165-70867728950e}" << false;
        QTest::newRow("no hyphens") << "0f8fad5bd9cb469fa16570867728950e" << false;
        QTest::newRow("bad digit") << "0f8fad5b-d9cb-469f-a165-70867728950g" << false;
        QTest::newRow("short") << "0f8fad5b-d9cb-469f-a165-70867728950" << false;
        QTest::newRow("empty") << "" << false;
    }
    void uuids()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        const Json obj = {{"itemId", text.toStdString()}};
        if (ok) {
            const QUuid id = Wire::readUuid(obj, "itemId");
            QCOMPARE(id, QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")));
            // Whatever case was read, the id is written in lower case and without the braces QUuid
            // adds by default.
            QCOMPARE(Wire::dump(Wire::uuid(id)), std::string("\"0f8fad5b-d9cb-469f-a165-70867728950e\""));
        } else {
            // The message repeats the offending text as it came, even when that text is empty.
            QVERIFY(test::throwsWire([&] { Wire::readUuid(obj, "itemId"); }, Kind::dataCorrupted,
                                     "Not a UUID: " + text.toStdString()));
        }
    }

    void nestingIsCapped()
    {
        // The outermost bracket counts as level 1, so 512 is the deepest text accepted and 513 the
        // first refused.
        const std::string ok = std::string(512, '[') + std::string(512, ']');
        QVERIFY(Wire::parse(ok).is_array());
        const std::string deep = std::string(513, '[') + std::string(513, ']');
        QVERIFY(test::throwsWire([&] { Wire::parse(deep); }, Kind::dataCorrupted));
        // Brackets inside strings do not count.
        const std::string quoted = "[\"" + std::string(1000, '[') + "\\\"\"]";
        // The string ends in an escaped quote followed by the real closing one, so a depth count
        // has to follow escapes as well to know where the string stops.
        QVERIFY(Wire::parse(quoted).is_array());
    }

    void invalidJsonIsDataCorrupted_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("cut off") << QByteArray("{\"a\":");
        QTest::newRow("empty") << QByteArray("");
        // The library's reader takes a NUL byte for the end of the text: what follows it must not
        // be dropped unread.
        QTest::newRow("NUL after a number") << QByteArray("123\0", 4);
        // The length is given because a plain C string would end at the NUL: 7 characters, the NUL
        // and 7 more make 15.
        QTest::newRow("NUL between two objects") << QByteArray("{\"a\":1}\0{\"b\":2}", 15);
        QTest::newRow("NUL alone") << QByteArray("\0", 1);
        QTest::newRow("NUL in a string") << QByteArray("[\"a\0b\"]", 7);
    }
    void invalidJsonIsDataCorrupted()
    {
        QFETCH(QByteArray, text);
        // The view is built with the size for the same reason; from the pointer alone it would
        // stop at the first NUL and the rows would lose their point.
        QVERIFY(test::throwsWire([&] { Wire::parse(std::string_view(text.constData(), std::size_t(text.size()))); },
                                 Kind::dataCorrupted));
    }

    // Reading keeps the keys in the order they came; a repeated key keeps its first place and its
    // last value, in small objects and in large ones alike.
    void parsedObjectsKeepOrderAndTheLastOfRepeatedKeys_data()
    {
        QTest::addColumn<int>("members");
        QTest::newRow("small") << 3;
        QTest::newRow("large") << 500;
    }
    void parsedObjectsKeepOrderAndTheLastOfRepeatedKeys()
    {
        QFETCH(int, members);
        std::string text = "{";
        // Keys run downwards, and the first and last are then repeated. For 3 members the text has
        // k3, k2, k1, then k1 again with an object and k3 again with "last".
        for (int i = members; i > 0; --i)
            text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        text += "\"k1\":{\"z\":[1,{\"y\":null}],\"a\":true},\"k" + std::to_string(members) + "\":\"last\"}";
        const Json obj = Wire::parse(text);
        QCOMPARE(obj.size(), std::size_t(members));
        // The repeated key changes its value but not its place: k3 is still first in the small
        // case, and k1 is still the last member.
        QCOMPARE(obj.begin().key(), "k" + std::to_string(members));
        QVERIFY(obj.begin().value() == "last");
        QCOMPARE(Wire::dump(obj["k1"]), std::string(R"({"z":[1,{"y":null}],"a":true})"));
        QCOMPARE((--obj.end()).key(), std::string("k1"));
    }

    // One object of very many keys costs about what the same keys cost spread over many small
    // objects (a few times as much, for its larger index), where a search per key would make it
    // some 64 times as costly. Both texts are the same
    // size, so they meet the same caches, page faults and sharing of the processor with other
    // work; only the shape differs. The time is this thread's own CPU time.
    void parsingLargeObjectsTakesLinearTime()
    {
        // Each of the 64 pieces gets 2,000 keys. With a search per key the work grows with the
        // square of the count, and 128,000² is 64 times 64 * 2,000².
        constexpr int keys = 128'000;
        constexpr int pieces = 64;
        const auto object = [](int from, int count) {
            std::string out = "{";
            for (int i = from; i < from + count; ++i)
                out += (i > from ? ",\"" : "\"") + std::to_string(i) + "\":0";
            return out + "}";
        };
        std::string spread = "[";
        // The numbering runs on from piece to piece, so both texts hold the same keys and differ
        // only in 128 brackets and braces.
        for (int piece = 0; piece < pieces; ++piece)
            spread += (piece ? "," : "") + object(piece * (keys / pieces), keys / pieces);
        spread += "]";
        const std::string whole = object(0, keys);
        // Takes the fastest of three rounds, since disturbances only ever add time. The size check
        // confirms that the parse gave the expected number of elements.
        const auto best = [](const std::string &input, std::size_t size) {
            qint64 fastest = std::numeric_limits<qint64>::max();
            const auto cpuNow = [] {
                timespec t{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
                return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
            };
            for (int round = 0; round < 3; ++round) {
                const qint64 start = cpuNow();
                const Json parsed = Wire::parse(input);
                // The clock is read while parsed is still alive, so freeing the tree is not part
                // of the time.
                fastest = std::min(fastest, cpuNow() - start);
                // A wrong size returns -1, which the check for positive times below turns into a
                // failure. The cast keeps both returns of the lambda at one type.
                if (parsed.size() != size)
                    return qint64(-1);
            }
            return fastest;
        };
        const qint64 small = best(spread, pieces);
        const qint64 large = best(whole, keys);
        QVERIFY(small > 0 && large > 0);
        // The factor 12 lies between the few times expected of linear work and the 64 times of a
        // quadratic one, leaving room for noise on both sides.
        QVERIFY2(large < small * 12, qPrintable(QStringLiteral("%1 objects of %2 keys: %3 us, one of %4 keys: %5 us")
                                                  .arg(pieces).arg(keys / pieces).arg(small / 1000).arg(keys).arg(large / 1000)));
    }

    void objectsBeyondAMemberLimitAreRefused()
    {
        // The limit applies to each object on its own and counts distinct keys: the outer object
        // has a and b, the inner c and d, and the second a replaces the first. That makes four
        // members in total, yet none of the objects exceeds 2.
        QCOMPARE(Wire::parse(R"({"a":1,"b":{"c":2,"d":3},"a":4})", 2).size(), std::size_t(2));
        QVERIFY(test::throwsWire([] { Wire::parse(R"({"a":1,"b":2,"c":3})", 2); }, Kind::dataCorrupted));
        // An object nested in an array and another object is held to the limit too.
        QVERIFY(test::throwsWire([] { Wire::parse(R"([{"x":{"a":1,"b":2,"c":3}}])", 2); }, Kind::dataCorrupted));
    }

    void invalidUtf8FailsEncoding()
    {
        // Json stores the bytes unchecked, so the fault shows up only in dump, where it has to be
        // reported as a WireError like any other value that cannot be written.
        const Json bad = std::string("\xff\xfe");
        QVERIFY(test::throwsWire([&] { Wire::dump(bad); }, Kind::invalidValue));
    }
};

QTEST_GUILESS_MAIN(TestWire)
#include "tst_wire.moc"
