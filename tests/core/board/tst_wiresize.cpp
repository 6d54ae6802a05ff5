/*
 * Holds BoardLogic::encodedSize to the bytes that Wire::encode really produces for a board item,
 * including the items the encoder refuses. No expected size is written down: written() runs the
 * encoder, and the tests compare its optional result with the counted one. Integers and strings
 * are compared alone first, then whole items from samples, a board file, seeded random data and
 * hand-made refusals. The random helpers pass one engine along by reference, so each draw depends
 * on the draws before it.
 */
#include "core/board/BoardLogic.h"
#include "core/board/WireSize.h"
#include "support/BoardSamples.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTest>

#include <cmath>
#include <limits>
#include <random>

using namespace plinket;

namespace {

// The size check counts what the writer would write; the two must agree byte for byte and
// refuse the same items.
std::optional<std::int64_t> written(const BoardItem &item)
{
    try {
        // Only WireError counts as a refusal; any other exception leaves this function and is not
        // mistaken for one.
        return std::int64_t(Wire::encode(item).size());
    } catch (const WireError &) {
        return std::nullopt;
    }
}

// Draws 0 to 11 UTF-16 units independently, so the text may be empty, and 0xd83d and 0xde00 can
// meet as a valid pair or stand alone.
QString randomText(std::mt19937_64 &rng)
{
    // The units sit where escaping or UTF-8 length changes: 0x1f is the last C0 control, 0x7f
    // still takes one byte, 0x80 and 0x7ff take two, 0x800 takes three.
    static const char16_t alphabet[] = {u'a', u'Z', u' ', u'/', u'"', u'\\', u'\n', u'\t', u'\b', u'\f', u'\r',
                                        0x01, 0x1f, 0x7f, 0x80, 0xe9, 0x7ff, 0x800, 0x263a, 0xfffd, 0xd83d, 0xde00};
    QString out;
    const int length = int(rng() % 12);
    for (int i = 0; i < length; ++i)
        out += QChar(alphabet[rng() % std::size(alphabet)]);
    return out;
}

// About one call in three picks a special value; the others are uniform between -5000 and 5000.
double randomNumber(std::mt19937_64 &rng)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it is stored as
    // 9007199254740992. 9.2233720368547758e18 is 2^63, one more than the largest 64-bit integer.
    static const double specials[] = {0.0, -0.0, 1.0, -1.0, 0.1, 2.5, -15.0, 1e20, -1e20, 1e-7, 123456789.125,
                                      9007199254740993.0, 9.2233720368547758e18, 1e300, 5e-324};
    if (rng() % 3 == 0)
        return specials[rng() % std::size(specials)];
    return std::uniform_real_distribution<double>(-5000, 5000)(rng);
}

// Past depth 3 the draw is limited to cases 0 to 4, which are scalars, so the recursion must end.
PMValue randomValue(std::mt19937_64 &rng, int depth)
{
    switch (rng() % (depth > 3 ? 5 : 7)) {
    case 0: return PMValue(randomText(rng));
    // The shift of 0 to 63 bits varies the digit count and keeps the sign; a shift by 63 leaves
    // just 0 or -1.
    case 1: return PMValue(std::int64_t(rng()) >> (rng() % 64));
    case 2: return PMValue(randomNumber(rng));
    case 3: return PMValue(bool(rng() % 2));
    case 4: return PMValue(nullptr);
    case 5: {
        PMValue::Array a;
        for (int i = int(rng() % 3); i > 0; --i)
            a.push_back(randomValue(rng, depth + 1));
        return PMValue(a);
    }
    default: {
        PMValue::Object o;
        for (int i = int(rng() % 3); i > 0; --i)
            o.emplace(randomText(rng), randomValue(rng, depth + 1));
        return PMValue(o);
    }
    }
}

