/*
 * Pins down the JSON messages exchanged between client and server, in both directions: sample
 * messages must survive writing and reading, written texts must match to the letter, and broken
 * texts must fail with the right kind of error. The raw JSON fragments at the top are joined into
 * whole messages by upsertOf() and serverOps(), while countdownUpsert() and deletion() parse the
 * same fragments into values, so both sides of a comparison come from one source. Reading is
 * uneven by design: operations from the server may contain items of an unknown kind, which are
 * dropped, whereas the same item in a client message is an error.
 */
#include "core/sync/Messages.h"
#include "core/board/BoardLogic.h"
#include "support/TestSupport.h"

#include <QSet>
#include <QTest>

using namespace plinket;
using Kind = WireError::Kind;

namespace {
// The same identifier as kBatchText below, once parsed and once as lower-case text. The two must
// be changed together, because expected messages use one and the texts being read use the other.
const QUuid batch(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
const char *const kBatchText = "0f8fad5b-d9cb-469f-a165-70867728950e";

// An item of a kind the reader knows, complete with its payload.
const char *const kCountdownItem =
    "{\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"kind\":\"countdown\",\"center\":{\"x\":400,\"y\":300},\"rotationDegrees\":-2,"
    "\"z\":3,\"author\":\"b\",\"createdAt\":1700000000000,\"updatedAt\":1700000001000,"
    "\"payload\":{\"targetDate\":1710000000000,\"label\":\"Lisbon\"}}";
// Well formed in its common fields, so the unknown kind is the only reason for the reader to drop
// it.
const char *const kFutureItem =
    "{\"id\":\"6ba7b811-9dad-11d1-80b4-00c04fd430c8\",\"kind\":\"hologram\",\"center\":{\"x\":1,\"y\":2},\"rotationDegrees\":0,"
    "\"z\":1,\"author\":\"a\",\"createdAt\":0,\"updatedAt\":0,\"payload\":{\"beam\":true}}";
const char *const kDelete = "{\"op\":\"delete\",\"itemId\":\"6ba7b812-9dad-11d1-80b4-00c04fd430c8\",\"deletedAt\":1700000002000}";
// Has no key for deletions. In a welcome message they travel next to the board, not inside it.
const char *const kEmptyBoard = "{\"v\":1,\"background\":\"sage\",\"updatedAt\":1700000000000,\"items\":[]}";

// Pastes the item in unchecked, so broken items can be wrapped as easily as good ones.
std::string upsertOf(const char *item)
{
    return std::string("{\"op\":\"upsert\",\"item\":") + item + "}";
}

// Takes the inside of the list: zero or more elements already joined by commas. Nothing is
// checked, which lets callers put in elements that must be refused.
std::string serverOps(const std::string &list)
{
    return std::string("{\"v\":1,\"type\":\"ops\",\"batchId\":\"") + kBatchText + "\",\"author\":\"b\",\"ops\":[" + list + "]}";
}

// Goes through the single-operation reader, so tests can compare a list read from a message with
// its elements read one at a time.
Op countdownUpsert()
{
    return Op::fromJson(Wire::parse(upsertOf(kCountdownItem)));
}

Op deletion()
{
    return Op::fromJson(Wire::parse(kDelete));
}

NowPlaying playing()
{
    NowPlaying n;
    n.isPlaying = true;
    n.progressMs = 61000;
    n.sampledAt = Date(1700000000);
    n.durationMs = 200000;
    n.title = QStringLiteral("Song");
    n.artist = QStringLiteral("Band");
    n.source = MusicSource::spotify;
    return n;
}

// Leaves out city and weather, so the samples also carry a place whose optional parts are absent.
Here lisbon()
{
    return Here{38.72, -9.14, QStringLiteral("Alfama"), std::nullopt, QStringLiteral("Europe/Lisbon"),
                HerePrecision::neighbourhood, Date(1699990000), Date(1700000000), std::nullopt};
}

// The times fit the stated day and zone: 1699963200 is noon UTC on 14 November 2023, and the event
// ends 3600 seconds later.
CalendarDay someDay()
{
    return CalendarDay{QStringLiteral("2023-11-14"), QStringLiteral("UTC"),
                       {CalendarEvent{QStringLiteral("Lunch"), Date(1699963200), Date(1699966800), false}}, Date(1699960000)};
}

QString repeated(const QString &unit, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += unit;
    return out;
}

ServerMessage readServer(const std::string &text)
{
    return Wire::decode<ServerMessage>(text);
}
} // namespace

class TestMessages : public QObject {
    Q_OBJECT
private slots:
    // ---- Round trips: writing then reading gives an equal message, for every case.
    void serverRoundTrip_data()
    {
        QTest::addColumn<int>("index");
        // A row carries only an index into the samples, so the message type need not be known to
        // Qt's test tables. The index is also part of the row name, which keeps two samples of one
        // type apart, as in "welcome0" and "welcome1".
        for (int i = 0; i < int(serverSamples().size()); ++i)
            QTest::addRow("%s", qPrintable(serverSamples()[i].type() + QString::number(i))) << i;
    }
    void serverRoundTrip()
    {
        QFETCH(int, index);
        const ServerMessage &message = serverSamples()[index];
        const std::string text = Wire::encode(message);
        // With a start position of 0, rfind can match only at the very beginning, so this is a
        // prefix test: the version and the type must be the first two keys.
        QVERIFY2(text.rfind("{\"v\":1,\"type\":\"" + message.type().toStdString() + "\"", 0) == 0, text.c_str());
        QCOMPARE(readServer(text), message);
    }

