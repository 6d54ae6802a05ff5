/*
 * Builds the tray menu once, then keeps it current by changing texts, visibility and check marks
 * on the same actions. Model signals, the menu about to open and a single-shot timer all lead to
 * refresh, which reads the model afresh. Clicks act through the hooks or directly on the model.
 * m_actions ties each Item to its action, so the rows refresh touches must be made before its
 * first call.
 */
#include "app/shell/MenuBarMenu.h"

#include "app/model/AppModel.h"
#include "app/services/SettingsReader.h"
#include "core/sync/PomodoroRules.h"
#include "widgets/support/MnemonicText.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>

#include <chrono>
#include <cmath>

namespace plinket {

namespace {

// Foundation's set of characters a URL path may hold as they are.
const QByteArray pathAllowed = QByteArrayLiteral("!$&'()*+,-./:;=@_~");

// Surrounding spaces are dropped and the rest is percent-encoded: "tel" with " 12 34 " gives
// "tel:12%2034". An empty handle leaves just the scheme and its colon.
QUrl link(const QString &scheme, const QString &handle)
{
    const QString trimmed = handle.trimmed();
    QString text = scheme + QLatin1Char(':');
    if (!trimmed.isEmpty())
        text += QString::fromLatin1(QUrl::toPercentEncoding(trimmed, pathAllowed));
    return QUrl(text, QUrl::StrictMode);
}

} // namespace

MenuBarMenu::MenuBarMenu(AppModel &model, const SettingsReader &settings, Hooks hooks, QObject *parent)
    : QObject(parent), m_model(model), m_settings(settings), m_hooks(std::move(hooks)), m_menu(std::make_unique<QMenu>())
{
    // Quit and block get a default here, so they are called without a check. The other hooks may
    // be empty and are tested before each call.
    if (!m_hooks.quit)
        m_hooks.quit = BoardCommands::shutDownAndQuit(model);
    if (!m_hooks.block)
        m_hooks.block = [&model](const BlockCard::Action &action, const BoardItem &card) { model.block(action, card); };

    QMenu *menu = m_menu.get();
    // The status row is only text, so it has no handler and cannot be chosen.
    make(Item::status, menu, {})->setEnabled(false);
    menu->addSeparator();
    make(Item::openBoard, menu, [this] { showBoardWindow(); })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    make(Item::quickNote, menu, [this] {
        showBoardWindow();
        // The text is cleared before the request goes up, so whatever answers the request finds no
        // old text. A counter makes every click a new request, where a flag already set would show
        // no change.
        m_model.setQuickNoteText(std::nullopt);
        m_model.setQuickNoteRequest(m_model.quickNoteRequest() + 1);
    });
    make(Item::joinTimer, menu, [this] {
        // The menu may have been drawn a while ago: only a block still waiting is joined.
        if (const std::optional<BlockCard::ToJoin> join = BlockCard::toJoin(m_model))
            m_hooks.block(BlockCard::Join{}, join->item);
    });

    m_timerMenu = new QMenu(tr("Start a Timer"), menu);
    m_timerMenuAction = menu->addMenu(m_timerMenu);
    // addMenu makes this action itself, so it is entered by hand for action() to find.
    m_actions[Item::startTimer] = m_timerMenuAction;
    const Item picks[] = {Item::timer25, Item::timer60};
    // Stops at the shorter of the two lists. The title and the length both come from quickPicks,
    // so a changed pick changes both together.
    for (std::size_t i = 0; i < PomodoroRules::quickPicks.size() && i < std::size(picks); ++i) {
        const int minutes = int(PomodoroRules::quickPicks[i]);
        // The card is looked up at the click, not when the menu is built, so the block starts on
        // the card of that moment.
        make(picks[i], m_timerMenu, [this, minutes] { runBlock(BlockCard::Start{minutes}, BlockCard::card(m_model)); })
            ->setText(tr("%1 minutes").arg(minutes));
    }
    make(Item::yourOwn, m_timerMenu, [this] { showBoardWindow(); })->setText(tr("Your Own\u2026"));
    // Kept in a member because it is shown and hidden together with the cool-down row.
    m_coolDownDivider = m_timerMenu->addSeparator();
    make(Item::coolDown, m_timerMenu, [this] { runBlock(BlockCard::CoolDown{}, BlockCard::card(m_model)); })
        ->setText(tr("Cool Down \u00B7 %1").arg(PomodoroRules::coolDownMinutes));

    const auto openBoardPage = [this] {
        showBoardWindow();
        m_model.setPresentingBoardPage(true);
    };
    make(Item::bringThemOver, menu, openBoardPage);
    menu->addSeparator();
    make(Item::call, menu, [this] {
        // The handle is read at the click, so a changed setting needs no refresh of the menu.
        QDesktopServices::openUrl(callLink(m_settings.text(partnerHandleKey).value_or(QString())));
    });
    make(Item::message, menu, [this] {
        QDesktopServices::openUrl(messageLink(m_settings.text(partnerHandleKey).value_or(QString())));
    });
    menu->addSeparator();
    QAction *desktop = make(Item::showOnDesktop, menu, [this] {
        m_model.setShowsBoardOnDesktop(!m_model.showsBoardOnDesktop());
        // Qt flips a checkable action's mark on a click by itself; setting it from the model keeps
        // the mark true to what the model now holds.
        m_actions[Item::showOnDesktop]->setChecked(m_model.showsBoardOnDesktop());
    });
    desktop->setText(tr("Show Board on Desktop"));
    desktop->setCheckable(true);
    menu->addSeparator();
    make(Item::twoOfYou, menu, openBoardPage)->setText(tr("The Two of You\u2026"));
    make(Item::checkForUpdates, menu, [this] {
        if (m_hooks.activate)
            m_hooks.activate();
        if (m_hooks.checkForUpdates)
            m_hooks.checkForUpdates();
    })->setText(tr("Check for Updates\u2026"));
    make(Item::quit, menu, [this] { m_hooks.quit(); })->setText(tr("Quit Plinket"));
    m_actions[Item::quit]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Titles that never change.
    m_actions[Item::openBoard]->setText(tr("Open Board"));
    m_actions[Item::quickNote]->setText(tr("Quick Note"));

    for (auto changed : {&AppModel::tokenChanged, &AppModel::connectionRejectedChanged, &AppModel::presenceChanged,
                         &AppModel::pendingBatchesChanged, &AppModel::boardChanged,
                         &AppModel::showsBoardOnDesktopChanged})
        connect(&m_model, changed, this, &MenuBarMenu::refresh);
    connect(m_model.editor(), &EditorModel::draftOpsChanged, this, &MenuBarMenu::refresh);
    // Hosts that do ask before showing get the updater's state of that moment.
    connect(menu, &QMenu::aboutToShow, this, &MenuBarMenu::refresh);
    m_timeRefresh.setSingleShot(true);
    connect(&m_timeRefresh, &QTimer::timeout, this, &MenuBarMenu::refresh);
    // Comes last because refresh looks rows up with operator[], which would put in a null pointer
    // for a row not yet made.
    refresh();
}

MenuBarMenu::~MenuBarMenu() = default;

QMenu *MenuBarMenu::menu() const
{
    return m_menu.get();
}

QMenu *MenuBarMenu::timerMenu() const
{
    return m_timerMenu;
}

QAction *MenuBarMenu::action(Item item) const
{
    // Uses find so that asking for an unknown item returns null without adding an entry.
    const auto found = m_actions.find(item);
    return found == m_actions.end() ? nullptr : found->second;
}

// Adds a row with no title; the caller or refresh sets it. The menu owns the action, and m_actions
// only points to it.
QAction *MenuBarMenu::make(Item item, QMenu *menu, std::function<void()> triggered)
{
    QAction *action = menu->addAction(QString());
    if (triggered)
        connect(action, &QAction::triggered, this, std::move(triggered));
    m_actions[item] = action;
    return action;
}

// The first condition that holds gives the line. With the partner away, three pending batches give
// "3 waiting to send" and none gives "away"; while the partner is online the count is not
// mentioned.
QString MenuBarMenu::statusLine(const AppModel &model)
{
    const BoardPresence &presence = model.presence();
    const PartnerID partner = model.partner();
    if (!model.token())
        return tr("Not on a board yet");
    if (model.connectionRejected())
        return tr("This computer is off the board");
    if (!presence.isPaired(partner))
        return tr("Waiting for them to join");
    if (presence.isOnline(partner))
        return tr("%1 is here").arg(presence.name(partner));
    if (model.pendingBatches() >= 1)
        return tr("%1 waiting to send").arg(model.pendingBatches());
    return tr("%1 is away").arg(presence.name(partner));
}

QUrl MenuBarMenu::callLink(const QString &handle)
{
    return link(QStringLiteral("tel"), handle);
}

QUrl MenuBarMenu::messageLink(const QString &handle)
{
    // An "@" marks the handle as a mail address; anything else is treated as a number for a text
    // message.
    return link(handle.contains(QLatin1Char('@')) ? QStringLiteral("mailto") : QStringLiteral("sms"), handle);
}

// Qt menus read "&" as the mark of a shortcut letter, so a name such as "A & B" would lose it
// without this. Texts that hold a name go through here.
QString MenuBarMenu::menuText(const QString &text)
{
    return MnemonicText::escaped(text);
}

void MenuBarMenu::refresh()
{
    // This means that this computer holds a token. Whether the partner has joined is a separate
    // question, answered by presence.isPaired: the first decides if the invite row shows, the
    // second which title it has.
    const bool paired = m_model.token().has_value();
    const BoardPresence &presence = m_model.presence();
    const PartnerID partner = m_model.partner();
    const QString name = presence.name(partner);
    const std::optional<BoardItem> card = BlockCard::card(m_model);
    const std::optional<BlockCard::ToJoin> toJoin = BlockCard::toJoin(m_model);

    m_actions[Item::status]->setText(menuText(statusLine(m_model)));

    QAction *join = m_actions[Item::joinTimer];
    join->setVisible(toJoin.has_value());
    if (toJoin)
        join->setText(menuText(tr("Join %1\u2019s Timer").arg(toJoin->name)));
    // Without a block card there is nothing for a timer to run on, so the whole submenu goes.
    m_timerMenuAction->setVisible(card.has_value());
    const bool rung = BlockCard::hasRung(m_model);
    m_coolDownDivider->setVisible(rung);
    m_actions[Item::coolDown]->setVisible(rung);

    QAction *bring = m_actions[Item::bringThemOver];
    bring->setVisible(paired);
    bring->setText(presence.isPaired(partner) ? menuText(tr("Send %1 Our Link\u2026").arg(name))
                                              : tr("Bring Them Over\u2026"));
    m_actions[Item::call]->setText(menuText(tr("Call %1").arg(name)));
    m_actions[Item::message]->setText(menuText(tr("Message %1").arg(name)));
    m_actions[Item::showOnDesktop]->setChecked(m_model.showsBoardOnDesktop());
    m_actions[Item::twoOfYou]->setVisible(paired);
    // With no hook to ask, the row stays hidden.
    m_actions[Item::checkForUpdates]->setVisible(m_hooks.updaterHasController && m_hooks.updaterHasController());

    scheduleTimeRefresh();
}

void MenuBarMenu::showBoardWindow()
{
    if (m_hooks.showBoardWindow)
        m_hooks.showBoardWindow();
}

// The card may have gone since the menu was drawn; then the click does nothing.
void MenuBarMenu::runBlock(const BlockCard::Action &action, const std::optional<BoardItem> &card)
{
    if (card)
        m_hooks.block(action, *card);
}

void MenuBarMenu::scheduleTimeRefresh()
{
    // A block that ends, or stops ringing, changes the menu with no signal from the model.
    const std::optional<double> in = BlockCard::nextChangeIn(m_model);
    if (!in) {
        // Drops a wait left from an earlier refresh, whose change is no longer coming.
        m_timeRefresh.stop();
        return;
    }
    // At most an hour ahead: a timer cannot wait for weeks, and a refresh schedules the next one.
    const double seconds = std::min(*in, 3600.0);
    // Rounded up plus one millisecond so the refresh lands after the change and not just before
    // it: 2.5 seconds become 2501 ms. Starting a running timer replaces its earlier wait.
    m_timeRefresh.start(std::chrono::milliseconds(qint64(std::ceil(seconds * 1000.0)) + 1));
}

} // namespace plinket
