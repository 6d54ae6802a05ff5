/*
 * Pins how a board item is written to JSON and read back, and how its size, frame, expiry and host
 * are derived. Reading tests start from one fixed countdown text: withKey changes or drops a
 * single key, readItem parses the result, and the test checks the item or the kind of WireError
 * thrown. The other tests build sample items, change a field and check the derived value or the
 * written text. The tests share nothing but that constant text, so their order does not matter.
 */
#include "core/board/BoardItem.h"
#include "support/BoardSamples.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace plinket;
using Kind = WireError::Kind;

namespace {

// Times on the wire are whole milliseconds while Date counts seconds, so 1710000000000 is read as
// Date(1710000000). The key order matters: one test compares written text with this string as a
// whole. There is no scale key, which stands for a scale of 1.
const std::string countdownItem =
    R"({"id":"00000000-0000-4000-8000-000000000001","kind":"countdown","center":{"x":800,"y":500.5},)"
    R"("rotationDegrees":-2.5,"z":3,"author":"b","createdAt":1700000000000,"updatedAt":1700000000500,)"
    R"("payload":{"targetDate":1710000000000,"label":"trip"}})";

BoardItem readItem(const std::string &text)
{
    return BoardItem::fromJson(Wire::parse(text));
}

// countdownItem with one key's value replaced by `value` (or removed when value is empty).
std::string withKey(const std::string &key, const std::string &value)
{
    Json j = Wire::parse(countdownItem);
    // Empty can mean removal because no JSON value has empty text; an empty JSON string would
    // arrive as two quote characters. A key the base text lacks, such as scale, is added by the
    // assignment below.
    if (value.empty())
        j.erase(key);
    else
        j[key] = Wire::parse(value);
    return Wire::dump(j);
}

} // namespace

class TestBoardItem : public QObject {
    Q_OBJECT
private slots:
    void keysInOrderAndScaleLeftOutAtOne()
    {
        BoardItem item = test::sampleItem(CountdownPayload{Date(1710000000), QStringLiteral("trip")});
        item.center = QPointF(800, 500.5);
        item.z = 3;
        item.author = PartnerID::b;
        QCOMPARE(Wire::dump(item.toJson()), countdownItem);
        QCOMPARE(readItem(countdownItem), item);
        QCOMPARE(readItem(countdownItem).scale, 1.0);

        // Differs from 1 by 0.0000001 and must still be written; if nearly 1 were dropped too, the
        // item read back would no longer equal this one.
        item.scale = 1.0000001;
        const std::string scaled = Wire::dump(item.toJson());
        QVERIFY(scaled.find(R"("rotationDegrees":-2.5,"scale":1.0000001,"z":3)") != std::string::npos);
        QCOMPARE(readItem(scaled), item);
    }

    void everyKindRoundTrips()
    {
        for (const Payload &p : test::samplePayloadsOfEveryKind()) {
            BoardItem item = test::sampleItem(p);
            item.scale = 1.5;
            const std::string text = Wire::dump(item.toJson());
            QVERIFY2(readItem(text) == item, text.c_str());
            QVERIFY(text.find("\"kind\":\"" + toString(p.kind()).toStdString() + "\"") != std::string::npos);
        }
    }

    void scaleNullReadsAsOne()
    {
        QCOMPARE(readItem(withKey("scale", "null")).scale, 1.0);
        QCOMPARE(readItem(withKey("scale", "0.75")).scale, 0.75);
    }

