/*
 * Drives the countdown popover first alone and then inside an editor window, and checks what it
 * sends back. Table rows name steps; act() plays each one on the real field and calendar, and a
 * Recorder turns the popover's signals into a log that is compared whole. The rest of the first
 * half covers geometry, the time of day and the drawn look, read from pixels. The second half
 * opens the popover by activating a countdown and looks at the draft, the undo stack and the hint.
 * Local times depend on the zone set in initTestCase, which has to run before the tables are
 * built.
 */
#include "app/editor/CountdownPopover.h"
#include "fakes/app/EditorWindow.h"

#include <QCalendarWidget>
#include <QFontMetricsF>
#include <QImage>
#include <QToolButton>
#include <QLineEdit>
#include <QTest>

#include <ctime>

using namespace plinket;
using namespace plinket::test;

namespace {

// The countdown the popover is seeded with: a label and a moment late on a summer day, with
// milliseconds, in the local time of the test's zone.
const QString seedLabel = QStringLiteral("until june");
// Seconds and milliseconds are not zero, so a time of day cut to the minute or the second shows up
// in the comparisons.
const QTime seedTime(18, 45, 30, 250);
const QDate seedDay(2026, 6, 1);

// The offset is the one valid on that very day, so the same wall clock gives different moments:
// 18:45 in Berlin is 16:45 UTC in June and 17:45 UTC in January.
Date localDate(QDate day, QTime time)
{
    return Wire::date(QDateTime(day, time).toMSecsSinceEpoch());
}

// A part that wasn't committed leaves no trace, while a label committed as empty shows as
// "label=". That keeps "unchanged" and "cleared" apart in the log.
QString describe(const std::optional<QString> &label, const std::optional<Date> &date)
{
    QStringList parts;
    if (label)
        parts << QStringLiteral("label=") + *label;
    if (date)
        parts << QStringLiteral("date=") + QString::number(date->seconds, 'f', 3);
    // Three decimals are whole milliseconds, the finest step the seed time uses.
    return parts.join(QLatin1Char(' '));
}

// Gives the same text as a commit with only a date, so table rows can write what they expect
// without building optionals.
QString describe(Date date)
{
    return QStringLiteral("date=") + QString::number(date.seconds, 'f', 3);
}

// Everything the popover says, in order.
struct Recorder {
    QStringList log;
    // The raw values behind the log, for tests that need the moment itself and not its rounded
    // text.
    std::vector<std::pair<std::optional<QString>, std::optional<Date>>> commits;

