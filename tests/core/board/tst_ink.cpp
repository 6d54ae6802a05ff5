/*
 * Pins the JSON form of ink strokes and the doodle payloads that hold them, mostly by writing a
 * value, comparing the exact text and reading it back. Points are stored as one flat array on a
 * quarter-unit grid: the first pair is absolute and later pairs are differences from the pair
 * before, so reading keeps a running sum. Much of the code therefore probes rounding, pairing and
 * 64-bit integer limits. Table-driven tests take their rows from the function with the same name
 * plus _data, and small helpers build strokes or wrap point text.
 */
#include "core/board/Ink.h"
#include "support/TestSupport.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace plinket;
using Kind = WireError::Kind;

namespace {

// Ink and width stay fixed so that strokes built here differ in their points alone.
InkStroke stroke(std::vector<QPointF> points)
{
    return InkStroke{QStringLiteral("graphite"), 3.5, std::move(points)};
}

// Isolates the encoded points, so a test can compare them without the ink and width around them.
std::string pOf(const InkStroke &s)
{
    return Wire::dump(s.toJson().at("p"));
}

// Wraps raw point text in an otherwise valid stroke, so a failure to read can be blamed on the
// points.
InkStroke readStroke(const std::string &p)
{
    return InkStroke::fromJson(Wire::parse(R"({"c":"red","s":2,"p":)" + p + "}"));
}

// QUuid::fromString gives a null id for text it can't parse, so a mistyped literal would not fail
// here.
QUuid uuid(const char *text)
{
    return QUuid::fromString(QLatin1StringView(text));
}

} // namespace

