/*
 * Checks the value that records what a pair of partners share: names, places, songs, calendars and
 * who is online. Most checks start from BoardPresence::empty(), change a few members and then read
 * the answers back through its methods, equality or qHash. Table-driven slots take their inputs
 * and expected answers from the matching _data slot. The clock is passed in as a fixed moment, so
 * nothing here depends on when the tests run. The place() helper builds the locations used for
 * distance, freshness and hashing.
 */
#include "core/sync/BoardPresence.h"
#include "support/TestSupport.h"

#include <QTest>

#include <cmath>

using namespace plinket;

// QTest columns need a type known to Qt's meta-type system, and this macro must stand at global
// scope, outside any namespace. It comes after the using directive so that PartnerID resolves.
Q_DECLARE_METATYPE(std::optional<PartnerID>)

namespace {

// 2027-01-15 08:00:00 UTC. Ages in the tests are subtracted from this moment.
const Date kNow(1'800'000'000);

// Label and time zone are constant and since is an hour before the sample, so two places built
// from equal arguments are equal in the members set here. The equality and hash tests rely on
// that.
Here place(double lat, double lon, Date sampledAt)
{
    Here h;
    h.lat = lat;
    h.lon = lon;
    h.label = QStringLiteral("here");
    h.tz = QStringLiteral("Europe/Berlin");
    h.since = sampledAt - 3600;
    h.sampledAt = sampledAt;
    return h;
}

// A latitude whose distance from (0, 0) along the meridian is exactly `metres` as the core
// computes it, searched among neighbouring doubles of the analytic value.
std::optional<double> latitudeAtExactly(double metres)
{
    // Arc length to degrees with an earth radius of 6371000 m: 1500 m gives about 0.01349 degrees.
    // Rounding can leave the computed distance slightly off 1500, hence the search below.
    const double guess = metres / 6371000.0 * 180.0 / 3.14159265358979323846;
    // The first pass steps down towards the equator, the second starts again from the guess and
    // steps up. Each pass tries up to 4000 neighbouring doubles.
    for (double towards : {0.0, 1.0}) {
        double lat = guess;
        for (int i = 0; i < 4000; ++i) {
            // Exact comparison of doubles is intended: a tolerance would no longer tell the limit
            // itself from the value just beyond it.
            if (place(0, 0, kNow).distance(place(lat, 0, kNow)) == metres)
                return lat;
            lat = std::nextafter(lat, towards);
        }
    }
    // Neither direction hit the distance, so the caller must check the result before dereferencing
    // it.
    return std::nullopt;
}

} // namespace

// QTest runs each private slot as a test, and a slot x() runs once per row of x_data(). A new
// check has to be a private slot as well, or it will not be called.
class TestBoardPresence : public QObject {
    Q_OBJECT
private slots:
    // Empty still means that both partners are paired; just the knowledge about them is missing.
    // That sets it apart from a default-constructed value, as the last check shows.
    void emptyKnowsNothingButThePair()
    {
        const BoardPresence p = BoardPresence::empty();
        QVERIFY(p.nowPlaying.empty() && p.here.empty() && p.calendar.empty() && p.calendarStatus.empty());
        QVERIFY(!p.calendarUnavailable);
        QVERIFY(p.isPaired(PartnerID::a) && p.isPaired(PartnerID::b));
        QVERIFY(!p.isOnline(PartnerID::a) && !p.isOnline(PartnerID::b));
        QVERIFY(p.names.empty());
        QVERIFY(!p.me);
        QVERIFY(p.locationSharing == LocationSharing::closed);
        QVERIFY(!p.isTogether(kNow));
        QVERIFY(!(p == BoardPresence{})); // a default value pairs nobody
    }

