// The tray's menu over a model in each state the menu tells apart: its status line, its items in
// order, what each item does (reading the model again at the click), the partner links and the
// heart.

#include "app/shell/MenuBarLabel.h"
#include "app/shell/MenuBarMenu.h"
#include "app/shell/MenuBarTray.h"

#include "fakes/app/FakeSettingsReader.h"
#include "fakes/app/ShellModel.h"

#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace plinket;
using namespace plinket::test;
using Item = MenuBarMenu::Item;

namespace {

// The visible entries of a menu: titles, "—" for a divider, "<title> ▸" for a submenu.
QStringList titles(const QMenu *menu)
{
    // Goes through the entries in menu order, so comparing the returned list checks both wording
    // and order.
    QStringList out;
    for (const QAction *action : menu->actions()) {
        // Entries that don't apply stay in the menu and are only hidden, so a plain list of
        // actions() would show the same entries in each state.
        if (!action->isVisible())
            continue;
        // A divider has no title of its own, so it has to be told apart before the text is used.
        // Hidden dividers were dropped above, which lets the expected lists prove that no two
        // dividers meet.
        if (action->isSeparator())
            out << QStringLiteral("—");
        else if (action->menu())
            out << action->text() + QStringLiteral(" ▸");
        else
            out << action->text();
    }
    return out;
}

// Receives the links the menu opens.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    // Routes the menu's links into this object, so a click in a test starts no phone, message or
    // mail program. Create it before triggering a link item.
    LinkCatcher()
    {
        for (const char *scheme : {"tel", "sms", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // URL handlers are registered for the whole process. They are taken back here so that links
    // opened after this object is gone don't go looking for it.
    ~LinkCatcher() override
    {
        for (const char *scheme : {"tel", "sms", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // In the order of opening: partnerLinks() reads index 0 as the call and index 1 as the
    // message.
    QList<QUrl> opened;

public slots:
    // QDesktopServices finds this slot at run time by the string "open" given in the constructor.
    // Renaming the slot alone still compiles, but the links no longer arrive.
    void open(const QUrl &url) { opened << url; }
};

// A menu over the fixture's model whose hooks write what they do into `log`.
struct Menu {
    // Only a reference: the ShellModel has to outlive the Menu, so each test declares it first.
    ShellModel &s;
    // The menu reads this same object, so a test can change `texts` after the menu is built and
    // find the lookups in `reads`. It is declared before `menu` and so destroyed after it.
    FakeSettingsReader settings;
    QStringList log;
    // The answer of the updaterHasController hook. Changing it sends no signal, so the menu sees a
    // new value only when it asks again.
    bool updater = false;
    std::unique_ptr<MenuBarMenu> menu;

    // Fills in the hooks, then builds the menu over the model. The lambdas capture `this`, so a
    // Menu has to stay where it was built: after a move they would still write into the old
    // object's log.
    explicit Menu(ShellModel &shell) : s(shell)
    {
        MenuBarMenu::Hooks hooks;
        hooks.showBoardWindow = [this] { log << QStringLiteral("show window"); };
        hooks.activate = [this] { log << QStringLiteral("activate"); };
        hooks.updaterHasController = [this] { return updater; };
        hooks.checkForUpdates = [this] { log << QStringLiteral("check for updates"); };
        // Turns a block action into one log line, such as "start 25 on <id>", so a test can check
        // the choice, the minutes and the card together.
        hooks.block = [this](const BlockCard::Action &action, const BoardItem &item) {
            QString what;
            // Start is the one action whose value is logged, because the two preset items differ
            // only in their minutes. An action that matches none of the tests here is logged as
            // "rest".
            if (const auto *start = std::get_if<BlockCard::Start>(&action))
                what = QStringLiteral("start %1").arg(start->minutes);
            else if (std::holds_alternative<BlockCard::Join>(action))
                what = QStringLiteral("join");
            else if (std::holds_alternative<BlockCard::CoolDown>(action))
                what = QStringLiteral("cool down");
            else
                what = QStringLiteral("rest");
            // Tests build the expected line from the same brace-free form of the id, so the two
            // formats have to change together.
            log << what + QStringLiteral(" on ") + item.id.toString(QUuid::WithoutBraces);
        };
        hooks.quit = [this] { log << QStringLiteral("quit"); };
        // Built last, once each hook is set, because the hooks are handed over at construction.
        menu = std::make_unique<MenuBarMenu>(*s.m, settings, hooks);
    }
    // Fires the action as a click would, including the toggle of a checkable item, but opens no
    // menu, so aboutToShow is not sent.
    void trigger(Item item) { menu->action(item)->trigger(); }
};

} // namespace

// Lets heart_data() keep a Heart in a test column. The macro has to stand outside any namespace,
// hence its place after the anonymous one.
Q_DECLARE_METATYPE(MenuBarLabel::Heart)

class TestMenuBarMenu : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs a slot once for each row that the slot of the same name plus "_data" adds. The
    // pairing goes by name, so both have to be renamed together.
    void statusLine_data();
    void statusLine();
    void itemsInOrder_data();
    void itemsInOrder();
    void itemsAreUpdatedInPlace();
    void ampersandsInNamesAreDoubled();
    void actions_data();
    void actions();
    void timerActionsReadTheModelAtTheClick();
    void partnerLinks_data();
    void partnerLinks();
    void quittingShutsTheModelDownFirst();
    void heart_data();
    void heart();
    void heartBounceStaysInItsSquare();
    void trayHeartFollowsTheModel();
};

// The rows fix which condition wins when several hold: no token, refused, partner not paired,
// partner online, batches pending, then partner away.
void TestMenuBarMenu::statusLine_data()
{
    QTest::addColumn<bool>("token");
    QTest::addColumn<bool>("rejected");
    QTest::addColumn<bool>("partnerPaired");
    QTest::addColumn<bool>("partnerOnline");
    QTest::addColumn<int>("pending");
    QTest::addColumn<QString>("partnerName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no token") << false << false << true << false << 0 << "Bo" << "Not on a board yet";
    // Partner online and two batches pending are set as well, so this passes only if the refusal
    // is looked at before either of them.
    QTest::newRow("refused, whatever the partner does") << true << true << true << true << 2 << "Bo"
                                                        << "This computer is off the board";
    QTest::newRow("partner not paired") << true << false << false << false << 0 << "Bo" << "Waiting for them to join";
    QTest::newRow("partner online") << true << false << true << true << 0 << "Bo" << "Bo is here";
    QTest::newRow("partner online wins over pending") << true << false << true << true << 2 << "Bo" << "Bo is here";
    QTest::newRow("partner away, two pending") << true << false << true << false << 2 << "Bo" << "2 waiting to send";
    QTest::newRow("partner away, nothing pending") << true << false << true << false << 0 << "Bo" << "Bo is away";
    // The empty string stands for a partner without a name; statusLine() turns it into nullopt
    // before it reaches the model.
    QTest::newRow("unnamed partner away") << true << false << true << false << 0 << "" << "your person is away";
}

// Builds the state step by step under a menu that already exists, then compares both the static
// statusLine() and the menu's own entry. The second check also proves that the model's changes
// reached the menu.
void TestMenuBarMenu::statusLine()
{
    QFETCH(bool, token);
    QFETCH(bool, rejected);
    QFETCH(bool, partnerPaired);
    QFETCH(bool, partnerOnline);
    QFETCH(int, pending);
    QFETCH(QString, partnerName);
    QFETCH(QString, expected);

    ShellModel s;
    Menu m(s);
    // Without a token the model stays as built, and the row's other columns are not used.
    if (token) {
        s.pair();
        const std::optional<QString> name = partnerName.isEmpty() ? std::nullopt : std::optional(partnerName);
        // This side is always slot a and online; only the partner's slot b comes from the row.
        std::vector<PartnerID> online{PartnerID::a};
        if (partnerOnline)
            online.push_back(PartnerID::b);
        std::vector<PartnerID> paired{PartnerID::a};
        if (partnerPaired)
            paired.push_back(PartnerID::b);
        s.welcome({}, online, SlotNames(QStringLiteral("Ada"), name), paired);
        // Comes after the welcome, so the batches are sent on a live connection and stay pending.
        // The count is checked at once, so a wrong fixture is not mistaken for a wrong status
        // line.
        s.sendUnacknowledged(pending);
        QCOMPARE(int(s.m->pendingBatches()), pending);
        // The refusal comes last, on top of a session already welcomed, so the line has to change
        // away from a state that was valid before.
        if (rejected)
            s.reject();
    }
    QCOMPARE(MenuBarMenu::statusLine(*s.m), expected);
    const QAction *status = m.menu->action(Item::status);
    QCOMPARE(status->text(), expected);
    // The status line is information only: it leads the menu but can't be clicked.
    QVERIFY(!status->isEnabled());
    QCOMPARE(m.menu->menu()->actions().first(), status);
}

// Each row names a state that itemsInOrder() builds, with the visible titles expected for it. An
// empty `timer` list means the timer submenu is not compared.
void TestMenuBarMenu::itemsInOrder_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("updater");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("timer");

    const QStringList none;
    // Paired with a card on the board, while the partner is away.
    const QStringList withCard{"Bo is away", "—", "Open Board", "Quick Note", "Start a Timer ▸", "Send Bo Our Link…",
                               "—", "Call Bo", "Message Bo", "—", "Show Board on Desktop", "—", "The Two of You…",
                               "Quit Plinket"};
    // With the partner online and no timer to join, only the status line differs from the away
    // case, so the list is copied and its first entry replaced.
    QStringList onlineWithCard = withCard;
    onlineWithCard[0] = QStringLiteral("Bo is here");
    const QStringList timer{"25 minutes", "60 minutes", "Your Own…"};
    QTest::newRow("no token") << "unpaired" << false
                              << QStringList{"Not on a board yet", "—", "Open Board", "Quick Note", "—",
                                             "Call your person", "Message your person", "—", "Show Board on Desktop",
                                             "—", "Quit Plinket"}
                              << none;
    // No name is known for the partner here, so the links say "your person" and the invitation
    // reads "Bring Them Over…" instead of "Send Bo Our Link…". The updater's item shows in this
    // row alone.
    QTest::newRow("partner not yet paired, updater running")
        << "waiting" << true
        << QStringList{"Waiting for them to join", "—", "Open Board", "Quick Note", "Bring Them Over…", "—",
                       "Call your person", "Message your person", "—", "Show Board on Desktop", "—",
                       "The Two of You…", "Check for Updates…", "Quit Plinket"}
        << none;
    QTest::newRow("paired, a card on the board")
        << "card" << false << withCard << timer;
    QTest::newRow("a card only staged in the draft still counts")
        << "staged card" << false << withCard << timer;
    QTest::newRow("the partner's block runs")
        << "their block" << false
        << QStringList{"Bo is here", "—", "Open Board", "Quick Note", "Join Bo’s Timer", "Start a Timer ▸",
                       "Send Bo Our Link…", "—", "Call Bo", "Message Bo", "—", "Show Board on Desktop", "—",
                       "The Two of You…", "Quit Plinket"}
        << timer;
    QTest::newRow("my own block runs: nothing to join")
        << "my block" << false << onlineWithCard << timer;
    // Cool Down joins the submenu behind its own divider, after the usual three entries, and there
    // is no Join item although the partner started the block.
    QTest::newRow("a block that has rung")
        << "rung" << false << onlineWithCard << timer + QStringList{"—", "Cool Down · 15"};
}

// The menu is built before the state is set up, so what it shows has to come from following the
// model, not from a first reading.
void TestMenuBarMenu::itemsInOrder()
{
    QFETCH(QString, state);
    QFETCH(bool, updater);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, timer);

    ShellModel s;
    Menu m(s);
    m.updater = updater;
    // "unpaired" has no branch of its own: the fresh model already is that state.
    if (state == QLatin1String("waiting")) {
        s.pair();
        s.welcome({}, {PartnerID::a}, SlotNames(QStringLiteral("Ada"), std::nullopt), {PartnerID::a});
    } else if (state == QLatin1String("card")) {
        s.pair();
        s.welcome(ShellModel::boardWith({s.blockCard(PartnerID::b, 60 * 60 * 3)}));
    } else if (state == QLatin1String("staged card")) {
        s.pair();
        s.welcome();
        // The card exists only in the editor's draft and in no board that was delivered, yet the
        // timer submenu has to appear for it.
        s.m->editor()->stageUpsert(s.blockCard(PartnerID::a, 60 * 60 * 3), UndoBarrier::push);
    } else if (state == QLatin1String("their block") || state == QLatin1String("my block")) {
        s.pair();
        // The starter is all that differs between the two states: the same block offers Join when
        // slot b started it and not when slot a, this side, did.
        const PartnerID starter = state == QLatin1String("their block") ? PartnerID::b : PartnerID::a;
        s.welcome(ShellModel::boardWith({s.blockCard(starter, 60)}), {PartnerID::a, PartnerID::b});
    } else if (state == QLatin1String("rung")) {
        // The block in the branch above is built with 60 and still runs; with 26 * 60 it has rung,
        // which brings Cool Down.
        s.pair();
        s.welcome(ShellModel::boardWith({s.blockCard(PartnerID::b, 26 * 60)}), {PartnerID::a, PartnerID::b});
    }
    // Every model change above reached the menu through its signals; the updater is read when the
    // menu opens.
    Q_EMIT m.menu->menu()->aboutToShow();
    QCOMPARE(titles(m.menu->menu()), expected);
    // In the rows without a timer list, the missing "Start a Timer ▸" in `expected` is the check.
    if (!timer.isEmpty())
        QCOMPARE(titles(m.menu->timerMenu()), timer);
}

void TestMenuBarMenu::itemsAreUpdatedInPlace()
{
    ShellModel s;
    Menu m(s);
    // These are pointers, so the later comparison demands the same action objects in the same
    // order; a menu rebuilt with equal titles would fail.
    const QList<QAction *> before = m.menu->menu()->actions();
    QAction *status = m.menu->action(Item::status);
    QCOMPARE(status->text(), QStringLiteral("Not on a board yet"));
    s.pair();
    s.welcome({}, {PartnerID::a, PartnerID::b});
    // No aboutToShow: a dbusmenu host may never send one.
    QCOMPARE(m.menu->menu()->actions(), before);
    QCOMPARE(m.menu->action(Item::status), status);
    QCOMPARE(status->text(), QStringLiteral("Bo is here"));
    // Hidden while there was no token. It became visible without changing the action list, since
    // hidden entries are part of it too.
    QVERIFY(m.menu->action(Item::twoOfYou)->isVisible());
    s.roster({PartnerID::a});
    QCOMPARE(status->text(), QStringLiteral("Bo is away"));
    QVERIFY(m.menu->action(Item::showOnDesktop)->isChecked());
    // Changed on the model, not by a click: the check mark has to follow. actions() covers the
    // other direction.
    s.m->setShowsBoardOnDesktop(false);
    QVERIFY(!m.menu->action(Item::showOnDesktop)->isChecked());
}

// In a menu title Qt takes a single & as the mark of a shortcut letter and doesn't draw it, so a
// name has to have its own doubled. Each item that carries the name is checked.
void TestMenuBarMenu::ampersandsInNamesAreDoubled()
{
    ShellModel s;
    s.pair();
    // The partner is online with a running block, so the Join title, which also carries the name,
    // has its real text.
    s.welcome(ShellModel::boardWith({s.blockCard(PartnerID::b, 60)}), {PartnerID::a, PartnerID::b},
              SlotNames(QStringLiteral("Ada"), QStringLiteral("<b>Bo</b> & Co")));
    // Built after the model is set up, so these titles come from the menu's first fill and not
    // from a later update.
    Menu m(s);
    QCOMPARE(m.menu->action(Item::status)->text(), QStringLiteral("<b>Bo</b> && Co is here"));
    QCOMPARE(m.menu->action(Item::call)->text(), QStringLiteral("Call <b>Bo</b> && Co"));
    QCOMPARE(m.menu->action(Item::message)->text(), QStringLiteral("Message <b>Bo</b> && Co"));
    QCOMPARE(m.menu->action(Item::bringThemOver)->text(), QStringLiteral("Send <b>Bo</b> && Co Our Link…"));
    QCOMPARE(m.menu->action(Item::joinTimer)->text(), QStringLiteral("Join <b>Bo</b> && Co’s Timer"));
    // What a menu shows of a title: the doubled mark is one ampersand, and markup stays text.
    QCOMPARE(QAction(m.menu->action(Item::call)->text()).iconText(), QStringLiteral("Call <b>Bo</b> & Co"));
}

// Each row gives one item and the state expected after a single click: the hook log in order, the
// quick note count, whether the board page is open, and whether the board shows on the desktop.
void TestMenuBarMenu::actions_data()
{
    QTest::addColumn<Item>("item");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("quickNotes");
    QTest::addColumn<bool>("boardPage");
    QTest::addColumn<bool>("desktop");

    QTest::newRow("Open Board") << Item::openBoard << QStringList{"show window"} << 0 << false << true;
    QTest::newRow("Quick Note") << Item::quickNote << QStringList{"show window"} << 1 << false << true;
    QTest::newRow("Your Own…") << Item::yourOwn << QStringList{"show window"} << 0 << false << true;
    QTest::newRow("Send … Our Link…") << Item::bringThemOver << QStringList{"show window"} << 0 << true << true;
    QTest::newRow("The Two of You…") << Item::twoOfYou << QStringList{"show window"} << 0 << true << true;
    // The log is ordered: the app is brought forward first, then the check starts.
    QTest::newRow("Check for Updates…") << Item::checkForUpdates << QStringList{"activate", "check for updates"} << 0
                                        << false << true;
    // Shown is the starting state, so one click turns it off. No hook is involved, which is why
    // the log stays empty.
    QTest::newRow("Show Board on Desktop") << Item::showOnDesktop << QStringList{} << 0 << false << false;
    QTest::newRow("Quit Plinket") << Item::quit << QStringList{"quit"} << 0 << false << true;
}

void TestMenuBarMenu::actions()
{
    QFETCH(Item, item);
    QFETCH(QStringList, log);
    QFETCH(int, quickNotes);
    QFETCH(bool, boardPage);
    QFETCH(bool, desktop);

    ShellModel s;
    s.pair();
    s.welcome();
    // Leaves an old text behind, so that an empty note after the click proves the click cleared
    // it.
    s.m->setQuickNoteText(QStringLiteral("left by a link"));
    Menu m(s);
    m.updater = true;
    QSignalSpy page(s.m, &AppModel::isPresentingBoardPageChanged);
    QStringList order;
    // Reads the text at the moment the request is announced, as a listener would. If the text were
    // cleared only afterwards, this would record "request, text left by a link".
    QObject::connect(s.m, &AppModel::quickNoteRequestChanged, s.m, [&] {
        order << QStringLiteral("request, text ") + (s.m->quickNoteText() ? *s.m->quickNoteText() : "none");
    });
    m.trigger(item);
    QCOMPARE(m.log, log);
    // A running count and not a flag: 0 before the click, 1 after one Quick Note, and still 0 for
    // the other items.
    QCOMPARE(s.m->quickNoteRequest(), quickNotes);
    if (quickNotes) {
        // The window comes first, and the note starts empty.
        QCOMPARE(order, QStringList{"request, text none"});
        QCOMPARE(s.m->quickNoteText(), std::nullopt);
    }
    QCOMPARE(s.m->isPresentingBoardPage(), boardPage);
    QCOMPARE(s.m->showsBoardOnDesktop(), desktop);
    // The fallback is true, so rows that never store the setting pass as shown. Only the "Show
    // Board on Desktop" row needs a stored false.
    QCOMPARE(s.h.settings->value("showsBoardOnDesktop", true).toBool(), desktop);
    QCOMPARE(m.menu->action(Item::showOnDesktop)->isChecked(), desktop);
}

void TestMenuBarMenu::timerActionsReadTheModelAtTheClick()
{
    ShellModel s;
    s.pair();
    // Kept in a variable because its id is needed twice: for the expected log lines and to remove
    // the card at the end.
    const BoardItem card = s.blockCard(PartnerID::b, 60);
    s.welcome(ShellModel::boardWith({card}), {PartnerID::a, PartnerID::b});
    Menu m(s);
    const QString id = card.id.toString(QUuid::WithoutBraces);

    m.trigger(Item::joinTimer);
    m.trigger(Item::timer25);
    m.trigger(Item::timer60);
    QCOMPARE(m.log, (QStringList{"join on " + id, "start 25 on " + id, "start 60 on " + id}));

    // A block that ended since the menu was drawn has nothing to join, and it rings now.
    m.log.clear();
    // Moves the fixture's clock on without any model signal. The block built with 60 is now at 60
    // + 25 * 60 = 26 * 60, the value of the "rung" state in itemsInOrder().
    s.h.advance(25 * 60);
    QVERIFY(m.menu->action(Item::joinTimer)->isVisible()); // nothing told the menu yet
    // Join is still visible but must log nothing, since the block is over by now; Cool Down must
    // work though the menu never opened to offer it. That leaves exactly one line in the log.
    m.trigger(Item::joinTimer);
    m.trigger(Item::coolDown);
    QCOMPARE(m.log, (QStringList{"cool down on " + id}));

    // The card gone: the timer's items do nothing.
    m.log.clear();
    // The removal arrives as an operation from the partner, so the card vanishes from the model
    // while the menu still has its actions.
    s.h.deliver(ServerMessage::Ops{QUuid::createUuid(), PartnerID::b, {Op::remove(card.id, s.h.now())}});
    for (Item item : {Item::joinTimer, Item::timer25, Item::timer60, Item::coolDown})
        m.menu->action(item)->trigger();
    QCOMPARE(m.log, QStringList{});
    // With no card left the submenu's entry hides by itself; aboutToShow was never sent in this
    // test.
    QVERIFY(!m.menu->action(Item::startTimer)->isVisible());
}

// The handle is optional so that "never stored" and "stored but blank" are separate rows; both
// give a link with nothing after the scheme.
void TestMenuBarMenu::partnerLinks_data()
{
    QTest::addColumn<std::optional<QString>>("handle");
    QTest::addColumn<QByteArray>("call");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("no handle stored") << std::optional<QString>() << QByteArray("tel:") << QByteArray("sms:");
    QTest::newRow("blank handle") << std::optional<QString>(" \n ") << QByteArray("tel:") << QByteArray("sms:");
    // Spaces around the number are trimmed, those inside stay as %20, and the plus sign is kept.
    QTest::newRow("phone number, spaces inside and around")
        << std::optional<QString>("  +44 20 7946 0000 ") << QByteArray("tel:+44%2020%207946%200000")
        << QByteArray("sms:+44%2020%207946%200000");
    // Only the message changes its scheme, to mailto; the call link stays tel even for an address.
    QTest::newRow("an address messages by mail")
        << std::optional<QString>("bo@example.org") << QByteArray("tel:bo@example.org")
        << QByteArray("mailto:bo@example.org");
    // Left bare, ? and # would begin a query and a fragment and cut the handle short. The ë turns
    // into its two UTF-8 bytes, %C3%AB.
    QTest::newRow("characters outside a path are encoded")
        << std::optional<QString>("zoë?x#y") << QByteArray("tel:zo%C3%AB%3Fx%23y")
        << QByteArray("sms:zo%C3%AB%3Fx%23y");
}

void TestMenuBarMenu::partnerLinks()
{
    QFETCH(std::optional<QString>, handle);
    QFETCH(QByteArray, call);
    QFETCH(QByteArray, message);

    // The model is left unpaired: the links depend on the stored handle alone.
    ShellModel s;
    Menu m(s);
    // Stored after the menu was built, so the value can reach the link only if it is read later.
    // Without a handle the key stays absent.
    if (handle)
        m.settings.texts[MenuBarMenu::partnerHandleKey] = *handle;
    LinkCatcher links;
    m.trigger(Item::call);
    m.trigger(Item::message);
    QCOMPARE(links.opened.size(), 2);
    // Compares the encoded bytes, because the readable form of a URL may decode some of the
    // escapes under test.
    QCOMPARE(links.opened[0].toEncoded(), call);
    QCOMPARE(links.opened[1].toEncoded(), message);
    QCOMPARE(MenuBarMenu::callLink(handle.value_or(QString())).toEncoded(), call);
    // The handle is read at the click, never kept.
    QCOMPARE(m.settings.reads, (QStringList{MenuBarMenu::partnerHandleKey, MenuBarMenu::partnerHandleKey}));
}

void TestMenuBarMenu::quittingShutsTheModelDownFirst()
{
    ShellModel s;
    s.pair();
    s.welcome();
    FakeSettingsReader settings;
    // Built without hooks, so quitting takes the menu's own way and really ends the event loop,
    // where the Menu helper would only log it.
    MenuBarMenu menu(*s.m, settings, {});
    QStringList order;
    // Forgets the calls made while pairing, so that the single `false` expected later can come
    // only from quitting.
    s.h.windows->reset();
    // Looks at the desktop windows at the moment Qt announces the quit. They must have been
    // switched off by then, exactly once; switched off later, the order would start with "desktop
    // windows open".
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, s.m, [&] {
        order << (s.h.windows->enabledCalls() == QList<bool>{false} ? QStringLiteral("desktop windows closed")
                                                                     : QStringLiteral("desktop windows open"));
        order << QStringLiteral("quit");
    });
    // Queued and not called directly, because quitting has no effect before exec() is running.
    QTimer::singleShot(0, s.m, [&] { menu.action(Item::quit)->trigger(); });
    // The event loop ends only through the menu's quit.
    QTimer::singleShot(5000, qApp, [&] { QCoreApplication::exit(3); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(s.h.windows->enabledCalls(), QList<bool>{false});
    QCOMPARE(order, (QStringList{"desktop windows closed", "quit"}));
}

// The connection decides first: without it the heart is an outline even if the partner counts as
// online. Only with a connection does the partner's presence choose between full and half.
void TestMenuBarMenu::heart_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("online");
    QTest::addColumn<MenuBarLabel::Heart>("heart");
    QTest::newRow("not connected, partner away") << false << false << MenuBarLabel::Heart::outline;
    QTest::newRow("not connected, partner online") << false << true << MenuBarLabel::Heart::outline;
    QTest::newRow("connected, partner online") << true << true << MenuBarLabel::Heart::filled;
    QTest::newRow("connected, partner away") << true << false << MenuBarLabel::Heart::leftHalf;
}

void TestMenuBarMenu::heart()
{
    QFETCH(bool, connected);
    QFETCH(bool, online);
    QFETCH(MenuBarLabel::Heart, heart);
    // The function takes online first, while the columns list connected first. Both are bool, so a
    // swap would compile; the "connected, partner away" row would then give an outline.
    QCOMPARE(MenuBarLabel::heart(online, connected), heart);

    // Probed in the heart's lobes (left, right) and below its middle, inside the outline.
    const QImage image = MenuBarLabel::image(heart, 48);
    // Alpha runs from 0 to 255, so above 128 counts as painted. The lobe probes mirror each other
    // about the middle of the 48 pixel square: 14 from the left edge, and 48 - 14 = 34.
    const int left = qAlpha(image.pixel(14, 20));
    const int right = qAlpha(image.pixel(34, 20));
    const int middle = qAlpha(image.pixel(21, 28)); // just left of the middle line
    const int edge = qAlpha(image.pixel(24, 40)); // on the outline near the point
    QVERIFY2(edge > 128, "every heart has its outline");
    QCOMPARE(left > 128, heart != MenuBarLabel::Heart::outline);
    QCOMPARE(right > 128, heart == MenuBarLabel::Heart::filled);
    // This probe lies left of the middle line at 24, so the half heart has to be filled right up
    // to there and not just in its lobe.
    QCOMPARE(middle > 128, heart != MenuBarLabel::Heart::outline);
    // The corner has to stay fully transparent: the image has no background.
    QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
}

// At every scale of the bounce the heart ends inside its square, so its tip and sides are not cut.
void TestMenuBarMenu::heartBounceStaysInItsSquare()
{
    for (const MenuBarLabel::Heart heart : {MenuBarLabel::Heart::outline, MenuBarLabel::Heart::filled})
        for (const double scale : MenuBarLabel::bounceScales())
            for (const int side : {22, 44}) {
                const QImage image = MenuBarLabel::image(heart, side, scale);
                // At most the faint edge of its antialiasing in the outermost pixels.
                int edge = 0;
                // Walks all four borders at once, top and bottom row and left and right column,
                // and keeps the strongest alpha found. The corners are read twice, which doesn't
                // change a maximum.
                for (int i = 0; i < side; ++i)
                    edge = std::max({edge, qAlpha(image.pixel(i, 0)), qAlpha(image.pixel(i, side - 1)),
                                     qAlpha(image.pixel(0, i)), qAlpha(image.pixel(side - 1, i))});
                QVERIFY2(edge < 100, qPrintable(QStringLiteral("scale %1 at %2 px reaches the edge (alpha %3)")
                                                    .arg(scale).arg(side).arg(edge)));
            }
    // Still a heart that fills most of its square at rest.
    const QImage rest = MenuBarLabel::image(MenuBarLabel::Heart::filled, 48);
    // Keeps the check above from being met by a heart that is simply too small: at rest it has to
    // be painted at both x = 7 and x = 40 of 48.
    QVERIFY(qAlpha(rest.pixel(7, 18)) > 128);
    QVERIFY(qAlpha(rest.pixel(40, 18)) > 128);
}

void TestMenuBarMenu::trayHeartFollowsTheModel()
{
    ShellModel s;
    FakeSettingsReader settings;
    MenuBarMenu menu(*s.m, settings, {});
    // No session bus with a tray host here: the heart is kept, no icon is made.
    MenuBarTray tray(*s.m, menu, {}, QDBusConnection(QStringLiteral("no bus")));
    // A fresh model is not connected, so the tray starts with the outline before any signal
    // arrives.
    QCOMPARE(tray.heart(), MenuBarLabel::Heart::outline);
    s.pair();
    s.welcome({}, {PartnerID::a, PartnerID::b});
    QCOMPARE(tray.heart(), MenuBarLabel::Heart::filled);
    // The connection stays and only the partner leaves, so the heart drops to half and not back to
    // the outline.
    s.roster({PartnerID::a});
    QCOMPARE(tray.heart(), MenuBarLabel::Heart::leftHalf);
    QCOMPARE(tray.trayIcon(), nullptr);
    QVERIFY(!tray.isBouncing());
}

// QMenu is a widget and needs a QApplication, which QTEST_MAIN creates when Qt Widgets is in use.
// The moc include has to come after the Q_OBJECT classes, since they are defined in this source
// and not in a header.
QTEST_MAIN(TestMenuBarMenu)
#include "tst_menu_bar_menu.moc"
