/*
 * Checks the day page at two levels: the static functions that turn a presence and a moment into
 * words, rows and keys, and live pages driven by a stage whose clock the test moves by hand.
 * Fixtures start from withDays() and today(), and nearly all of them are judged at the fixed
 * moment t0, so expected texts and opacities can be written out. The later tests build a
 * DayPageView, advance the clock or paint it to an image, and then read repaint counts, the
 * current look, content boxes or pixels.
 */
#include "widgets/items/DayPageView.h"
#include "widgets/items/ItemControl.h"

#include "design/DesignPaper.h"
#include "design/ImageProbe.h"
#include "fakes/widgets/TimedViewStage.h"

#include <QTest>

#include <cmath>

using namespace plinket;
using namespace plinket::test;
using Kind = DayPageView::RowLook::Kind;

// The data tables use these three types as columns, and QFETCH reads them back by type. The macro
// specialises a Qt template, so it has to stand outside every namespace and name the types in
// full.
Q_DECLARE_METATYPE(plinket::CalendarStatus)
Q_DECLARE_METATYPE(plinket::CalendarDay)
Q_DECLARE_METATYPE(plinket::BoardPresence)

namespace {

// 2026-12-13 09:41:20 UTC, a Sunday.
const Date t0(1'797'154'880);

// A day that counts as current at t0: its date is the UTC date of t0, and it was fetched a minute
// ago, far inside the 5400 s after which a row dims. Tests wanting another day or zone overwrite
// date or tz, and the two must agree or the row falls back to its empty kind.
CalendarDay today(std::vector<CalendarEvent> events, Date fetchedAt = t0 - 60)
{
    return {QStringLiteral("2026-12-13"), QStringLiteral("UTC"), std::move(events), fetchedAt};
}

// Both calendars are connected but no day is stored, so a row reads as "reading…" until a test
// adds one to calendar. The me argument decides which partner look() puts in the mine row; row()
// is told the slot and the side directly.
BoardPresence withDays(std::optional<PartnerID> me = PartnerID::a)
{
    BoardPresence p = BoardPresence::empty();
    p.me = me;
    p.names = {{PartnerID::a, QStringLiteral("maren")}, {PartnerID::b, QStringLiteral("tomas")}};
    p.calendarStatus = {{PartnerID::a, CalendarStatus::connected}, {PartnerID::b, CalendarStatus::connected}};
    return p;
}

// How much darker than the bare page an image's rows between two logical heights are, summed.
double darkness(const QImage &image, qreal top, qreal bottom)
{
    // Heights are given in logical units and the image is in device pixels: at a ratio of 2, rows
    // 50 to 140 become pixel rows 100 to 279. The caller must keep bottom within the image, since
    // nothing clamps it here.
    const qreal dpr = image.devicePixelRatio();
    const int paper = qGray(Paper::paperWhite.rgb());
    double sum = 0;
    // The 8 device pixels at either side are left out. Pixels lighter than the paper count as 0,
    // so they can't cancel ink elsewhere in the sum.
    for (int y = int(top * dpr); y < int(bottom * dpr); ++y)
        for (int x = 8; x < image.width() - 8; ++x)
            sum += std::max(0, paper - qGray(image.pixel(x, y)));
    return sum;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the rows for
// the slot of the same name, which then runs once per row. The two names must stay in step. The
// class has no fields, so tests don't depend on each other's order.
class TestDayPageView : public QObject {
    Q_OBJECT
private slots:
    // The key has no leading zeros, unlike a CalendarDay's date, which is written as yyyy-MM-dd.
    // The last two rows share one instant, 23:41:20 UTC: in Tokyo, nine hours ahead, it is already
    // 08:41:20 on the 14th, so the zone alone moves the key.
    void dateKeyIsTheUnpaddedLocalDate_data()
    {
        QTest::addColumn<double>("at");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("key");
        QTest::newRow("5 January 2027") << 1'799'150'400.0 << QByteArray("UTC") << "2027-1-5";
        QTest::newRow("13 December 2026") << t0.seconds << QByteArray("UTC") << "2026-12-13";
        QTest::newRow("late the same day") << t0.seconds + 14 * 3600 << QByteArray("UTC") << "2026-12-13";
        QTest::newRow("already the next day in Tokyo") << t0.seconds + 14 * 3600 << QByteArray("Asia/Tokyo") << "2026-12-14";
    }
    void dateKeyIsTheUnpaddedLocalDate()
    {
        QFETCH(double, at);
        QFETCH(QByteArray, zone);
        QTEST(DayPageView::dateKey(Date(at), QTimeZone(zone)), "key");
    }

    // The weekday is expected in lower case even in German, where the locale itself writes
    // "Sonntag", while the month keeps the locale's capital. The order of day and month, and the
    // German full stop, come from the locale too.
    void tabWordsFollowTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("weekday");
        QTest::addColumn<QString>("dayMonth");
        QTest::newRow("month first") << "en_US" << "sunday" << "December 13";
        QTest::newRow("day first") << "en_GB" << "sunday" << "13 December";
        QTest::newRow("German") << "de_DE" << "sonntag" << "13. Dezember";
    }
    void tabWordsFollowTheLocale()
    {
        QFETCH(QString, locale);
        const QTimeZone utc("UTC");
        QTEST(DayPageView::weekday(t0, utc, QLocale(locale)), "weekday");
        QTEST(DayPageView::dayAndMonth(t0, utc, QLocale(locale)), "dayMonth");
    }

    // The rows fix which condition wins when several hold. For mine, pending beats unavailable,
    // unavailable beats not connected and failed, and only then does editable choose between a
    // button and the "turn this on" message. For theirs, a missing pairing beats a connected
    // status, and no row offers a button. In each row exactly one of message and button has text.
    void emptyRowTable_data()
    {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<CalendarStatus>("status");
        QTest::addColumn<bool>("unavailable");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("paired");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("button");
        using S = CalendarStatus;
        QTest::newRow("mine pending") << true << S::pending << true << true << true << "finish signing in, then it fills in" << "";
        QTest::newRow("mine connected, no day") << true << S::connected << false << true << true << QString::fromUtf8("reading your day\u2026") << "";
        QTest::newRow("mine unavailable") << true << S::notConnected << true << true << true << "this board can't see calendars yet" << "";
        // Not editable as well as unavailable: the expected message shows that unavailability is
        // decided before the editor or desktop wording.
        QTest::newRow("mine failed, unavailable") << true << S::failed << true << false << true << "this board can't see calendars yet" << "";
        QTest::newRow("mine not connected, editor") << true << S::notConnected << false << true << true << "" << "let it see your calendar";
        QTest::newRow("mine failed, editor") << true << S::failed << false << true << true << "" << "connect it again";
        QTest::newRow("mine not connected, desktop") << true << S::notConnected << false << false << true << "turn this on in the editor" << "";
        QTest::newRow("mine failed, desktop") << true << S::failed << false << false << true << "turn this on in the editor" << "";
        QTest::newRow("theirs not paired") << false << S::connected << false << true << false << "not connected yet" << "";
        QTest::newRow("theirs connected, no day") << false << S::connected << false << true << true << QString::fromUtf8("reading their day\u2026") << "";
        QTest::newRow("theirs pending") << false << S::pending << false << true << true << "waiting for their calendar" << "";
        QTest::newRow("theirs failed") << false << S::failed << false << true << true << "waiting for their calendar" << "";
    }
    void emptyRowTable()
    {
        QFETCH(bool, mine);
        QFETCH(CalendarStatus, status);
        QFETCH(bool, unavailable);
        QFETCH(bool, editable);
        QFETCH(bool, paired);
        BoardPresence p = withDays();
        const PartnerID slot = mine ? PartnerID::a : PartnerID::b;
        p.calendarStatus[slot] = status;
        p.calendarUnavailable = unavailable;
        // The pairing comes from BoardPresence::empty(), so an unpaired partner is made by taking
        // the slot out again.
        if (!paired)
            p.paired.erase(slot);
        const auto row = DayPageView::row(p, slot, t0, mine, editable, QLocale(QStringLiteral("en_US")));
        QCOMPARE(row.kind, Kind::empty);
        QTEST(row.message, "message");
        QTEST(row.button, "button");
        // With no stored day there is nothing that could be stale, so an empty row stays at full
        // strength.
        QCOMPARE(row.opacity, 1.0);
    }

    // A partner with no entry in the status map must be handled like notConnected, which in the
    // editor means the connect button.
    void missingStatusCountsAsNotConnected()
    {
        BoardPresence p = withDays();
        p.calendarStatus.clear();
        QCOMPARE(DayPageView::row(p, PartnerID::a, t0, true, true, QLocale()).button, QStringLiteral("let it see your calendar"));
    }

    // Ended events are skipped, and a timed event still to come goes before an all-day one even
    // though the all-day one began earlier. The kind travels as an int because Kind has no
    // metatype declared here.
    void eventRows_data()
    {
        QTest::addColumn<CalendarDay>("day");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("allDay");
        QTest::addColumn<bool>("now");
        QTest::addColumn<qreal>("opacity");
        const CalendarEvent ended{QStringLiteral("breakfast"), t0 - 7200, t0 - 3600, false};
        // Spans t0, yet its row expects now to be false: being under way marks timed events only.
        const CalendarEvent allDay{QStringLiteral("holiday"), t0 - 34000, t0 + 50000, true};
        const CalendarEvent later{QStringLiteral("dentist"), t0 + 600, t0 + 3600, false};
        const CalendarEvent running{QStringLiteral("standup"), t0 - 60, t0 + 600, false};
        QTest::newRow("all ended") << today({ended}) << int(Kind::nothingElse) << "" << false << false << 1.0;
        QTest::newRow("only all-day left") << today({ended, allDay}) << int(Kind::event) << "holiday" << true << false << 1.0;
        QTest::newRow("timed before all-day") << today({allDay, later}) << int(Kind::event) << "dentist" << false << false << 1.0;
        QTest::newRow("running: now") << today({running, later}) << int(Kind::event) << "standup" << false << true << 1.0;
        // The age limit is inclusive: exactly 5400 s old is still at 1.0, and one second more
        // gives 0.72.
        QTest::newRow("fetched 5400 s ago: fresh") << today({later}, t0 - 5400) << int(Kind::event) << "dentist" << false << false << 1.0;
        QTest::newRow("fetched 5401 s ago: dimmed") << today({later}, t0 - 5401) << int(Kind::event) << "dentist" << false << false << 0.72;
        // Fetched only 60 s ago, so the dimming here comes from the date not being today, not from
        // age. The event would still lie ahead of t0, which shows that a day that isn't current
        // has its events ignored altogether.
        CalendarDay yesterday = today({later});
        yesterday.date = QStringLiteral("2026-12-12");
        QTest::newRow("yesterday's day: reading, dimmed") << yesterday << int(Kind::empty) << "" << false << false << 0.72;
        CalendarDay unknownZone = today({later});
        // With a zone that can't be resolved there is no telling which date is today there, so the
        // day is treated like yesterday's, although its date text matches.
        unknownZone.tz = QStringLiteral("Nowhere/Else");
        QTest::newRow("unknown zone: never current") << unknownZone << int(Kind::empty) << "" << false << false << 0.72;
    }
    void eventRows()
    {
        QFETCH(CalendarDay, day);
        BoardPresence p = withDays();
        p.calendar[PartnerID::a] = day;
        const auto row = DayPageView::row(p, PartnerID::a, t0, true, true, QLocale(QStringLiteral("en_US")));
        QTEST(int(row.kind), "kind");
        QTEST(row.title, "title");
        QTEST(row.allDay, "allDay");
        QTEST(row.now, "now");
        QTEST(row.opacity, "opacity");
        // These two kinds carry their words in message rather than title, so they are checked
        // apart from the table.
        if (row.kind == Kind::nothingElse)
            QCOMPARE(row.message, QString::fromUtf8("nothing else today \u273F"));
        if (row.kind == Kind::empty)
            QCOMPARE(row.message, QString::fromUtf8("reading your day\u2026"));
    }

    // The call runs from t0 - 80 to t0 + 2920, which is 09:40:00 to 10:30:00 UTC, or 4:40 to 5:30
    // in New York, five hours behind in December. Hours have no leading zero even on a 24-hour
    // clock, and the meridiem is kept apart from the time, empty where the locale doesn't use one.
    void clocksInTheDaysZoneAndTheLocalesHabit_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("tz");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("startMeridiem");
        QTest::addColumn<QString>("end");
        QTest::newRow("12-hour") << "en_US" << "UTC" << "9:40" << "am" << "10:30";
        QTest::newRow("24-hour") << "de_DE" << "UTC" << "9:40" << "" << "10:30";
        QTest::newRow("the day's own zone") << "en_GB" << "America/New_York" << "4:40" << "" << "5:30";
    }
    void clocksInTheDaysZoneAndTheLocalesHabit()
    {
        QFETCH(QString, locale);
        QFETCH(QString, tz);
        BoardPresence p = withDays();
        // Today in that zone, whichever it is.
        CalendarDay day = today({{QStringLiteral("call"), t0 - 80, t0 + 2920, false}});
        day.tz = tz;
        // The date has to be worked out in the day's own zone. If it differed from today's date
        // there, the row would turn empty and there would be no times to compare.
        const QDate local = QDateTime::fromSecsSinceEpoch(qint64(t0.seconds), QTimeZone(tz.toUtf8())).date();
        day.date = local.toString(QStringLiteral("yyyy-MM-dd"));
        p.calendar[PartnerID::a] = day;
        const auto row = DayPageView::row(p, PartnerID::a, t0, true, true, QLocale(locale));
        QCOMPARE(row.kind, Kind::event);
        QTEST(row.start.time, "start");
        QTEST(row.start.meridiem, "startMeridiem");
        QTEST(row.end.time, "end");
        QVERIFY(row.now);
    }

    // Mine follows me, not the order of the partner ids: with me set to b, tomas comes first. With
    // neither me nor any names, mine still gets a fallback name.
    void rowsInOrderOfThisComputer()
    {
        BoardPresence p = withDays(std::nullopt);
        p.names.clear();
        auto look = DayPageView::look(p, true, t0, QTimeZone("UTC"), QLocale(QStringLiteral("en_US")));
        QCOMPARE(look.mine.name, QStringLiteral("your person"));
        p = withDays(PartnerID::b);
        look = DayPageView::look(p, true, t0, QTimeZone("UTC"), QLocale(QStringLiteral("en_US")));
        QCOMPARE(look.mine.name, QStringLiteral("tomas"));
        QCOMPARE(look.theirs.name, QStringLiteral("maren"));
    }

    void aMinuteThatChangesNothingRepaintsNothing()
    {
        TimedViewStage stage(t0);
        BoardPresence p = withDays();
        p.calendar[PartnerID::a] = today({{QStringLiteral("dentist"), t0 + 3600, t0 + 5000, false}});
        DayPageView page(p, true, stage.environment());
        // Building the page may already have asked for a repaint, so the count starts again from
        // zero here.
        page.resetRepaintRequests();
        stage.clock.advance(60);
        QCOMPARE(page.repaintRequests(), 0);
        // Proves that the tick did reach the page, so the zero above means an unchanged look and
        // not a stopped clock.
        QCOMPARE(page.timeline().date(), t0 + 60);
        // The event starting changes the row: one repaint at the tick that sees it.
        stage.clock.advance(3540);
        // The clock now stands at t0 + 3600, exactly the event's start, so a start counts as now
        // from its first second. The minutes passed on the way there add no repaints.
        QCOMPARE(page.repaintRequests(), 1);
        QVERIFY(page.currentLook().mine.now);
    }

    void aNewDayTearsThePageOff_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("with motion") << false;
        QTest::newRow("reduce motion") << true;
    }
    // One minute from 23:59:30 lands at 00:00:30 on Monday the 14th. The look takes the new day at
    // once in both cases; only the tear differs. With motion it has just begun, moving and still
    // at 0, and with reduced motion it is already at its end value of 1 without moving.
    void aNewDayTearsThePageOff()
    {
        QFETCH(bool, reduceMotion);
        // 23:59:30 UTC.
        TimedViewStage stage(Date(1'797'206'370));
        BoardEnvironment env = stage.environment();
        env.reduceMotion = reduceMotion;
        DayPageView page(withDays(), true, env);
        QCOMPARE(page.currentLook().key, QStringLiteral("2026-12-13"));
        stage.clock.advance(60);
        QCOMPARE(page.currentLook().key, QStringLiteral("2026-12-14"));
        QCOMPARE(page.currentLook().weekday, QStringLiteral("monday"));
        QCOMPARE(page.tear().isMoving(), !reduceMotion);
        QCOMPARE(page.tear().value(), reduceMotion ? 1.0 : 0.0);
    }

    void connectButtonCallsBack()
    {
        TimedViewStage stage(t0);
        BoardPresence p = withDays();
        p.calendarStatus[PartnerID::a] = CalendarStatus::notConnected;
        DayPageView page(p, true, stage.environment());
        int asked = 0;
        page.onConnect = [&] { ++asked; };
        QVERIFY(page.connectButton());
        QCOMPARE(page.connectButton()->look().title, QStringLiteral("let it see your calendar"));
        page.connectButton()->setHovering(true);
        // Checks the target rather than the current scale, because the swell needs time to get
        // there.
        QCOMPARE(page.connectButton()->swell().target(), ItemControl::hoverScale);
        page.connectButton()->click();
        QCOMPARE(asked, 1);
        // On the desktop the row only words it.
        page.setInputs(p, false);
        // The button exists only while the row offers one, and new inputs can take it away. Ask
        // connectButton() afresh after setInputs() instead of keeping an earlier pointer.
        QVERIFY(!page.connectButton());
        QCOMPARE(page.currentLook().mine.message, QStringLiteral("turn this on in the editor"));
    }

    // Whatever the two rows show, both fit on the page whole: nothing is cut at its foot and no line
    // runs into another.
    void bothRowsFitOnThePage_data()
    {
        // The rows pair the contents that take up the most room or differ most in shape: running
        // and coming events, long titles on both sides, and the button beside a short or a long
        // neighbour. A new kind of row content belongs here as well.
        QTest::addColumn<BoardPresence>("presence");
        QTest::addColumn<bool>("editable");
        const CalendarEvent standup{QStringLiteral("standup with the design crew"), t0 - 660, t0 + 1140, false};
        const CalendarEvent dentist{QStringLiteral("dentist"), t0 + 3600, t0 + 5400, false};
        const CalendarEvent longOne{QStringLiteral("quarterly review of the whole studio, with lunch after it"), t0 + 600,
                                    t0 + 7200, false};
        BoardPresence running = withDays();
        running.calendar[PartnerID::a] = today({standup});
        running.calendar[PartnerID::b] = today({dentist});
        QTest::newRow("an event each") << running << true;
        BoardPresence stale = running;
        // 6000 s old is past the 5400 s limit, so the row is laid out in its dimmed form.
        stale.calendar[PartnerID::a].fetchedAt = t0 - 6000;
        QTest::newRow("mine stale") << stale << true;
        BoardPresence asking = withDays();
        asking.calendarStatus = {{PartnerID::a, CalendarStatus::notConnected}, {PartnerID::b, CalendarStatus::pending}};
        QTest::newRow("connect button beside waiting") << asking << true;
        QTest::newRow("desktop: turn it on beside waiting") << asking << false;
        BoardPresence longTitles = withDays();
        longTitles.calendar[PartnerID::a] = today({longOne});
        longTitles.calendar[PartnerID::b] = today({longOne});
        QTest::newRow("two long titles") << longTitles << true;
        BoardPresence connectAndLong = asking;
        // The copy starts from asking, where partner b is still pending. Only b changes, so mine
        // keeps its connect button next to the long title.
        connectAndLong.calendarStatus[PartnerID::b] = CalendarStatus::connected;
        connectAndLong.calendar[PartnerID::b] = today({longOne});
        QTest::newRow("connect button beside a long title") << connectAndLong << true;
        BoardPresence pending = withDays();
        pending.calendarStatus[PartnerID::a] = CalendarStatus::pending;
        QTest::newRow("signing in beside reading") << pending << true;
    }
    void bothRowsFitOnThePage()
    {
        QFETCH(BoardPresence, presence);
        QFETCH(bool, editable);
        TimedViewStage stage(t0);
        DayPageView page(presence, editable, stage.environment());
        // The foot of the page, away from its rounded corners, is bare paper.
        const QImage image = TimedViewStage::paintAlone(page, 2, Qt::transparent, 0);
        const QColor paper = Paper::paperWhite;
        int marked = 0;
        // The image is painted at scale 2 with no margin, so this covers the last 4 logical units,
        // 8 pixel rows. Skipping 16 pixels at either side keeps the transparent corners out, which
        // would otherwise count as marks.
        for (int y = int((DayPageView::size.height() - 4) * 2); y < image.height(); ++y) {
            for (int x = 16; x < image.width() - 16; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Adds up the differences of the three channels: 4 in each makes 12 and still
                // passes as paper, 13 in total is a mark.
                if (std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) + std::abs(c.blue() - paper.blue()) > 12)
                    ++marked;
            }
        }
        QCOMPARE(marked, 0);
        // Every line (and the connect button) lies inside the page, and none overlaps another.
        const QList<QRectF> boxes = DayPageView::contentBoxes(page.currentLook());
        const QRectF sheet(QPointF(0, 0), DayPageView::size);
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            QVERIFY2(sheet.contains(boxes[i]), qPrintable(QStringLiteral("box %1 at %2 to %3").arg(i).arg(boxes[i].top()).arg(boxes[i].bottom())));
            // Starting at i + 1 compares each pair once and no box with itself. One box is shrunk
            // by 0.01 on every side, so lines that merely touch, or overlap by a rounding error,
            // still pass.
            for (qsizetype j = i + 1; j < boxes.size(); ++j)
                QVERIFY2(!boxes[i].adjusted(0.01, 0.01, -0.01, -0.01).intersects(boxes[j]), qPrintable(QStringLiteral("boxes %1 and %2").arg(i).arg(j)));
        }
    }