    void clientRoundTrip_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(clientSamples().size()); ++i)
            QTest::addRow("%s", qPrintable(clientSamples()[i].type() + QString::number(i))) << i;
    }
    void clientRoundTrip()
    {
        QFETCH(int, index);
        const ClientMessage &message = clientSamples()[index];
        QCOMPARE(Wire::decode<ClientMessage>(Wire::encode(message)), message);
    }

    void typeTextsAndCaseNames()
    {
        QStringList types;
        for (const ServerMessage &m : serverSamples())
            if (!types.contains(m.type()))
                types << m.type();
        // Types are collected in order of first appearance, so this list depends on the order of
        // serverSamples(). It also guards that each of the eight server types has at least one
        // sample in the round trip.
        QCOMPARE(types, (QStringList{"welcome", "roster", "ops", "ack", "presence", "calendar", "thread", "error"}));
        QCOMPARE(ServerMessage(ServerMessage::Ack{batch}).caseName(), QStringLiteral("ack"));
        QCOMPARE(ClientMessage::ops(batch, {}).type(), QStringLiteral("ops"));
        QCOMPARE(ClientMessage::presence(std::nullopt, std::nullopt, Activity::idle).caseName(), QStringLiteral("presence"));
    }

    // ---- Writing: exact texts and key orders.
    void writtenTexts_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("expected");
        // The message is encoded while the table is being built; the test function then only
        // compares two strings.
        auto add = [](const char *name, const std::string &written, const char *expected) {
            QTest::newRow(name) << QString::fromStdString(written) << QString::fromUtf8(expected);
        };
        // Absent values in a presence are written as null, whereas empty names in a welcome are
        // left out altogether, as the rows below show.
        add("client presence with nothing", Wire::encode(ClientMessage::presence(std::nullopt, std::nullopt, Activity::idle)),
            "{\"v\":1,\"type\":\"presence\",\"nowPlaying\":null,\"here\":null,\"activity\":\"idle\"}");
        add("client ops, batch id lower case", Wire::encode(ClientMessage::ops(batch, {deletion()})),
            "{\"v\":1,\"type\":\"ops\",\"batchId\":\"0f8fad5b-d9cb-469f-a165-70867728950e\",\"ops\":["
            "{\"op\":\"delete\",\"itemId\":\"6ba7b812-9dad-11d1-80b4-00c04fd430c8\",\"deletedAt\":1700000002000}]}");
        // This one value is extended from row to row, so the order of the next three rows matters:
        // first without names, then with a name, then with deletions too. "paired" is not assigned
        // and is expected to hold both slots by default.
        ServerMessage::Welcome welcome;
        welcome.partner = PartnerID::b;
        welcome.board = Board::fromJson(Wire::parse(kEmptyBoard));
        welcome.roster = {PartnerID::a};
        add("welcome without names", Wire::encode(ServerMessage(welcome)),
            "{\"v\":1,\"type\":\"welcome\",\"partner\":\"b\",\"board\":{\"v\":1,\"background\":\"sage\",\"updatedAt\":1700000000000,\"items\":[]},"
            "\"roster\":[\"a\"],\"paired\":[\"a\",\"b\"]}");
        welcome.names = SlotNames(QStringLiteral("Ann"), std::nullopt);
        add("welcome with a name after paired", Wire::encode(ServerMessage(welcome)),
            "{\"v\":1,\"type\":\"welcome\",\"partner\":\"b\",\"board\":{\"v\":1,\"background\":\"sage\",\"updatedAt\":1700000000000,\"items\":[]},"
            "\"roster\":[\"a\"],\"paired\":[\"a\",\"b\"],\"names\":{\"a\":\"Ann\"}}");
        // Inserted in the opposite order to the one expected. The deletions sit in a hash without
        // a dependable order, so the writer has to sort them by identifier to give a stable text:
        // "0a…" comes before "6b…".
        welcome.board.tombstones.insert(QUuid(QStringLiteral("{6ba7b812-9dad-11d1-80b4-00c04fd430c8}")), Date(1700000002));
        welcome.board.tombstones.insert(QUuid(QStringLiteral("{0a000000-0000-4000-8000-000000000000}")), Date(1700000003.5));
        add("welcome with the room's deletions, by identifier, after everything", Wire::encode(ServerMessage(welcome)),
            "{\"v\":1,\"type\":\"welcome\",\"partner\":\"b\",\"board\":{\"v\":1,\"background\":\"sage\",\"updatedAt\":1700000000000,\"items\":[]},"
            "\"roster\":[\"a\"],\"paired\":[\"a\",\"b\"],\"names\":{\"a\":\"Ann\"},\"tombstones\":["
            "{\"itemId\":\"0a000000-0000-4000-8000-000000000000\",\"deletedAt\":1700000003500},"
            "{\"itemId\":\"6ba7b812-9dad-11d1-80b4-00c04fd430c8\",\"deletedAt\":1700000002000}]}");
        ServerMessage::Roster roster;
        // The slots are written in the order given and not sorted, so "b" stays ahead of "a".
        roster.online = {PartnerID::b, PartnerID::a};
        roster.names = SlotNames(std::nullopt, QStringLiteral("Bo"));
        roster.paired = {PartnerID::a};
        add("roster with one name", Wire::encode(ServerMessage(roster)),
            "{\"v\":1,\"type\":\"roster\",\"online\":[\"b\",\"a\"],\"paired\":[\"a\"],\"names\":{\"b\":\"Bo\"}}");
        add("server presence", Wire::encode(ServerMessage(ServerMessage::Presence{PartnerID::a, std::nullopt, std::nullopt, Activity::editing})),
            "{\"v\":1,\"type\":\"presence\",\"from\":\"a\",\"nowPlaying\":null,\"here\":null,\"activity\":\"editing\"}");
        add("calendar without a day", Wire::encode(ServerMessage(ServerMessage::Calendar{PartnerID::b, CalendarStatus::pending, std::nullopt})),
            "{\"v\":1,\"type\":\"calendar\",\"slot\":\"b\",\"status\":\"pending\",\"day\":null}");
        // Half a second survives as 500 milliseconds, since times are written in milliseconds.
        add("thread", Wire::encode(ServerMessage(ServerMessage::Thread{Date(1700000000.5)})),
            "{\"v\":1,\"type\":\"thread\",\"threadTiedAt\":1700000000500}");
        add("error", Wire::encode(ServerMessage(ServerMessage::Error{ServerErrorCode::limitExceeded(), QStringLiteral("too many")})),
            "{\"v\":1,\"type\":\"error\",\"code\":\"limit_exceeded\",\"message\":\"too many\"}");
        add("server ops, batch id lower case", Wire::encode(ServerMessage(ServerMessage::Ops{batch, PartnerID::b, {deletion()}})),
            "{\"v\":1,\"type\":\"ops\",\"batchId\":\"0f8fad5b-d9cb-469f-a165-70867728950e\",\"author\":\"b\",\"ops\":["
            "{\"op\":\"delete\",\"itemId\":\"6ba7b812-9dad-11d1-80b4-00c04fd430c8\",\"deletedAt\":1700000002000}]}");
        add("ack", Wire::encode(ServerMessage(ServerMessage::Ack{batch})),
            "{\"v\":1,\"type\":\"ack\",\"batchId\":\"0f8fad5b-d9cb-469f-a165-70867728950e\"}");
    }
    void writtenTexts()
    {
        QFETCH(QString, written);
        QFETCH(QString, expected);
        QCOMPARE(written, expected);
    }

    // ---- Reading the envelope.
    void ackWhateverTheVersion_data()
    {
        // The version plays no part in reading, whether missing or different. The last row also
        // mixes the key order, adds an unknown key and spells the batch id in capitals, none of
        // which may matter.
        QTest::addColumn<QString>("text");
        QTest::newRow("no v") << "{\"type\":\"ack\",\"batchId\":\"0f8fad5b-d9cb-469f-a165-70867728950e\"}";
        QTest::newRow("v 2") << "{\"v\":2,\"type\":\"ack\",\"batchId\":\"0f8fad5b-d9cb-469f-a165-70867728950e\"}";
        QTest::newRow("upper-case batch id") << "{\"v\":1,\"batchId\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\",\"type\":\"ack\",\"x\":[1]}";
    }
    void ackWhateverTheVersion()
    {
        QFETCH(QString, text);
        QCOMPARE(readServer(text.toStdString()), ServerMessage(ServerMessage::Ack{batch}));
    }

    void malformedServerMessages_data()
    {
        // The expected kinds follow one scheme: keyNotFound for a missing key, valueNotFound for
        // null where a value is required, typeMismatch for the wrong JSON type, and dataCorrupted
        // for text that is no JSON or a value outside the accepted set.
        QTest::addColumn<QString>("text");
        QTest::addColumn<WireError::Kind>("kind");
        auto add = [](const char *name, const std::string &text, Kind kind) {
            QTest::newRow(name) << QString::fromStdString(text) << kind;
        };
        add("not JSON", "hb", Kind::dataCorrupted);
        add("not an object", "[\"ack\"]", Kind::typeMismatch);
        add("no type", "{\"v\":1,\"batchId\":\"0f8fad5b-d9cb-469f-a165-70867728950e\"}", Kind::keyNotFound);
        add("type not text", "{\"type\":3}", Kind::typeMismatch);
        add("unknown type", "{\"type\":\"hello\"}", Kind::dataCorrupted);
        // Type names are matched with regard to case, although identifiers are not.
        add("type in capitals", "{\"type\":\"ACK\",\"batchId\":\"0f8fad5b-d9cb-469f-a165-70867728950e\"}", Kind::dataCorrupted);
        add("ack without batch id", "{\"type\":\"ack\"}", Kind::keyNotFound);
        add("ack with a batch id that is no UUID", "{\"type\":\"ack\",\"batchId\":\"batch-1\"}", Kind::dataCorrupted);
        add("welcome without roster", std::string("{\"type\":\"welcome\",\"partner\":\"a\",\"board\":") + kEmptyBoard + "}", Kind::keyNotFound);
        add("welcome without partner", std::string("{\"type\":\"welcome\",\"roster\":[],\"board\":") + kEmptyBoard + "}", Kind::keyNotFound);
        add("welcome with partner c", std::string("{\"type\":\"welcome\",\"partner\":\"c\",\"roster\":[],\"board\":") + kEmptyBoard + "}",
            Kind::dataCorrupted);
        add("welcome without board", "{\"type\":\"welcome\",\"partner\":\"a\",\"roster\":[]}", Kind::keyNotFound);
        // The error of a nested value comes out unchanged: here the board lacks required keys, and
        // the whole welcome fails with that kind.
        add("welcome with a broken board", "{\"type\":\"welcome\",\"partner\":\"a\",\"roster\":[],\"board\":{\"items\":[]}}", Kind::keyNotFound);
        add("welcome roster slot in capitals", std::string("{\"type\":\"welcome\",\"partner\":\"a\",\"roster\":[\"A\"],\"board\":") + kEmptyBoard + "}",
            Kind::dataCorrupted);
        add("welcome deletions not a list", std::string("{\"type\":\"welcome\",\"partner\":\"a\",\"roster\":[],\"board\":") + kEmptyBoard
            + ",\"tombstones\":{}}", Kind::typeMismatch);
        add("welcome deletion without its time", std::string("{\"type\":\"welcome\",\"partner\":\"a\",\"roster\":[],\"board\":") + kEmptyBoard
            + ",\"tombstones\":[{\"itemId\":\"6ba7b812-9dad-11d1-80b4-00c04fd430c8\"}]}", Kind::keyNotFound);
        add("welcome deletion of no identifier", std::string("{\"type\":\"welcome\",\"partner\":\"a\",\"roster\":[],\"board\":") + kEmptyBoard
            + ",\"tombstones\":[{\"itemId\":\"x\",\"deletedAt\":1}]}", Kind::dataCorrupted);
        add("roster without online", "{\"type\":\"roster\",\"paired\":[\"a\"]}", Kind::keyNotFound);
        add("roster with a name that is no text", "{\"type\":\"roster\",\"online\":[],\"names\":{\"a\":7}}", Kind::typeMismatch);
        add("roster names not an object", "{\"type\":\"roster\",\"online\":[],\"names\":\"Ann\"}", Kind::typeMismatch);
        add("roster paired not a list", "{\"type\":\"roster\",\"online\":[],\"paired\":\"a\"}", Kind::typeMismatch);
        add("presence without activity", "{\"type\":\"presence\",\"from\":\"a\"}", Kind::keyNotFound);
        add("presence with unknown activity", "{\"type\":\"presence\",\"from\":\"a\",\"activity\":\"sleeping\"}", Kind::dataCorrupted);
        add("presence without from", "{\"type\":\"presence\",\"activity\":\"idle\"}", Kind::keyNotFound);
        // A value that may be absent must still be correct when it is there. A broken one fails
        // the message and is not read as none.
        add("presence with a broken now playing", "{\"type\":\"presence\",\"from\":\"a\",\"activity\":\"idle\",\"nowPlaying\":{\"isPlaying\":true}}",
            Kind::keyNotFound);
        add("calendar with unknown status", "{\"type\":\"calendar\",\"slot\":\"a\",\"status\":\"linked\"}", Kind::dataCorrupted);
        add("calendar without slot", "{\"type\":\"calendar\",\"status\":\"pending\"}", Kind::keyNotFound);
        add("thread without time", "{\"type\":\"thread\"}", Kind::keyNotFound);
        // The code has to be text. An unknown text is accepted as a code of kind "other", but a
        // number is not turned into one.
        add("error code as a number", "{\"type\":\"error\",\"code\":429,\"message\":\"slow down\"}", Kind::typeMismatch);
        add("error without message", "{\"type\":\"error\",\"code\":\"bad_message\"}", Kind::keyNotFound);
        add("error with null code", "{\"type\":\"error\",\"code\":null,\"message\":\"m\"}", Kind::valueNotFound);
        add("ops without author", std::string("{\"type\":\"ops\",\"batchId\":\"") + kBatchText + "\",\"ops\":[]}", Kind::keyNotFound);
        add("ops without list", std::string("{\"type\":\"ops\",\"author\":\"a\",\"batchId\":\"") + kBatchText + "\"}", Kind::keyNotFound);
        // Only an unknown item kind is forgiven. An unknown operation name fails the whole
        // message.
        add("ops element naming no operation", serverOps("{\"op\":\"move\",\"itemId\":\"x\"}"), Kind::dataCorrupted);
        add("ops element without op", serverOps("{\"item\":{}}"), Kind::keyNotFound);
        add("ops element not an object", serverOps("3"), Kind::typeMismatch);
        add("upsert without item", serverOps("{\"op\":\"upsert\"}"), Kind::keyNotFound);
        add("upsert whose item is no object", serverOps("{\"op\":\"upsert\",\"item\":[]}"), Kind::typeMismatch);
        // Dropping an element requires a kind that can be read and is not known; an item with no
        // kind at all is an error.
        add("upsert whose item has no kind", serverOps("{\"op\":\"upsert\",\"item\":{\"id\":\"x\"}}"), Kind::keyNotFound);
        // A known kind commits the reader to the full item, so the missing fields count as an
        // error and not as a reason to drop it.
        add("upsert of a known kind that fails to read", serverOps("{\"op\":\"upsert\",\"item\":{\"kind\":\"countdown\"}}"), Kind::keyNotFound);
        // The first element is dropped for its kind, yet reading goes on with full strictness: the
        // bad identifier in the second one still fails the message.
        add("known element fails after a skipped one", serverOps(upsertOf(kFutureItem) + ",{\"op\":\"delete\",\"itemId\":\"nope\",\"deletedAt\":0}"),
            Kind::dataCorrupted);
    }
    void malformedServerMessages()
    {
        QFETCH(QString, text);
        QFETCH(WireError::Kind, kind);
        QVERIFY(test::throwsWire([&] { readServer(text.toStdString()); }, kind));
    }

    void welcomeDefaults_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::newRow("absent") << "";
        // An explicit null has to mean the same as a missing key for both fields.
        QTest::newRow("null") << ",\"names\":null,\"paired\":null";
    }
    void welcomeDefaults()
    {
        QFETCH(QString, extra);
        const std::string text = std::string("{\"type\":\"welcome\",\"partner\":\"a\",\"roster\":[\"b\"],\"board\":") + kEmptyBoard
            + extra.toStdString() + "}";
        const ServerMessage message = readServer(text);
        const auto *welcome = message.as<ServerMessage::Welcome>();
        QVERIFY(welcome);
        QVERIFY(welcome->names.isEmpty());
        // Without a "paired" list both slots are taken to be paired, in contrast to an empty list,
        // which is kept as empty.
        QVERIFY((welcome->paired == std::vector<PartnerID>{PartnerID::a, PartnerID::b}));
        QVERIFY((welcome->roster == std::vector<PartnerID>{PartnerID::b}));
        QVERIFY(welcome->board.background == BackgroundID::sage);
    }

    // The board JSON knows no deletions; the welcome brings the room's beside it, so that what
    // this computer lays over the board meets them.
    void welcomeBringsTheRoomsDeletions()
    {
        // The first two entries name the same item, once in capitals and once in lower case, so
        // they must meet under one key. Of their times, 1700000002 and 1700000005, the later one
        // is kept.
        const std::string text = std::string("{\"type\":\"welcome\",\"partner\":\"a\",\"roster\":[],\"board\":") + kEmptyBoard
            + ",\"tombstones\":[{\"itemId\":\"6BA7B812-9DAD-11D1-80B4-00C04FD430C8\",\"deletedAt\":1700000002000},"
              "{\"itemId\":\"6ba7b812-9dad-11d1-80b4-00c04fd430c8\",\"deletedAt\":1700000005000},"
              "{\"itemId\":\"0a000000-0000-4000-8000-000000000000\",\"deletedAt\":1700000001000}]}";
        const ServerMessage message = readServer(text);
        const auto *welcome = message.as<ServerMessage::Welcome>();
        QVERIFY(welcome);
        // One identifier twice keeps its latest deletion.
        const QHash<QUuid, Date> expected{{QUuid(QStringLiteral("{6ba7b812-9dad-11d1-80b4-00c04fd430c8}")), Date(1700000005)},
                                          {QUuid(QStringLiteral("{0a000000-0000-4000-8000-000000000000}")), Date(1700000001)}};
        QCOMPARE(welcome->board.tombstones, expected);
        // Writing and reading again must keep the deletions, although the written list is sorted
        // and holds the repeated identifier only once.
        QCOMPARE(readServer(Wire::encode(message)), message);

        // Makes an edit of the given item with both its times set to the same moment, the one that
        // is weighed against the deletion.
        const auto upsert = [](const QUuid &id, double at) {
            BoardItem item;
            item.id = id;
            item.center = QPointF(800, 500);
            item.updatedAt = Date(at);
            item.createdAt = Date(at);
            item.payload = CountdownPayload{Date(1710000000), QStringLiteral("trip")};
            return Op::upsert(item);
        };
        // An edit older than the room's deletion stays out; one made after it comes back.
        const QUuid deleted(QStringLiteral("{6ba7b812-9dad-11d1-80b4-00c04fd430c8}"));
        // The item was deleted at 1700000005. An edit from 1700000004 loses and the board stays
        // empty; in the next line one from 1700000006 wins and the item appears.
        QCOMPARE(BoardLogic::apply({upsert(deleted, 1700000004)}, welcome->board, Date(1700000000)).board.items.size(), std::size_t(0));
        QCOMPARE(BoardLogic::apply({upsert(deleted, 1700000006)}, welcome->board, Date(1700000000)).board.items.size(), std::size_t(1));
    }

    void slotListsKeepOrderAndDuplicates()
    {
        // The lists are kept as they arrive, with neither sorting nor removal of repeats. The
        // empty "paired" list must not be replaced by the default of both slots.
        const ServerMessage message = readServer("{\"type\":\"roster\",\"online\":[\"b\",\"a\",\"b\"],\"paired\":[]}");
        const auto *roster = message.as<ServerMessage::Roster>();
        QVERIFY(roster);
        QVERIFY((roster->online == std::vector<PartnerID>{PartnerID::b, PartnerID::a, PartnerID::b}));
        QVERIFY(roster->paired.empty());
    }

    void namesAreNormalisedOnReading_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("expectedA"); // empty: none
        const QString skinTone = QString::fromUtf8("\U0001F44D\U0001F3FF");
        QTest::newRow("trimmed") << "  Ann\n" << "Ann";
        QTest::newRow("blank") << "   " << "";
        // Like place labels, names are limited to 40 characters as a reader sees them. The next
        // row repeats this with emoji that take four UTF-16 units each.
        QTest::newRow("45 characters keep 40") << repeated("x", 45) << repeated("x", 40);
        QTest::newRow("emoji with skin tones cut after 40") << repeated(skinTone, 41) << repeated(skinTone, 40);
        // Read again, a name must stay as it is: the cut must not leave white space at the end.
        QTest::newRow("cut inside white space") << "Bo" + repeated(" ", 45) + "Ann" << "Bo";
        // The cut falls right after the space, which is then removed, leaving 39 letters. Place
        // labels behave differently and keep such a space.
        QTest::newRow("cut just after a space") << repeated("x", 39) + " Ann" << repeated("x", 39);
    }
    void namesAreNormalisedOnReading()
    {
        QFETCH(QString, a);
        QFETCH(QString, expectedA);
        Json json = Wire::parse("{\"type\":\"roster\",\"online\":[],\"names\":{\"b\":\"   \"}}");
        // The name is set on the parsed JSON instead of being pasted into the text, so line breaks
        // and emoji need no escaping by hand.
        json["names"]["a"] = a.toStdString();
        const ServerMessage message = ServerMessage::fromJson(json);
        const auto *roster = message.as<ServerMessage::Roster>();
        QVERIFY(roster);
        QVERIFY(!roster->names.b);
        QCOMPARE(roster->names.a.value_or(QString()), expectedA);
        // The comparison above cannot tell an absent name from an empty one, so this checks that a
        // blank name is really stored as none.
        QCOMPARE(roster->names.a.has_value(), !expectedA.isEmpty());
    }

    // ---- Forward-compatible operation lists.
    void serverOpsSkipOnlyUnknownKinds()
    {
        // The unknown kind stands between two good operations, which shows that the reader carries
        // on after it and keeps the order of the rest.
        const std::string list = upsertOf(kCountdownItem) + "," + upsertOf(kFutureItem) + "," + kDelete;
        const ServerMessage message = readServer(serverOps(list));
        const auto *ops = message.as<ServerMessage::Ops>();
        QVERIFY(ops);
        QCOMPARE(ops->batchId, batch);
        QVERIFY(ops->author == PartnerID::b);
        QCOMPARE(ops->ops.size(), std::size_t(2));
        QCOMPARE(ops->ops[0], countdownUpsert());
        QCOMPARE(ops->ops[1], deletion());
    }

    void serverOpsOfOnlyUnknownKindsIsStillDelivered()
    {
        // Even when each element is dropped, the result is a valid message with an empty list, so
        // the batch still reaches the receiver.
        const ServerMessage message = readServer(serverOps(upsertOf(kFutureItem)));
        const auto *ops = message.as<ServerMessage::Ops>();
        QVERIFY(ops);
        QVERIFY(ops->ops.empty());
    }

    void clientOpsAreStrict()
    {
        const std::string text = std::string("{\"v\":1,\"type\":\"ops\",\"batchId\":\"") + kBatchText + "\",\"ops\":[" + upsertOf(kFutureItem) + "]}";
        // The very element that server messages drop is an error here. The second text, with a
        // known kind, proves that the item was the cause and not the wrapping.
        QVERIFY(test::throwsWire([&] { Wire::decode<ClientMessage>(text); }, Kind::dataCorrupted));
        const std::string known = std::string("{\"type\":\"ops\",\"batchId\":\"") + kBatchText + "\",\"ops\":[" + upsertOf(kCountdownItem) + "]}";
        QCOMPARE(Wire::decode<ClientMessage>(known), ClientMessage::ops(batch, {countdownUpsert()}));
    }

    void malformedClientMessages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<WireError::Kind>("kind");
        // Client and server messages have separate sets of types, so a type valid in one direction
        // is unknown in the other.
        QTest::newRow("server-only type") << "{\"type\":\"ack\",\"batchId\":\"0f8fad5b-d9cb-469f-a165-70867728950e\"}" << Kind::dataCorrupted;
        QTest::newRow("no type") << "{\"activity\":\"idle\"}" << Kind::keyNotFound;
        QTest::newRow("presence without activity") << "{\"type\":\"presence\",\"nowPlaying\":null,\"here\":null}" << Kind::keyNotFound;
        QTest::newRow("ops with bad batch id") << "{\"type\":\"ops\",\"batchId\":\"1\",\"ops\":[]}" << Kind::dataCorrupted;
        // The place is optional, but once given it must be complete; one with only a latitude
        // fails the message.
        QTest::newRow("presence with a broken place") << "{\"type\":\"presence\",\"activity\":\"idle\",\"here\":{\"lat\":1}}" << Kind::keyNotFound;
    }
    void malformedClientMessages()
    {
        QFETCH(QString, text);
        QFETCH(WireError::Kind, kind);
        QVERIFY(test::throwsWire([&] { Wire::decode<ClientMessage>(text.toStdString()); }, kind));
    }

    // ---- Optional values read as none.
    void presenceWithoutValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("absent") << "{\"type\":\"presence\",\"from\":\"b\",\"activity\":\"idle\"}";
        QTest::newRow("null") << "{\"type\":\"presence\",\"from\":\"b\",\"nowPlaying\":null,\"here\":null,\"activity\":\"idle\"}";
    }
    void presenceWithoutValues()
    {
        QFETCH(QString, text);
        QCOMPARE(readServer(text.toStdString()),
                 ServerMessage(ServerMessage::Presence{PartnerID::b, std::nullopt, std::nullopt, Activity::idle}));
        // The same text is also read as a client message. That type has no sender, so "from" is
        // skipped as an unknown key.
        const ClientMessage client = Wire::decode<ClientMessage>(text.toStdString());
        QCOMPARE(client, ClientMessage::presence(std::nullopt, std::nullopt, Activity::idle));
    }

    void calendarWithoutDay()
    {
        // A missing day reads as none, just like the null that the writer puts there.
        QCOMPARE(readServer("{\"type\":\"calendar\",\"slot\":\"a\",\"status\":\"connected\"}"),
                 ServerMessage(ServerMessage::Calendar{PartnerID::a, CalendarStatus::connected, std::nullopt}));
    }

    // ---- Error codes.
    void errorCodes_data()
    {
        // Codes are compared to the letter, so capitals or an empty text fall into the kind
        // "other". Such codes are not errors, which lets the reader accept codes it has no name
        // for.
        QTest::addColumn<QString>("raw");
        QTest::addColumn<ServerErrorCode::Kind>("kind");
        QTest::newRow("limit exceeded") << "limit_exceeded" << ServerErrorCode::Kind::limitExceeded;
        QTest::newRow("bad message") << "bad_message" << ServerErrorCode::Kind::badMessage;
        QTest::newRow("unauthorized") << "unauthorized" << ServerErrorCode::Kind::unauthorized;
        QTest::newRow("capitals") << "LIMIT_EXCEEDED" << ServerErrorCode::Kind::other;
        QTest::newRow("empty") << "" << ServerErrorCode::Kind::other;
        QTest::newRow("unknown") << "room_full" << ServerErrorCode::Kind::other;
    }
    void errorCodes()
    {
        QFETCH(QString, raw);
        QFETCH(ServerErrorCode::Kind, kind);
        QCOMPARE(ServerErrorCode(raw).kind(), kind);
        QCOMPARE(ServerErrorCode(raw).rawValue(), raw);
        Json json = Wire::parse("{\"type\":\"error\",\"message\":\"m\"}");
        // Set on the parsed JSON so that any raw text, the empty one included, takes the same
        // path.
        json["code"] = raw.toStdString();
        const ServerMessage message = ServerMessage::fromJson(json);
        const auto *error = message.as<ServerMessage::Error>();
        QVERIFY(error);
        QCOMPARE(error->code.kind(), kind);
        // The raw text must come out as it went in. Writing a code from its kind alone would lose
        // the unknown ones.
        QCOMPARE(Wire::parse(Wire::encode(message))["code"].get<std::string>(), raw.toStdString());
    }

    void errorCodesEqualByRawValue()
    {
        // Equality looks only at the raw text, so a code built through other() equals the named
        // one if the text is the same.
        QCOMPARE(ServerErrorCode::other(QStringLiteral("limit_exceeded")), ServerErrorCode::limitExceeded());
        QCOMPARE(ServerErrorCode::other(QStringLiteral("x")).kind(), ServerErrorCode::Kind::other);
        QVERIFY(ServerErrorCode::badMessage() != ServerErrorCode::unauthorized());
        QVERIFY(ServerErrorCode(QStringLiteral("Bad_Message")) != ServerErrorCode::badMessage());
        // Two equal codes made in different ways must fall together in a set, so the hash has to
        // be based on the raw text as well.
        const QSet<ServerErrorCode> set{ServerErrorCode::other(QStringLiteral("unauthorized")), ServerErrorCode::unauthorized()};
        QCOMPARE(set.size(), 1);
    }

    // ---- Slot names.
    void slotNames()
    {
        // The constructor tidies up both names: an empty text becomes none, and surrounding spaces
        // are removed.
        const SlotNames onlyB(QStringLiteral(""), QStringLiteral("  Bo "));
        QVERIFY(!onlyB.a);
        QCOMPARE(onlyB.b, std::optional<QString>(QStringLiteral("Bo")));
        QVERIFY(!onlyB.isEmpty());
        QCOMPARE(onlyB.wireValue(), std::optional<SlotNames>(onlyB));
        QCOMPARE(onlyB[PartnerID::b], std::optional<QString>(QStringLiteral("Bo")));

        const SlotNames blank(QStringLiteral(" \n "), std::nullopt);
        QVERIFY(blank.isEmpty());
        // With no name in either slot there is nothing to send, which fits the written welcome
        // that has no "names" key at all.
        QVERIFY(!blank.wireValue());
        QCOMPARE(blank, SlotNames());

        SlotNames names(QStringLiteral("Ann"), QStringLiteral("Bo"));
        // set() applies the same tidying as the constructor, so setting a blank name clears the
        // slot.
        names.set(PartnerID::b, QStringLiteral("   "));
        QVERIFY(!names.b);
        names.set(PartnerID::a, QStringLiteral(" Anna "));
        QCOMPARE(names[PartnerID::a], std::optional<QString>(QStringLiteral("Anna")));
        // Direct assignment stores the text as it is.
        names.b = QStringLiteral("  ");
        QCOMPARE(names.b, std::optional<QString>(QStringLiteral("  ")));
        // Writing does not tidy up: the two spaces assigned directly appear as they are. Code that
        // assigns the fields itself has to trim them first. A slot without a name gets no key, as
        // the next line shows.
        QCOMPARE(Wire::encode(names), std::string("{\"a\":\"Anna\",\"b\":\"  \"}"));
        QCOMPARE(Wire::encode(SlotNames(std::nullopt, QStringLiteral("Bo"))), std::string("{\"b\":\"Bo\"}"));
    }