PMNode randomNode(std::mt19937_64 &rng, int depth)
{
    PMNode node;
    node.type = randomText(rng);
    if (rng() % 2)
        node.text = randomText(rng);
    if (rng() % 3 == 0) {
        // emplace() makes the container before the count is drawn, and that count may be 0. Absent
        // and present-but-empty are therefore both produced, here and for marks and content.
        node.attrs.emplace();
        for (int i = int(rng() % 3); i > 0; --i)
            node.attrs->emplace(randomText(rng), randomValue(rng, 1));
    }
    if (rng() % 3 == 0) {
        node.marks.emplace();
        for (int i = int(rng() % 3); i > 0; --i)
            node.marks->push_back(rng() % 2 ? PMMark::textColor(randomText(rng)) : PMMark{randomText(rng), std::nullopt});
    }
    // Only nodes at depths 0 to 3 can get children, up to three each, so a tree has at most five
    // levels.
    if (depth < 4 && rng() % 2) {
        node.content.emplace();
        for (int i = int(rng() % 4); i > 0; --i)
            node.content->push_back(randomNode(rng, depth + 1));
    }
    return node;
}

std::optional<Date> randomTime(std::mt19937_64 &rng)
{
    if (rng() % 4 == 0)
        return std::nullopt;
    // The remainder is made signed before the subtraction, giving -10^12 up to just under 3 *
    // 10^12, then divided by 1000. The optional 0.0005 lands halfway between two thousandths,
    // where rounding matters.
    return Date(double(std::int64_t(rng() % 4000000000000ull) - 1000000000000) / 1000 + (rng() % 2 ? 0.0005 : 0));
}

// Cases 0 to 8 take one value each and default takes the remaining 9, so the ten payloads are
// equally likely.
Payload randomPayload(std::mt19937_64 &rng)
{
    switch (rng() % 10) {
    case 0: return NotePayload{randomNode(rng, 0), randomText(rng), randomText(rng), randomTime(rng)};
    case 1: {
        std::optional<double> aspect;
        if (rng() % 2)
            aspect = randomNumber(rng);
        return PhotoPayload{QUuid::createUuid(), randomText(rng), randomTime(rng), aspect};
    }
    case 2: return CountdownPayload{randomTime(rng).value_or(Date(0)), randomText(rng)};
    case 3: return NowPlayingSlotPayload{rng() % 2 ? PartnerID::a : PartnerID::b};
    case 4: return LocationPayload{rng() % 2 ? PartnerID::a : PartnerID::b};
    case 5: return TimezonesPayload{rng() % 2 ? TemperatureUnit::celsius : TemperatureUnit::fahrenheit};
    case 6: return CalendarPayload{};
    case 7: {
        std::optional<PartnerID> by;
        if (rng() % 2)
            by = PartnerID::b;
        return PomodoroPayload{std::int64_t(rng()) >> (rng() % 64), PomodoroPhase::coolDown, randomTime(rng), by,
                               randomTime(rng)};
    }
    case 8: return StickerPayload{QUuid::createUuid(), randomNumber(rng)};
    default: {
        DoodlePayload ink{randomNumber(rng), randomNumber(rng), {}, std::nullopt};
        if (rng() % 2)
            ink.on = QUuid::createUuid();
        for (int s = int(rng() % 4); s > 0; --s) {
            // A stroke gets 0 to 29 points. Dividing x by 1e3 brings the uniform draws down to -5
            // to 5, while 1e300 still ends up as 1e297.
            InkStroke stroke{randomText(rng), randomNumber(rng), {}};
            for (int p = int(rng() % 30); p > 0; --p)
                stroke.points.emplace_back(randomNumber(rng) / 1e3, std::uniform_real_distribution<double>(-3, 3)(rng));
            ink.strokes.push_back(stroke);
        }
        return ink;
    }
    }
}

