/*
 * Checks the rules that turn a raw location fix into a place fit to publish: whether the fix is
 * usable, whether it counts as a move, which label it gets and how far its coordinates are
 * rounded. PlaceBook keeps names under a key made from rounded coordinates, LocationLogic puts
 * such a name ahead of the geocoded facts, and here() joins the two into one Here value. Slots
 * ending in _data fill the tables whose rows Qt Test feeds to the slot of the same name without
 * that ending. The tests share no mutable state; those that need names build their own book.
 */
#include "core/presence/LocationRules.h"
#include "core/presence/PlaceBook.h"
#include "support/TestSupport.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace plinket;

// Qt Test carries table columns as meta-type values, so these optional types are declared to that
// system, at global scope and ahead of the slots that use them.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<plinket::PlaceFacts>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Takes the locality first, while PlaceFacts is initialised with the sub-locality first. Both are
// optional strings, so a mix-up would compile and merely give wrong labels. The third field stays
// unset, and so does the zone unless one is passed.
PlaceFacts facts(std::optional<QString> locality, std::optional<QString> subLocality,
                 std::optional<QTimeZone> zone = std::nullopt)
{
    return PlaceFacts{std::move(subLocality), std::move(locality), std::nullopt, std::move(zone)};
}

// A fix the given number of metres north of (lat, 0) along the meridian.
LocationFix northOf(double lat, double metres)
{
    // Turns an arc length into degrees on a sphere of radius 6,371,000 m: 150 m is 150 / 6371000 *
    // 180 / pi, about 0.00135 degrees. Along a meridian the longitude plays no part, so the
    // distance is the same at any starting latitude.
    const double degrees = metres / (12742000.0 / 2.0) * 180.0 / M_PI;
    return LocationFix{lat + degrees, 0, 5, Date(0)};
}
} // namespace