    void naming_data()
    {
        // Two markers must stay distinct: "-" leaves the slot out of the map, while a blank text
        // is stored as an entry. Both have to lead to the same fallback wording.
        QTest::addColumn<QString>("stored"); // the name stored for the asked slot; "-" for none
        QTest::addColumn<std::optional<PartnerID>>("me");
        QTest::addColumn<PartnerID>("slot");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("possessive");
        QTest::addColumn<bool>("named");
        const std::optional<PartnerID> nobody;
        // A name counts once something is left after trimming: "  Mira\n" becomes "Mira", and the
        // possessive is built from the trimmed form, giving "Mira's" without a gap before the
        // apostrophe.
        QTest::newRow("padded name is trimmed") << "  Mira\n" << nobody << PartnerID::b << "Mira" << "Mira's" << true;
        QTest::newRow("tabs and line separators") << "\tMira\u2028" << nobody << PartnerID::b << "Mira" << "Mira's" << true;
        QTest::newRow("final s still gets 's") << "Jules" << nobody << PartnerID::a << "Jules" << "Jules's" << true;
        QTest::newRow("inner spaces stay") << " Ana Lu " << nobody << PartnerID::a << "Ana Lu" << "Ana Lu's" << true;
        QTest::newRow("own slot with a name shows it") << "Tove" << std::optional(PartnerID::a) << PartnerID::a
                                                       << "Tove" << "Tove's" << true;
        // With nothing left after trimming, the answer depends on me: the slot that equals me
        // reads "you" and "your", the other slot reads "your person" and "their". A stored name
        // wins over "you", as the row above shows.
        QTest::newRow("own slot blank is you") << "   " << std::optional(PartnerID::a) << PartnerID::a << "you"
                                               << "your" << false;
        QTest::newRow("other slot blank is your person") << "   " << std::optional(PartnerID::a) << PartnerID::b
                                                         << "your person" << "their" << false;
        QTest::newRow("own slot missing is you") << "-" << std::optional(PartnerID::b) << PartnerID::b << "you"
                                                 << "your" << false;
        // Without a known me neither slot can be the user's own, so both fall back to "your
        // person".
        QTest::newRow("no me, slot a") << "-" << nobody << PartnerID::a << "your person" << "their" << false;
        QTest::newRow("no me, slot b") << "" << nobody << PartnerID::b << "your person" << "their" << false;
    }
    void naming()
    {
        QFETCH(QString, stored);
        QFETCH(std::optional<PartnerID>, me);
        QFETCH(PartnerID, slot);
        BoardPresence p = BoardPresence::empty();
        p.me = me;
        // Skipping the assignment keeps the key absent, which is a different input from an empty
        // string under the key.
        if (stored != "-")
            p.names[slot] = stored;
        // The other slot's name never leaks into this one.
        p.names[other(slot)] = QStringLiteral("Someone Else");
        // QTEST compares with the column of that name in the current row, so these strings must
        // match the names given to addColumn.
        QTEST(p.name(slot), "name");
        QTEST(p.possessive(slot), "possessive");
        QTEST(p.isNamed(slot), "named");
        QCOMPARE(p.names.at(other(slot)), QStringLiteral("Someone Else")); // stored as received
    }

    void togetherness_data()
    {
        QTest::addColumn<bool>("hasA");
        QTest::addColumn<bool>("hasB");
        // A negative age puts the sample after kNow.
        QTest::addColumn<double>("ageA"); // seconds before kNow
        QTest::addColumn<double>("ageB");
        QTest::addColumn<double>("latB"); // degrees north of A at (0, 0)
        QTest::addColumn<bool>("together");
        QTest::newRow("same spot, fresh") << true << true << 10.0 << 20.0 << 0.0 << true;
        // The freshness limit is exclusive: an age of 599.9 s still counts, 600 s does not. The
        // next two rows put the stale sample on either side, so checking one partner alone would
        // fail.
        QTest::newRow("599.9 s old is fresh") << true << true << 599.9 << 0.0 << 0.0 << true;
        QTest::newRow("600 s old is stale") << true << true << 0.0 << 600.0 << 0.0 << false;
        QTest::newRow("a stale too") << true << true << 600.0 << 0.0 << 0.0 << false;
        // The age is -5000 s, which lies below the limit, so a partner whose clock runs ahead is
        // not treated as stale.
        QTest::newRow("future sample is fresh") << true << true << -5000.0 << 0.0 << 0.0 << true;
        // 0.1 degrees of latitude is about 11.1 km, far more than the 1500 m limit.
        QTest::newRow("far apart") << true << true << 0.0 << 0.0 << 0.1 << false;
        // Everything else in this row would count as together, so the missing place alone has to
        // give false.
        QTest::newRow("a missing") << false << true << 0.0 << 0.0 << 0.0 << false;
        QTest::newRow("b missing") << true << false << 0.0 << 0.0 << 0.0 << false;
    }
    void togetherness()
    {
        QFETCH(bool, hasA);
        QFETCH(bool, hasB);
        QFETCH(double, ageA);
        QFETCH(double, ageB);
        QFETCH(double, latB);
        BoardPresence p = BoardPresence::empty();
        // A missing partner has no entry at all. A default Here would test something else, a place
        // at some position and time.
        if (hasA)
            p.here[PartnerID::a] = place(0, 0, kNow - ageA);
        if (hasB)
            p.here[PartnerID::b] = place(latB, 0, kNow - ageB);
        QTEST(p.isTogether(kNow), "together");
    }

