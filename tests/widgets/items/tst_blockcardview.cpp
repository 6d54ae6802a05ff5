/*
 * Checks the timer card: which minutes its picker yields, which face and lines each payload gives,
 * when the clock wakes it, and where its ink lands. Each view test places a payload's start time
 * relative to a fixed moment, hands it with a presence to a card on a TimedViewStage, and moves
 * the stage's clock by hand, so time passes only when a test advances it. Results are read from
 * currentLook(), from controls looked up by their text, from repaint and firing counts, or from an
 * image painted off screen. The static functions are called directly, without a stage.
 */
#include "widgets/items/BlockCardView.h"
#include "widgets/items/ItemControl.h"

#include "design/DesignPaper.h"
#include "design/DesignTokens.h"
#include "design/ImageProbe.h"
#include "fakes/widgets/TimedViewStage.h"

#include <QGraphicsScene>
#include <QLineEdit>
#include <QTest>

#include <cmath>

// QTest keeps a row's values through the meta-type system, which has to know these types before
// they can be columns. The macro must stand at global scope, so the names are written out in full
// ahead of the using directives.
Q_DECLARE_METATYPE(plinket::PomodoroPayload)
Q_DECLARE_METATYPE(std::optional<plinket::PartnerID>)
Q_DECLARE_METATYPE(plinket::PomodoroRules::Face)

using namespace plinket;
using namespace plinket::test;
using Face = PomodoroRules::Face;