private:
    // Stands outside the slots section, so Qt Test does not run it as a test. The list is built
    // once, on first use, and then kept, so the table and the test function see the same messages
    // under the same index.
    static const std::vector<ServerMessage> &serverSamples()
    {
        // Built in a lambda because the board of the first sample must receive its item before the
        // constant list is made. The values have to survive a round trip unchanged: names are
        // already trimmed, and times are whole milliseconds, such as 1700000000.25 for
        // 1700000000250. Types with optional parts appear with and without them.
        static const std::vector<ServerMessage> samples = [] {
            Board board = Board::fromJson(Wire::parse(kEmptyBoard));
            board.items.push_back(countdownUpsert().asUpsert()->item);
            return std::vector<ServerMessage>{
                ServerMessage::Welcome{PartnerID::a, board, {PartnerID::a, PartnerID::b}, SlotNames(QStringLiteral("Ann"), std::nullopt),
                                       {PartnerID::a}},
                ServerMessage::Welcome{PartnerID::b, Board::fromJson(Wire::parse(kEmptyBoard)), {}, SlotNames(), {PartnerID::a, PartnerID::b}},
                ServerMessage::Roster{{PartnerID::b}, SlotNames(QStringLiteral("Ann"), QStringLiteral("Bo")), {PartnerID::b, PartnerID::a}},
                ServerMessage::Ops{batch, PartnerID::b, {countdownUpsert(), deletion(), Op::setBackground(BackgroundID::lilac)}},
                ServerMessage::Ops{batch, PartnerID::a, {}},
                ServerMessage::Ack{batch},
                ServerMessage::Presence{PartnerID::a, playing(), lisbon(), Activity::editing},
                ServerMessage::Presence{PartnerID::b, std::nullopt, std::nullopt, Activity::idle},
                ServerMessage::Calendar{PartnerID::b, CalendarStatus::connected, someDay()},
                ServerMessage::Calendar{PartnerID::a, CalendarStatus::failed, std::nullopt},
                ServerMessage::Thread{Date(1700000000.25)},
                ServerMessage::Error{ServerErrorCode::other(QStringLiteral("Room_Full")), QStringLiteral("full")},
            };
        }();
        return samples;
    }

    static const std::vector<ClientMessage> &clientSamples()
    {
        // Covers both client message types, including an empty operation list and a presence that
        // has a place but no music.
        static const std::vector<ClientMessage> samples{
            ClientMessage::ops(batch, {countdownUpsert(), deletion()}),
            ClientMessage::ops(batch, {}),
            ClientMessage::presence(playing(), lisbon(), Activity::editing),
            ClientMessage::presence(std::nullopt, lisbon(), Activity::idle),
        };
        return samples;
    }
};

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