    // The lambdas hold this recorder's address, so it must stay where it was built for as long as
    // the popover can still signal. Connect it before popUp so that nothing is missed.
    explicit Recorder(CountdownPopover &popover)
    {
        QObject::connect(&popover, &CountdownPopover::committed, &popover,
                         [this](std::optional<QString> label, std::optional<Date> date) {
                             log << describe(label, date);
                             commits.emplace_back(label, date);
                         });
        QObject::connect(&popover, &CountdownPopover::closed, &popover, [this] { log << QStringLiteral("closed"); });
    }
};

// Steps a person takes: "type:<text>", "erase" (one backspace), "clear", "return", "pick:<yyyy-MM-dd>",
// "close" (hidden by whoever), "escape".
void act(CountdownPopover &popover, const QString &step)
{
    QLineEdit *field = popover.labelField();
    if (step.startsWith(QLatin1String("type:"))) {
        // The cursor goes to the end with nothing selected, so typing adds to the label; with the
        // text selected, the first key would replace it all.
        field->end(false);
        // "type:" is five characters long, and so is "pick:" below, hence mid(5) in both.
        QTest::keyClicks(field, step.mid(5));
    } else if (step == QLatin1String("erase")) {
        field->end(false);
        QTest::keyClick(field, Qt::Key_Backspace);
    } else if (step == QLatin1String("clear")) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
    } else if (step == QLatin1String("return")) {
        QTest::keyClick(field, Qt::Key_Return);
        // A failed check in here returns only from act(), not from the test, so callers that play
        // several steps have to ask whether the test has failed.
        QVERIFY2(popover.isVisible(), "Return keeps the popover open");
    } else if (step.startsWith(QLatin1String("pick:"))) {
        // The date is set on the calendar itself, so the popover hears of it through the
        // calendar's own signal and no cell has to be found and clicked.
        popover.calendar()->setSelectedDate(QDate::fromString(step.mid(5), Qt::ISODate));
    } else if (step == QLatin1String("close")) {
        // Hides the popover from outside, without a key or button of its own, so commits must hang
        // on the hiding and not on one way of closing.
        popover.hide();
    } else if (step == QLatin1String("escape")) {
        QTest::keyClick(field, Qt::Key_Escape);
    } else {
        // A misspelt step fails loudly; passed over, it would let a row succeed without testing
        // anything.
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

} // namespace

class TestCountdownPopover : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A zone with daylight saving, so picking a winter day for a summer countdown crosses it.
        qputenv("TZ", "Europe/Berlin");
        // The C library keeps the zone it has read, so it must be told to look at TZ again.
        tzset();
        // Two hours from UTC in June and one in January. If the zone were not known on this
        // machine, both would be equal and the daylight saving rows would prove nothing.
        QVERIFY(QDateTime(QDate(2026, 6, 1), QTime(12, 0)).offsetFromUtc()
                != QDateTime(QDate(2027, 1, 2), QTime(12, 0)).offsetFromUtc());
    }

    void anchor_data()
    {
        QTest::addColumn<QSizeF>("view");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<QRectF>("anchor");
        // The anchor is a box of 300 × 88 board points round the countdown's centre, scaled with
        // the board: 150 × 44 at scale 0.5, so left is 400 - 75 = 325 and top is 250 - 22 = 228.
        QTest::newRow("half size") << QSizeF(800, 500) << QPointF(800, 500) << QRectF(325, 228, 150, 44);
        // The box is not held inside the view: round a centre at the origin, half of it lies at
        // negative coordinates.
        QTest::newRow("full size at the origin") << QSizeF(1600, 1000) << QPointF(0, 0) << QRectF(-150, -44, 300, 88);
        // The scale stays 0.5 and the band adds 100: 100 + 400 - 75 = 425.
        QTest::newRow("wide view: bands left and right") << QSizeF(1000, 500) << QPointF(800, 500) << QRectF(425, 228, 150, 44);
        // The band above is (800 - 500) / 2 = 150, so top is 150 + 250 - 22 = 378.
        QTest::newRow("tall view: bands above and below") << QSizeF(800, 800) << QPointF(800, 500) << QRectF(325, 378, 150, 44);
    }
    void anchor()
    {
        QFETCH(QSizeF, view);
        QFETCH(QPointF, centre);
        QFETCH(QRectF, anchor);
        QCOMPARE(CountdownPopover::anchor(view, centre), anchor);
    }

    // Above the anchor is the first choice, then below, and in the end the screen's edges win. In
    // the first row x is 800 + 75 - 143 = 732 and y is 600 - 6 - 300 = 294.
    void placement_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QPoint>("topLeft");
        // A 286 × 300 popover on a 1920 × 1080 screen, 6 from the anchor.
        QTest::newRow("above, centred") << QRect(800, 600, 150, 44) << QPoint(732, 294);
        // Above would start at 100 - 306 = -206, off the screen, so it goes below: 100 + 44 + 6 =
        // 150.
        QTest::newRow("no room above: below") << QRect(800, 100, 150, 44) << QPoint(732, 150);
        // Centred, x would be 50 - 143 = -93, and it is held to 0.
        QTest::newRow("kept off the left edge") << QRect(0, 600, 100, 44) << QPoint(0, 294);
        // Centred, x would be 1850 + 35 - 143 = 1742; the furthest that still fits is 1920 - 286 =
        // 1634.
        QTest::newRow("kept off the right edge") << QRect(1850, 600, 70, 44) << QPoint(1634, 294);
        // Above would start at -56 and below would end at 956 + 300 = 1256, past 1080. The popover
        // then covers part of the anchor and rests on the bottom edge: 1080 - 300 = 780.
        QTest::newRow("no room either way: kept on the screen") << QRect(800, 250, 150, 700) << QPoint(732, 780);
    }
    void placement()
    {
        QFETCH(QRect, anchor);
        QFETCH(QPoint, topLeft);
        QCOMPARE(CountdownPopover::placement(QSize(286, 300), anchor, QRect(0, 0, 1920, 1080)), topLeft);
    }

    void commits_data()
    {
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("log");
        // The expected moment for a picked day: that day at the seed's time of day.
        const auto on = [](QDate day) { return describe(localDate(day, seedTime)); };
        const QString closed = QStringLiteral("closed");

        QTest::newRow("untouched close") << seedLabel << QStringList{"close"} << QStringList{closed};
        // Escape is no way to discard here: the edit is committed, and the commit comes before the
        // closing.
        QTest::newRow("escape commits too") << seedLabel << QStringList{"type:!", "escape"}
                                            << QStringList{"label=until june!", closed};
        QTest::newRow("return, then close") << seedLabel << QStringList{"type: soon", "return", "close"}
                                            << QStringList{"label=until june soon", closed};
        // The second Return finds nothing new since the first, and neither does the close, so a
        // single commit is logged.
        QTest::newRow("return twice") << seedLabel << QStringList{"type:!", "return", "return", "close"}
                                      << QStringList{"label=until june!", closed};
        QTest::newRow("date only") << seedLabel << QStringList{"pick:2026-08-20", "close"}
                                   << QStringList{on(QDate(2026, 8, 20)), closed};
        // Label and date changed before the same close travel in one commit, which lets the
        // receiver make one step of them.
        QTest::newRow("label and date") << seedLabel << QStringList{"type:!", "pick:2026-08-20", "close"}
                                        << QStringList{"label=until june! " + on(QDate(2026, 8, 20)), closed};
        // An emptied label is a change to an empty text, not the absence of a change, so it must
        // be sent.
        QTest::newRow("cleared label") << seedLabel << QStringList{"clear", "close"} << QStringList{"label=", closed};
        QTest::newRow("a past date") << seedLabel << QStringList{"pick:2001-02-03", "close"}
                                     << QStringList{on(QDate(2001, 2, 3)), closed};
        QTest::newRow("across daylight saving") << seedLabel << QStringList{"pick:2027-01-02", "close"}
                                                << QStringList{on(QDate(2027, 1, 2)), closed};
        // What counts is the difference from the seed when the popover closes, not whether the
        // calendar was touched on the way.
        QTest::newRow("picked back to its own day") << seedLabel << QStringList{"pick:2026-08-20", "pick:2026-06-01", "close"}
                                                    << QStringList{closed};
        QTest::newRow("typed back to the seed") << seedLabel << QStringList{"type:x", "erase", "close"} << QStringList{closed};
        // Return sends the date, and the close then sends only the label: a commit carries what
        // has changed since the last one, not everything that differs from the seed.
        QTest::newRow("date, return, then label") << seedLabel << QStringList{"pick:2026-08-20", "return", "type:!", "close"}
                                                  << QStringList{on(QDate(2026, 8, 20)), "label=until june!", closed};
        QTest::newRow("an empty seed, typed") << QString() << QStringList{"type:soon", "close"}
                                              << QStringList{"label=soon", closed};
        // A stored label is held as it is, however long, and never cut by the field.
        QTest::newRow("a line break, untouched") << QStringLiteral("one\ntwo") << QStringList{"close"} << QStringList{closed};
        // 40000 characters are more than the 32767 a QLineEdit holds by default. A label cut on
        // its way in would look edited and be committed on a mere close.
        QTest::newRow("a very long label, untouched") << QString(40000, QLatin1Char('x')) << QStringList{"close"}
                                                      << QStringList{closed};
        QTest::newRow("a very long label, lengthened") << QString(40000, QLatin1Char('x')) << QStringList{"type:y", "close"}
                                                       << QStringList{"label=" + QString(40000, QLatin1Char('x')) + "y", closed};
    }
    void commits()
    {
        QFETCH(QString, seed);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, log);
        CountdownPopover popover(seed, localDate(seedDay, seedTime));
        Recorder recorder(popover);
        popover.popUp(QRect(400, 400, 150, 44));
        QVERIFY(popover.isVisible());
        for (const QString &step : steps) {
            act(popover, step);
            // A failed check inside act() doesn't stop this loop, and going on would bury the
            // first failure under later ones.
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(!popover.isVisible());
        // Comparing the whole log checks the order and the count too, so an extra commit fails a
        // row as surely as a wrong one.
        QCOMPARE(recorder.log, log);
    }

    // A picked day keeps the stored time of day, to the millisecond; an untouched day keeps the
    // stored moment bit for bit, even one that is not a whole millisecond.
    void timeOfDayKept()
    {
        CountdownPopover popover(seedLabel, localDate(seedDay, seedTime));
        Recorder recorder(popover);
        popover.popUp(QRect(400, 400, 150, 44));
        act(popover, "pick:2027-01-02");
        // Return commits while the popover stays open, so the moment can be read without a close.
        act(popover, "return");
        QCOMPARE(recorder.commits.size(), size_t(1));
        const Date picked = *recorder.commits[0].second;
        // Seconds times 1000 may land a hair under the whole number in floating point. Rounding
        // gives the intended millisecond where cutting off could lose one.
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(std::llround(picked.seconds * 1000));
        QCOMPARE(local.date(), QDate(2027, 1, 2));
        QCOMPARE(local.time(), seedTime);
        QCOMPARE(popover.date(), picked);

        // 0.4 milliseconds past a whole second, a fraction that a conversion to whole milliseconds
        // and back would drop.
        const Date odd(1'780'000'000.0004);
        CountdownPopover untouched(seedLabel, odd);
        Recorder quiet(untouched);
        untouched.popUp(QRect(400, 400, 150, 44));
        // The label is changed so that a commit is sent at all; the point is that its date part
        // stays empty.
        act(untouched, "type:!");
        act(untouched, "close");
        QCOMPARE(quiet.commits.size(), size_t(1));
        QVERIFY(!quiet.commits[0].second);
        QCOMPARE(untouched.date().seconds, odd.seconds);
    }

    // Each popover starts from what it is given; a later one shows the values staged since.
    void reopeningSeedsAfresh()
    {
        // Held outside the block, so the first popover is gone before the second is built and only
        // these two values pass between them.
        Date staged;
        QString stagedLabel;
        {
            CountdownPopover first(seedLabel, localDate(seedDay, seedTime));
            Recorder recorder(first);
            first.popUp(QRect(400, 400, 150, 44));
            // Typing adds at the end, so the old label has to be cleared first.
            act(first, "clear");
            act(first, "type:until we fly");
            act(first, "pick:2026-09-09");
            act(first, "close");
            // Three steps and no Return: everything is gathered up and sent once, at the close.
            QCOMPARE(recorder.commits.size(), size_t(1));
            stagedLabel = *recorder.commits[0].first;
            staged = *recorder.commits[0].second;
        }
        CountdownPopover second(stagedLabel, staged);
        Recorder recorder(second);
        // Read before popUp, so the field and the calendar must already be filled by the
        // constructor.
        QCOMPARE(second.labelField()->text(), QStringLiteral("until we fly"));
        QCOMPARE(second.calendar()->selectedDate(), QDate(2026, 9, 9));
        QCOMPARE(second.label(), stagedLabel);
        QCOMPARE(second.date(), staged);
        second.popUp(QRect(400, 400, 150, 44));
        act(second, "close");
        // The values it was given are its new starting point, so closing it untouched sends
        // nothing, although they differ from the very first seed.
        QCOMPARE(recorder.log, QStringList{QStringLiteral("closed")});
    }

    void layout()
    {
        CountdownPopover popover(QString(), localDate(seedDay, seedTime));
        popover.popUp(QRect(400, 400, 150, 44));
        QLineEdit *field = popover.labelField();
        QCalendarWidget *calendar = popover.calendar();
        QCOMPARE(field->placeholderText(), QStringLiteral("until we meet again"));
        QVERIFY(field->text().isEmpty());
        QVERIFY(!field->hasFrame());
        QCOMPARE(calendar->selectedDate(), seedDay);

        // Mapped into the popover's own coordinates, so the numbers hold even if the field sits
        // inside a nested widget.
        const QRect fieldBox(field->mapTo(&popover, QPoint()), field->size());
        const QRect calendarBox(calendar->mapTo(&popover, QPoint()), calendar->size());
        QCOMPARE(fieldBox.left(), 18);
        QCOMPARE(fieldBox.top(), 18);
        QCOMPARE(fieldBox.width(), 250);
        QCOMPARE(calendarBox.left(), 18);
        QCOMPARE(calendarBox.width(), 250);
        // The field, 4 under it for the rule, 12 between the two, 18 round the column.
        QCOMPARE(calendarBox.top(), fieldBox.bottom() + 1 + 4 + 12);
        QCOMPARE(popover.width(), 18 + 250 + 18);
        QCOMPARE(popover.height(), calendarBox.bottom() + 1 + 18);

        // The rule: ink at 0.1 along the last line of the gap under the field; paper elsewhere.
        const QImage picture = popover.grab().toImage();
        // Halfway along the 250 wide column and on the fourth line under the field. The second
        // line, sampled next, is bare paper for comparison.
        const QColor rule = picture.pixelColor(18 + 125, fieldBox.bottom() + 4);
        const QColor gap = picture.pixelColor(18 + 125, fieldBox.bottom() + 2);
        QCOMPARE(gap, QColor(0xFA, 0xF3, 0xE3));
        // The rule is faint, so a range is checked instead of a colour: with the paper's red at
        // 250, the rule's must lie between 211 and 239, dark enough to be seen and far from solid
        // ink.
        QVERIFY2(rule.red() < gap.red() - 10 && rule.red() > gap.red() - 40, qPrintable(rule.name()));
    }

    // The header and the picked day in the rounded look around them: the header a band with round
    // ends, the picked day a round mark, and on the header nothing darker than its thread colour
    // (a dark drop arrow on it is all but unseen); the month's chevron stands clear of its name.
    void headerAndPickedDayAreRounded_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::newRow("february, the longest name's last letter dropping below the line") << QDate(2026, 2, 14);
        QTest::newRow("may, a short name") << QDate(2026, 5, 6);
        QTest::newRow("september, the widest") << QDate(2026, 9, 30);
    }
    void headerAndPickedDayAreRounded()
    {
        QFETCH(QDate, day);
        CountdownPopover popover(QStringLiteral("until we meet again"), localDate(day, seedTime));
        // This popover is never shown, so it is given its natural size here; the grab and the
        // boxes below are measured from that layout.
        popover.adjustSize();
        const QImage picture = popover.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor thread(0xC9, 0x4A, 0x66);
        // Adds up the differences of the three channels, so slight blending at a smoothed edge
        // still counts as the same colour.
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 30;
        };
        const auto boxOf = [&](const QWidget *w) { return QRect(w->mapTo(&popover, QPoint()), w->size()); };

        // These are the object names Qt itself gives the parts of QCalendarWidget. They aren't
        // public interface, so the check below fails cleanly if one isn't found.
        auto *bar = popover.calendar()->findChild<QWidget *>(QStringLiteral("qt_calendar_navigationbar"));
        auto *month = popover.calendar()->findChild<QWidget *>(QStringLiteral("qt_calendar_monthbutton"));
        QVERIFY(bar && month);
        const QRect header = boxOf(bar);
        // Four in from the left at half height lies within the band even with round ends, while
        // one in from a corner must already be outside the curve.
        QVERIFY(near(picture.pixelColor(header.left() + 4, header.center().y()), thread));
        QVERIFY2(!near(picture.pixelColor(header.topLeft() + QPoint(1, 1)), thread), "the header's corner is square");
        QVERIFY2(!near(picture.pixelColor(header.bottomRight() - QPoint(1, 1)), thread), "the header's corner is square");
        const QRect button = boxOf(month);
        for (int y = button.top(); y <= button.bottom(); ++y)
            for (int x = button.left(); x <= button.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // The thread colour's lightness is about 137, so anything under about 131 counts
                // as dark. Lighter pixels, such as the name and chevron, pass.
                QVERIFY2(c.lightness() >= QColor(thread).lightness() - 6,
                         qPrintable(QStringLiteral("%1 at %2, %3 on the header").arg(c.name()).arg(x).arg(y)));
            }
        const QFontMetricsF metrics(month->font());
        const QString name = static_cast<QToolButton *>(month)->text();
        // The same function that lays out the name and the chevron is asked for their places, with
        // the button's real box, text and font, since the two can't be told apart by colour in the
        // picture.
        const CountdownPopover::MonthLook look = CountdownPopover::monthLook(QRectF(month->rect()), name, month->font());
        // The tight box covers the drawn letters and starts from the pen position, so it is moved
        // by the text's left edge. Only the right edge is used, hence no vertical shift.
        const QRectF ink = metrics.tightBoundingRect(name).translated(look.text.left(), 0);
        QVERIFY2(look.chevron.left() >= ink.right() + 3, qPrintable(QStringLiteral("chevron at %1, name to %2")
                                                                        .arg(look.chevron.left()).arg(ink.right())));
        QVERIFY(QRectF(month->rect()).contains(look.chevron));

        // The picked day's mark: thread at its middle, paper at the corners of its box.
        const QRect view = boxOf(popover.calendar()->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview")));
        // Grows to the smallest box round all thread-coloured pixels in the day grid; uniting with
        // the initial empty rectangle gives just the pixel. The result describes the mark only as
        // long as nothing else in the grid has that colour.
        QRect mark;
        for (int y = view.top(); y <= view.bottom(); ++y)
            for (int x = view.left(); x <= view.right(); ++x)
                if (near(picture.pixelColor(x, y), thread))
                    mark |= QRect(x, y, 1, 1);
        QVERIFY(!mark.isEmpty());
        // A few stray pixels would make a box too, so it must have the size of a real mark before
        // its corners say anything.
        QVERIFY2(mark.width() > 20 && mark.height() > 12, qPrintable(QStringLiteral("%1 x %2").arg(mark.width()).arg(mark.height())));
        // A round shape touches its bounding box at the sides and leaves the corners free; a
        // filled square would have the thread colour in all four.
        for (const QPoint corner : {mark.topLeft(), mark.topRight(), mark.bottomLeft(), mark.bottomRight()})
            QVERIFY2(!near(picture.pixelColor(corner), thread), "the picked day's mark is square");
    }

    // --- In the editor ----------------------------------------------------------------------

    void editorAnchor()
    {
        EditorHarness e;
        e.editor->setBoardFrame(QRectF(0, 0, 800, 500));
        e.editor->setDatePopover(EditorHarness::countdownId());
        // The same numbers as the half size row of anchor_data, which puts the harness's countdown
        // at the middle of the board.
        QCOMPARE(e.editor->datePopoverAnchor(), QRectF(325, 228, 150, 44));
        e.editor->setDatePopover(EditorHarness::photoId());
        // The anchor is worked out from the item itself, so an id that belongs to something other
        // than a countdown gives none, and neither does an id that is not on the board.
        QCOMPARE(e.editor->datePopoverAnchor(), std::nullopt);
        e.editor->setDatePopover(uuidNumber(999));
        QCOMPARE(e.editor->datePopoverAnchor(), std::nullopt);
    }

    void commitsInTheEditor_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("undoSteps");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QDate>("day"); // null: the stored date unchanged
        QTest::addColumn<bool>("tooLong");
        QTest::newRow("untouched") << QStringList{"close"} << 0 << "trip" << QDate() << false;
        QTest::newRow("return then close") << QStringList{"type: away", "return", "close"} << 1 << "trip away" << QDate()
                                           << false;
        QTest::newRow("date only") << QStringList{"pick:2027-01-02", "close"} << 1 << "trip" << QDate(2027, 1, 2) << false;
        QTest::newRow("cleared label") << QStringList{"clear", "close"} << 1 << "" << QDate() << false;
        QTest::newRow("a past date") << QStringList{"pick:2001-01-01", "close"} << 1 << "trip" << QDate(2001, 1, 1) << false;
        // The label is refused as a whole: the item keeps "trip", no undo step is made, and the
        // hint line tells the person why.
        QTest::newRow("over the size limit") << QStringList{"long", "close"} << 0 << "trip" << QDate() << true;
    }

    void commitsInTheEditor()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, undoSteps);
        QFETCH(QString, label);
        QFETCH(QDate, day);
        QFETCH(bool, tooLong);
        EditorWindow w;
        const QUuid id = EditorHarness::countdownId();
        // Taken before the popover opens, as the reference for an unchanged date and the source of
        // the time of day.
        const Date stored = w.e.item(id)->payload.countdown()->targetDate;
        w.view.editor().activate(id);
        CountdownPopover *popover = w.view.popover();
        QVERIFY(popover);
        for (const QString &step : steps) {
            if (step == u"long")
                popover->labelField()->setText(QString(40000, u'a')); // the field keeps 32767 of them
            else
                act(*popover, step);
        }
        // The popover leaves the view some time after it hides, so the test lets the event loop
        // run until it is gone.
        QTRY_VERIFY(!w.view.popover());
        QCOMPARE(w.view.editor().datePopover(), std::nullopt);
        // However the commit was brought about, it is one undo step. A close with nothing new must
        // not add an empty one.
        QCOMPARE(int(w.e.draft().undoStack().size()), undoSteps);
        QCOMPARE(w.e.draft().draftOps().size(), std::size_t(undoSteps ? 1 : 0));
        const CountdownPayload *countdown = w.e.item(id)->payload.countdown();
        QCOMPARE(countdown->label, label);
        if (day.isNull()) {
            QCOMPARE(countdown->targetDate, stored);
        } else {
            // The picked day at the stored time of day.
            const QDateTime was = QDateTime::fromMSecsSinceEpoch(qint64(stored.seconds * 1000));
            QCOMPARE(countdown->targetDate, localDate(day, was.time()));
        }
        // The hint appears only for the refused label; after any other row the hint line must be
        // blank.
        QCOMPARE(w.view.hands().label(), tooLong ? std::optional<QString>(BoardEditor::tooLongHint()) : std::nullopt);
    }

    // The partner changes the label while the popover is open; a person who changes only the day
    // keeps the partner's label.
    void aPartnersEditWhileOpenStays()
    {
        EditorWindow w;
        const QUuid id = EditorHarness::countdownId();
        w.view.editor().activate(id);
        CountdownPopover *popover = w.view.popover();
        QVERIFY(popover);
        Board changed = EditorHarness::smallBoard();
        changed.item(id)->payload.countdown()->label = QStringLiteral("their words");
        changed.item(id)->updatedAt = Date(harnessEpoch - 5);
        w.e.s.welcome(changed);
        // The partner's words have to be on the board before the person goes on, or the check
        // after the close would prove nothing.
        QCOMPARE(w.e.item(id)->payload.countdown()->label, QStringLiteral("their words"));
        // Only the day is touched, so the commit has no label part and the editor keeps the label
        // the item has now, not the "trip" the popover was opened with.
        act(*popover, QStringLiteral("pick:2027-01-02"));
        act(*popover, QStringLiteral("close"));
        QCOMPARE(w.e.item(id)->payload.countdown()->label, QStringLiteral("their words"));
        QCOMPARE(w.e.draft().draftOps().size(), std::size_t(1));
        // Untouched again: nothing more is written over them.
        w.view.editor().activate(id);
        QVERIFY(w.view.popover());
        act(*w.view.popover(), QStringLiteral("close"));
        // The one step is the changed day from before; the second visit added none.
        QCOMPARE(w.e.draft().undoStack().size(), std::size_t(1));
    }

    void takingTheCountdownDownClosesIt()
    {
        EditorWindow w;
        const QUuid id = EditorHarness::countdownId();
        w.view.editor().activate(id);
        QVERIFY(w.view.popover());
        // The countdown goes away beneath the open popover, by a change to the draft that the
        // popover had no part in.
        w.e.draft().stageDelete(id, UndoBarrier::push);
        QTRY_VERIFY(!w.view.popover());
        QCOMPARE(w.view.editor().datePopover(), std::nullopt);
        // The popover closes on its way out, and that close must not stage the countdown again:
        // the delete stays the only op.
        QCOMPARE(w.e.draft().draftOps().size(), std::size_t(1));
        QVERIFY(w.e.draft().draftOps()[0].asDelete());
    }

    void reopensAfterAClose()
    {
        EditorWindow w;
        const QUuid id = EditorHarness::countdownId();
        w.view.editor().activate(id);
        QVERIFY(w.view.popover());
        act(*w.view.popover(), QStringLiteral("close"));
        // Waits until the view has let go of the first popover, so the check after the next
        // activation can't be met by the old one.
        QTRY_VERIFY(!w.view.popover());
        w.view.editor().activate(id);
        // This works only if the close also cleared the editor's date popover id; left set,
        // activating the same countdown would be no change and nothing would open.
        QVERIFY(w.view.popover());
        QCOMPARE(w.view.popover()->label(), QStringLiteral("trip"));
    }
};

QTEST_MAIN(TestCountdownPopover)
#include "tst_countdown_popover.moc"