BoardItem randomItem(std::mt19937_64 &rng)
{
    BoardItem item = test::sampleItem(randomPayload(rng), QUuid::createUuid());
    item.center = QPointF(randomNumber(rng), randomNumber(rng));
    item.rotationDegrees = randomNumber(rng);
    // An exact 1.0 is forced half the time; randomNumber alone would give it in about one draw of
    // 45.
    item.scale = rng() % 2 ? 1.0 : randomNumber(rng);
    item.z = std::int64_t(rng()) >> (rng() % 64);
    item.author = rng() % 2 ? PartnerID::a : PartnerID::b;
    item.createdAt = randomTime(rng).value_or(Date(0));
    item.updatedAt = randomTime(rng).value_or(Date(-1.5));
    return item;
}

} // namespace

// Qt Test runs a slot once for each row that its _data slot adds; slots without one run once.
class TestWireSize : public QObject {
    Q_OBJECT
private slots:
    void integers_data()
    {
        QTest::addColumn<qint64>("value");
        for (qint64 v : {qint64(0), qint64(1), qint64(-1), qint64(9), qint64(10), qint64(-10), qint64(99), qint64(100),
                         qint64(999999999999999999), qint64(1000000000000000000), std::numeric_limits<qint64>::max(),
                         std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min() + 1})
            QTest::newRow(qPrintable(QString::number(v))) << v;
        // The bound keeps p *= 10 from overflowing: 10^17 is the last p used, and 10^18 comes from
        // the list above. For p = 10 the rows are 9 and -10, each on one side of a change in
        // length.
        for (qint64 p = 1; p <= std::numeric_limits<qint64>::max() / 10; p *= 10) {
            QTest::newRow(qPrintable(QStringLiteral("power %1 - 1").arg(p))) << p - 1;
            QTest::newRow(qPrintable(QStringLiteral("-power %1").arg(p))) << -p;
        }
    }
    void integers()
    {
        QFETCH(qint64, value);
        // std::to_string is an independent count that includes the minus sign: -10 gives 3 and the
        // 64-bit minimum gives 20.
        QCOMPARE(WireSize::integer(value), std::int64_t(std::to_string(value).size()));
    }

