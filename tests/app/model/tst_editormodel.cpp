// The editor's draft: staging, undo and redo, sending, and the board it shows.

#include "core/board/BoardSpec.h"
#include "app/model/EditorModel.h"
#include "support/BoardSamples.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// Each step of a sequence runs one second after the previous one, a little past the whole
// second, so that a stamp shows both which step made it and that it was rounded.
constexpr double base = 1700000000;
// Less than half a millisecond, so rounding a time to milliseconds removes it. A time that still
// carries it was not rounded.
constexpr double pastTheSecond = 0.0004;

// Items 1 to 3 are on the live board; higher numbers exist only in the draft. Every item comes
// in with author a and an updatedAt of step 99, so the staging stamp and author show.
BoardItem item(int n)
{
    return sampleItem(sampleNote(), uuidNumber(n), n, Date(base + 99), PartnerID::a);
}

// Reads the last twelve digits of the id as a decimal number, which undoes uuidNumber for the ids
// used in these tests.
int numberOf(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).right(12).toInt();
}

// A whole second prints as its step number, such as "3". A stamp that isn't whole prints with six
// decimals and a question mark, such as "3.000400?", so it can't match an expected text by
// accident.
QString stepOf(Date t)
{
    const double step = t.seconds - base;
    return step == std::floor(step) ? QString::number(step) : QStringLiteral("%1?").arg(step, 0, 'f', 6);
}

// "u<n>@<step><author>" for an upsert, "d<n>@<step>" for a delete, "b<background>".
QString describe(const std::vector<Op> &ops)
{
    // An op that is neither an upsert nor a delete is taken for a background change. A draft of
    // three ops reads like "u4@1b d1@2 bsage", in the order they are held.
    QStringList parts;
    for (const Op &op : ops) {
        if (const auto *u = op.asUpsert())
            parts << QStringLiteral("u%1@%2%3").arg(numberOf(u->item.id)).arg(stepOf(u->item.updatedAt), toString(u->item.author));
        else if (const auto *d = op.asDelete())
            parts << QStringLiteral("d%1@%2").arg(numberOf(d->itemId)).arg(stepOf(d->deletedAt));
        else
            parts << QStringLiteral("b") + toString(op.asSetBackground()->background);
    }
    return parts.join(u' ');
}

// Each snapshot in brackets, oldest first, joined by " | "; the empty text for an empty stack.
QString describe(const std::vector<EditorModel::Snapshot> &stack)
{
    // An empty snapshot still gives "[]", so a stack with one empty snapshot differs from an empty
    // stack, which gives no text at all.
    QStringList parts;
    for (const auto &snapshot : stack)
        parts << u'[' + describe(snapshot) + u']';
    return parts.join(QStringLiteral(" | "));
}

// The model's clock is a lambda that reads "now" through this, so a test moves time by assigning
// to "now". For the same reason a Fixture must stay where it was built and not be copied.
struct Fixture {
    Date now{base};
    EditorModel model{[this] { return now; }};
    QStringList signalLog;

    Fixture()
    {
        // The starting state is set before the signals are connected, so signalLog begins empty.
        // Author b differs from the a that item() gives, which makes the staging author visible.
        model.setAuthor(PartnerID::b);
        model.setLiveItemIds({uuidNumber(1), uuidNumber(2), uuidNumber(3)});
        model.setSelection(uuidNumber(2));
        model.setWriting(uuidNumber(2));
        // Makes a slot that appends one name to the log. All eight signals write to the same list,
        // so tests can check their order as well as their number.
        const auto log = [this](const char *name) { return [this, name] { signalLog << QString::fromLatin1(name); }; };
        QObject::connect(&model, &EditorModel::draftOpsChanged, &model, log("draftOps"));
        QObject::connect(&model, &EditorModel::undoStackChanged, &model, log("undoStack"));
        QObject::connect(&model, &EditorModel::redoStackChanged, &model, log("redoStack"));
        QObject::connect(&model, &EditorModel::selectionChanged, &model, log("selection"));
        QObject::connect(&model, &EditorModel::writingChanged, &model, log("writing"));
        QObject::connect(&model, &EditorModel::sendGenerationChanged, &model, log("sendGeneration"));
        QObject::connect(&model, &EditorModel::authorChanged, &model, log("author"));
        QObject::connect(&model, &EditorModel::liveItemIdsChanged, &model, log("liveItemIds"));
    }

