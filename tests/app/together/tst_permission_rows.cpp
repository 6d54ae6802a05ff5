// The permission rows over a real app model: the state each source maps to, the control each
// state shows, the menus (no "settings…" where the desktop has no page), the precision strip's
// visibility and its choices, each "turn on" calling its operation, and rows that keep their own
// height when given more.

#include "app/together/PermissionRows.h"

#include "app/model/AppModel.h"
#include "app/services/location/LocationCoordinator.h"
#include "fakes/app/ModelHarness.h"
#include "fakes/platform/FakeContactCards.h"
#include "widgets/support/GlassButton.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QLayout>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

QStringList menuTexts(PermissionRow *row)
{
    std::unique_ptr<QMenu> menu(row->makeMenu());
    QStringList out;
    for (QAction *action : menu->actions())
        out << action->text();
    return out;
}

void trigger(PermissionRow *row, const QString &text)
{
    std::unique_ptr<QMenu> menu(row->makeMenu());
    for (QAction *action : menu->actions())
        if (action->text() == text)
            action->trigger();
}

// Which control a row shows: "on", "turn on" or "settings".
QString control(PermissionRow *row)
{
    QStringList shown;
    if (row->onMark()->isVisibleTo(row))
        shown << "on";
    if (row->turnOnButton()->isVisibleTo(row))
        shown << "turn on";
    if (row->settingsButton()->isVisibleTo(row))
        shown << "settings";
    if (row->noPaneLabel()->isVisibleTo(row))
        shown << "note";
    return shown.join(u'+');
}

struct Fixture {
    ModelHarness h;
    std::shared_ptr<FakeContactCards> contacts = std::make_shared<FakeContactCards>();
    AppModel *m = nullptr;
    std::unique_ptr<PermissionRows> rows;

    explicit Fixture(bool showsDetail = true, LocationAuthorization location = LocationAuthorization::allowed)
    {
        contacts->accessValue = ContactsAccess::notDetermined;
        h.contacts = contacts;
        h.locationStatus = location;
        // As on this desktop: no page for automation or contacts.
        h.panes->missing = {SettingsPane::automation, SettingsPane::contacts};
        m = &h.build();
        rows = std::make_unique<PermissionRows>(*m, showsDetail);
    }
};

} // namespace

class TestPermissionRows : public QObject {
    Q_OBJECT
private slots:
    void mapping()
    {
        QVERIFY(PermissionRows::windowState(LocationSharing::closed) == PermissionState::ask);
        QVERIFY(PermissionRows::windowState(LocationSharing::asking) == PermissionState::ask);
        QVERIFY(PermissionRows::windowState(LocationSharing::denied) == PermissionState::denied);
        QVERIFY(PermissionRows::windowState(LocationSharing::sharing) == PermissionState::on);
        QVERIFY(PermissionRows::facesState(ContactsAccess::notDetermined) == PermissionState::ask);
        QVERIFY(PermissionRows::facesState(ContactsAccess::denied) == PermissionState::denied);
        QVERIFY(PermissionRows::facesState(ContactsAccess::authorized) == PermissionState::on);
        QVERIFY(PermissionRows::facesState(ContactsAccess::limited) == PermissionState::on);
    }