    // The two pages differ only in fetchedAt, so the ink is the same and the ratio measures
    // opacity alone. Ink at 0.72 over paper is 0.72 times as much darker than the paper: ink 100
    // levels darker becomes 72. Anything in the row drawn at full strength would push the ratio
    // up, and 0.66 to 0.78 is accepted.
    void staleRowsAreDimmedAsAWhole()
    {
        TimedViewStage stage(t0);
        BoardPresence fresh = withDays();
        fresh.calendar[PartnerID::a] = today({{QStringLiteral("dentist"), t0 + 600, t0 + 3600, false}});
        BoardPresence stale = fresh;
        stale.calendar[PartnerID::a].fetchedAt = t0 - 6000;
        DayPageView a(fresh, true, stage.environment());
        DayPageView b(stale, true, stage.environment());
        const QImage freshImage = TimedViewStage::paintAlone(a, 2, Qt::white, 0);
        const QImage staleImage = TimedViewStage::paintAlone(b, 2, Qt::white, 0);
        // The mine row lies between the perforation (under the tab) and the divider.
        const double ratio = darkness(staleImage, 50, 140) / darkness(freshImage, 50, 140);
        QVERIFY2(std::abs(ratio - 0.72) < 0.06, qPrintable(QString::number(ratio)));
        // The tab is not dimmed.
        QVERIFY(std::abs(darkness(staleImage, 0, 40) / darkness(freshImage, 0, 40) - 1) < 0.01);
        // Nothing is drawn outside the page.
        const QImage margin = TimedViewStage::paintAlone(b, 2, Qt::transparent, 8);
        // A margin of 8 at scale 2 puts the page's corner at pixel 16, and 472 by 432 pixels is a
        // page of 236 by 216. Ink spilling into the margin would widen these bounds, so a change
        // of page size has to be carried over here.
        const QRect inked = inkBounds(margin);
        QCOMPARE(inked, QRect(16, 16, 472, 432));
    }
};


// Supplies main(), which runs the slots above. The moc output is included below because a class
// with Q_OBJECT defined in a .cpp file needs its generated code compiled where the class is
// visible.
QTEST_MAIN(TestDayPageView)
#include "tst_daypageview.moc"