    void strings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("escapes") << QStringLiteral("a\"b\\c\nd\te\bf\fg\rh");
        QTest::newRow("controls") << QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f);
        QTest::newRow("slash") << QStringLiteral("https://x.example/a");
        QTest::newRow("two and three bytes") << QStringLiteral("é߿ࠀ☺\uFFFD");
        QTest::newRow("surrogate pair") << QStringLiteral("😀");
        // The high surrogate is followed by a letter and the low one has nothing before it that
        // could pair with it, so neither forms a character.
        QTest::newRow("lone surrogates") << QString(QChar(0xd800)) + u'a' + QChar(0xdc00);
    }
    void strings()
    {
        QFETCH(QString, text);
        QCOMPARE(WireSize::string(text), std::int64_t(Wire::dump(Wire::string(text)).size()));
    }

    void everySampleAndTheGoldenBoard()
    {
        for (const Payload &p : test::samplePayloadsOfEveryKind()) {
            BoardItem item = test::sampleItem(p);
            QCOMPARE(BoardLogic::encodedSize(item), written(item));
            item.scale = 0.75;
            QCOMPARE(BoardLogic::encodedSize(item), written(item));
        }
        QFile f(QStringLiteral(PLINKET_TEST_DATA_DIR "/board/board-every-kind.json"));
        // PLINKET_TEST_DATA_DIR must be a string literal, as it is joined with the rest of the
        // path at compile time.
        QVERIFY(f.open(QIODevice::ReadOnly));
        const Board board = Wire::decode<Board>(f.readAll().toStdString());
        for (const BoardItem &item : board.items)
            QCOMPARE(BoardLogic::encodedSize(item), written(item));
    }

    void randomItemsAgreeWithTheWriter()
    {
        // The fixed seed repeats the draws from run to run of one build, so the item number in a
        // failure can be found again. The UUIDs are not drawn from this engine and differ each
        // time.
        std::mt19937_64 rng(7);
        int unwritable = 0;
        for (int i = 0; i < 3000; ++i) {
            const BoardItem item = randomItem(rng);
            const auto expected = written(item);
            unwritable += !expected;
            const auto counted = BoardLogic::encodedSize(item);
            // Compared by hand so that the message can name the item; -1 stands for a refusal
            // there.
            if (counted != expected)
                QFAIL(qPrintable(QStringLiteral("item %1: counted %2, written %3")
                                     .arg(i)
                                     .arg(counted ? *counted : -1)
                                     .arg(expected ? *expected : -1)));
        }
        // The generator reaches the refusals too (numbers like 1e300 in ink).
        QVERIFY(unwritable > 0);
        // Some items must also have been writable, or the agreement would rest on refusals alone.
        QVERIFY(unwritable < 3000);
    }

    // Each number selects a case of the switch in the test below, so rows and cases have to change
    // together.
    void refusalsAgreeWithTheWriter_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("nan centre") << 0;
        QTest::newRow("infinite rotation") << 1;
        QTest::newRow("nan scale") << 2;
        QTest::newRow("time past 64-bit milliseconds") << 3;
        QTest::newRow("nan attribute") << 4;
        QTest::newRow("document too deep") << 5;
        QTest::newRow("ink coordinate too large") << 6;
        QTest::newRow("ink step too large") << 7;
        QTest::newRow("infinite ink width") << 8;
        QTest::newRow("nan sticker aspect") << 9;
    }
    void refusalsAgreeWithTheWriter()
    {
        QFETCH(int, which);
        BoardItem item = test::sampleItem(test::sampleNote());
        PMNode deep = PMNode::textNode(QStringLiteral("x"));
        DoodlePayload ink = test::sampleInk();
        switch (which) {
        case 0: item.center.setX(qQNaN()); break;
        case 1: item.rotationDegrees = qInf(); break;
        case 2: item.scale = qQNaN(); break;
        // 1e17 seconds are 1e20 milliseconds, beyond the 64-bit limit of about 9.2e18.
        case 3: item.updatedAt = Date(1e17); break;
        case 4: item.payload.note()->pm.attrs = PMAttrs{{QStringLiteral("w"), PMValue(qQNaN())}}; break;
        case 5:
            // One paragraph more than deepestWritableDocumentIsCounted uses; 239 wrappers are
            // written and 240 are refused, which pins the limit from both sides.
            for (int i = 0; i < 240; ++i)
                deep = PMNode::paragraph({deep});
            item.payload.note()->pm = deep;
            break;
        case 6:
            ink.strokes[0].points[1].setY(3e18);
            item.payload = ink;
            break;
        case 7:
            // Neither end is as large as the 3e18 of the case above, but the step between them is
            // 4e18.
            ink.strokes[0].points = {{-2e18, 0}, {2e18, 0}};
            item.payload = ink;
            break;
        case 8:
            ink.strokes[0].width = -qInf();
            item.payload = ink;
            break;
        case 9: item.payload = StickerPayload{test::uuidNumber(1), qQNaN()}; break;
        }
        // The encoder goes first, proving that the row really is unwritable before the count is
        // held to it.
        QCOMPARE(written(item), std::nullopt);
        QCOMPARE(BoardLogic::encodedSize(item), std::nullopt);
    }

    void deepestWritableDocumentIsCounted()
    {
        PMNode deep = PMNode::textNode(QStringLiteral("x"));
        for (int i = 0; i < 239; ++i)
            deep = PMNode::paragraph({deep});
        BoardItem item = test::sampleItem(test::sampleNote());
        item.payload.note()->pm = deep;
        // Needed before the comparison, because two empty optionals would also be equal.
        QVERIFY(written(item).has_value());
        QCOMPARE(BoardLogic::encodedSize(item), written(item));
    }
};

QTEST_GUILESS_MAIN(TestWireSize)
#include "tst_wiresize.moc"
