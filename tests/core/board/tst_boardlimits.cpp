/*
 * Pins the fixed vocabulary and numeric limits of a board: the text each enum value travels as,
 * the default size of each item kind, the sizing by aspect, and the allowed ranges of rotation and
 * scale. Most tests are tables, where a _data slot lists inputs with expected results and the slot
 * of the same name runs once per row. The functions under test are called with plain values and no
 * board is built, so a failing row points straight at one rule or constant.
 */
#include "core/board/BoardSpec.h"
#include "core/board/Vocabulary.h"
#include "core/board/Wire.h"
#include "support/TestSupport.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace plinket;

namespace {
constexpr double inf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// Every raw value of E, in declaration order, joined by spaces.
template <typename E>
QString rawValues()
{
    // Built from allCases and toString, so a single string comparison catches a changed spelling,
    // a changed order and an added or dropped value. E cannot be deduced, so callers have to name
    // it.
    QStringList out;
    for (E e : allCases<E>())
        out << toString(e);
    return out.join(u' ');
}
} // namespace

class TestBoardLimits : public QObject {
    Q_OBJECT
private slots:
    void rawValuesInDeclarationOrder_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("PartnerID") << rawValues<PartnerID>() << "a b";
        QTest::newRow("BackgroundID") << rawValues<BackgroundID>() << "butter blush sage sky lilac oat";
        QTest::newRow("ItemKind") << rawValues<ItemKind>()
                                  << "note photo countdown nowPlayingSlot location timezones calendar pomodoro "
                                     "sticker doodle";
        QTest::newRow("TemperatureUnit") << rawValues<TemperatureUnit>() << "c f";
        QTest::newRow("Activity") << rawValues<Activity>() << "idle editing";
        QTest::newRow("MusicSource") << rawValues<MusicSource>() << "spotify appleMusic";
    }
    void rawValuesInDeclarationOrder()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void rawValuesAreExactAndCaseSensitive()
    {
        QCOMPARE(enumFromString<PartnerID>(u"A"), std::nullopt);
        QVERIFY(enumFromString<PartnerID>(u"a") == PartnerID::a);
        QVERIFY(enumFromString<ItemKind>(u"nowPlayingSlot") == ItemKind::nowPlayingSlot);
        QCOMPARE(enumFromString<ItemKind>(u"nowplayingslot"), std::nullopt);
        QCOMPARE(enumFromString<ItemKind>(u"note "), std::nullopt);
        QVERIFY(enumFromString<TemperatureUnit>(u"f") == TemperatureUnit::fahrenheit);
        // The raw text is what counts, not the C++ name: this unit is "f" on the wire, and its
        // enumerator's name is refused like any unknown text.
        QCOMPARE(enumFromString<TemperatureUnit>(u"fahrenheit"), std::nullopt);
        QCOMPARE(enumFromString<BackgroundID>(u""), std::nullopt);
    }

    // The parser is handed to readEnum as a function. Text it does not know gives dataCorrupted,
    // while a value that is not text at all gives typeMismatch, so a caller can tell an unknown
    // word from a wrong JSON type.
    void enumsTravelAsRawText()
    {
        const Json obj = Wire::parse(R"({"u":"fahrenheit","v":"f","n":1})");
        QVERIFY(test::throwsWire([&] { Wire::readEnum<TemperatureUnit>(obj, "u", enumFromString<TemperatureUnit>); },
                                 WireError::Kind::dataCorrupted));
        QVERIFY(Wire::readEnum<TemperatureUnit>(obj, "v", enumFromString<TemperatureUnit>) == TemperatureUnit::fahrenheit);
        QVERIFY(test::throwsWire([&] { Wire::readEnum<TemperatureUnit>(obj, "n", enumFromString<TemperatureUnit>); },
                                 WireError::Kind::typeMismatch));
        QCOMPARE(toString(TemperatureUnit::fahrenheit), QStringLiteral("f"));
    }

    void otherAndBundleIdentifiers()
    {
        QVERIFY(other(PartnerID::a) == PartnerID::b);
        QVERIFY(other(PartnerID::b) == PartnerID::a);
        QCOMPARE(bundleID(MusicSource::spotify), QStringLiteral("com.spotify.client"));
        QCOMPARE(bundleID(MusicSource::appleMusic), QStringLiteral("com.apple.Music"));
    }

    void sizeTableFollowsKindOrder_data()
    {
        QTest::addColumn<ItemKind>("kind");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("note") << ItemKind::note << QSizeF(280, 280);
        QTest::newRow("photo") << ItemKind::photo << QSizeF(290, 362);
        QTest::newRow("countdown") << ItemKind::countdown << QSizeF(300, 88);
        QTest::newRow("nowPlayingSlot") << ItemKind::nowPlayingSlot << QSizeF(220, 220);
        QTest::newRow("location") << ItemKind::location << QSizeF(300, 300);
        QTest::newRow("timezones") << ItemKind::timezones << QSizeF(380, 180);
        QTest::newRow("calendar") << ItemKind::calendar << QSizeF(236, 216);
        QTest::newRow("pomodoro") << ItemKind::pomodoro << QSizeF(236, 150);
        QTest::newRow("sticker") << ItemKind::sticker << QSizeF(205, 205);
        QTest::newRow("doodle") << ItemKind::doodle << QSizeF(120, 120);
    }
    void sizeTableFollowsKindOrder()
    {
        QFETCH(ItemKind, kind);
        QFETCH(QSizeF, size);
        // The two sides are compared separately below, so a failure shows which one is off.
        const QSizeF actual = BoardSpec::size(kind);
        QCOMPARE(actual.width(), size.width());
        QCOMPARE(actual.height(), size.height());
    }

    // The table repeats values that the sizing functions also produce, and this keeps the two from
    // drifting apart. A change to the print or sticker rule has to be carried into the photo or
    // sticker row as well.
    void tableRowsMatchTheSizingRules()
    {
        QCOMPARE(BoardSpec::size(ItemKind::photo), BoardSpec::printSize(std::nullopt));
        QCOMPARE(BoardSpec::size(ItemKind::sticker), BoardSpec::stickerSize(1));
        QCOMPARE(BoardSpec::size(ItemKind::note), BoardSpec::noteSize);
        QCOMPARE(BoardSpec::size(ItemKind::location), BoardSpec::locationWindowSize);
    }

    // The expected sizes keep the area near 105000 whatever the aspect: the width is √(105000 × a)
    // and the height √(105000 / a), each rounded. For the default 0.8 that is √84000 ≈ 289.8, so
    // 290, and √131250 ≈ 362.3, so 362. Outside 0.5 to 2 the aspect is clamped first.
    void printSize_data()
    {
        QTest::addColumn<bool>("hasAspect");
        QTest::addColumn<double>("aspect");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("absent takes 0.8") << false << 0.0 << 290.0 << 362.0;
        QTest::newRow("square") << true << 1.0 << 324.0 << 324.0;
        QTest::newRow("0.75") << true << 0.75 << 281.0 << 374.0;
        QTest::newRow("2 is the widest") << true << 2.0 << 458.0 << 229.0;
        QTest::newRow("3 clamps to 2") << true << 3.0 << 458.0 << 229.0;
        QTest::newRow("0.5 is the tallest") << true << 0.5 << 229.0 << 458.0;
        QTest::newRow("0.3 clamps to 0.5") << true << 0.3 << 229.0 << 458.0;
        // Clamping has to come before the square root, since the root of a negative number would
        // be NaN.
        QTest::newRow("negative clamps to 0.5") << true << -4.0 << 229.0 << 458.0;
    }
    void printSize()
    {
        QFETCH(bool, hasAspect);
        QFETCH(double, aspect);
        QFETCH(double, width);
        QFETCH(double, height);
        const QSizeF s = BoardSpec::printSize(hasAspect ? std::optional(aspect) : std::nullopt);
        QCOMPARE(s.width(), width);
        QCOMPARE(s.height(), height);
    }

    // Works like the print size, with a smaller area of about 42000 and a wider range of 0.4 to
    // 2.5. At 2 the sides are √84000 ≈ 290 and √21000 ≈ 145; 3 gives the same result as 2.5.
    void stickerSize_data()
    {
        QTest::addColumn<double>("aspect");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("square") << 1.0 << 205.0 << 205.0;
        QTest::newRow("2") << 2.0 << 290.0 << 145.0;
        QTest::newRow("2.5 is the widest") << 2.5 << 324.0 << 130.0;
        QTest::newRow("3 clamps to 2.5") << 3.0 << 324.0 << 130.0;
        QTest::newRow("0.4 is the tallest") << 0.4 << 130.0 << 324.0;
        QTest::newRow("0.2 clamps to 0.4") << 0.2 << 130.0 << 324.0;
    }
    void stickerSize()
    {
        QFETCH(double, aspect);
        QFETCH(double, width);
        QFETCH(double, height);
        const QSizeF s = BoardSpec::stickerSize(aspect);
        QCOMPARE(s.width(), width);
        QCOMPARE(s.height(), height);
    }

    // 300.5² = 90300.25, so the aspect is about 0.86. That lies inside 0.5 to 2, so clamping does
    // not touch it and the result depends on rounding alone.
    void sizesRoundHalvesAwayFromZero()
    {
        // sqrt(105000 × a) = 300.5 exactly for this aspect: a half that rint would send to 300.
        const double a = 300.5 * 300.5 / 105000;
        QCOMPARE(std::sqrt(105000 * a), 300.5);
        QCOMPARE(BoardSpec::printSize(a).width(), 301.0);
    }

    // One value is put to both checks, since the ranges differ: 0 is a fine rotation but no scale,
    // and 15 is the last valid rotation yet far beyond the largest scale. Both ends of each range
    // are included, and NaN and the infinities fail both checks.
    void validity_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("validRotation");
        QTest::addColumn<bool>("validScale");
        QTest::newRow("0") << 0.0 << true << false;
        QTest::newRow("0.49") << 0.49 << true << false;
        QTest::newRow("0.5") << 0.5 << true << true;
        QTest::newRow("2") << 2.0 << true << true;
        QTest::newRow("2.01") << 2.01 << true << false;
        QTest::newRow("15") << 15.0 << true << false;
        QTest::newRow("-15") << -15.0 << true << false;
        QTest::newRow("15.000001") << 15.000001 << false << false;
        QTest::newRow("-15.000001") << -15.000001 << false << false;
        QTest::newRow("inf") << inf << false << false;
        QTest::newRow("-inf") << -inf << false << false;
        QTest::newRow("nan") << kNaN << false << false;
    }
    void validity()
    {
        QFETCH(double, value);
        QFETCH(bool, validRotation);
        QFETCH(bool, validScale);
        QCOMPARE(BoardSpec::isValidRotation(value), validRotation);
        QCOMPARE(BoardSpec::isValidScale(value), validScale);
    }

    void clampRotation_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("inside") << 7.5 << 7.5;
        QTest::newRow("low") << -40.0 << -15.0;
        QTest::newRow("high") << 15.5 << 15.0;
        QTest::newRow("-inf") << -inf << -15.0;
        QTest::newRow("inf") << inf << 15.0;
    }
    void clampRotation()
    {
        QFETCH(double, value);
        QFETCH(double, expected);
        QCOMPARE(BoardSpec::clampRotation(value), expected);
    }

    // Clamping does not repair NaN: it comes out as NaN, and isValidRotation then refuses it.
    // Infinities, by contrast, end at the nearer limit.
    void clampRotationKeepsNotANumber()
    {
        QVERIFY(std::isnan(BoardSpec::clampRotation(kNaN)));
    }

    void clampAndSettleScale_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("clamped");
        QTest::addColumn<double>("settled");
        // Unlike clampRotation, clampScale takes infinities and NaN to 1, not to a limit, so a
        // broken scale falls back to the natural size rather than to 2 or 0.5.
        QTest::newRow("inf") << inf << 1.0 << 1.0;
        QTest::newRow("-inf") << -inf << 1.0 << 1.0;
        QTest::newRow("nan") << kNaN << 1.0 << 1.0;
        QTest::newRow("0.1") << 0.1 << 0.5 << 0.5;
        QTest::newRow("7") << 7.0 << 2.0 << 2.0;
        QTest::newRow("9") << 9.0 << 2.0 << 2.0;
        // Settling clamps and then snaps to 1 when the scale is close enough. 1.03 is 0.03 away
        // and snaps, while clamping alone leaves it at 1.03.
        QTest::newRow("1.03 snaps") << 1.03 << 1.03 << 1.0;
        QTest::newRow("0.97 snaps") << 0.97 << 0.97 << 1.0;
        QTest::newRow("1.05 stays") << 1.05 << 1.05 << 1.05;
        // |c − 1| is 0.040000000000000036 in 64-bit floating point for both.
        QTest::newRow("1.04 stays") << 1.04 << 1.04 << 1.04;
        // That difference is slightly more than 0.04, so with a snap distance of 0.04 both values
        // stay put whether the comparison is < or <=.
        QTest::newRow("0.96 stays") << 0.96 << 0.96 << 0.96;
    }
    void clampAndSettleScale()
    {
        QFETCH(double, value);
        QFETCH(double, clamped);
        QFETCH(double, settled);
        QCOMPARE(BoardSpec::clampScale(value), clamped);
        QCOMPARE(BoardSpec::settleScale(value), settled);
    }

    void canResize()
    {
        for (ItemKind kind : allCases<ItemKind>()) {
            // A kind added to the enum is expected to be resizable unless it is named here,
            // because the loop covers allCases.
            const bool expected = kind != ItemKind::location && kind != ItemKind::doodle;
            QVERIFY2(BoardSpec::canResize(kind) == expected, qPrintable(toString(kind)));
        }
    }

    void constants()
    {
        QCOMPARE(BoardSpec::canvasRect, QRectF(0, 0, 1600, 1000));
        QCOMPARE(BoardSpec::canvasSize, QSizeF(1600, 1000));
        QCOMPARE(BoardSpec::maxLiveItems, 60);
        QCOMPARE(BoardSpec::maxOpsPerBatch, 100);
        QCOMPARE(BoardSpec::maxItemJSONBytes, 32768);
        // Counted in units of 1024, the doodle budget is 24 and the item limit above it 32, which
        // leaves 8192 bytes of an item for everything besides the strokes' budget. The media limit
        // is 2 × 1024 × 1024, and the note lifespan is 24 × 3600 seconds.
        QCOMPARE(BoardSpec::doodleBudgetBytes, 24576);
        QCOMPARE(BoardSpec::maxMediaBytes, 2097152);
        QCOMPARE(BoardSpec::noteLifespan, 86400.0);
        QCOMPARE(BoardSpec::locationFrameSize, QSizeF(274, 196));
    }
};

QTEST_GUILESS_MAIN(TestBoardLimits)
#include "tst_boardlimits.moc"
