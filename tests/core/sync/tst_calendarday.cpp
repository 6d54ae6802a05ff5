/*
 * Checks a partner's calendar day: which event comes next, whether the day is current or stale,
 * and how it travels as JSON. Times are offsets from two fixed moments, so the results do not
 * depend on the real clock. The rows for nextEvent() also drive isDone(), and the zone rows drive
 * both isCurrent() and isStale(), which keeps those pairs of answers consistent. The JSON tests
 * pin the exact text written and the kind of error raised for malformed input.
 */
#include "core/sync/CalendarDay.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace plinket;
using Kind = WireError::Kind;

namespace {
// 2023-11-14 22:13:20 UTC.
const Date now(1700000000);

// start and end are seconds relative to now, negative for the past: 3600 and 7200 make an event
// that begins in one hour and lasts one hour.
CalendarEvent makeEvent(const char *title, double start, double end, bool allDay)
{
    return CalendarEvent{QString::fromUtf8(title), now + start, now + end, allDay};
}

// 2023-11-14 23:30:00 UTC
const Date lateEvening(1700004600);
} // namespace

// The slots ending in _data fill the rows for the slot of the same name without the suffix. QTest
// calls them in pairs.
class TestCalendarDay : public QObject {
    Q_OBJECT
private slots:
    void nextEvent_data()
    {
        QTest::addColumn<std::vector<CalendarEvent>>("events");
        QTest::addColumn<QString>("next"); // empty: none
        QTest::newRow("no events") << std::vector<CalendarEvent>{} << "";
        // The end is exclusive: "done" ends at offset 0, which is now, and is therefore passed
        // over in favour of "later".
        QTest::newRow("ended exactly now is not next")
            << std::vector<CalendarEvent>{makeEvent("done", -3600, 0, false), makeEvent("later", 600, 1200, false)} << "later";
        QTest::newRow("in progress is next")
            << std::vector<CalendarEvent>{makeEvent("past", -7200, -3600, false), makeEvent("now", -60, 60, false)} << "now";
        // A timed event wins over an all-day one even if the all-day event stands first in the
        // list and is already running.
        QTest::newRow("timed event before an earlier all-day one")
            << std::vector<CalendarEvent>{makeEvent("holiday", -3600, 80000, true), makeEvent("lunch", 3600, 7200, false)} << "lunch";
        // All-day events are the fallback once no timed event remains. Between "a" and "b", equal
        // in their times, list order decides.
        QTest::newRow("only all-day left gives the first")
            << std::vector<CalendarEvent>{makeEvent("over", -100, -1, false), makeEvent("a", -10, 80000, true), makeEvent("b", -10, 80000, true)}
            << "a";
        // "first" starts after 60 s and "second" after 7200 s, yet "second" is chosen because it
        // stands earlier in the list. Whoever fills the list therefore decides the order.
        QTest::newRow("list order, not start order")
            << std::vector<CalendarEvent>{makeEvent("second", 7200, 9000, false), makeEvent("first", 60, 120, false)} << "second";
        // An all-day event ending exactly now is over too, so nothing is left to fall back on.
        QTest::newRow("everything over")
            << std::vector<CalendarEvent>{makeEvent("a", -100, -50, false), makeEvent("b", -100, 0, true)} << "";
    }
    void nextEvent()
    {
        QFETCH(std::vector<CalendarEvent>, events);
        QFETCH(QString, next);
        const CalendarDay day{QStringLiteral("2023-11-14"), QStringLiteral("UTC"), events, now};
        const auto got = day.nextEvent(now);
        // No event and an empty title look the same here, so events in the rows need a non-empty
        // title.
        QCOMPARE(got ? got->title : QString(), next);
        // A day is done exactly when there is no next event, so an all-day event still running
        // keeps it from being done.
        QCOMPARE(day.isDone(now), next.isEmpty());
    }

    // The interval includes its start and excludes its end, in line with nextEvent(), which drops
    // an event at the moment it ends.
    void isHappening()
    {
        const CalendarEvent e = makeEvent("e", 0, 60, false);
        QVERIFY(e.isHappening(now));
        QVERIFY(e.isHappening(now + 59.999));
        QVERIFY(!e.isHappening(now + 60));
        QVERIFY(!e.isHappening(now - 0.001));
    }

