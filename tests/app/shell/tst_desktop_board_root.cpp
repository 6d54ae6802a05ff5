// The desktop windows' root: exactly what it hands the board view, the same root taking the feed's
// new inputs, black once the model is gone, and the desktop switch read from a settings file.

#include "app/shell/DesktopBoardRoot.h"
#include "app/services/DesktopSwitch.h"
#include "app/services/SettingsReader.h"

#include "widgets/board/BoardView.h"
#include "widgets/cityview/CityViewStore.h"
#include "fakes/app/FakeSettingsReader.h"
#include "fakes/app/ShellModel.h"
#include "widgets/support/BoardImageStore.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// The tests build a fake app model, take one snapshot of it with BoardFeed::read() or follow it
// with a living BoardFeed, and look at what DesktopBoardRoot makes of it. A snapshot becomes a
// DesktopBoardInputs value; a feed goes through builder(), whose recipe creates a root with make()
// and fills it with apply(), after which changes arrive through the feed. Once the model is gone,
// a root has no board view and paints black. The last tests need no model: they ask
// DesktopSwitch::isOn() about stored values, where only a Boolean false means off.
const QUuid noteId = uuidNumber(1);
const QUuid cardId = uuidNumber(2);

// A paired model whose partner just wrote a card (arriving) and deleted a note that was about to
// come down (falling), with an item of this computer's staged and selected in the editor.
struct MarkedModel : ShellModel {
    // The order matters: the note must be on the board from welcome() before the partner's message
    // can remove it. The removal is dated harnessEpoch, later than the note's updatedAt of
    // harnessEpoch - 100.
    MarkedModel()
    {
        pair();
        BoardItem note = sampleItem(sampleNote(Date(harnessEpoch + 10)), noteId);
        note.updatedAt = Date(harnessEpoch - 100);
        welcome(boardWith({note}));
        BoardItem card = sampleItem(CountdownPayload{Date(harnessEpoch + 86400), QStringLiteral("trip")}, cardId, 1);
        card.updatedAt = Date(harnessEpoch - 1);
        card.author = PartnerID::b;
        h.deliver(ServerMessage::Ops{QUuid::createUuid(), PartnerID::b,
                                     {Op::upsert(card), Op::remove(noteId, Date(harnessEpoch))}});
        const BoardItem staged = sampleItem(sampleNote(Date(harnessEpoch + 86400)), uuidNumber(3), 2);
        // Staged only, so the item is in the editor but not on the model's board; the inputs must
        // not pick it up.
        m->editor()->stageUpsert(staged, UndoBarrier::push);
        m->editor()->setSelection(uuidNumber(3));
    }
};

QList<QUuid> idsByZ(const Board &board)
{
    QList<QUuid> out;
    for (const BoardItem &item : board.itemsByZ())
        out << item.id;
    return out;
}

} // namespace

class TestDesktopBoardRoot : public QObject {
    Q_OBJECT

private slots:
    void inputsFromTheModel();
    void coupleIdWithoutAToken();
    void ambientFollowsTheSwitch();
    void settingsThatOpenNothingReachTheViews_data();
    void settingsThatOpenNothingReachTheViews();
    void theSameRootTakesEveryRefresh();
    void blackWithoutAModel();
    void switchReadBack_data();
    void switchReadBack();
    void switchThroughTheReader();
};

void TestDesktopBoardRoot::inputsFromTheModel()
{
    MarkedModel s;
    // Checks the fixture first, so that a missing mark shows here and not as a puzzling difference
    // in the decoration below.
    QCOMPARE(s.m->arriving(), QSet<QUuid>{cardId});
    QCOMPARE(s.m->falling(), QSet<QUuid>{noteId});
    BoardImageStore images;
    CityViewStore cityViewStore;
    CityViewStore *cityViews = &cityViewStore;
    BoardEnvironment base;
    // Set here and looked for at the end of the test: it shows that the environment from the
    // context's closure reaches the inputs.
    base.reduceMotion = true;
    const DesktopBoardRoot::Context context{&images, cityViews, [base] { return base; }, {}};

    const std::optional<DesktopBoardInputs> inputs = DesktopBoardRoot::inputs(BoardFeed::read(s.m, context));
    QVERIFY(inputs);
    // The board as applied: the staged item stays in the editor.
    QCOMPARE(inputs->board, s.m->board());
    QVERIFY(!inputs->board.item(uuidNumber(3)));
    QCOMPARE(inputs->presence, s.m->presence());
    QCOMPARE(toString(inputs->mode), toString(BoardMode::desktop));
    BoardDecoration expected;
    expected.arriving = {cardId};
    expected.falling = {noteId};
    QCOMPARE(inputs->decoration, expected);
    QCOMPARE(inputs->decoration.sendGeneration, 0);
    QCOMPARE(inputs->coupleId, ShellModel::couple);
    // Inert: no closure at all.
    const BoardCallbacks &c = inputs->callbacks;
    QVERIFY(!c.onSelect && !c.onDragBegan && !c.onDragChanged && !c.onDragEnded && !c.onRotateEnded);
    QVERIFY(!c.onScaleEnded && !c.onKeep && !c.onActivate && !c.onReplaceMedia && !c.onDelete);
    QVERIFY(!c.onCaptionBegin && !c.onCaptionCommit && !c.onLocationConnect && !c.onLocationOpenPrivacy);
    QVERIFY(!c.onCalendarConnect && !c.onBlockStart && !c.onBlockJoin && !c.onBlockCoolDown && !c.onBlockDone);
    QVERIFY(!c.onBlockRang && !c.onWipeInk);
    QCOMPARE(inputs->environment.boardImages, &images);
    QCOMPARE(inputs->environment.cityViews, cityViews);
    QVERIFY(inputs->environment.reduceMotion);
    QVERIFY(inputs->environment.ambientEnabled);
}

