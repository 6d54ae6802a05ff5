// A partner's name on a button, a menu item or an action shows as it is written, "&" and all, and
// gives the control no Alt shortcut: the board page's footer, the share button, the person
// chooser and the menu-bar menu, for names with "&" in every place a mnemonic reader looks.

#include "app/model/AppModel.h"
#include "app/shell/BoardPageFooter.h"
#include "app/shell/MenuBarMenu.h"
#include "app/together/BringThemOver.h"
#include "app/together/ChoosePerson.h"
#include "fakes/app/FakeSettingsReader.h"
#include "support/BoardSamples.h"
#include "widgets/support/GlassButton.h"

#include "BoardPageFixture.h"

#include <QAccessible>
#include <QAction>
#include <QPushButton>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// What a push button shows, as it tells assistive technology.
QString shownOn(QAbstractButton *button)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
    return face ? face->text(QAccessible::Name) : QString();
}

// What a menu item shows: its text read for a mnemonic, as a toolbar would show it.
QString shownOn(const QAction *action)
{
    return action->iconText();
}

} // namespace

class TestNamesOnControls : public QObject {
    Q_OBJECT
private slots:
    void namesWithAmpersands_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a lone ampersand between words") << "Tom & Jerry";
        QTest::newRow("one before a letter, which would be Alt+D") << "R&D";
        QTest::newRow("a doubled one stays doubled") << "Ben && Jo";
        QTest::newRow("only an ampersand") << "&";
        QTest::newRow("one at the end") << "Amp&";
    }
    void namesWithAmpersands()
    {
        QFETCH(QString, name);
        PageFixture f;
        f.connected({PartnerID::a, PartnerID::b}, SlotNames(QStringLiteral("Ada"), name));
        f.withLink();
        f.open();

        // The footer's button that lets the partner's computers go.
        QAbstractButton *release = f.column().footer()->button(BoardPageConfirmation::release);
        QVERIFY(release->isVisible());
        QCOMPARE(shownOn(release), QStringLiteral("let ") + name + QStringLiteral("'s computers go"));
        QCOMPARE(release->shortcut(), QKeySequence());

        // The share button, full size and compact.
        for (const bool compact : {false, true}) {
            BringThemOver panel(f.m(), f.clock, compact);
            QCOMPARE(panel.shareButton()->look().text, QStringLiteral("send ") + name + QStringLiteral(" our link"));
            QCOMPARE(panel.shareButton()->shortcut(), QKeySequence());
        }

        // The person chooser, the named person first.
        ChoosePerson chooser(PairingClient::People{{{PartnerID::a, QStringLiteral("Ada")}, {PartnerID::b, name}}, PartnerID::b},
                             {}, {});
        QCOMPARE(chooser.firstButton()->look().text, QStringLiteral("i'm ") + name);
        QCOMPARE(chooser.firstButton()->shortcut(), QKeySequence());

        // The menu-bar menu: the items that name the partner, and the status line.
        FakeSettingsReader settings;
        MenuBarMenu menu(f.m(), settings, {});
        using Item = MenuBarMenu::Item;
        const std::vector<std::pair<Item, QString>> items{
            {Item::status, name + QStringLiteral(" is here")},
            {Item::bringThemOver, QStringLiteral("Send ") + name + QStringLiteral(" Our Link\u2026")},
            {Item::call, QStringLiteral("Call ") + name},
            {Item::message, QStringLiteral("Message ") + name},
        };
        for (const auto &[item, shown] : items) {
            QCOMPARE(shownOn(menu.action(item)), shown);
            QCOMPARE(QKeySequence::mnemonic(menu.action(item)->text()), QKeySequence());
        }
    }
};

QTEST_MAIN(TestNamesOnControls)
#include "tst_names_on_controls.moc"