    void isCurrentInTheDaysOwnZone_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("tz");
        QTest::addColumn<bool>("current");
        // 23:30 UTC on the 14th is already 08:30 on the 15th in Tokyo, so the day's own zone
        // decides the date. In Los Angeles it is 15:30, still the 14th.
        QTest::newRow("next day nine hours ahead") << "2023-11-15" << "Asia/Tokyo" << true;
        QTest::newRow("UTC date in a zone nine hours ahead") << "2023-11-14" << "Asia/Tokyo" << false;
        QTest::newRow("UTC") << "2023-11-14" << "UTC" << true;
        QTest::newRow("behind UTC") << "2023-11-14" << "America/Los_Angeles" << true;
        QTest::newRow("unpadded") << "2023-11-5" << "Asia/Tokyo" << false;
        // A zone that cannot be resolved makes the day not current; there is no fallback to UTC,
        // where this date would match.
        QTest::newRow("empty zone") << "2023-11-14" << "" << false;
        QTest::newRow("unknown zone") << "2023-11-14" << "Nowhere/Special" << false;
    }
    void isCurrentInTheDaysOwnZone()
    {
        QFETCH(QString, date);
        QFETCH(QString, tz);
        QFETCH(bool, current);
        // Fetched one minute before the moment asked about, so age cannot make the day stale and
        // isStale() must be the exact opposite of isCurrent().
        const CalendarDay day{date, tz, {}, lateEvening - 60};
        QCOMPARE(day.isCurrent(lateEvening), current);
        QCOMPARE(day.isStale(lateEvening), !current);
    }

    void unpaddedMonthNeverMatches()
    {
        // 2024-03-05 12:00 UTC
        const Date march(1709640000);
        QVERIFY(CalendarDay({QStringLiteral("2024-03-05"), QStringLiteral("UTC"), {}, march}).isCurrent(march));
        // The same calendar date as above, but without leading zeros. It does not count as today,
        // so whoever writes the date must pad month and day.
        QVERIFY(!CalendarDay({QStringLiteral("2024-3-5"), QStringLiteral("UTC"), {}, march}).isCurrent(march));
        QVERIFY(CalendarDay({QStringLiteral("2024-3-5"), QStringLiteral("UTC"), {}, march}).isStale(march));
    }

    void isStale_data()
    {
        QTest::addColumn<double>("age");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("stale");
        // The age limit is inclusive: 5400 s is still fresh and 5400.001 s is stale.
        QTest::newRow("exactly 90 minutes") << 5400.0 << "2023-11-14" << false;
        QTest::newRow("a millisecond more") << 5400.001 << "2023-11-14" << true;
        // A wrong date is enough on its own, however recent the fetch: 60 s old is well within the
        // limit.
        QTest::newRow("fresh but dated yesterday") << 60.0 << "2023-11-13" << true;
    }
    void isStale()
    {
        QFETCH(double, age);
        QFETCH(QString, date);
        QFETCH(bool, stale);
        const CalendarDay day{date, QStringLiteral("UTC"), {}, lateEvening - age};
        QCOMPARE(day.isStale(lateEvening), stale);
    }

    void jsonRoundTrip()
    {
        // Offsets become whole milliseconds since 1970 in the text: 900 s after 1700000000 is
        // written as 1700000900000, and -36000 s as 1699964000000.
        const CalendarDay day{QStringLiteral("2023-11-14"), QStringLiteral("Europe/Berlin"),
                              {makeEvent("Standup", 0, 900, false), makeEvent("Birthday", -36000, 50400, true)}, now};
        const std::string text = Wire::encode(day);
        // Compared as text, so the order of the keys is fixed too, not just their values.
        QCOMPARE(text, std::string("{\"date\":\"2023-11-14\",\"tz\":\"Europe/Berlin\",\"events\":["
                                   "{\"title\":\"Standup\",\"start\":1700000000000,\"end\":1700000900000,\"allDay\":false},"
                                   "{\"title\":\"Birthday\",\"start\":1699964000000,\"end\":1700050400000,\"allDay\":true}],"
                                   "\"fetchedAt\":1700000000000}"));
        QCOMPARE(Wire::decode<CalendarDay>(text), day);
        // An unknown key such as "x" is ignored, and decoding does not check the form of the date:
        // "d" is accepted.
        const CalendarDay empty = Wire::decode<CalendarDay>("{\"date\":\"d\",\"tz\":\"UTC\",\"events\":[],\"fetchedAt\":0,\"x\":1}");
        QVERIFY(empty.events.empty());
    }

    // These strings are the stored form of the status. Their order is pinned as well, and reading
    // them is case-sensitive.
    void statusRawValues()
    {
        QStringList texts;
        for (CalendarStatus s : allCases<CalendarStatus>())
            texts << toString(s);
        QCOMPARE(texts, (QStringList{"notConnected", "pending", "connected", "failed"}));
        QVERIFY(!enumFromString<CalendarStatus>(u"NotConnected"));
    }

    void malformedJson_data()
    {
        // Each row has one fault in an otherwise acceptable text, so the error kind can be traced
        // to that fault.
        QTest::addColumn<QString>("text");
        QTest::addColumn<WireError::Kind>("kind");
        QTest::newRow("no events") << "{\"date\":\"d\",\"tz\":\"UTC\",\"fetchedAt\":0}" << Kind::keyNotFound;
        // A key that is present with null is told apart from a missing key, which the row above
        // covers.
        QTest::newRow("null events") << "{\"date\":\"d\",\"tz\":\"UTC\",\"events\":null,\"fetchedAt\":0}" << Kind::valueNotFound;
        QTest::newRow("no tz") << "{\"date\":\"d\",\"events\":[],\"fetchedAt\":0}" << Kind::keyNotFound;
        // Faults inside an event surface with the same kinds as faults in the day itself, so one
        // bad event makes the whole day fail to decode.
        QTest::newRow("event without allDay")
            << "{\"date\":\"d\",\"tz\":\"UTC\",\"events\":[{\"title\":\"t\",\"start\":0,\"end\":1}],\"fetchedAt\":0}"
            << Kind::keyNotFound;
        QTest::newRow("event not an object") << "{\"date\":\"d\",\"tz\":\"UTC\",\"events\":[1],\"fetchedAt\":0}" << Kind::typeMismatch;
    }
    void malformedJson()
    {
        QFETCH(QString, text);
        QFETCH(WireError::Kind, kind);
        QVERIFY(test::throwsWire([&] { Wire::decode<CalendarDay>(text.toStdString()); }, kind));
    }
};

QTEST_GUILESS_MAIN(TestCalendarDay)
#include "tst_calendarday.moc"