namespace {

// Start times are mostly written as offsets from this moment, so they read as time elapsed on a
// stage opened at t0: t0 - 60 is a block one minute in, and t0 - 1600 is a 25-minute block 100
// seconds past its end.
const Date t0(1'700'000'000); // 2023-11-14 22:13:20 UTC

// No start, starter or join time. The minutes still matter, because the card's picker takes its
// first choice from them.
PomodoroPayload resting(std::int64_t minutes) { return {minutes, PomodoroPhase::resting, {}, {}, {}}; }

// The phase stays block even after the time has run out; the card works out from startedAt and the
// minutes whether it is running, has rung or rests again. Leaving joinedAt out gives a block that
// is not shared.
PomodoroPayload block(std::int64_t minutes, Date startedAt, std::optional<PartnerID> by,
                      std::optional<Date> joinedAt = {})
{
    return {minutes, PomodoroPhase::block, startedAt, by, joinedAt};
}

// Only partner b gets a name. Seen by a, the partner is therefore "tomas" and the reader has no
// name set here; with no me the card cannot tell whose block it shows.
BoardPresence presence(std::optional<PartnerID> me, QString partnerName = QStringLiteral("tomas"))
{
    BoardPresence p = BoardPresence::empty();
    p.me = me;
    p.names[PartnerID::b] = partnerName;
    return p;
}

// Each of the three channels has to be within the tolerance by itself. Alpha is left out, so a
// fully transparent black pixel would count as near to opaque black.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// QTest runs every private slot as a test. A slot with the same name and _data at its end fills
// the table first, and the test then runs once per row; QFETCH and QTEST find the columns by name
// and type, so both must agree with addColumn.
class TestBlockCardView : public QObject {
    Q_OBJECT
private slots:
    // The filter keeps characters that have a numeric value, up to three, and drops the rest: in
    // "1a2b3c4" the letters go and the 4 is one number too many. It does not ask whether the
    // result can be read as minutes; chosenMinutes decides that later.
    void ownTextFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("letters dropped, first three kept") << "1a2b3c4" << "123";
        QTest::newRow("three digits at most") << "12345" << "123";
        QTest::newRow("other scripts' digits are numbers") << QString::fromUtf8("\u0664\u0665") << QString::fromUtf8("\u0664\u0665");
        QTest::newRow("other numeric characters are kept too") << QString::fromUtf8("\u00BDx\u00B2") << QString::fromUtf8("\u00BD\u00B2");
        // Each of these digits takes two UTF-16 units in a QString. A limit counted in QChars
        // would cut the second digit in half; counted in code points, three of the four stay, six
        // units in all.
        QTest::newRow("digits beyond the basic plane count once")
            << QString::fromUtf8("\U0001D7D2\U0001D7D3\U0001D7D4\U0001D7D5") << QString::fromUtf8("\U0001D7D2\U0001D7D3\U0001D7D4");
        QTest::newRow("empty") << "" << "";
    }
    void ownTextFilter()
    {
        QFETCH(QString, typed);
        QTEST(BlockCardView::filteredOwnText(typed), "kept");
    }

    // Own text is read as a whole number and held between 1 and 180; text that cannot be read
    // gives 25. The test passes a quick pick of 60 in each row, so a result of 25 can only come
    // from that fallback and not from the pick.
    void chosenMinutes_data()
    {
        QTest::addColumn<bool>("choosingOwn");
        QTest::addColumn<QString>("ownText");
        QTest::addColumn<qint64>("minutes");
        // While a quick pick is chosen the own text is ignored, even when it holds a valid number.
        QTest::newRow("quick pick") << false << "123" << qint64(60);
        QTest::newRow("own minutes") << true << "123" << qint64(123);
        QTest::newRow("zero reads 1") << true << "000" << qint64(1);
        QTest::newRow("above the longest reads 180") << true << "999" << qint64(180);
        QTest::newRow("empty reads 25") << true << "" << qint64(25);
        QTest::newRow("Arabic-Indic digits read their value") << true << QString::fromUtf8("\u0664\u0665") << qint64(45);
        QTest::newRow("Devanagari digits read their value") << true << QString::fromUtf8("\u0967\u0968") << qint64(12);
        QTest::newRow("a fraction reads nothing") << true << QString::fromUtf8("\u00BD") << qint64(25);
        // The filter lets superscripts through, so the reading has to refuse the text as a whole.
        // Taking only the part it understands would turn this into 4 minutes, and reading the
        // superscript as a digit would make it 42.
        QTest::newRow("a superscript reads nothing") << true << QString::fromUtf8("4\u00B2") << qint64(25);
        QTest::newRow("a circled digit reads nothing") << true << QString::fromUtf8("\u2460") << qint64(25);
        // chosenMinutes does no trimming of its own: one leading space is enough to lose the 45
        // and fall back to 25.
        QTest::newRow("untrimmed space reads nothing") << true << " 45" << qint64(25);
    }
    void chosenMinutes()
    {
        QFETCH(bool, choosingOwn);
        QFETCH(QString, ownText);
        QFETCH(qint64, minutes);
        QCOMPARE(BlockCardView::chosenMinutes(60, choosingOwn, ownText), minutes);
    }

    // The first payload's minutes decide how the picker opens. 25 is a quick pick, so it is
    // selected and the hidden own field holds 40; 45 is not, so the card opens on own minutes with
    // 45 filled in. The three starts then show which source counts at each point: 40, 123 and 60.
    void pickerIsSeededOnceFromTheFirstPayload()
    {
        TimedViewStage stage(t0);
        BlockCardView quick(resting(25), presence(PartnerID::a), true, stage.environment());
        QCOMPARE(quick.pick(), 25);
        QVERIFY(!quick.isChoosingOwn());
        QCOMPARE(quick.ownText(), QStringLiteral("40"));
        QVERIFY(!quick.ownField()->isVisible());
        QList<qint64> started;
        quick.onStart = [&](std::int64_t m) { started << m; };
        quick.control(QStringLiteral("your own"))->click();
        QVERIFY(quick.isChoosingOwn());
        QVERIFY(quick.currentLook().choosingOwn);
        // Nothing has been typed yet, so this start sends the 40 the field was opened with.
        quick.control(QStringLiteral("start"))->click();
        // Setting the text from code passes through the same filter as the static function above,
        // so the field holds 123 and the next start sends that.
        quick.ownField()->setText(QStringLiteral("1a2b3c4"));
        QCOMPARE(quick.ownField()->text(), QStringLiteral("123"));
        quick.control(QStringLiteral("start"))->click();
        // Clicking a quick pick takes the choice back from the own field, so the last start sends
        // 60 and not 123.
        quick.control(QStringLiteral("60"))->click();
        quick.control(QStringLiteral("start"))->click();
        QCOMPARE(started, (QList<qint64>{40, 123, 60}));

        BlockCardView own(resting(45), presence(PartnerID::a), true, stage.environment());
        QVERIFY(own.isChoosingOwn());
        QCOMPARE(own.ownText(), QStringLiteral("45"));
        // A new payload does not reseed: the person's last choice stays.
        own.setInputs(resting(25), presence(PartnerID::a), true);
        QVERIFY(own.isChoosingOwn());
        QCOMPARE(own.ownText(), QStringLiteral("45"));
    }

    // The rows also settle which wording wins. A cool-down reads as such even when the reader
    // started it, and a joined block is "both of you" even though the partner started it; only
    // then does the starter count. The number is the payload's full length, not the time left.
    void labels_data()
    {
        QTest::addColumn<PomodoroPayload>("card");
        QTest::addColumn<std::optional<PartnerID>>("me");
        QTest::addColumn<QString>("label");
        QTest::newRow("cooling down")
            << PomodoroPayload{15, PomodoroPhase::coolDown, t0, PartnerID::a, {}} << std::optional(PartnerID::a)
            << QString::fromUtf8("cooling down \u00B7 15");
        QTest::newRow("shared") << block(25, t0, PartnerID::b, t0 + 10) << std::optional(PartnerID::a)
                                << QString::fromUtf8("both of you \u00B7 25");
        QTest::newRow("own, unnamed") << block(25, t0, PartnerID::a) << std::optional(PartnerID::a)
                                      << QString::fromUtf8("your timer \u00B7 25");
        QTest::newRow("the partner's") << block(60, t0, PartnerID::b) << std::optional(PartnerID::a)
                                       << QString::fromUtf8("tomas's timer \u00B7 60");
        QTest::newRow("no starter") << block(25, t0, std::nullopt) << std::optional(PartnerID::a)
                                    << QString::fromUtf8("a timer \u00B7 25");
    }
    void labels()
    {
        QFETCH(PomodoroPayload, card);
        QFETCH(std::optional<PartnerID>, me);
        QTEST(BlockCardView::label(card, presence(me)), "label");
    }

    // A block's face follows from the time since its start. 25 minutes end at 1500 s, so t0 - 60
    // is running, t0 - 1600 has rung 100 s ago, and t0 - 1500 - 3600 rang an hour ago and rests
    // again. Where a row has a join button, its quiet line is empty; without editing, the same
    // block gets a hint instead.
    void facesAndBottomLines_data()
    {
        QTest::addColumn<PomodoroPayload>("card");
        QTest::addColumn<std::optional<PartnerID>>("me");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<Face>("face");
        QTest::addColumn<bool>("joinButton");
        QTest::addColumn<QString>("quiet");
        const auto a = std::optional(PartnerID::a);
        // t0 is 22:13:20 UTC; a 25-minute block from t0 − 60 ends at 22:37.
        QTest::newRow("partner's block, editor: join") << block(25, t0 - 60, PartnerID::b) << a << true << Face::running << true << "";
        QTest::newRow("partner's block, desktop: hint") << block(25, t0 - 60, PartnerID::b) << a << false << Face::running
                                                         << false << "join it from the menu bar";
        // The starter here is a, whom the reader would be in the other rows. With me unset the
        // block cannot be recognised as the reader's own, so it offers joining.
        QTest::newRow("no me: any unshared block joins") << block(25, t0 - 60, PartnerID::a) << std::optional<PartnerID>()
                                                          << true << Face::running << true << "";
        QTest::newRow("own block: when it ends") << block(25, t0 - 60, PartnerID::a) << a << true << Face::running << false
                                                 << "ends at 10:37 pm";
        QTest::newRow("joined: when it ends") << block(25, t0 - 60, PartnerID::b, t0 - 30) << a << true << Face::running
                                              << false << "ends at 10:37 pm";
        // Started at 22:12:20, a 15-minute cool-down ends at 22:27:20, and the line leaves out the
        // seconds.
        QTest::newRow("cooling down: when it is back")
            << PomodoroPayload{15, PomodoroPhase::coolDown, t0 - 60, PartnerID::b, {}} << a << true << Face::running << false
            << "back at 10:27 pm";
        QTest::newRow("rung, desktop") << block(25, t0 - 1600, PartnerID::a) << a << false << Face::rung << false
                                       << "cool down from the editor or the menu bar";
        QTest::newRow("rung an hour ago rests") << block(25, t0 - 1500 - 3600, PartnerID::a) << a << true << Face::resting
                                                << false << "";
        QTest::newRow("resting on the desktop") << resting(25) << a << false << Face::resting << false << "start one in the editor";
        // The phase says block, but without a start time there is nothing to count from, so the
        // card shows its resting face.
        QTest::newRow("no start time rests") << PomodoroPayload{25, PomodoroPhase::block, {}, PartnerID::a, {}} << a << true
                                             << Face::resting << false << "";
    }
    void facesAndBottomLines()
    {
        QFETCH(PomodoroPayload, card);
        QFETCH(std::optional<PartnerID>, me);
        QFETCH(bool, editable);
        TimedViewStage stage(t0);
        BlockCardView view(card, presence(me), editable, stage.environment());
        const auto &look = view.currentLook();
        QTEST(look.face, "face");
        QTEST(look.joinButton, "joinButton");
        QTEST(look.quiet, "quiet");
        QFETCH(bool, joinButton);
        // The look only describes the card, so the control itself is looked up as well: the join
        // button must exist exactly when the look says so, and the lookup gives null otherwise.
        QCOMPARE(view.control(QStringLiteral("join timer")) != nullptr, joinButton);
    }

    // Zone and locale are passed in, so the result does not hang on the settings of the machine
    // running the test. The block runs 35 minutes from 14:50 UTC to 15:25; Kolkata is five and a
    // half hours ahead, which makes 20:55. The zone is found by name, so the system's time zone
    // data must have it.
    void clockReadingsFollowTheLocalesHabit_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("line");
        // Ends at 2023-11-14 15:25 UTC.
        QTest::newRow("12-hour") << "en_US" << QByteArray("UTC") << "ends at 3:25 pm";
        QTest::newRow("24-hour") << "de_DE" << QByteArray("UTC") << "ends at 15:25";
        QTest::newRow("local zone") << "en_GB" << QByteArray("Asia/Kolkata") << "ends at 20:55";
    }
    void clockReadingsFollowTheLocalesHabit()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, zone);
        const Date start(1'699'973'400); // 14:50 UTC
        QTEST(BlockCardView::endsLine(block(35, start, PartnerID::a), QTimeZone(zone), QLocale(locale)), "line");
    }

    // One view goes from a running block to a rung one without the clock moving: setInputs puts
    // the start 1600 s back. Controls are looked up again after the change instead of being kept,
    // because join belongs to the running face while "cool down" and "done" belong to the rung
    // one.
    void callbacksFromTheControls()
    {
        TimedViewStage stage(t0);
        QStringList log;
        BlockCardView view(block(25, t0 - 60, PartnerID::b), presence(PartnerID::a), true, stage.environment());
        view.onJoin = [&] { log << "join"; };
        view.onCoolDown = [&] { log << "cool down"; };
        view.onDone = [&] { log << "done"; };
        view.control(QStringLiteral("join timer"))->click();
        view.setInputs(block(25, t0 - 1600, PartnerID::a), presence(PartnerID::a), true);
        QCOMPARE(view.currentLook().face, Face::rung);
        view.control(QString::fromUtf8("cool down \u00B7 15"))->click();
        view.control(QStringLiteral("done"))->click();
        QCOMPARE(log, (QStringList{"join", "cool down", "done"}));
    }

    // onRang reports the passage from running to rung as this view sees it, not the state of
    // having rung. A repeated tick, a card first shown after the ring and a finished cool-down
    // must therefore all leave the count alone.
    void rangIsReportedOnceWhenTheBlockRunsOutOnScreen()
    {
        TimedViewStage stage(t0);
        int rang = 0;
        // 1497.5 of the 1500 seconds are gone. After 2 s half a second is left and nothing rings;
        // the third second carries the block past its end.
        BlockCardView view(block(25, t0 - 1500 + 2.5, PartnerID::a), presence(PartnerID::a), true, stage.environment());
        view.onRang = [&] { ++rang; };
        stage.clock.advance(2);
        QCOMPARE(rang, 0);
        stage.clock.advance(1);
        QCOMPARE(view.currentLook().face, Face::rung);
        QCOMPARE(rang, 1);
        // Thirty more seconds on the rung face must not report the same ring again.
        stage.clock.advance(30);
        QCOMPARE(rang, 1);

        // Already rung at the first rendering: nothing.
        BlockCardView late(block(25, t0 - 1600, PartnerID::a), presence(PartnerID::a), false, stage.environment());
        late.onRang = [&] { ++rang; };
        stage.clock.advance(5);
        QCOMPARE(rang, 1);

        // A cool-down that runs out goes to rest without ringing.
        BlockCardView cooling({15, PomodoroPhase::coolDown, stage.clock.now() - 899, PartnerID::a, {}}, presence(PartnerID::a),
                              true, stage.environment());
        // Of the cool-down's 900 seconds 899 have passed, so the two-second step below takes it
        // one second beyond its end.
        cooling.onRang = [&] { ++rang; };
        stage.clock.advance(2);
        QCOMPARE(cooling.currentLook().face, Face::resting);
        // The three views share this counter and the one clock, so the check also covers the two
        // earlier cards, which have been on the clock all along.
        QCOMPARE(rang, 1);
    }

    // cadence() is the time in seconds between wake-ups: 1 while a figure counts down, 3600 while
    // the card rests. One view is led through the states by setInputs, because the cadence has to
    // change with the payload and not only when a view is built.
    void cadenceFollowsThePhase()
    {
        TimedViewStage stage(t0);
        BlockCardView view(resting(25), presence(PartnerID::a), true, stage.environment());
        QCOMPARE(view.cadence(), 3600.0);
        // Building the view may have asked for repaints; clearing the count leaves only those
        // caused by the minute that follows.
        view.resetRepaintRequests();
        stage.clock.advance(60);
        QCOMPARE(view.repaintRequests(), 0);

        // Started: the one-second timeline at once.
        view.setInputs(block(25, stage.clock.now(), PartnerID::a), presence(PartnerID::a), true);
        QCOMPARE(view.cadence(), 1.0);
        QCOMPARE(view.currentLook().figure, QStringLiteral("25:00"));
        stage.clock.advance(1);
        QCOMPARE(view.currentLook().figure, QStringLiteral("24:59"));

        // A block that rang a minute ago wakes the program once more, when it goes to rest.
        view.setInputs(block(25, stage.clock.now() - 1500 - 60, PartnerID::a), presence(PartnerID::a), true);
        QCOMPARE(view.currentLook().face, Face::rung);
        // The rung face does not change from second to second, so the clock should not fire again
        // until the card is due to rest. Comparing with this count catches a timeline that goes on
        // ticking unseen.
        const int fired = stage.clock.firedCount();
        // The block rang 60 s ago, so this step ends at restsAfterRinging - 1 seconds after the
        // ring, one second short of the change. The two seconds after it land one second beyond.
        stage.clock.advance(PomodoroRules::restsAfterRinging - 61);
        QCOMPARE(view.currentLook().face, Face::rung);
        QCOMPARE(stage.clock.firedCount(), fired);
        stage.clock.advance(2);
        QCOMPARE(view.currentLook().face, Face::resting);
        QCOMPARE(view.cadence(), 3600.0);

        // One that rang an hour ago rests, and nothing it shows changes with time: it sleeps.
        view.setInputs(block(25, stage.clock.now() - 1500 - 3700, PartnerID::a), presence(PartnerID::a), true);
        QCOMPARE(view.currentLook().face, Face::resting);
        QCOMPARE(view.cadence(), 3600.0);
        // Started again, it ticks at once.
        view.setInputs(block(25, stage.clock.now(), PartnerID::a), presence(PartnerID::a), true);
        QCOMPARE(view.cadence(), 1.0);
        QCOMPARE(view.currentLook().figure, QStringLiteral("25:00"));
    }

    // A card that has been painted, ticked and painted again must look like one built at the later
    // moment. Anything the view keeps between paintings thus has to be renewed for both the figure
    // and the pin. A difference of up to 2 is allowed.
    void aTickRedrawsFigureAndPinAlike()
    {
        TimedViewStage stage(t0);
        BlockCardView ticking(block(25, t0 - 700.5, PartnerID::b, t0 - 600), presence(PartnerID::a), false, stage.environment());
        // This painting gives the view the chance to keep a picture of the earlier second. Without
        // it the next painting would be the first, and a stale figure or pin could not show up.
        TimedViewStage::paintAlone(ticking);
        stage.clock.advance(1);
        const QImage patched = TimedViewStage::paintAlone(ticking);
        BlockCardView fresh(block(25, t0 - 700.5, PartnerID::b, t0 - 600), presence(PartnerID::a), false, stage.environment());
        QCOMPARE(fresh.currentLook(), ticking.currentLook());
        QVERIFY(maxDifference(patched, TimedViewStage::paintAlone(fresh)) <= 2);
    }

    // A colon takes as much room as a digit: five characters at 22.08 make 110.4, and six make
    // 132.48. The width therefore stays put while the digits change and moves only when the number
    // of characters does.
    void figureWidthCountsCharacters()
    {
        QCOMPARE(BlockCardView::figureWidth(QStringLiteral("24:59")), 110.4);
        QVERIFY(std::abs(BlockCardView::figureWidth(QStringLiteral("180:00")) - 132.48) < 1e-9);
    }

    void paperColours_data()
    {
        QTest::addColumn<PomodoroPayload>("card");
        QTest::addColumn<QColor>("fill");
        QTest::newRow("resting: cream") << resting(25) << Paper::cream;
        QTest::newRow("block: cream") << block(25, t0 - 60, PartnerID::a) << Paper::cream;
        QTest::newRow("cooling down: cool")
            << PomodoroPayload{15, PomodoroPhase::coolDown, t0 - 60, PartnerID::a, {}}
            << DS::mixPerceptual(Paper::cream, Paper::color(QStringLiteral("sky")), 0.45);
        QTest::newRow("rung: warm") << block(25, t0 - 1600, PartnerID::a) << DS::mixPerceptual(Paper::cream, DS::threadSoft, 0.75);
    }
    void paperColours()
    {
        QFETCH(PomodoroPayload, card);
        QFETCH(QColor, fill);
        TimedViewStage stage(t0);
        BlockCardView view(card, presence(PartnerID::a), true, stage.environment());
        const QImage image = TimedViewStage::paintAlone(view);
        // Low on the card's left edge the gloss has faded to almost nothing.
        const QPoint at = TimedViewStage::pixel(view, {6, 146});
        const QColor seen = pixelAt(image, at.x(), at.y());
        // At this spot the gloss is reckoned as 1% white over the fill, and each channel may be
        // off by 4. The message names the plain fill, not the mixed colour that is compared.
        QVERIFY2(near(seen, DS::mixPerceptual(fill, Qt::white, 0.01), 4), qPrintable(seen.name() + " vs " + fill.name()));
        // Nothing outside the bounds.
        const QRect inked = inkBounds(image);
        const QRect bounds(TimedViewStage::pixel(view, view.boundingRect().topLeft()),
                           TimedViewStage::pixel(view, view.boundingRect().bottomRight()));
        // One pixel of slack on each side takes care of edges that fall between whole pixels.
        QVERIFY(bounds.adjusted(-1, -1, 1, 1).contains(inked));
    }

    // Every face leaves 12 points of paper under its last line and begins below the tape that holds
    // the card on the board: 64 long and 22 high across the top edge, tilted up to 6 degrees, it
    // reaches 32 sin 6° + 11 cos 6° = 14.3 points down.
    void facesFitBetweenTheTapeAndThePadding_data()
    {
        QTest::addColumn<PomodoroPayload>("card");
        QTest::addColumn<bool>("editable");
        QTest::newRow("resting") << resting(25) << true;
        QTest::newRow("resting, own minutes") << resting(45) << true;
        QTest::newRow("resting on the desktop") << resting(25) << false;
        QTest::newRow("running: join") << block(25, t0 - 301, PartnerID::b) << true;
        QTest::newRow("running: join on the desktop") << block(25, t0 - 301, PartnerID::b) << false;
        QTest::newRow("running: mine") << block(60, t0 - 1250, PartnerID::a) << true;
        QTest::newRow("cooling down") << PomodoroPayload{15, PomodoroPhase::coolDown, t0 - 200, PartnerID::a, {}} << true;
        QTest::newRow("rung") << block(25, t0 - 1560, PartnerID::a) << true;
        QTest::newRow("rung on the desktop") << block(25, t0 - 1560, PartnerID::a) << false;
    }
    void facesFitBetweenTheTapeAndThePadding()
    {
        QFETCH(PomodoroPayload, card);
        QFETCH(bool, editable);
        TimedViewStage stage(t0);
        QGraphicsScene scene;
        // addItem hands the view to the scene, which deletes it. The scene is declared after the
        // stage and so is destroyed first, which means the card goes while the clock it uses still
        // exists.
        auto *view = new BlockCardView(card, presence(PartnerID::a), editable, stage.environment());
        scene.addItem(view);
        // The card with its controls, at 2x.
        QImage image = blankImage(BlockCardView::size.toSize(), 2);
        {
            // The painter has a block of its own so that it is finished with the image before the
            // pixels are read below.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            scene.render(&p, QRectF(QPointF(0, 0), BlockCardView::size), view->boundingRect());
        }
        // A row is marked where it differs from the bare paper at its own left end (the gloss shades
        // the paper from top to bottom, never across).
        qreal top = -1, bottom = -1;
        // At two pixels to the point, the scan leaves out 2 points at the top and bottom and 8 at
        // the sides, which keeps the card's own edge from counting as content. The paper is
        // sampled 4 points in. A pixel counts when its three channel differences add up to more
        // than 24, so faint fringes are passed over. top keeps the first marked row, bottom the
        // lower edge of the last.
        for (int y = 4; y < image.height() - 4; ++y) {
            const QColor paper = image.pixelColor(8, y);
            for (int x = 16; x < image.width() - 16; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) + std::abs(c.blue() - paper.blue()) > 24) {
                    if (top < 0)
                        top = y / 2.0;
                    bottom = (y + 1) / 2.0;
                    break;
                }
            }
        }
        // With no marked row both values stay at -1. This line makes a blank card fail as blank,
        // and not as one whose first line sits too high.
        QVERIFY(top >= 0);
        // Rows come in half points: row 28 would give 14.0 and fail, so the first line may begin
        // at row 29, which is 14.5.
        QVERIFY2(top >= 14.3, qPrintable(QStringLiteral("first line at %1").arg(top)));
        QVERIFY2(bottom <= BlockCardView::size.height() - 12, qPrintable(QStringLiteral("last line ends at %1").arg(bottom)));
    }

    // Progress is the elapsed time over the 1500 seconds of the block. The last row stops half a
    // second short of the end, where the card is still on its running face.
    void pinRidesTheTrack_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("progress");
        QTest::newRow("start") << 0.0 << 0.0;
        QTest::newRow("half") << 750.0 << 0.5;
        QTest::newRow("end") << 1499.5 << 1499.5 / 1500;
    }
    void pinRidesTheTrack()
    {
        QFETCH(double, elapsed);
        QFETCH(double, progress);
        TimedViewStage stage(t0);
        BlockCardView view(block(25, t0 - elapsed, PartnerID::a), presence(PartnerID::a), false, stage.environment());
        QCOMPARE(view.currentLook().progress, progress);
        const QImage image = TimedViewStage::paintAlone(view, 2, Qt::white);
        // Find the pin: the thread-coloured run along the track's middle row.
        int first = -1, last = -1;
        const QRect bounds = image.rect();
        for (int y = 0; y < bounds.height() && first < 0; ++y) {
            for (int x = 0; x < bounds.width(); ++x) {
                const QColor c = pixelAt(image, x, y);
                // The outer loop ends after the first row from the top that holds this colour.
                // Within that row first and last become the outermost matching pixels, and their
                // middle is taken as the pin's centre. The tolerance of 12 lets slightly blended
                // pixels count too.
                if (near(c, DS::thread, 12)) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
            }
        }
        QVERIFY(first >= 0);
        // The pin's left edge sits (204 − 10) × progress from the track's start (x 16).
        const qreal left = TimedViewStage::pixel(view, {16 + 194 * progress, 0}).x();
        // The pin is 10 points wide, so at two pixels to the point its centre lies 10 pixels right
        // of its left edge. Half way along, the left edge is at 16 + 97 = 113 points. Up to 3
        // pixels of difference are accepted.
        QVERIFY2(std::abs((first + last) / 2.0 - (left + 10)) < 3, qPrintable(QString::number(first) + " " + QString::number(left)));
    }
};


// The test class carries Q_OBJECT inside a .cpp, so the code moc generates for it has to be
// included here, after the class is complete.
QTEST_MAIN(TestBlockCardView)
#include "tst_blockcardview.moc"