    // The distance limit is inclusive, unlike the age limit: exactly 1500 m is together, and the
    // next representable step north is not.
    void togetherUpToExactlyTheLimit()
    {
        const auto lat = latitudeAtExactly(Here::togetherWithin);
        // Stops the test here if the search found nothing, since lat is dereferenced below.
        QVERIFY2(lat, "no latitude lies exactly 1500 m from the origin");
        BoardPresence p = BoardPresence::empty();
        p.here[PartnerID::a] = place(0, 0, kNow);
        p.here[PartnerID::b] = place(*lat, 0, kNow);
        QVERIFY(p.isTogether(kNow));
        p.here[PartnerID::b] = place(std::nextafter(*lat, 1.0), 0, kNow);
        // Confirms that one step of the latitude really moves the rounded distance past 1500. If
        // it rounded back to 1500, the check after it would test the wrong side of the limit.
        QVERIFY(place(0, 0, kNow).distance(p.here[PartnerID::b]) > 1500);
        QVERIFY(!p.isTogether(kNow));
    }

    void locationSharingRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        // The optional result is flattened to an int so that a row can hold it. This works while
        // no case has the value -1.
        QTest::addColumn<int>("sharing"); // -1: none
        QTest::newRow("closed") << "closed" << int(LocationSharing::closed);
        QTest::newRow("asking") << "asking" << int(LocationSharing::asking);
        QTest::newRow("denied") << "denied" << int(LocationSharing::denied);
        QTest::newRow("sharing") << "sharing" << int(LocationSharing::sharing);
        // Parsing is exact: neither letter case nor surrounding space is forgiven, in contrast to
        // the trimming of names.
        QTest::newRow("capital first letter") << "Sharing" << -1;
        QTest::newRow("padded") << " closed" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void locationSharingRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(int, sharing);
        const auto parsed = enumFromString<LocationSharing>(raw);
        QCOMPARE(parsed ? int(*parsed) : -1, sharing);
        // A text that parses must also be written back unchanged, so reading and writing cannot
        // drift apart.
        if (parsed)
            QCOMPARE(toString(*parsed), raw);
    }

    // Comparing the whole list pins the order as well as the set of cases, so adding, removing or
    // moving a case fails here.
    void allCasesInOrder()
    {
        QStringList raw;
        for (LocationSharing s : allCases<LocationSharing>())
            raw << toString(s);
        QCOMPARE(raw, (QStringList{"closed", "asking", "denied", "sharing"}));
    }

    // Builds the same content twice, the second time in reverse order. A hash that depended on the
    // order of insertion would differ, and equal values would then be lost in hashed containers.
    void insertionOrderNeitherChangesEqualityNorHash()
    {
        NowPlaying song;
        song.title = QStringLiteral("Harbour");
        song.sampledAt = kNow;
        CalendarDay day;
        day.date = QStringLiteral("2027-01-15");
        day.tz = QStringLiteral("Europe/Berlin");
        day.events = {CalendarEvent{QStringLiteral("dentist"), kNow, kNow + 1800, false}};

        BoardPresence first = BoardPresence::empty();
        first.names[PartnerID::a] = QStringLiteral("Ana");
        first.names[PartnerID::b] = QStringLiteral("Ben");
        first.online.insert(PartnerID::b);
        first.online.insert(PartnerID::a);
        first.here[PartnerID::a] = place(1, 2, kNow);
        first.here[PartnerID::b] = place(3, 4, kNow);
        first.nowPlaying[PartnerID::b] = song;
        first.calendar[PartnerID::a] = day;
        first.calendarStatus[PartnerID::a] = CalendarStatus::connected;

        BoardPresence second = BoardPresence::empty();
        second.calendarStatus[PartnerID::a] = CalendarStatus::connected;
        second.calendar[PartnerID::a] = day;
        second.nowPlaying[PartnerID::b] = song;
        second.here[PartnerID::b] = place(3, 4, kNow);
        second.here[PartnerID::a] = place(1, 2, kNow);
        second.online.insert(PartnerID::a);
        second.online.insert(PartnerID::b);
        second.names[PartnerID::b] = QStringLiteral("Ben");
        second.names[PartnerID::a] = QStringLiteral("Ana");

        QCOMPARE(first, second);
        QCOMPARE(qHash(first), qHash(second));
        // The same must hold with a seed other than the default, since hashed containers pass
        // their own.
        QCOMPARE(qHash(first, 7), qHash(second, 7));
    }

