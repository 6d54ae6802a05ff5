/*
 * Checks how script answers become ScriptValue objects, how these read as text or numbers, and
 * what the player scripts say. FakeDescriptor builds reply trees by hand, which fromDescriptor()
 * turns into values to compare with expected ones. The data slots feed these conversions row by
 * row, and the remaining tests fix the script texts, the lookups between player and script, and
 * the shapes of the answers. No test leaves state behind for another.
 */
#include "core/presence/MusicScripts.h"
#include "core/presence/ScriptValue.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace plinket;

namespace {

// A scripted descriptor: a type code with a value, or a list whose items may be unfetchable.
class FakeDescriptor : public ScriptDescriptor {
public:
    // The four-letter code decides which of the fields below a conversion should use; the fake
    // does not check that they agree.
    QByteArray type;
    double number = 0;
    bool flag = false;
    std::optional<QString> text;
    QList<std::shared_ptr<FakeDescriptor>> items; // null: cannot be fetched
    qsizetype claimedCount = -1; // item count the list reports; -1 means items.size()

    QByteArray typeCode() const override { return type; }
    qsizetype numberOfItems() const override { return claimedCount < 0 ? items.size() : claimedCount; }
    std::unique_ptr<ScriptDescriptor> item(qsizetype index) const override
    {
        // Indexes start at 1, so item 1 is items[0]. QList::value() gives a null pointer for an
        // index outside the list, so a missing item and a null entry both come back as nullptr.
        const auto source = items.value(index - 1);
        if (!source)
            return nullptr;
        // The caller owns a copy, so it can outlive this list. Nested items are still shared with
        // the original through their pointers.
        return std::make_unique<FakeDescriptor>(*source);
    }
    double doubleValue() const override { return number; }
    bool booleanValue() const override { return flag; }
    std::optional<QString> stringValue() const override { return text; }
};

// Sets nothing but the code: the number stays 0, the flag false and the text absent, until a
// caller fills them in.
std::shared_ptr<FakeDescriptor> typed(QByteArray type)
{
    auto d = std::make_shared<FakeDescriptor>();
    d->type = std::move(type);
    return d;
}

std::shared_ptr<FakeDescriptor> numeric(QByteArray type, double value)
{
    auto d = typed(std::move(type));
    d->number = value;
    // The text deliberately differs from the number, so a conversion that read the text of a
    // numeric code would fail its row.
    d->text = QStringLiteral("as text");
    return d;
}

std::shared_ptr<FakeDescriptor> textual(QByteArray type, std::optional<QString> text)
{
    auto d = typed(std::move(type));
    d->text = std::move(text);
    return d;
}

// A null entry is allowed and stands for an item that the list counts but cannot deliver.
std::shared_ptr<FakeDescriptor> listOf(QList<std::shared_ptr<FakeDescriptor>> items)
{
    auto d = typed("list");
    d->items = std::move(items);
    return d;
}

} // namespace

// Lets these types travel through addColumn() and QFETCH. The macro has to stand at global scope,
// after the types are declared and before their first use as a column.
Q_DECLARE_METATYPE(plinket::ScriptValue)
Q_DECLARE_METATYPE(std::shared_ptr<FakeDescriptor>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<double>)