// Without pair() the model has no couple, yet there are still inputs: the couple id falls back to
// a fixed word and the board is the model's own. An empty inputs value is kept for a model that is
// gone.
void TestDesktopBoardRoot::coupleIdWithoutAToken()
{
    ShellModel s;
    const std::optional<DesktopBoardInputs> inputs = DesktopBoardRoot::inputs(BoardFeed::read(s.m, {}));
    QVERIFY(inputs);
    QCOMPARE(inputs->coupleId, QStringLiteral("plinket"));
    QCOMPARE(inputs->board, s.m->board());
}

void TestDesktopBoardRoot::ambientFollowsTheSwitch()
{
    ShellModel s;
    // Each read() takes a new snapshot, so the switch shows in the next one without a feed or an
    // event loop turn.
    QVERIFY(DesktopBoardRoot::inputs(BoardFeed::read(s.m, {}))->environment.ambientEnabled);
    s.m->setShowsBoardOnDesktop(false);
    QVERIFY(!DesktopBoardRoot::inputs(BoardFeed::read(s.m, {}))->environment.ambientEnabled);
}

void TestDesktopBoardRoot::settingsThatOpenNothingReachTheViews_data()
{
    QTest::addColumn<bool>("opens");
    QTest::newRow("the desktop opens its settings") << true;
    QTest::newRow("nothing opens them") << false;
}

void TestDesktopBoardRoot::settingsThatOpenNothingReachTheViews()
{
    QFETCH(bool, opens);
    ShellModel s;
    s.h.panes->opens = opens;
    BoardFeed feed(s.m, {});
    QSignalSpy told(s.m, &AppModel::locationSettingsUnavailableChanged);
    QVERIFY(!feed.state()->environment.locationSettingsUnavailable);
    // Asked twice on purpose: both calls must reach the panes, but when nothing opens, the flag
    // turns true at the first call and stays so, which gives one signal and not two.
    s.m->openLocationPrivacySettings();
    s.m->openLocationPrivacySettings();
    QCOMPARE(s.h.panes->opened.size(), 2);
    QCOMPARE(s.h.panes->opened.count(SettingsPane::location), 2);
    QCOMPARE(s.m->locationSettingsUnavailable(), !opens);
    QCOMPARE(told.count(), opens ? 0 : 1);
    // The model's flag is compared at once above, while the feed's state is polled, because the
    // feed may take the change in a later turn of the event loop.
    QTRY_COMPARE(feed.state()->environment.locationSettingsUnavailable, !opens);
}

void TestDesktopBoardRoot::theSameRootTakesEveryRefresh()
{
    MarkedModel s;
    BoardFeed feed(s.m, {});
    const DesktopRootBuilder builder = DesktopBoardRoot::builder(&feed);
    const DesktopRootRecipe recipe = builder(ScreenInfo{});
    QCOMPARE(recipe.kind, DesktopBoardRoot::kind);
    std::unique_ptr<QWidget> widget(recipe.make());
    auto *root = qobject_cast<DesktopBoardRoot *>(widget.get());
    QVERIFY(root);
    // Sized before apply(), so that the geometry check below sees a view filling 800 by 500.
    root->resize(800, 500);
    recipe.apply(root);
    BoardView *view = root->boardView();
    QVERIFY(view);
    QCOMPARE(toString(view->mode()), toString(BoardMode::desktop));
    QCOMPARE(view->coupleId(), ShellModel::couple);
    QCOMPARE(view->drawOrder(), idsByZ(s.m->board()));
    QCOMPARE(view->geometry(), root->rect());

    // The note comes down; the feed hands the same view the new board.
    s.h.advance(0.85);
    QVERIFY(!s.m->board().item(noteId));
    // No apply() has run since the model changed, so the new draw order came through the feed
    // alone. The pointer must stay the same: the board view is refreshed, not replaced.
    QCOMPARE(root->boardView(), view);
    QCOMPARE(view->drawOrder(), QList<QUuid>{cardId});
    // A recipe built anew and applied to a root already in use must keep its view too.
    builder(ScreenInfo{}).apply(root);
    QCOMPARE(root->boardView(), view);
    QCOMPARE(view->drawOrder(), QList<QUuid>{cardId});
}

