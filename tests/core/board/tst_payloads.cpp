/*
 * Checks the path of a payload to JSON text and back: the payload becomes a JSON value, then text,
 * and the text is parsed and read again under a kind the caller gives. The two helpers below make
 * up that path, and tests compare the exact text, the payload read from it, or both. Other tests
 * hold the reader to a particular error kind for a bad body, and the writer to refusing numbers
 * that JSON cannot hold. The tests share no state, so their order does not matter.
 */
#include "core/board/Payloads.h"
#include "support/BoardSamples.h"
#include "support/TestSupport.h"

#include <QTest>

#include <cmath>

using namespace plinket;
using Kind = WireError::Kind;

namespace {

// Comparisons with this text are exact, so they also pin the order of the keys and the form of the
// numbers.
std::string write(const Payload &p)
{
    return Wire::dump(p.toJson());
}

// The kind has to come from the caller because the body does not name it. Bad bodies surface as a
// WireError, which the failure tests catch around this call.
Payload read(const std::string &text, ItemKind kind)
{
    return Payload::fromJson(Wire::parse(text), kind);
}

} // namespace

class TestPayloads : public QObject {
    Q_OBJECT
private slots:
    void everyKindRoundTrips_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("json");
        const auto samples = test::samplePayloadsOfEveryKind();
        // Matched to the samples by position alone: the text at index i is what sample i must
        // write. A new kind needs its text at the same place in this list as its sample has in the
        // other.
        const char *texts[] = {
            R"({"pm":{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"hi"}]}]},"paper":"blush","pin":"pin1","expiresAt":1700086400000})",
            R"({"mediaId":"00000000-0000-4000-8000-000000000901","caption":"the lake","takenAt":1690000000000,"aspect":0.75})",
            R"({"targetDate":1710000000000,"label":"trip"})",
            R"({"slot":"b"})",
            R"({"slot":"a"})",
            R"({"units":"f"})",
            R"({})",
            R"({"minutes":25,"phase":"block","startedAt":1700000100000,"startedBy":"a","joinedAt":null})",
            R"({"mediaId":"00000000-0000-4000-8000-000000000902","aspect":2})",
            R"({"w":300,"h":120,"strokes":[{"c":"red","s":4,"p":[40,40,41,22,39,-14]}]})",
        };
        for (int i = 0; i < int(samples.size()); ++i)
            QTest::newRow(qPrintable(toString(samples[i].kind()))) << i << QString::fromUtf8(texts[i]);
    }
    void everyKindRoundTrips()
    {
        QFETCH(int, index);
        QFETCH(QString, json);
        const Payload p = test::samplePayloadsOfEveryKind().at(index);
        // The row index doubles as the expected kind, so the samples must stand in the order of
        // the enum's values, counted from 0.
        QCOMPARE(int(p.kind()), index);
        // A whole number in a double field is written without a fraction: the aspect of the ninth
        // text is 2, not 2.0.
        QCOMPARE(QString::fromStdString(write(p)), json);
        QCOMPARE(read(json.toStdString(), p.kind()), p);
    }

    void kindAndAccessors()
    {
        const Payload photo = PhotoPayload{test::uuidNumber(1), QStringLiteral("c"), std::nullopt, std::nullopt};
        QVERIFY(photo.kind() == ItemKind::photo);
        // An accessor for a kind the payload does not hold gives null, so callers can test the
        // pointer instead of asking for the kind first.
        QVERIFY(photo.note() == nullptr);
        QVERIFY(photo.photo() != nullptr);
        QCOMPARE(photo.photo()->caption, QStringLiteral("c"));
        QVERIFY(Payload(CalendarPayload{}).kind() == ItemKind::calendar);
        QVERIFY(Payload(PomodoroPayload{}).kind() == ItemKind::pomodoro);
        // Every kind's payload has the kind of the same name.
        const auto samples = test::samplePayloadsOfEveryKind();
        const auto kinds = allCases<ItemKind>();
        // Runs over the kinds and indexes the samples, so there must be at least one sample per
        // kind, in the order allCases gives.
        for (std::size_t i = 0; i < kinds.size(); ++i)
            QVERIFY(samples[i].kind() == kinds[i]);
    }

    // A note without an expiry is a kept one. Writing leaves the key out instead of writing null,
    // but reading takes a null to mean the same as a missing key.
    void keptNotes()
    {
        const NotePayload kept = test::sampleNote(std::nullopt);
        QVERIFY(kept.isKept());
        const std::string text = write(kept);
        QVERIFY(text.find("expiresAt") == std::string::npos);
        const std::string withNull =
            R"({"pm":{"type":"doc"},"paper":"sage","pin":"tape2","expiresAt":null})";
        const Payload read1 = read(withNull, ItemKind::note);
        QVERIFY(read1.note()->isKept());
        // Having a date is what counts, not whether it has passed: one second after the epoch is
        // long gone, yet the note is not kept.
        QVERIFY(!test::sampleNote(Date(1)).isKept());
    }

    void comeDownRoundsToTheMillisecond()
    {
        NotePayload note = test::sampleNote(std::nullopt);
        // Coming down sets the expiry one day ahead: 1700000000.1234 + 86400 = 1700086400.1234,
        // rounded to 1700086400.123. The wire carries that as 1700086400123 whole milliseconds.
        // Without the rounding in memory, the note read back below would differ from the one
        // written.
        note.comeDown(Date(1700000000.1234));
        QCOMPARE(note.expiresAt, std::optional(Date(1700086400.123)));
        QVERIFY(write(note).find("\"expiresAt\":1700086400123") != std::string::npos);
        QCOMPARE(read(write(note), ItemKind::note), Payload(note));
    }

    // Unlike the optional keys of notes and photos, these three are written as null when empty.
    // The reader is more lenient than the writer and takes a body without them as the same
    // payload.
    void pomodoroWritesNulls()
    {
        const PomodoroPayload resting{25, PomodoroPhase::resting, std::nullopt, std::nullopt, std::nullopt};
        QCOMPARE(write(resting),
                 std::string(R"({"minutes":25,"phase":"resting","startedAt":null,"startedBy":null,"joinedAt":null})"));
        QCOMPARE(read(write(resting), ItemKind::pomodoro), Payload(resting));
        QCOMPARE(read(R"({"minutes":25,"phase":"resting"})", ItemKind::pomodoro), Payload(resting));
        PomodoroPayload joined = resting;
        joined.joinedAt = Date(5);
        QVERIFY(Payload(joined) != Payload(resting));
        // Only startedAt stays empty here, which shows that the three optional fields are read
        // independently: a starter and a joining time survive without a starting time.
        joined.phase = PomodoroPhase::coolDown;
        joined.startedBy = PartnerID::b;
        QCOMPARE(read(write(joined), ItemKind::pomodoro), Payload(joined));
    }

    void photoOptionalKeysAndMediaCase()
    {
        const PhotoPayload bare{test::uuidNumber(901), QStringLiteral("x"), std::nullopt, std::nullopt};
        QCOMPARE(write(bare), std::string(R"({"mediaId":"00000000-0000-4000-8000-000000000901","caption":"x"})"));
        // Identifiers are read in either letter case but written in lower case, so text that was
        // read can come back different. The null keys vanish too, as empty optional fields of a
        // photo are not written.
        const std::string upper = R"({"mediaId":"0F8FAD5B-D9CB-469F-A165-70867728950E","caption":"","takenAt":null,"aspect":null})";
        const Payload p = read(upper, ItemKind::photo);
        QCOMPARE(p.photo()->takenAt, std::nullopt);
        QCOMPARE(p.photo()->aspect, std::nullopt);
        QCOMPARE(write(p), std::string(R"({"mediaId":"0f8fad5b-d9cb-469f-a165-70867728950e","caption":""})"));
    }

    // Equality has to take in the expiry. Otherwise the round-trip comparisons would still pass if
    // the date were lost on the way.
    void notesDifferingOnlyInExpiryDiffer()
    {
        QVERIFY(Payload(test::sampleNote(std::nullopt)) != Payload(test::sampleNote(Date(10))));
    }

    // Nothing in a calendar body is looked at, not even whether it is an object, and whatever came
    // in is written back as an empty object. A location, by contrast, refuses an array.
    void calendarAcceptsAnyBody_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("object with keys") << R"({"day":"2024-01-01","x":[1]})";
        QTest::newRow("null") << "null";
        QTest::newRow("number") << "7";
        QTest::newRow("string") << "\"x\"";
    }
    void calendarAcceptsAnyBody()
    {
        QFETCH(QString, json);
        const Payload p = read(json.toStdString(), ItemKind::calendar);
        QVERIFY(p.calendar() != nullptr);
        QCOMPARE(write(p), std::string("{}"));
    }

    void bodiesReadByTheGivenKind()
    {
        // The same body means different things under different kinds.
        const std::string slot = R"({"slot":"b"})";
        QVERIFY(read(slot, ItemKind::nowPlayingSlot).nowPlayingSlot() != nullptr);
        QVERIFY(read(slot, ItemKind::location).location() != nullptr);
        // Timezones need their own key, units, so the body that suits the two kinds above fails
        // here for a missing key.
        QVERIFY(test::throwsWire([&] { read(slot, ItemKind::timezones); }, Kind::keyNotFound));
    }

    // The error tells what went wrong: keyNotFound for a missing required key, valueNotFound for a
    // null in place of a required value, typeMismatch for the wrong JSON type, and dataCorrupted
    // for the right type with a value that is not allowed.
    void malformedBodiesFail_data()
    {
        QTest::addColumn<ItemKind>("kind");
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("error");
        QTest::newRow("note without paper") << ItemKind::note << R"({"pm":{"type":"doc"},"pin":"pin1"})"
                                            << int(Kind::keyNotFound);
        QTest::newRow("note without pin") << ItemKind::note << R"({"pm":{"type":"doc"},"paper":"blush"})"
                                          << int(Kind::keyNotFound);
        QTest::newRow("note with null pm") << ItemKind::note << R"({"pm":null,"paper":"blush","pin":"p"})"
                                           << int(Kind::valueNotFound);
        // 62.5 is a number, so the type is right; it fails because a date must be whole
        // milliseconds.
        QTest::newRow("note expiry with fraction")
            << ItemKind::note << R"({"pm":{"type":"doc"},"paper":"b","pin":"p","expiresAt":62.5})"
            << int(Kind::dataCorrupted);
        QTest::newRow("photo bad media id") << ItemKind::photo << R"({"mediaId":"x","caption":""})"
                                            << int(Kind::dataCorrupted);
        QTest::newRow("photo caption null") << ItemKind::photo
                                            << R"({"mediaId":"00000000-0000-4000-8000-000000000901","caption":null})"
                                            << int(Kind::valueNotFound);
        QTest::newRow("sticker without aspect") << ItemKind::sticker
                                                << R"({"mediaId":"00000000-0000-4000-8000-000000000901"})"
                                                << int(Kind::keyNotFound);
        QTest::newRow("countdown label number") << ItemKind::countdown << R"({"targetDate":1,"label":2})"
                                                << int(Kind::typeMismatch);
        // Letter case matters for these short codes, though it does not for media identifiers.
        QTest::newRow("slot upper case") << ItemKind::nowPlayingSlot << R"({"slot":"A"})" << int(Kind::dataCorrupted);
        QTest::newRow("units celsius") << ItemKind::timezones << R"({"units":"celsius"})" << int(Kind::dataCorrupted);
        QTest::newRow("pomodoro bad phase") << ItemKind::pomodoro << R"({"minutes":25,"phase":"running"})"
                                            << int(Kind::dataCorrupted);
        QTest::newRow("pomodoro fractional minutes") << ItemKind::pomodoro << R"({"minutes":2.5,"phase":"block"})"
                                                     << int(Kind::dataCorrupted);
        // A boolean is not taken as the number 1, so this is a wrong type, while 2.5 above is a
        // number with a bad value.
        QTest::newRow("pomodoro minutes boolean") << ItemKind::pomodoro << R"({"minutes":true,"phase":"block"})"
                                                  << int(Kind::typeMismatch);
        QTest::newRow("pomodoro bad starter") << ItemKind::pomodoro << R"({"minutes":25,"phase":"block","startedBy":"c"})"
                                              << int(Kind::dataCorrupted);
        QTest::newRow("body not an object") << ItemKind::location << R"(["a"])" << int(Kind::typeMismatch);
        QTest::newRow("body null") << ItemKind::note << "null" << int(Kind::valueNotFound);
    }
    void malformedBodiesFail()
    {
        QFETCH(ItemKind, kind);
        QFETCH(QString, json);
        QFETCH(int, error);
        QVERIFY(test::throwsWire([&] { read(json.toStdString(), kind); }, Kind(error)));
    }

    // Unknown keys do not make reading fail, but they are not kept either: reading a body and
    // writing it again loses them.
    void unknownKeysAreIgnored()
    {
        const Payload p = read(R"({"units":"c","future":{"x":1}})", ItemKind::timezones);
        QCOMPARE(write(p), std::string(R"({"units":"c"})"));
    }

    // The refusal comes from toJson itself, before any text is made. It covers a required number
    // (the sticker's NaN) as well as an optional one that is set (the photo's infinity).
    void nonFiniteNumbersFailWriting()
    {
        QVERIFY(test::throwsWire([] { Payload(StickerPayload{test::uuidNumber(1), std::nan("")}).toJson(); },
                                 Kind::invalidValue));
        QVERIFY(test::throwsWire(
            [] { Payload(PhotoPayload{test::uuidNumber(1), {}, std::nullopt, INFINITY}).toJson(); }, Kind::invalidValue));
    }
};

QTEST_GUILESS_MAIN(TestPayloads)
#include "tst_payloads.moc"