class TestScriptValue : public QObject {
    Q_OBJECT
private slots:
    // A string counts as a number only if all of it parses: "12.5" and "1e3" do, while a leading
    // space, a trailing letter or an empty string gives none. Numbers written as text keep a
    // decimal point or an exponent, so 3 becomes "3.0".
    void readers_data()
    {
        QTest::addColumn<ScriptValue>("value");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<double>>("number");
        using S = ScriptValue;
        // Typed empty values, because a row entry must have exactly its column's type and a bare
        // std::nullopt does not.
        const std::optional<QString> noText;
        const std::optional<double> noNumber;
        QTest::newRow("string as text") << S::string("Song") << std::optional<QString>("Song") << noNumber;
        QTest::newRow("string of 12.5 is a number") << S::string("12.5") << std::optional<QString>("12.5")
                                                   << std::optional<double>(12.5);
        QTest::newRow("string with a space is no number") << S::string(" 12.5") << std::optional<QString>(" 12.5")
                                                         << noNumber;
        QTest::newRow("string with junk after is no number") << S::string("12.5s") << std::optional<QString>("12.5s")
                                                            << noNumber;
        QTest::newRow("empty string is no number") << S::string("") << std::optional<QString>("") << noNumber;
        QTest::newRow("string with exponent") << S::string("1e3") << std::optional<QString>("1e3")
                                             << std::optional<double>(1000.0);
        QTest::newRow("whole number keeps .0") << S::number(3) << std::optional<QString>("3.0")
                                              << std::optional<double>(3.0);
        QTest::newRow("fraction") << S::number(0.1) << std::optional<QString>("0.1") << std::optional<double>(0.1);
        // The sign of zero has to survive in the text as well as in the number.
        QTest::newRow("negative zero") << S::number(-0.0) << std::optional<QString>("-0.0")
                                      << std::optional<double>(-0.0);
        QTest::newRow("million stays plain") << S::number(1e6) << std::optional<QString>("1000000.0")
                                            << std::optional<double>(1e6);
        // Large values change to exponent form somewhere between this row and the million above,
        // which is still written out in full.
        QTest::newRow("2^53 uses an exponent") << S::number(9007199254740992.0)
                                              << std::optional<QString>("9.007199254740992e+15")
                                              << std::optional<double>(9007199254740992.0);
        QTest::newRow("tiny uses an exponent") << S::number(0.00001) << std::optional<QString>("1e-05")
                                              << std::optional<double>(0.00001);
        QTest::newRow("boolean true") << S::boolean(true) << std::optional<QString>("true") << std::optional<double>(1.0);
        QTest::newRow("boolean false") << S::boolean(false) << std::optional<QString>("false")
                                      << std::optional<double>(0.0);
        QTest::newRow("list has neither") << S::list({S::string("a")}) << noText << noNumber;
        QTest::newRow("missing has neither") << S::missing() << noText << noNumber;
    }
    void readers()
    {
        QFETCH(ScriptValue, value);
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<double>, number);
        QCOMPARE(value.stringValue(), text);
        // Presence is compared first, and a mismatch ends the test here, so the dereferences below
        // never meet an empty optional.
        QCOMPARE(value.doubleValue().has_value(), number.has_value());
        if (number) {
            QCOMPARE(*value.doubleValue(), *number);
            // Zero and negative zero compare equal, so the sign needs a check of its own.
            QCOMPARE(std::signbit(*value.doubleValue()), std::signbit(*number));
        }
        QCOMPARE(value.listValue().has_value(), value.kind() == ScriptValue::Kind::list);
    }

    // Infinity and NaN have no digits to print but still give a text, not an absent value.
    void nonFiniteNumbersHaveTexts()
    {
        QCOMPARE(ScriptValue::number(std::numeric_limits<double>::infinity()).stringValue(), QStringLiteral("inf"));
        QCOMPARE(ScriptValue::number(-std::numeric_limits<double>::infinity()).stringValue(), QStringLiteral("-inf"));
        QCOMPARE(ScriptValue::number(std::nan("")).stringValue(), QStringLiteral("nan"));
    }

    // Values of different kinds stay unequal even where their readings agree: number 1 and true
    // both read as 1.0, and the string "1.0" has the same text as number 1.
    void equalityByCaseAndPayload()
    {
        QCOMPARE(ScriptValue::number(1), ScriptValue::number(1));
        QVERIFY(ScriptValue::number(1) != ScriptValue::boolean(true));
        QVERIFY(ScriptValue::string("1.0") != ScriptValue::number(1));
        // A default-constructed value is the missing one, also when it is compared inside a list.
        QCOMPARE(ScriptValue::list({ScriptValue::missing()}), ScriptValue::list({ScriptValue()}));
        QVERIFY(ScriptValue::list({}) != ScriptValue::missing());
    }

    void descriptorConversion_data()
    {
        QTest::addColumn<std::shared_ptr<FakeDescriptor>>("descriptor");
        QTest::addColumn<ScriptValue>("expected");
        using S = ScriptValue;
        QTest::newRow("stopped answer") << listOf({textual("utxt", "stopped")}) << S::list({S::string("stopped")});
        QTest::newRow("empty list") << listOf({}) << S::list({});
        // The list closes up over the gap: three entries with a null in the middle give two
        // values, so 7 moves from third place to second.
        QTest::newRow("unfetchable item skipped")
            << listOf({textual("utxt", "a"), nullptr, numeric("long", 7)}) << S::list({S::string("a"), S::number(7)});
        // Lists convert recursively, and a null inside one becomes a missing value instead of
        // being skipped like an unfetchable item.
        QTest::newRow("nested list") << listOf({listOf({typed("null")})}) << S::list({S::list({S::missing()})});
        for (const char *code : {"shor", "long", "comp", "magn", "sing", "doub"})
            QTest::newRow(code) << numeric(code, 42) << S::number(42);
        QTest::newRow("null is missing") << typed("null") << S::missing();
        // The flag is set to agree with the code, so this row holds whether the conversion goes by
        // the code or by the flag.
        auto yes = typed("true");
        yes->flag = true;
        QTest::newRow("true") << yes << S::boolean(true);
        QTest::newRow("fals") << typed("fals") << S::boolean(false);
        auto flag = typed("bool");
        flag->flag = true;
        QTest::newRow("bool") << flag << S::boolean(true);
        QTest::newRow("text") << textual("utxt", "Song") << S::string("Song");
        QTest::newRow("other code through its text") << textual("enum", "kPSP") << S::string("kPSP");
        // Without any text the result is an empty string, which is distinct from a missing value.
        QTest::newRow("no string value gives empty text") << textual("type", std::nullopt) << S::string("");
        // This code falls to the text rule like any other unlisted one, so the digits arrive as a
        // string.
        QTest::newRow("unsigned 64-bit is not numeric") << textual("ucom", "12") << S::string("12");
    }
    void descriptorConversion()
    {
        QFETCH(std::shared_ptr<FakeDescriptor>, descriptor);
        QFETCH(ScriptValue, expected);
        QCOMPARE(ScriptValue::fromDescriptor(*descriptor), expected);
    }

    // The list claims three items but holds two. Index 3 yields nullptr and is skipped, so the
    // result has two values and no missing one at the end.
    void listReadsTheCountItClaims()
    {
        auto list = listOf({textual("utxt", "a"), textual("utxt", "b")});
        list->claimedCount = 3; // the third index yields nothing
        QCOMPARE(ScriptValue::fromDescriptor(*list), ScriptValue::list({ScriptValue::string("a"), ScriptValue::string("b")}));
    }

    void scriptTexts()
    {
        const QString music = MusicScripts::appleMusic();
        const QString spotify = MusicScripts::spotify();
        // The lengths also guard the lines that are not spelled out here. Spotify's script is one
        // character longer: its application id has 18 characters against 15, and "spotify url" has
        // 11 against the 13 of "persistent ID".
        QCOMPARE(music.size(), 342);
        QCOMPARE(spotify.size(), 343);
        const QStringList musicLines = music.split(QLatin1Char('\n'));
        const QStringList spotifyLines = spotify.split(QLatin1Char('\n'));
        QCOMPARE(musicLines.size(), 6);
        QCOMPARE(spotifyLines.size(), 6);
        QVERIFY(!music.endsWith(QLatin1Char('\n')));
        QCOMPARE(musicLines[0], QStringLiteral("tell application id \"com.apple.Music\""));
        QCOMPARE(spotifyLines[0], QStringLiteral("tell application id \"com.spotify.client\""));
        QCOMPARE(musicLines[2], QStringLiteral("    if stateText is \"stopped\" then return {stateText}"));
        // The seven entries stand in the same order as the arguments of trackAnswer() below:
        // state, title, artist, album, key, duration and position.
        QCOMPARE(musicLines[4],
                 QStringLiteral("    return {stateText, name of activeTrack, artist of activeTrack, album of activeTrack, "
                                "persistent ID of activeTrack, duration of activeTrack, player position}"));
        QCOMPARE(musicLines[5], QStringLiteral("end tell"));
        for (int i = 1; i <= 4; ++i) {
            QVERIFY(musicLines[i].startsWith(QLatin1String("    ")) && musicLines[i][4] != QLatin1Char(' '));
            if (i != 4)
                QCOMPARE(spotifyLines[i], musicLines[i]);
        }
        // QString::replace() changes the string in place, so it works on a copy of the constant
        // line.
        QCOMPARE(spotifyLines[4], QString(musicLines[4]).replace(QLatin1String("persistent ID of activeTrack"),
                                                                  QLatin1String("spotify url of activeTrack")));
        QCOMPARE(spotifyLines[5], musicLines[5]);
    }

    void lookupsBySource()
    {
        QCOMPARE(MusicScripts::source(MusicSource::appleMusic), MusicScripts::appleMusic());
        QCOMPARE(MusicScripts::source(MusicSource::spotify), MusicScripts::spotify());
        // player() goes the opposite way to source(), finding the player from the whole script
        // text. A text that is neither script gives no player.
        QCOMPARE(MusicScripts::player(MusicScripts::spotify()), std::optional(MusicSource::spotify));
        QCOMPARE(MusicScripts::player(MusicScripts::appleMusic()), std::optional(MusicSource::appleMusic));
        QCOMPARE(MusicScripts::player(QStringLiteral("return 1")), std::nullopt);
        QCOMPARE(MusicScripts::notificationName(MusicSource::spotify), QStringLiteral("com.spotify.client.PlaybackStateChanged"));
        QCOMPARE(MusicScripts::notificationName(MusicSource::appleMusic), QStringLiteral("com.apple.Music.playerInfo"));
    }

    void answerShapes()
    {
        using S = ScriptValue;
        QCOMPARE(MusicScripts::stoppedAnswer(QStringLiteral("stopped")), S::list({S::string("stopped")}));
        // An absent position still takes its place as a missing value, so a track answer keeps
        // seven entries, whereas a stopped answer has only the state.
        QCOMPARE(MusicScripts::trackAnswer(QStringLiteral("playing"), QStringLiteral("Song"), QStringLiteral("Band"),
                                           QStringLiteral("Record"), QStringLiteral("key"), 200.5, std::nullopt),
                 S::list({S::string("playing"), S::string("Song"), S::string("Band"), S::string("Record"),
                          S::string("key"), S::number(200.5), S::missing()}));
    }
};

// Conversions and texts need no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestScriptValue)
#include "tst_scriptvalue.moc"