void TestDesktopBoardRoot::blackWithoutAModel()
{
    // Held by pointer so that the test can end the model's fixture before the feed and the roots,
    // which as later locals would otherwise be destroyed first.
    auto s = std::make_unique<ShellModel>();
    BoardFeed feed(s->m, {});
    const DesktopRootBuilder builder = DesktopBoardRoot::builder(&feed);
    std::unique_ptr<QWidget> shown(builder(ScreenInfo{}).make());
    auto *root = static_cast<DesktopBoardRoot *>(shown.get());
    root->resize(320, 200);
    builder(ScreenInfo{}).apply(root);
    // With a living model the root is not black, so the black found later comes from the loss of
    // the model.
    QVERIFY(!root->isBlack());

    s->h.destroyModel();
    // The feed hears the model go; the root it feeds, and a root built after it, both show black.
    QTRY_VERIFY(!feed.state());
    // This root is made when the feed's state is already empty, so it has never had a board to
    // clear, unlike the first one.
    std::unique_ptr<QWidget> later(builder(ScreenInfo{}).make());
    later->resize(320, 200);
    builder(ScreenInfo{}).apply(later.get());
    for (QWidget *widget : {shown.get(), later.get()}) {
        auto *black = static_cast<DesktopBoardRoot *>(widget);
        QVERIFY(black->isBlack());
        QCOMPARE(black->boardView(), nullptr);
        const QImage image = black->grab().toImage();
        // The first, middle and last pixel of a 320 by 200 image, at one device pixel a point.
        for (const QPoint p : {QPoint(0, 0), QPoint(160, 100), QPoint(319, 199)})
            QCOMPARE(image.pixelColor(p), QColor(Qt::black));
    }
    s.reset();
}

void TestDesktopBoardRoot::switchReadBack_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<bool>("on");
    // On is the default: nothing stored, a foreign text and the numbers 1 and 0 all leave the
    // switch on. Zero in particular does not count as false.
    QTest::newRow("missing") << QVariant() << true;
    QTest::newRow("true") << QVariant(true) << true;
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("other text") << QVariant(QStringLiteral("nope")) << true;
    QTest::newRow("a number") << QVariant(1) << true;
    QTest::newRow("zero") << QVariant(0) << true;
}

void TestDesktopBoardRoot::switchReadBack()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, on);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    {
        // The writer lives only in this block: its destructor flushes the changes to the file
        // before a second QSettings opens the same path.
        QSettings writer(file, QSettings::IniFormat);
        // An invalid variant stands for a missing key, so nothing is written for that row. In the
        // check that follows, the row "false" expects false || false, which is off; the row "zero"
        // expects on.
        if (stored.isValid())
            writer.setValue(DesktopSwitch::key, stored);
        // Read in the same store before it is written out: a real Boolean.
        QCOMPARE(DesktopSwitch::isOn(QSettingsReader(writer)), on || stored.typeId() != QMetaType::Bool);
    }
    const QSettings reader(file, QSettings::IniFormat);
    QCOMPARE(DesktopSwitch::isOn(QSettingsReader(reader)), on);
}

void TestDesktopBoardRoot::switchThroughTheReader()
{
    FakeSettingsReader settings;
    QVERIFY(DesktopSwitch::isOn(settings));
    // One question reads one key, once. The key is spelled out here and not taken from
    // DesktopSwitch, so renaming it, which would lose the choices people have stored, fails the
    // test.
    QCOMPARE(settings.reads, QStringList{"showsBoardOnDesktop"});
    settings.booleans["showsBoardOnDesktop"] = false;
    QVERIFY(!DesktopSwitch::isOn(settings));
    settings.booleans["showsBoardOnDesktop"] = true;
    QVERIFY(DesktopSwitch::isOn(settings));
    // Text under the key is no Boolean.
    settings.booleans.clear();
    // The fake keeps texts apart from Booleans, and the Booleans were just cleared, so isOn()
    // finds none and falls back to on although the text says "false".
    settings.texts["showsBoardOnDesktop"] = QStringLiteral("false");
    QVERIFY(DesktopSwitch::isOn(settings));
}

QTEST_MAIN(TestDesktopBoardRoot)
#include "tst_desktop_board_root.moc"