    // Steps, separated by spaces: u<n> stage item n, d<n> delete it (a trailing "~" stages
    // without an undo barrier), b<background>, r<n> restage item n unchanged, x<n> drop its staged
    // upserts, push, undo, redo, take, discard.
    void run(const QString &steps)
    {
        for (QString step : steps.split(u' ', Qt::SkipEmptyParts)) {
            // The clock moves before the step runs, so the first step is stamped 1. Steps that
            // stage nothing use up a second too: in "u4 u5 undo u6" the last item gets stamp 4.
            now = now + 1;
            if (step == QLatin1String("push")) {
                model.pushUndo();
            } else if (step == QLatin1String("undo")) {
                model.undo();
            } else if (step == QLatin1String("redo")) {
                model.redo();
            } else if (step == QLatin1String("take")) {
                model.takeDraft();
            } else if (step == QLatin1String("discard")) {
                model.discardDraft();
            } else {
                // The "~" has to be read before it is chopped off, and chopped off before the rest
                // is parsed as a number. Only u and d steps use the barrier.
                const UndoBarrier barrier = step.endsWith(u'~') ? UndoBarrier::none : UndoBarrier::push;
                if (step.endsWith(u'~'))
                    step.chop(1);
                // The first letter is the kind and the rest its argument, so "u4" stages item 4
                // and "bsage" sets the background sage. An unknown letter fails the test.
                const QChar kind = step.front();
                const QString rest = step.mid(1);
                if (kind == u'u')
                    model.stageUpsert(item(rest.toInt()), barrier);
                else if (kind == u'd')
                    model.stageDelete(item(rest.toInt()), barrier);
                else if (kind == u'b')
                    model.stageBackground(*enumFromString<BackgroundID>(rest));
                else if (kind == u'r')
                    model.restage(item(rest.toInt()));
                else if (kind == u'x')
                    model.dropStaged(uuidNumber(rest.toInt()));
                else
                    QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
        }
    }
};

// Makes notes numbered from firstNumber upwards. Starting at 1 makes the first three match the ids
// the Fixture declares live.
Board boardOfNotes(int count, int firstNumber)
{
    Board board;
    board.updatedAt = Date(base);
    for (int i = 0; i < count; ++i)
        board.items.push_back(sampleItem(sampleNote(std::nullopt), uuidNumber(firstNumber + i), i, Date(base)));
    return board;
}

} // namespace

// Most tests run a short step text through Fixture and compare the model with texts from
// describe(), so an expected draft or stack can be read in one line. The rest call the model
// directly where exact stamps, limits or the projected board matter.
class TestEditorModel : public QObject {
    Q_OBJECT

private slots:
    void staging_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("undo");
        QTest::addColumn<QString>("redo");
        QTest::addColumn<bool>("selected"); // item 2 still selected