    void upperCaseIdIsWrittenLower()
    {
        const BoardItem item = readItem(withKey("id", R"("0F8FAD5B-D9CB-469F-A165-70867728950E")"));
        QCOMPARE(item.id, QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")));
        QVERIFY(Wire::dump(item.toJson()).find("\"0f8fad5b-d9cb-469f-a165-70867728950e\"") != std::string::npos);
    }

    // Reading accepts a rotation of 90 and a scale of 40, although BoardSpec allows at most 15 and
    // 2. BoardLogic::apply refuses such items on upsert, so code that takes an item straight from
    // fromJson cannot rely on the limits.
    void noLimitsCheckedOnReading()
    {
        const BoardItem item = readItem(withKey("rotationDegrees", "90"));
        QCOMPARE(item.rotationDegrees, 90.0);
        QCOMPARE(readItem(withKey("scale", "40")).scale, 40.0);
    }

    void malformedItemsFail_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("error");
        QTest::newRow("unknown kind") << "kind" << R"("sculpture")" << int(Kind::dataCorrupted);
        QTest::newRow("kind case") << "kind" << R"("Countdown")" << int(Kind::dataCorrupted);
        QTest::newRow("no kind") << "kind" << "" << int(Kind::keyNotFound);
        // Qt's own UUID parser accepts the form in braces, so the reader has to refuse it by
        // itself.
        QTest::newRow("bad id") << "id" << R"("{0f8fad5b-d9cb-469f-a165-70867728950e}")" << int(Kind::dataCorrupted);
        QTest::newRow("no center") << "center" << "" << int(Kind::keyNotFound);
        QTest::newRow("center without y") << "center" << R"({"x":1})" << int(Kind::keyNotFound);
        QTest::newRow("bad x reported before bad y") << "center" << R"({"x":"1","y":null})" << int(Kind::typeMismatch);
        QTest::newRow("rotation string") << "rotationDegrees" << R"("1")" << int(Kind::typeMismatch);
        QTest::newRow("fractional z") << "z" << "1.5" << int(Kind::dataCorrupted);
        // The smallest signed 64-bit value ends in 808; this is one less and must fail rather than
        // wrap or round.
        QTest::newRow("z just below the 64-bit range") << "z" << "-9223372036854775809" << int(Kind::dataCorrupted);
        QTest::newRow("author c") << "author" << R"("c")" << int(Kind::dataCorrupted);
        QTest::newRow("time as text") << "createdAt" << R"("2024-01-01")" << int(Kind::typeMismatch);
        QTest::newRow("fractional time") << "updatedAt" << "62.5" << int(Kind::dataCorrupted);
        QTest::newRow("no payload") << "payload" << "" << int(Kind::keyNotFound);
        QTest::newRow("payload of another kind") << "payload" << R"({"slot":"a"})" << int(Kind::keyNotFound);
    }
    void malformedItemsFail()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, error);
        QVERIFY(test::throwsWire([&] { readItem(withKey(key.toStdString(), value.toStdString())); }, Kind(error)));
    }

    void firstFailureInReadingOrderIsReported()
    {
        // The id is read before the kind, the kind before the payload.
        Json j = Wire::parse(countdownItem);
        j["id"] = "nope";
        j["kind"] = "sculpture";
        // A bad id and a bad kind both give dataCorrupted, so the message is what shows which came
        // first.
        QVERIFY(test::throwsWire([&] { BoardItem::fromJson(j); }, Kind::dataCorrupted, "Not a UUID: nope"));
        j = Wire::parse(countdownItem);
        j["updatedAt"] = "x";
        j["kind"] = "sculpture";
        // The times are read before the kind, though kind stands second in the text: the bad
        // updatedAt gives typeMismatch, where the bad kind would have given dataCorrupted.
        QVERIFY(test::throwsWire([&] { BoardItem::fromJson(j); }, Kind::typeMismatch));
        j = Wire::parse(countdownItem);
        j["kind"] = "sculpture";
        j.erase("payload");
        QVERIFY(test::throwsWire([&] { BoardItem::fromJson(j); }, Kind::dataCorrupted));
    }

    void calendarNeedsNoPayload()
    {
        Json j = Wire::parse(countdownItem);
        j["kind"] = "calendar";
        j.erase("payload");
        QVERIFY(BoardItem::fromJson(j).payload.calendar() != nullptr);
        j["payload"] = 12;
        QVERIFY(Wire::dump(BoardItem::fromJson(j).toJson()).find(R"("payload":{})") != std::string::npos);
    }

    // Separates an unknown kind from broken input: unknown text gives nullopt, where fromJson
    // throws dataCorrupted, while a missing key, a kind that is not a string and a value that is
    // not an object still throw.
    void peekKind()
    {
        QVERIFY(BoardItem::peekKind(Wire::parse(countdownItem)) == ItemKind::countdown);
        QCOMPARE(BoardItem::peekKind(Wire::parse(R"({"kind":"sculpture"})")), std::nullopt);
        QVERIFY(test::throwsWire([] { BoardItem::peekKind(Wire::parse(R"({"id":1})")); }, Kind::keyNotFound));
        QVERIFY(test::throwsWire([] { BoardItem::peekKind(Wire::parse(R"({"kind":3})")); }, Kind::typeMismatch));
        QVERIFY(test::throwsWire([] { BoardItem::peekKind(Wire::parse("[]")); }, Kind::typeMismatch));
    }

    void sizes_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QSizeF>("size");
        // Index into samplePayloadsOfEveryKind.
        QTest::newRow("note") << 0 << QSizeF(280, 280);
        // Each side is rounded from the exact aspect: √(105000 × 0.75) ≈ 280.6 gives 281 and
        // √(105000 / 0.75) ≈ 374.2 gives 374. Dividing the rounded 281 by 0.75 would give 375
        // instead.
        QTest::newRow("photo with aspect 0.75") << 1 << QSizeF(281, 374);
        QTest::newRow("countdown") << 2 << QSizeF(300, 88);
        QTest::newRow("location") << 4 << QSizeF(300, 300);
        QTest::newRow("sticker with aspect 2") << 8 << QSizeF(290, 145);
        QTest::newRow("ink box") << 9 << QSizeF(300, 120);
    }
    void sizes()
    {
        QFETCH(int, index);
        QFETCH(QSizeF, size);
        const BoardItem item = test::sampleItem(test::samplePayloadsOfEveryKind().at(index));
        QCOMPARE(item.size(), size);
    }

    void photoWithoutAspectTakesTheDefault()
    {
        const BoardItem photo = test::sampleItem(PhotoPayload{test::uuidNumber(3), {}, std::nullopt, std::nullopt});
        QCOMPARE(photo.size(), QSizeF(290, 362));
    }

    void frameIgnoresRotation()
    {
        BoardItem note = test::sampleItem(test::sampleNote());
        note.scale = 2;
        note.rotationDegrees = 13;
        QCOMPARE(note.scaledSize(), QSizeF(560, 560));
        // The frame lies around the centre (800, 500): the side is 280 × 2 = 560, and half of it
        // taken off each coordinate gives the corner (520, 220). It is not the bounding box of the
        // turned note.
        QCOMPARE(note.frame(), QRectF(520, 220, 560, 560));
        note.rotationDegrees = 0;
        QCOMPARE(note.frame(), QRectF(520, 220, 560, 560));
    }

    void expiry()
    {
        const Date t(1700086400);
        const BoardItem note = test::sampleItem(test::sampleNote(t));
        QCOMPARE(note.expiresAt(), std::optional(t));
        QVERIFY(note.hasExpired(t));
        QVERIFY(note.hasExpired(t + 1));
        QVERIFY(!note.hasExpired(t - 0.001));
        QVERIFY(!test::sampleItem(test::sampleNote(std::nullopt)).hasExpired(t));
        const auto samples = test::samplePayloadsOfEveryKind();
        // Starts at 1 because sample 0 is the note, which can expire. The check time of 1e12
        // seconds is far ahead, so a countdown's target date cannot pass for an expiry.
        for (std::size_t i = 1; i < samples.size(); ++i) {
            QVERIFY(!test::sampleItem(samples[i]).hasExpired(Date(1e12)));
            QCOMPARE(test::sampleItem(samples[i]).expiresAt(), std::nullopt);
        }
    }

    void drawnOnOnlyForInk()
    {
        const QUuid host = test::uuidNumber(7);
        QCOMPARE(test::sampleItem(test::sampleInk(host)).drawnOn(), std::optional(host));
        QCOMPARE(test::sampleItem(test::sampleInk()).drawnOn(), std::nullopt);
        QCOMPARE(test::sampleItem(test::sampleNote()).drawnOn(), std::nullopt);
    }

    void equalityIsExact()
    {
        const BoardItem a = test::sampleItem(test::sampleNote());
        BoardItem b = a;
        QCOMPARE(a, b);
        // The == of QPointF is approximate and would take 800 and 800.0000000001 as equal, so this
        // holds only if the item compares its coordinates exactly.
        b.center.setX(800.0000000001);
        QVERIFY(a != b);
        b = a;
        b.updatedAt = Date(b.updatedAt.seconds + 0.001);
        QVERIFY(a != b);
        b = a;
        b.payload = test::sampleNote(std::nullopt);
        QVERIFY(a != b);
    }

    void nonFiniteFieldsFailWriting()
    {
        BoardItem item = test::sampleItem(test::sampleNote());
        item.center.setY(qQNaN());
        QVERIFY(test::throwsWire([&] { item.toJson(); }, Kind::invalidValue));
        // Makes the centre finite again, so that the second failure can come only from the
        // rotation.
        item.center.setY(1);
        item.rotationDegrees = qInf();
        QVERIFY(test::throwsWire([&] { item.toJson(); }, Kind::invalidValue));
    }
};

QTEST_GUILESS_MAIN(TestBoardItem)
#include "tst_boarditem.moc"