class TestLocationRules : public QObject {
    Q_OBJECT
private slots:
    // A key is both coordinates at three decimals, so its cell is about 111 m from north to south.
    // Numbers take their shortest text but keep at least one decimal: 48.85661 gives 48.857, while
    // 10 gives 10.0. Encoded books contain these keys, so a change of format would leave stored
    // names unreachable.
    void placeKey_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<QString>("key");
        QTest::newRow("rounded to three decimals") << 48.85661 << 2.35222 << "48.857,2.352";
        QTest::newRow("shortest text") << 51.5 << -0.12 << "51.5,-0.12";
        QTest::newRow("whole numbers keep .0") << 10.0 << 20.0 << "10.0,20.0";
        // -0.0004 rounds to zero but keeps its sign, so points just west and just east of the zero
        // meridian get different keys.
        QTest::newRow("negative zero") << 1.0 << -0.0004 << "1.0,-0.0";
        QTest::newRow("positive zero") << 1.0 << 0.0004 << "1.0,0.0";
        // 0.0125 * 1000 is 12.5, which goes up to 13, and the negative value mirrors it to -13.
        // Rounding halves to even would give 12 and so a different key.
        QTest::newRow("half away from zero") << 0.0125 << -0.0125 << "0.013,-0.013";
        QTest::newRow("extremes") << -90.0 << 180.0 << "-90.0,180.0";
        QTest::newRow("small value stays plain") << 0.001 << 0.0 << "0.001,0.0";
    }
    void placeKey()
    {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(QString, key);
        QCOMPARE(PlaceBook::key(lat, lon), key);
    }

    // rename() trims the name, cuts it to 40 characters and stores it under the rounded key; a
    // second name for that key replaces the first, and a blank one removes the entry. name()
    // therefore answers for nearby points too: 48.8571, 2.3519 rounds to 48.857,2.352 and finds
    // the name, while 48.8581 rounds to 48.858 and finds nothing.
    void renameAndName()
    {
        PlaceBook book;
        book.rename(48.85661, 2.35222, QStringLiteral("  Gym \n"));
        QCOMPARE(book.names, (QMap<QString, QString>{{"48.857,2.352", "Gym"}}));
        QCOMPARE(book.name(48.8571, 2.3519), std::optional<QString>("Gym")); // same key
        QCOMPARE(book.name(48.8581, 2.3519), std::nullopt);

        book.rename(48.857, 2.352, QStringLiteral("Home"));
        QCOMPARE(book.name(48.857, 2.352), std::optional<QString>("Home"));

        const QString fifty(50, QLatin1Char('x'));
        book.rename(1, 1, fifty);
        QCOMPARE(book.name(1, 1), std::optional<QString>(fifty.left(40)));

        book.rename(48.857, 2.352, QStringLiteral("   "));
        QCOMPARE(book.name(48.857, 2.352), std::nullopt);
        book.rename(5, 5, QString()); // removing what is not there
        // What remains is the name at 1, 1. The blank name at 5, 5 must not leave an empty entry
        // behind.
        QCOMPARE(book.names.size(), 1);
    }

    // The encoded text is compared exactly, which works because QMap iterates in key order:
    // "10.0,20.0" comes first although it was added second. Decoding skips unknown fields but is
    // strict about names: a missing field, a null and a wrong type give different error kinds, and
    // a single value that is not a string fails the whole book.
    void bookJson()
    {
        PlaceBook book;
        book.rename(51.5, -0.12, QStringLiteral("Café \"Ø\""));
        book.rename(10, 20, QStringLiteral("Home"));
        const std::string text = Wire::encode(book);
        QCOMPARE(text, std::string("{\"names\":{\"10.0,20.0\":\"Home\",\"51.5,-0.12\":\"Café \\\"Ø\\\"\"}}"));
        QCOMPARE(Wire::decode<PlaceBook>(text), book);
        QCOMPARE(Wire::decode<PlaceBook>("{\"names\":{},\"other\":1}"), PlaceBook{});
        QVERIFY(test::throwsWire([] { Wire::decode<PlaceBook>("{}"); }, WireError::Kind::keyNotFound));
        QVERIFY(test::throwsWire([] { Wire::decode<PlaceBook>("{\"names\":null}"); }, WireError::Kind::valueNotFound));
        QVERIFY(test::throwsWire([] { Wire::decode<PlaceBook>("{\"names\":[]}"); }, WireError::Kind::typeMismatch));
        QVERIFY(test::throwsWire([] { Wire::decode<PlaceBook>("{\"names\":{\"1.0,1.0\":3}}"); },
                                 WireError::Kind::typeMismatch));
        QVERIFY(test::throwsWire([] { Wire::decode<PlaceBook>("[]"); }, WireError::Kind::typeMismatch));

        // restored() gives an empty book where decode() would throw. One bad value is enough for
        // that; the entries are not rescued one by one.
        QCOMPARE(PlaceBook::restored(QByteArray::fromStdString(text)), book);
        QCOMPARE(PlaceBook::restored(QByteArray()), PlaceBook{});
        QCOMPARE(PlaceBook::restored("{\"names\":{\"1.0,1.0\":3}}"), PlaceBook{});
        QCOMPARE(PlaceBook::restored("{\"names\":"), PlaceBook{});
    }

    // The coordinate limits are inclusive, so the poles and both sides of the date line pass. An
    // unknown accuracy passes as well, while a known one may be at most 3000 m.
    void usable_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<std::optional<double>>("accuracy");
        QTest::addColumn<bool>("usable");
        const std::optional<double> none;
        QTest::newRow("north pole") << 90.0 << 0.0 << std::optional(5.0) << true;
        QTest::newRow("south pole") << -90.0 << 0.0 << std::optional(5.0) << true;
        QTest::newRow("date line east") << 0.0 << 180.0 << std::optional(5.0) << true;
        QTest::newRow("date line west") << 0.0 << -180.0 << std::optional(5.0) << true;
        QTest::newRow("past the pole") << 90.0001 << 0.0 << std::optional(5.0) << false;
        QTest::newRow("past the date line") << 0.0 << -180.0001 << std::optional(5.0) << false;
        // NaN is neither below the lower limit nor above the upper one, so a check that only
        // rejects values outside the range would let it through.
        QTest::newRow("latitude not a number") << kNaN << 0.0 << std::optional(5.0) << false;
        QTest::newRow("longitude not a number") << 0.0 << kNaN << std::optional(5.0) << false;
        QTest::newRow("accuracy exactly 3000") << 1.0 << 1.0 << std::optional(3000.0) << true;
        QTest::newRow("accuracy 3000.5") << 1.0 << 1.0 << std::optional(3000.5) << false;
        QTest::newRow("accuracy unknown") << 1.0 << 1.0 << none << true;
        QTest::newRow("accuracy infinite") << 1.0 << 1.0 << std::optional(std::numeric_limits<double>::infinity())
                                          << false;
    }
    void usable()
    {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(std::optional<double>, accuracy);
        QFETCH(bool, usable);
        QCOMPARE(LocationLogic::isUsable(LocationFix{lat, lon, accuracy, Date(0)}), usable);
    }

    // The rows lie on both sides of the 150 m threshold, not on it: converting metres to degrees
    // and back is inexact, so at exactly 150 m rounding could decide the result.
    void moved_data()
    {
        QTest::addColumn<double>("metres");
        QTest::addColumn<bool>("moved");
        QTest::newRow("standing") << 0.0 << false;
        QTest::newRow("149 m") << 149.0 << false;
        QTest::newRow("150.0001 m") << 150.0001 << true;
        QTest::newRow("151 m") << 151.0 << true;
        QTest::newRow("a kilometre") << 1000.0 << true;
    }
    void moved()
    {
        QFETCH(double, metres);
        QFETCH(bool, moved);
        const LocationFix from{40.0, 0, 5, Date(0)};
        QCOMPARE(LocationLogic::hasMoved(from, northOf(40.0, metres)), moved);
        // Distance has no direction, so swapping the two fixes must give the same answer.
        QCOMPARE(LocationLogic::hasMoved(northOf(40.0, metres), from), moved);
    }

    // The order is book name, locality, sub-locality, then "somewhere". Geocoded names are
    // trimmed, lowered and cut to 40 characters, while a book name is returned as stored.
    void label_data()
    {
        QTest::addColumn<std::optional<PlaceFacts>>("facts");
        QTest::addColumn<QString>("bookName"); // stored under the coordinates' key when not empty
        QTest::addColumn<QString>("label");
        const std::optional<PlaceFacts> none;
        QTest::newRow("nothing known") << none << "" << "somewhere";
        QTest::newRow("locality wins") << std::optional(facts("Paris", "Le Marais")) << "" << "paris";
        QTest::newRow("sub-locality next") << std::optional(facts(std::nullopt, "Le Marais")) << "" << "le marais";
        // A locality that is set but blank still shuts out the sub-locality and ends as
        // "somewhere". Just an unset locality lets the sub-locality through.
        QTest::newRow("empty locality counts") << std::optional(facts("", "Le Marais")) << "" << "somewhere";
        QTest::newRow("blank locality counts") << std::optional(facts("  ", "Le Marais")) << "" << "somewhere";
        QTest::newRow("neither field") << std::optional(facts(std::nullopt, std::nullopt)) << "" << "somewhere";
        QTest::newRow("book name keeps case") << std::optional(facts("Home", std::nullopt)) << "Home" << "Home";
        QTest::newRow("geocoded name is lowered") << std::optional(facts("Home", std::nullopt)) << "" << "home";
        QTest::newRow("lowered without locale rules") << std::optional(facts("İSTANBUL", std::nullopt)) << ""
                                                     << QStringLiteral("i\u0307stanbul");
        // A capital sigma at the end of a word lowers to its final form, which a letter-by-letter
        // lowering without context would miss.
        QTest::newRow("final sigma") << std::optional(facts("ΑΘΗΝΑΣ", std::nullopt)) << "" << "αθηνας";
        QTest::newRow("long locality clamped")
            << std::optional(facts(QString(45, QLatin1Char('A')), std::nullopt)) << "" << QString(40, QLatin1Char('a'));
        QTest::newRow("trimmed") << std::optional(facts(" Oslo\n", std::nullopt)) << "" << "oslo";
    }
    void label()
    {
        // The fetched variable hides the helper function facts() for the rest of this body, so the
        // helper can only be called from the data slot.
        QFETCH(std::optional<PlaceFacts>, facts);
        QFETCH(QString, bookName);
        QFETCH(QString, label);
        PlaceBook book;
        if (!bookName.isEmpty())
            book.rename(48.85661, 2.35222, bookName);
        QCOMPARE(LocationLogic::label(facts, book, 48.85661, 2.35222), label);
    }

    // Writes into names directly, because rename() would trim the spaces first. The label has to
    // hand back the stored text untouched, which leaves trimming and cutting to rename().
    void bookNameIsNotClampedAgainByTheLabel()
    {
        PlaceBook book;
        book.names.insert(PlaceBook::key(1, 1), QStringLiteral(" spaced "));
        QCOMPARE(LocationLogic::label(std::nullopt, book, 1, 1), QStringLiteral(" spaced "));
    }

    // Neighbourhood precision keeps two decimals and block precision three: 48.85661 becomes 48.86
    // or 48.857. The enum is stored as an int and cast back in the test.
    void here_data()
    {
        QTest::addColumn<int>("precision");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::newRow("neighbourhood") << int(HerePrecision::neighbourhood) << 48.86 << 2.35;
        QTest::newRow("block") << int(HerePrecision::block) << 48.857 << 2.352;
    }
    // The label and the city come from different sources: the book supplies "Studio", while the
    // city stays the lowered locality. The time of the fix becomes since, and the last argument
    // becomes sampledAt.
    void here()
    {
        QFETCH(int, precision);
        QFETCH(double, lat);
        QFETCH(double, lon);
        PlaceBook book;
        book.rename(48.857, 2.352, QStringLiteral("Studio"));
        const LocationFix anchor{48.85661, 2.35222, 10, Date(1000)};
        const auto tokyo = QTimeZone("Asia/Tokyo");
        const Here here = LocationLogic::here(anchor, facts("Paris", "Le Marais", tokyo), book,
                                              HerePrecision(precision), Date(5000));
        QCOMPARE(here.lat, lat);
        QCOMPARE(here.lon, lon);
        QCOMPARE(here.label, QStringLiteral("Studio")); // looked up under 48.857,2.352 at both precisions
        QCOMPARE(here.city, std::optional<QString>("paris"));
        QCOMPARE(here.tz, QStringLiteral("Asia/Tokyo"));
        QVERIFY(here.precision == HerePrecision(precision));
        QCOMPARE(here.since, Date(1000));
        QCOMPARE(here.sampledAt, Date(5000));
        QVERIFY(!here.weather);
    }

    // With no facts the label falls back to "somewhere" but the city stays unset, and the time
    // zone is the system's. Rounding holds for negative values too: -33.8688 becomes -33.87.
    void hereWithoutFacts()
    {
        const LocationFix anchor{-33.8688, 151.2093, std::nullopt, Date(7)};
        const Here here = LocationLogic::here(anchor, std::nullopt, PlaceBook{}, HerePrecision::neighbourhood, Date(9));
        QCOMPARE(here.label, QStringLiteral("somewhere"));
        QCOMPARE(here.city, std::nullopt);
        QCOMPARE(here.tz, QString::fromUtf8(QTimeZone::systemTimeZoneId()));
        QCOMPARE(here.lat, -33.87);
        QCOMPARE(here.lon, 151.21);
        QCOMPARE(here.since, Date(7));
    }

    // The city is derived from the locality alone, so a sub-locality can serve as the label while
    // the city stays unset. A locality that is set but empty turns both into "somewhere".
    void hereCityFromFacts_data()
    {
        QTest::addColumn<std::optional<PlaceFacts>>("facts");
        QTest::addColumn<std::optional<QString>>("city");
        QTest::addColumn<QString>("label");
        QTest::newRow("only sub-locality: no city") << std::optional(facts(std::nullopt, "Le Marais"))
                                                   << std::optional<QString>() << "le marais";
        QTest::newRow("empty locality: somewhere") << std::optional(facts("", "Le Marais"))
                                                  << std::optional<QString>("somewhere") << "somewhere";
        QTest::newRow("long locality clamped") << std::optional(facts(QString(41, QLatin1Char('B')), std::nullopt))
                                              << std::optional<QString>(QString(40, QLatin1Char('b')))
                                              << QString(40, QLatin1Char('b'));
        QTest::newRow("city with a final sigma") << std::optional(facts("ΘΗΒΑΣ", std::nullopt)) << std::optional<QString>("θηβας")
                                                << "θηβας";
    }
    void hereCityFromFacts()
    {
        QFETCH(std::optional<PlaceFacts>, facts);
        QFETCH(std::optional<QString>, city);
        QFETCH(QString, label);
        const Here here = LocationLogic::here(LocationFix{1, 1, 1, Date(0)}, facts, PlaceBook{}, HerePrecision::block, Date(0));
        QCOMPARE(here.city, city);
        QCOMPARE(here.label, label);
        QCOMPARE(here.tz, QString::fromUtf8(QTimeZone::systemTimeZoneId())); // facts without a zone
    }

    // Pins the limits on which the rows above rest, such as 149 against 150.0001 and 3000 against
    // 3000.5, so that a changed constant shows up by name.
    void constants()
    {
        QCOMPARE(LocationLogic::moveThresholdMetres, 150.0);
        QCOMPARE(LocationLogic::maxUsefulAccuracyMetres, 3000.0);
        QCOMPARE(LocationLogic::refreshInterval, 240.0);
    }
};

QTEST_GUILESS_MAIN(TestLocationRules)
#include "tst_locationrules.moc"