    // Each field takes part in equality and in the hash: a presence differing in any one field
    // neither compares equal nor (for these values) hashes alike.
    void everyFieldCounts_data()
    {
        QTest::addColumn<int>("field");
        // The bound must match the switch in everyFieldCounts(). A row 12 without a case would
        // leave changed equal to base and fail, while a new case without a raised bound would not
        // run.
        for (int i = 0; i < 12; ++i)
            QTest::addRow("field %d", i) << i;
    }
    void everyFieldCounts()
    {
        QFETCH(int, field);
        // Starts from empty(), not a default value, so that case 5 has a paired partner to remove.
        const BoardPresence base = BoardPresence::empty();
        BoardPresence changed = base;
        NowPlaying song;
        song.title = QStringLiteral("x");
        Weather weather;
        weather.tempC = 3;
        switch (field) {
        case 0: changed.nowPlaying[PartnerID::a] = song; break;
        case 1: changed.here[PartnerID::a] = place(0, 0, kNow); break;
        // The stored day is itself a default value, so the mere presence of the key has to count.
        case 2: changed.calendar[PartnerID::a] = CalendarDay{}; break;
        case 3: changed.calendarStatus[PartnerID::b] = CalendarStatus::failed; break;
        case 4: changed.calendarUnavailable = true; break;
        case 5: changed.paired.erase(PartnerID::b); break;
        case 6: changed.online.insert(PartnerID::a); break;
        case 7: changed.names[PartnerID::a] = QStringLiteral("A"); break;
        case 8: changed.me = PartnerID::b; break;
        case 9: changed.locationSharing = LocationSharing::asking; break;
        case 10: // a change deep inside a held value: the weather of a place
        {
            // Compares with a presence that already holds the place, so the weather is the one
            // difference. Against base the new place would hide whether weather takes part.
            BoardPresence withPlace = base;
            withPlace.here[PartnerID::a] = place(0, 0, kNow);
            changed = withPlace;
            changed.here[PartnerID::a].weather = weather;
            QVERIFY(!(changed == withPlace));
            QVERIFY(qHash(changed) != qHash(withPlace));
            return;
        }
        case 11: // the same name in the other slot
        {
            // Both sides hold one name with the same text. Equality or a hash built from the
            // values without their slots would not tell them apart.
            BoardPresence named = base;
            named.names[PartnerID::a] = QStringLiteral("A");
            changed.names[PartnerID::b] = QStringLiteral("A");
            QVERIFY(!(changed == named));
            QVERIFY(qHash(changed) != qHash(named));
            return;
        }
        }
        QVERIFY(!(changed == base));
        QVERIFY(qHash(changed) != qHash(base));
    }

    void presenceValuesHashLikeTheyCompare()
    {
        // Signed zeroes compare equal and so must hash alike.
        Here plusZero = place(0.0, 0.0, kNow);
        // 0.0 and -0.0 compare equal but differ in their sign bit, so a hash over the raw bytes
        // would break the rule that equal values hash alike.
        Here minusZero = place(-0.0, -0.0, kNow);
        QCOMPARE(plusZero, minusZero);
        QCOMPARE(qHash(plusZero), qHash(minusZero));
        // The two zero places collapse into one element, which with the place at (1, 1) makes 2.
        QSet<Here> places{plusZero, minusZero, place(1, 1, kNow)};
        QCOMPARE(places.size(), 2);
    }
};

// Runs the slots without a GUI application. The class is declared in a .cpp file, so its moc
// output has to be included after it.
QTEST_GUILESS_MAIN(TestBoardPresence)
#include "tst_boardpresence.moc"