class TestInk : public QObject {
    Q_OBJECT
private slots:
    void pointsAreWrittenAsQuarterSteps_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<QString>("p");
        QTest::addColumn<QList<QPointF>>("readBack");
        // 1.3 is 5.2 quarters and rounds to 5, a step of 1 from 4; 0.9 is 3.6 quarters and rounds
        // to 4, a step of -1. The last y, 1.875, is 7.5 quarters and rounds up to 8, so its step
        // is 0.
        QTest::newRow("worked example") << QList<QPointF>{{1, 2}, {1.3, 2}, {0.9, 1.875}} << "[4,8,1,0,-1,0]"
                                        << QList<QPointF>{{1, 2}, {1.25, 2}, {1, 2}};
        QTest::newRow("single point") << QList<QPointF>{{10, 20}} << "[40,80]" << QList<QPointF>{{10, 20}};
        QTest::newRow("half away from zero") << QList<QPointF>{{0.125, 0}} << "[1,0]" << QList<QPointF>{{0.25, 0}};
        QTest::newRow("negative half away from zero") << QList<QPointF>{{-0.125, 0}} << "[-1,0]"
                                                      << QList<QPointF>{{-0.25, 0}};
        // Differences are taken between rounded grid values, so going away and coming back lands
        // on the starting point without drift.
        QTest::newRow("steps back and forth") << QList<QPointF>{{1600, 1000}, {0, 0}, {1600, 1000}}
                                              << "[6400,4000,-6400,-4000,6400,4000]"
                                              << QList<QPointF>{{1600, 1000}, {0, 0}, {1600, 1000}};
    }
    void pointsAreWrittenAsQuarterSteps()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(QString, p);
        QFETCH(QList<QPointF>, readBack);
        const InkStroke s = stroke({points.begin(), points.end()});
        QCOMPARE(QString::fromStdString(pOf(s)), p);
        // Goes through text instead of handing the Json object straight back, so number formatting
        // and parsing are covered too.
        const InkStroke back = InkStroke::fromJson(Wire::parse(Wire::dump(s.toJson())));
        QCOMPARE(back, stroke({readBack.begin(), readBack.end()}));
        QCOMPARE(back, s.quantized());
        // A quantized stroke survives unchanged.
        QCOMPARE(InkStroke::fromJson(Wire::parse(Wire::dump(back.toJson()))), back);
    }

    void strokeKeysInOrder()
    {
        // Key order is part of the format, the slash in the ink name is not escaped, and a whole
        // width such as 3.0 is written as 3.
        const InkStroke s{QStringLiteral("any ink / text"), 2.5, {{1, 1}}};
        QCOMPARE(Wire::dump(s.toJson()), std::string(R"({"c":"any ink / text","s":2.5,"p":[4,4]})"));
        const InkStroke whole{QStringLiteral("red"), 3.0, {{1, 1}}};
        QCOMPARE(Wire::dump(whole.toJson()), std::string(R"({"c":"red","s":3,"p":[4,4]})"));
    }

    void emptyStrokeIsWrittenButNeverRead()
    {
        // Writing and reading differ on purpose here: an empty stroke encodes to an empty array,
        // which the reader rejects with the same message as an odd count.
        const InkStroke empty = stroke({});
        QCOMPARE(pOf(empty), std::string("[]"));
        QCOMPARE(empty.quantized(), empty);
        QVERIFY(test::throwsWire([&] { InkStroke::fromJson(empty.toJson()); }, Kind::dataCorrupted,
                                 "points come in pairs"));
    }

    void malformedPointsFail_data()
    {
        QTest::addColumn<QString>("p");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("description");
        QTest::newRow("one number") << "[4]" << int(Kind::dataCorrupted) << "points come in pairs";
        QTest::newRow("odd count") << "[4,8,1]" << int(Kind::dataCorrupted) << "points come in pairs";
        QTest::newRow("fraction") << "[4,8.5]" << int(Kind::dataCorrupted) << "";
        QTest::newRow("string") << "[4,\"8\"]" << int(Kind::typeMismatch) << "";
        QTest::newRow("boolean") << "[4,true]" << int(Kind::typeMismatch) << "";
        // 9223372036854775808 is one more than the largest signed 64-bit value, so the number
        // itself can't be held.
        QTest::newRow("past int64") << "[4,9223372036854775808]" << int(Kind::dataCorrupted) << "";
        // Here each number fits in 64 bits, but adding the second x step of 1 to the first x
        // passes the maximum. The next row does the same below the minimum.
        QTest::newRow("running sum overflows") << "[9223372036854775807,0,1,0]" << int(Kind::dataCorrupted) << "";
        QTest::newRow("running sum underflows") << "[-9223372036854775808,0,-1,0]" << int(Kind::dataCorrupted) << "";
        QTest::newRow("not an array") << "{}" << int(Kind::typeMismatch) << "";
    }
    void malformedPointsFail()
    {
        // The error kind travels through the table as an int and is cast back for the check.
        QFETCH(QString, p);
        QFETCH(int, kind);
        QFETCH(QString, description);
        QVERIFY(test::throwsWire([&] { readStroke(p.toStdString()); }, Kind(kind), description.toStdString()));
    }

    void zeroFractionStepsRead()
    {
        // 4.0 counts as a whole number and reads as 4 quarters, whereas 8.5 in the table above is
        // refused.
        QCOMPARE(readStroke("[4.0,8]").points, (std::vector<QPointF>{{1, 2}}));
    }

    void unwritableCoordinatesFail_data()
    {
        QTest::addColumn<double>("x");
        QTest::newRow("nan") << std::nan("");
        QTest::newRow("inf") << std::numeric_limits<double>::infinity();
        // 3e18 is finite, but four times that is 1.2e19, above the 64-bit maximum of about
        // 9.22e18.
        QTest::newRow("quarter value past int64") << 3e18;
    }
    void unwritableCoordinatesFail()
    {
        QFETCH(double, x);
        QVERIFY(test::throwsWire([&] { stroke({{0, 0}, {x, 0}}).toJson(); }, Kind::invalidValue));
    }

    void stepPastInt64Fails()
    {
        // Each grid value fits, the step between them does not.
        QVERIFY(test::throwsWire([&] { stroke({{-2e18, 0}, {2e18, 0}}).toJson(); }, Kind::invalidValue));
        // The width has to be finite as well, since JSON has no way to write NaN.
        InkStroke s = stroke({{1, 1}});
        s.width = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(test::throwsWire([&] { s.toJson(); }, Kind::invalidValue));
    }

    void strokeEqualityIsExact()
    {
        // QPointF's own == is fuzzy and would treat these two points as equal, so stroke equality
        // has to compare coordinates exactly.
        QVERIFY(stroke({{1, 2}}) != stroke({{1, 2.000000000001}}));
        QVERIFY(stroke({{1, 2}}) != stroke({{1, 2}, {1, 2}}));
        QCOMPARE(stroke({{1, 2}}), stroke({{1, 2}}));
        InkStroke other = stroke({{1, 2}});
        other.ink = QStringLiteral("blue");
        QVERIFY(other != stroke({{1, 2}}));
    }

    void payloadJson()
    {
        DoodlePayload p{300, 120.5, {stroke({{1, 2}})}, std::nullopt};
        QCOMPARE(Wire::dump(p.toJson()),
                 std::string(R"({"w":300,"h":120.5,"strokes":[{"c":"graphite","s":3.5,"p":[4,8]}]})"));
        QCOMPARE(DoodlePayload::fromJson(p.toJson()), p);
        QCOMPARE(p.size(), QSizeF(300, 120.5));

        // The id is given in upper case and must come out in lower case without braces, as the
        // last key.
        p.on = uuid("0F8FAD5B-D9CB-469F-A165-70867728950E");
        QCOMPARE(Wire::dump(p.toJson()), std::string(R"({"w":300,"h":120.5,"strokes":[{"c":"graphite","s":3.5,"p":[4,8]}],)"
                                                     R"("on":"0f8fad5b-d9cb-469f-a165-70867728950e"})"));
        QCOMPARE(DoodlePayload::fromJson(p.toJson()), p);
    }

    void payloadReading_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("hasOn");
        // A null "on" means the same as a missing one, while "strokes" must be present and must be
        // an array.
        QTest::newRow("on null") << R"({"w":120,"h":80,"strokes":[],"on":null})" << true << false;
        QTest::newRow("on absent") << R"({"w":120,"h":80,"strokes":[]})" << true << false;
        QTest::newRow("on upper case") << R"({"w":120,"h":80,"strokes":[],"on":"0F8FAD5B-D9CB-469F-A165-70867728950E"})"
                                       << true << true;
        // Size limits are not enforced when reading, and the unknown key "x" is ignored.
        QTest::newRow("no limits on reading") << R"({"w":99999,"h":-5,"strokes":[],"x":1})" << true << false;
        QTest::newRow("no w") << R"({"h":80,"strokes":[]})" << false << false;
        QTest::newRow("no strokes") << R"({"w":120,"h":80})" << false << false;
        QTest::newRow("strokes null") << R"({"w":120,"h":80,"strokes":null})" << false << false;
        QTest::newRow("bad on") << R"({"w":120,"h":80,"strokes":[],"on":"nope"})" << false << false;
        QTest::newRow("bad stroke") << R"({"w":120,"h":80,"strokes":[{"c":"x","s":1,"p":[1]}]})" << false << false;
    }
    void payloadReading()
    {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        QFETCH(bool, hasOn);
        const Json parsed = Wire::parse(json.toStdString());
        if (!ok) {
            QVERIFY_THROWS_EXCEPTION(WireError, DoodlePayload::fromJson(parsed));
            return;
        }
        const DoodlePayload p = DoodlePayload::fromJson(parsed);
        QCOMPARE(p.on.has_value(), hasOn);
        // A missing host is left out on writing, so even input that held an explicit null never
        // gives null back.
        QVERIFY(Wire::dump(p.toJson()).find("\"on\":null") == std::string::npos);
    }

    void badOnNamesTheText()
    {
        QVERIFY(test::throwsWire(
            [] { DoodlePayload::fromJson(Wire::parse(R"({"w":1,"h":1,"strokes":[],"on":"nope"})")); },
            Kind::dataCorrupted, "Not a UUID: nope"));
    }

    void payloadsCompareFieldByField()
    {
        // The copy is reset between checks, so each inequality comes from a single changed field.
        const DoodlePayload a{120, 80, {}, std::nullopt};
        DoodlePayload b = a;
        QCOMPARE(a, b);
        b.on = uuid("0f8fad5b-d9cb-469f-a165-70867728950e");
        QVERIFY(a != b);
        b = a;
        b.height = 81;
        QVERIFY(a != b);
    }
};

// Runs on a QCoreApplication without a GUI. The .moc include below is needed because the Q_OBJECT
// class is declared in a source file.
QTEST_GUILESS_MAIN(TestInk)
#include "tst_ink.moc"