    // A refused row offers "settings" only where this desktop has a page for it: elsewhere a
    // button would do nothing.
    void controlByState_data()
    {
        QTest::addColumn<PermissionState>("state");
        QTest::addColumn<bool>("hasPane");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ask") << PermissionState::ask << true << "turn on";
        QTest::newRow("off") << PermissionState::off << true << "turn on";
        QTest::newRow("on") << PermissionState::on << true << "on";
        QTest::newRow("denied") << PermissionState::denied << true << "settings";
        QTest::newRow("ask, no page here") << PermissionState::ask << false << "turn on";
        QTest::newRow("on, no page here") << PermissionState::on << false << "on";
        QTest::newRow("denied, no page here") << PermissionState::denied << false << "note";
    }
    void controlByState()
    {
        QFETCH(PermissionState, state);
        QFETCH(bool, hasPane);
        QFETCH(QString, shown);
        PermissionRow row(QIcon(), QStringLiteral("<b>title</b>"), QStringLiteral("line"));
        row.hasPane = hasPane;
        int settings = 0;
        row.onSettings = [&] { ++settings; };
        row.setState(state);
        QCOMPARE(control(&row), shown);
        QCOMPARE(row.settingsButton()->toolTip(), QStringLiteral("the system said no \u2014 this is where it changes"));
        QCOMPARE(row.titleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(row.lineLabel()->textFormat(), Qt::PlainText);
        row.settingsButton()->click();
        QCOMPARE(settings, 1);
    }

    // Turning music on and off, and its menu without a settings page.
    void music()
    {
        Fixture f;
        PermissionRow *row = f.rows->musicRow();
        f.m->permissions()->setSharesMusic(false);
        QCOMPARE(control(row), QStringLiteral("turn on"));
        row->turnOnButton()->click();
        f.h.settle();
        QVERIFY(f.m->permissions()->sharesMusic());
        QCOMPARE(control(row), QStringLiteral("on"));
        QCOMPARE(menuTexts(row), QStringList{"turn off"});
        trigger(row, QStringLiteral("turn off"));
        QVERIFY(!f.m->permissions()->sharesMusic());
        QCOMPARE(control(row), QStringLiteral("turn on"));
    }

    void faces_data()
    {
        QTest::addColumn<ContactsAccess>("grant");
        QTest::addColumn<QString>("shown");
        QTest::newRow("granted") << ContactsAccess::authorized << "on";
        QTest::newRow("limited counts as on") << ContactsAccess::limited << "on";
        // This desktop has no contacts page: a refusal leaves the row a note, not a control.
        QTest::newRow("refused") << ContactsAccess::denied << "note";
    }
    void faces()
    {
        QFETCH(ContactsAccess, grant);
        QFETCH(QString, shown);
        Fixture f;
        f.contacts->grant = grant;
        PermissionRow *row = f.rows->facesRow();
        QCOMPARE(control(row), QStringLiteral("turn on"));
        row->turnOnButton()->click();
        f.h.settle();
        QCOMPARE(f.m->contactsAccess(), grant);
        QCOMPARE(control(row), shown);
        // This desktop has no contacts page: nothing to offer in the menu, and a refusal says
        // what stands in the way instead.
        QVERIFY(menuTexts(row).isEmpty());
        QCOMPARE(row->noPaneLabel()->text(), QStringLiteral("no contacts here plinket can read"));
    }

    void notifications()
    {
        Fixture f;
        PermissionRow *row = f.rows->notificationsRow();
        QCOMPARE(control(row), QStringLiteral("turn on"));
        const int before = f.h.notifications->asked;
        row->turnOnButton()->click();
        f.h.settle();
        QVERIFY(f.h.notifications->asked > before);
        QCOMPARE(control(row), QStringLiteral("on"));
        QCOMPARE(menuTexts(row), QStringList{"settings\u2026"});
        trigger(row, QStringLiteral("settings\u2026"));
        QVERIFY(f.h.panes->opened == QList<SettingsPane>{SettingsPane::notifications});
    }

    // The strip shows only with detail and while the window is shared.
    void strip_data()
    {
        QTest::addColumn<bool>("showsDetail");
        QTest::addColumn<LocationAuthorization>("authorization");
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("strip");
        QTest::newRow("detail, shared") << true << LocationAuthorization::allowed << "on" << true;
        QTest::newRow("no detail, shared") << false << LocationAuthorization::allowed << "on" << false;
        QTest::newRow("detail, refused") << true << LocationAuthorization::refused << "settings" << false;
    }
    void strip()
    {
        QFETCH(bool, showsDetail);
        QFETCH(LocationAuthorization, authorization);
        QFETCH(QString, window);
        QFETCH(bool, strip);
        Fixture f(showsDetail, authorization);
        PermissionRow *row = f.rows->windowRow();
        QVERIFY(!f.rows->strip()->isVisibleTo(f.rows.get()));
        if (window == QLatin1String("settings")) {
            // Refused before: "settings" opens the location page.
            QCOMPARE(control(row), window);
            row->settingsButton()->click();
            QVERIFY(f.h.panes->opened == QList<SettingsPane>{SettingsPane::location});
            return;
        }
        QCOMPARE(control(row), QStringLiteral("turn on"));
        row->turnOnButton()->click();
        f.h.settle();
        QCOMPARE(control(row), window);
        QCOMPARE(f.rows->strip()->isVisibleTo(f.rows.get()), strip);
        if (strip) {
            // Pulled up under the window row: 6 between them, 10 between rows.
            f.rows->resize(f.rows->sizeHint());
            f.rows->layout()->activate();
            QCOMPARE(f.rows->strip()->y() - f.rows->windowRow()->geometry().bottom() - 1,
                     PermissionRows::rowSpacing - PermissionRows::stripPullUp);
            QCOMPARE(f.rows->musicRow()->y() - f.rows->strip()->geometry().bottom() - 1, PermissionRows::rowSpacing);
        }
        if (window == QLatin1String("on"))
            QCOMPARE(menuTexts(row), QStringList{"settings\u2026"});
    }

    // Given more height than they need, the rows keep their own: every row's line stays 2 under
    // its title, the last row's too, and no row grows past what its words ask for.
    void spareHeightStaysBelow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("spare");
        QTest::newRow("page width, room to spare") << 456 << 80;
        QTest::newRow("onboarding width, room to spare") << 470 << 200;
        QTest::newRow("page width, its own height") << 456 << 0;
    }
    void spareHeightStaysBelow()
    {
        QFETCH(int, width);
        QFETCH(int, spare);
        Fixture f;
        PermissionRows &rows = *f.rows;
        const int needed = rows.hasHeightForWidth() ? rows.heightForWidth(width) : rows.sizeHint().height();
        rows.resize(width, needed + spare);
        rows.show();
        rows.layout()->activate();
        QCoreApplication::processEvents();
        for (PermissionRow *row : {rows.windowRow(), rows.musicRow(), rows.facesRow(), rows.notificationsRow()}) {
            const QRect title = row->titleLabel()->geometry();
            const QRect line = row->lineLabel()->geometry();
            QCOMPARE(line.top() - title.bottom() - 1, 2);
            const int own = row->hasHeightForWidth() ? row->heightForWidth(row->width()) : row->sizeHint().height();
            QVERIFY2(row->height() <= own, qPrintable(QStringLiteral("%1 > %2").arg(row->height()).arg(own)));
        }
    }