        // Item 4 is staged at steps 1, 3 and 4. It keeps its first place and takes the newest
        // stamp, giving "u4@4b u5@2b". Each step saved the draft before it, hence four snapshots,
        // the first one empty.
        QTest::newRow("one id staged thrice stays where it was first staged")
            << "u4 u5 u4 u4" << "u4@4b u5@2b" << "[] | [u4@1b] | [u4@1b u5@2b] | [u4@3b u5@2b]" << "" << true;
        // Item 4 is not among the live ids, so there is nothing on the board to delete. Its staged
        // upsert is dropped and no delete is added.
        QTest::newRow("a new item staged and deleted leaves nothing") << "u4 d4" << "" << "[] | [u4@1b]" << "" << true;
        QTest::newRow("deleting a live item drops its changes, the background stays")
            << "u1 bsage d1" << "bsage d1@3" << "[] | [u1@1b] | [u1@1b bsage]" << "" << true;
        // Staged upserts of the item are dropped by a delete, but earlier deletes are not, so both
        // remain with their own stamps.
        QTest::newRow("a staged delete stays when deleting again") << "d1 d1" << "d1@1 d1@2" << "[] | [d1@1]" << "" << true;
        QTest::newRow("deleting the selected item clears the selection") << "d2" << "d2@1" << "[]" << "" << false;
        QTest::newRow("deleting another item keeps the selection") << "d3" << "d3@1" << "[]" << "" << true;
        QTest::newRow("background twice: one change, two steps") << "bsage bsky" << "bsky" << "[] | [bsage]" << "" << true;
        QTest::newRow("undo of the second background") << "bsage bsky undo" << "bsage" << "[]" << "[bsky]" << true;
        // Unlike an upsert, which keeps its place, the old background change is removed and the
        // new one added at the end, behind item 4.
        QTest::newRow("the background change moves to the end") << "bsage u4 bsky" << "u4@2b bsky" << "[] | [bsage] | [bsage u4@2b]" << ""
                                                                << true;
        QTest::newRow("undo and redo with nothing recorded change nothing") << "undo redo" << "" << "" << "" << true;
        QTest::newRow("redo with nothing undone keeps the undo steps") << "u4 redo" << "u4@1b" << "[]" << "" << true;
        QTest::newRow("undo twice, redo once") << "u4 u5 undo undo redo" << "u4@1b" << "[]" << "[u4@1b u5@2b]" << true;
        // Discarding saves the draft as an undo step, so undo brings "u4" back. The emptied draft
        // is then what redo would return to.
        QTest::newRow("discard, undo, redo") << "u4 discard undo" << "u4@1b" << "[]" << "[]" << true;
        QTest::newRow("discard, undo, redo empties again") << "u4 discard undo redo" << "" << "[] | [u4@1b]" << "" << true;
        // The undo at step 3 takes item 5 away and puts a snapshot on the redo stack. Staging item
        // 6 starts a new line of history, so that snapshot is dropped.
        QTest::newRow("staging after undo empties redo") << "u4 u5 undo u6" << "u4@1b u6@4b" << "[] | [u4@1b]" << "" << true;
        QTest::newRow("pushUndo after undo empties redo") << "u4 undo push" << "" << "[]" << "" << true;
        QTest::newRow("deleting after undo empties redo") << "u4 undo d1" << "d1@3" << "[]" << "" << true;
        QTest::newRow("a background after undo empties redo") << "u4 undo bsage" << "bsage" << "[]" << "" << true;
        QTest::newRow("discarding after undo empties redo") << "u4 undo discard" << "" << "[]" << "" << true;
        // The single push saves the empty draft and the three edits add no snapshot, so one undo
        // takes back the whole edit.
        QTest::newRow("without a barrier, one step for the whole edit") << "push u4~ u5~ d1~" << "u4@2b u5@3b d1@4" << "[]" << "" << true;
        // The only snapshot is the empty one from before item 4. Undoing from here removes both
        // items, because item 5 has no step of its own.
        QTest::newRow("without a barrier and no push, merged into the step before") << "u4 u5~" << "u4@1b u5@2b" << "[]" << "" << true;
        // The undo leaves something to redo before the draft is taken, so the row shows both
        // stacks being cleared. An undo after a send can't bring back ops that were handed over.
        QTest::newRow("sending empties the draft and both histories") << "u4 u5 undo bsage take" << "" << "" << "" << true;
        // Item 4 keeps the stamp 99 and author a that it came with, where staging would have given
        // "4b". It stays in its place and the undo stack doesn't grow.
        QTest::newRow("restage puts the item unchanged, no step") << "u4 u5 r4" << "u4@99a u5@2b" << "[] | [u4@1b]" << "" << true;
        QTest::newRow("restage of an item not staged does nothing") << "u4 r5" << "u4@1b" << "[]" << "" << true;
        // Item 1 has both a delete from step 1 and an upsert from step 2. Only the upsert goes,
        // and the undo stack keeps its three snapshots as they were.
        QTest::newRow("drop removes the upserts, keeps the delete") << "d1 u1 u4 x1" << "d1@1 u4@3b" << "[] | [d1@1] | [d1@1 u1@2b]" << ""
                                                                     << true;
    }
    void staging()
    {
        QFETCH(QString, steps);
        QFETCH(QString, draft);
        QFETCH(QString, undo);
        QFETCH(QString, redo);
        QFETCH(bool, selected);
        Fixture f;
        f.run(steps);
        QCOMPARE(describe(f.model.draftOps()), draft);
        QCOMPARE(describe(f.model.undoStack()), undo);
        QCOMPARE(describe(f.model.redoStack()), redo);
        // The Fixture selects item 2 at the start, so a row with selected false must have cleared
        // it itself.
        QCOMPARE(f.model.selection(), selected ? std::optional(uuidNumber(2)) : std::nullopt);
        // Nothing here ever changes these.
        QCOMPARE(f.model.writing(), std::optional(uuidNumber(2)));
        QVERIFY(f.model.author() == PartnerID::b);
        QCOMPARE(f.model.liveItemIds().size(), 3);
    }

    void aStagedUpsertChangesOnlyStampAndAuthor()
    {
        Fixture f;
        // 7.0125 lies between two whole milliseconds, so a stamp taken over without rounding would
        // differ from the expected one.
        f.now = Date(base + 7.0125); // the stamp rounds half away from zero: .0125 s is not exact
        BoardItem staged = item(4);
        staged.center = QPointF(123.5, 456.25);
        staged.rotationDegrees = -3;
        staged.scale = 1.5;
        staged.createdAt = Date(base - 50);
        f.model.stageUpsert(staged, UndoBarrier::push);
        // The expected item is a copy with two fields replaced. Comparing whole ops therefore also
        // proves that position, rotation, scale and createdAt pass through untouched.
        BoardItem expected = staged;
        expected.updatedAt = Wire::truncatedToMilliseconds(Date(base + 7.0125));
        expected.author = PartnerID::b;
        QVERIFY(f.model.draftOps() == std::vector<Op>{Op::upsert(expected)});
        // Checks the stamp by a second route, to whole milliseconds and back to a date, so the
        // staged value equals what is left after that round trip.
        QCOMPARE(f.model.draftOps()[0].asUpsert()->item.updatedAt, Wire::date(Wire::milliseconds(Date(base + 7.0125))));
    }

    void theUndoHistoryKeepsTheNewest200_data()
    {
        QTest::addColumn<int>("pushes");
        // The value is pushes minus 200: of 250 snapshots the first 50 are dropped, and the oldest
        // one left was taken when 50 items were staged.
        QTest::addColumn<int>("oldestKept"); // the number of the item staged before the oldest push kept
        QTest::newRow("200 keep all") << 200 << 0;
        QTest::newRow("201 drop the first") << 201 << 1;
        QTest::newRow("250 keep the last 200") << 250 << 50;
    }
    void theUndoHistoryKeepsTheNewest200()
    {
        QFETCH(int, pushes);
        QFETCH(int, oldestKept);
        Fixture f;
        // Snapshot k holds the items staged before push k: 4 .. 4+k-1; each snapshot differs.
        for (int k = 0; k < pushes; ++k) {
            // The push comes before the staging, and the staging adds no barrier, so snapshot k
            // holds exactly k items and its size tells which push made it.
            f.model.pushUndo();
            f.model.stageUpsert(item(4 + k), UndoBarrier::none);
        }
        QCOMPARE(f.model.undoStack().size(), std::size_t(200));
        QCOMPARE(f.model.undoStack().front().size(), std::size_t(oldestKept));
        // The last push came before the last item was staged, so the newest snapshot is one item
        // short of the draft.
        QCOMPARE(f.model.undoStack().back().size(), std::size_t(pushes - 1));
        // Undoing all the way stops at the oldest kept snapshot, and redo does not trim.
        for (int i = 0; i < 250; ++i)
            f.model.undo();
        // 250 undos are more than the 200 steps there are, and the surplus ones do nothing. With
        // 250 pushes the draft ends at 50 items, not at zero.
        QCOMPARE(f.model.draftOps().size(), std::size_t(oldestKept));
        for (int i = 0; i < 250; ++i)
            f.model.redo();
        // Redoing refills the undo stack to exactly 200 and the draft to its full size, so the way
        // down and up loses nothing.
        QCOMPARE(f.model.undoStack().size(), std::size_t(200));
        QCOMPARE(f.model.draftOps().size(), std::size_t(pushes));
    }

    void takeDraftHandsOverTheDraftAndCountsTheSend()
    {
        Fixture f;
        // Taking an empty draft returns no ops but still counts as a send, so the generation goes
        // to 1.
        QVERIFY(f.model.takeDraft().empty());
        QCOMPARE(f.model.sendGeneration(), 1);
        f.run("u4 d1 bsage");
        const std::vector<Op> taken = f.model.takeDraft();
        QCOMPARE(describe(taken), QStringLiteral("u4@1b d1@2 bsage"));
        QCOMPARE(f.model.sendGeneration(), 2);
        // The selection isn't part of the draft and survives the send, while the staged ids are
        // gone with the ops.
        QCOMPARE(f.model.selection(), std::optional(uuidNumber(2)));
        QVERIFY(f.model.stagedItemIds().isEmpty());
    }

    void stagedItemIdsAreTheUpsertsAndDeletes()
    {
        Fixture f;
        // Item 5 isn't live, so its delete removes the upsert and leaves no trace. The background
        // has no item id. Only 4 and 1 remain.
        f.run("u4 d1 bsage u5 d5");
        QCOMPARE(f.model.stagedItemIds(), (QSet<QUuid>{uuidNumber(4), uuidNumber(1)}));
    }

    // "before" sets the scene and its signals are thrown away; "emitted" lists those of "steps" in
    // the order they came. The rows fix that order, so a listener to draftOps finds the undo stack
    // already signalled when staging.
    void changeSignals_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("emitted");
        QTest::newRow("stage with a barrier") << "" << "u4" << QStringList{"undoStack", "draftOps"};
        QTest::newRow("stage without one") << "" << "u4~" << QStringList{"draftOps"};
        QTest::newRow("a step empties redo") << "u4 undo" << "u5" << QStringList{"undoStack", "redoStack", "draftOps"};
        QTest::newRow("delete the selected item") << "" << "d2" << QStringList{"undoStack", "draftOps", "selection"};
        QTest::newRow("undo") << "u4" << "undo" << QStringList{"undoStack", "redoStack", "draftOps"};
        QTest::newRow("undo with nothing recorded") << "" << "undo" << QStringList{};
        QTest::newRow("redo with nothing undone") << "u4" << "redo" << QStringList{};
        QTest::newRow("restage of an item not staged") << "u4" << "r5" << QStringList{};
        QTest::newRow("drop of an item not staged") << "u4" << "x5" << QStringList{};
        QTest::newRow("send an empty draft") << "" << "take" << QStringList{"sendGeneration"};
        // The send generation is signalled last, after the draft and the undo stack. The redo
        // stack was empty already, so it gives no signal.
        QTest::newRow("send") << "u4" << "take" << QStringList{"draftOps", "undoStack", "sendGeneration"};
        // Discarding records an undo step even when the draft is empty. The draft itself doesn't
        // change and so isn't signalled.
        QTest::newRow("discard an empty draft") << "" << "discard" << QStringList{"undoStack"};
    }
    void changeSignals()
    {
        QFETCH(QString, before);
        QFETCH(QString, steps);
        QFETCH(QStringList, emitted);
        Fixture f;
        f.run(before);
        // Drops the signals of the preparing steps, so the comparison covers only the steps under
        // test.
        f.signalLog.clear();
        f.run(steps);
        QCOMPARE(f.signalLog, emitted);
    }

    void settersSignalOnlyAChange()
    {
        Fixture f;
        f.signalLog.clear();
        f.model.setSelection(uuidNumber(2));
        f.model.setWriting(uuidNumber(2));
        f.model.setAuthor(PartnerID::b);
        // The same three ids in another order are an equal set, so this counts as no change.
        f.model.setLiveItemIds({uuidNumber(3), uuidNumber(2), uuidNumber(1)});
        QCOMPARE(f.signalLog, QStringList());
        f.model.setSelection(std::nullopt);
        f.model.setWriting(uuidNumber(3));
        f.model.setAuthor(PartnerID::a);
        f.model.setLiveItemIds({});
        QCOMPARE(f.signalLog, (QStringList{"selection", "writing", "author", "liveItemIds"}));
    }

    void aFullHistoryOfEqualSnapshotsDoesNotChange()
    {
        Fixture f;
        // Fills the history to its limit of 200 with snapshots of the empty draft, all equal.
        for (int i = 0; i < 200; ++i)
            f.model.pushUndo();
        f.signalLog.clear();
        // The push drops the oldest snapshot and adds an equal one. The stack looks the same as
        // before, so nothing is signalled: the signal follows the content and not the call.
        f.model.pushUndo();
        QCOMPARE(f.signalLog, QStringList());
        // The barrier again saves an empty draft, so only draftOps changes. The push after it
        // saves a draft with item 4, the first snapshot that differs, and then undoStack is
        // signalled.
        f.model.stageUpsert(item(4), UndoBarrier::push);
        QCOMPARE(f.signalLog, (QStringList{"draftOps"}));
        f.model.pushUndo();
        QCOMPARE(f.signalLog, (QStringList{"draftOps", "undoStack"}));
    }

    void anEmptyDraftProjectsTheBoardItself()
    {
        Fixture f;
        Board board = boardOfNotes(3, 1);
        // With nothing staged the board comes back as it is, without being checked or given a new
        // time.
        board.items[0].rotationDegrees = 90; // a value the rules would refuse, shown as it is
        QVERIFY(f.model.projected(board) == board);
    }

    void theProjectionAppliesTheDraftAtTheUnroundedTime()
    {
        Fixture f;
        // Staged stamps are rounded to milliseconds, but the projected board must carry the
        // clock's own time. The extra 0.0004 s would be missing from updatedAt if the rounded time
        // had been used.
        f.now = Date(base + 10 + pastTheSecond);
        f.model.stageBackground(BackgroundID::sage);
        f.model.stageDelete(item(1), UndoBarrier::push);
        const Board projected = f.model.projected(boardOfNotes(3, 1));
        QCOMPARE(toString(projected.background), QStringLiteral("sage"));
        // The board has items 1 to 3 and the draft deletes item 1, which leaves two.
        QCOMPARE(projected.items.size(), std::size_t(2));
        QCOMPARE(projected.updatedAt, Date(base + 10 + pastTheSecond));
    }

    void aSixtyFirstItemIsStagedButNotShown()
    {
        Fixture f;
        const Board full = boardOfNotes(int(BoardSpec::maxLiveItems), 1);
        // Staging doesn't look at how full the board is. The limit takes effect only in
        // projected(), which leaves item 100 out while the draft keeps it.
        f.model.stageUpsert(item(100), UndoBarrier::push);
        QCOMPARE(f.model.draftOps().size(), std::size_t(1));
        const Board projected = f.model.projected(full);
        QCOMPARE(projected.items.size(), full.items.size());
        QVERIFY(!projected.item(uuidNumber(100)));
    }

    // Clearing a full board and pinning new things makes a draft longer than one batch; it is
    // sent as consecutive batches, so it shows as they will apply.
    void aDraftOfMoreThanOneBatchShowsAsConsecutiveBatches()
    {
        Fixture f;
        const Board full = boardOfNotes(60, 1);
        QSet<QUuid> live;
        for (const BoardItem &i : full.items)
            live.insert(i.id);
        // Deleting an id that isn't live stages no delete. With the Fixture's three ids only 3 of
        // the 60 deletes would be recorded, and the count of 101 below would fail.
        f.model.setLiveItemIds(live);
        f.now = Date(base + 500);
        f.model.pushUndo();
        for (const BoardItem &i : full.items)
            f.model.stageDelete(i, UndoBarrier::none);
        for (int n = 0; n < 41; ++n)
            f.model.stageUpsert(item(1000 + n), UndoBarrier::none);
        // 60 deletes and 41 upserts, with the deletes first because they were staged first.
        QCOMPARE(f.model.draftOps().size(), std::size_t(101));

        const Board projected = f.model.projected(full);
        // The 60 old notes are gone and the 41 new ones are there. Were the ops after the first
        // batch ignored, the last item would be missing.
        QCOMPARE(projected.items.size(), std::size_t(41));
        for (int n = 0; n < 41; ++n)
            QVERIFY(projected.item(uuidNumber(1000 + n)));
        QVERIFY(!projected.item(uuidNumber(1)));
    }
};

// The guiless form creates a QCoreApplication, so this test runs without a display. The moc output
// follows because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestEditorModel)
#include "tst_editormodel.moc"