    // Exactly one option selected; the selected one sets itself again; "close it" closes.
    void precisionAndClose()
    {
        Fixture f;
        f.rows->windowRow()->turnOnButton()->click();
        f.h.settle();
        QVERIFY(f.m->location()->sharing() == LocationSharing::sharing);
        LocationCoordinator *location = f.m->location();
        QCOMPARE(f.rows->neighbourhoodOption()->isSelected(), location->precision() == HerePrecision::neighbourhood);
        QVERIFY(f.rows->neighbourhoodOption()->isSelected() != f.rows->blockOption()->isSelected());
        f.rows->blockOption()->click();
        QVERIFY(location->precision() == HerePrecision::block);
        QVERIFY(f.rows->blockOption()->isSelected());
        QVERIFY(!f.rows->neighbourhoodOption()->isSelected());
        f.rows->blockOption()->click();
        QVERIFY(location->precision() == HerePrecision::block);
        f.rows->neighbourhoodOption()->click();
        QVERIFY(location->precision() == HerePrecision::neighbourhood);
        QVERIFY(!f.rows->blockOption()->isSelected());
        f.rows->closeButton()->click();
        f.h.settle();
        QVERIFY(location->sharing() == LocationSharing::closed);
        QVERIFY(!f.rows->strip()->isVisibleTo(f.rows.get()));
        QCOMPARE(control(f.rows->windowRow()), QStringLiteral("turn on"));
    }
};

QTEST_MAIN(TestPermissionRows)
#include "tst_permission_rows.moc"
