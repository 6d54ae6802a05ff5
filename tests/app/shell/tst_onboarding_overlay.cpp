// The onboarding overlay over a stand-in editor: clicks pass with no step and are taken with one,
// the card's widths, the name field's focus on the welcome step, a blank name, the welcome's
// title, each button's step, and a change of step replacing the card.

#include "app/shell/OnboardingOverlay.h"

#include "app/model/AppModel.h"
#include "app/shell/Appear.h"
#include "app/shell/GlassCard.h"
#include "app/shell/NameField.h"
#include "app/together/BringThemOver.h"
#include "app/together/PermissionRows.h"
#include "app/together/TogetherBadge.h"
#include "fakes/ScriptedHttpServer.h"
#include "fakes/app/ShellModel.h"
#include "fakes/widgets/FakeViewClock.h"
#include "widgets/support/GlassButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// A window with a button standing for the editor, and the overlay over all of it.
struct Fixture {
    ShellModel s;
    FakeViewClock clock;
    QWidget window;
    QPushButton *editor;
    std::unique_ptr<OnboardingOverlay> overlay;
    int editorClicks = 0;

    Fixture(std::optional<OnboardingStep> step = std::nullopt)
    {
        // Bringing them over asks the room for a link: no room answers here.
        s.h.settings->setValue("serverURL", ScriptedHttpServer::closedURL().toString());
        s.pair();
        s.welcome({}, {PartnerID::a}, SlotNames(QStringLiteral("Ada"), std::nullopt), {PartnerID::a});
        s.m->setOnboarding(step);
        editor = new QPushButton(QStringLiteral("editor"), &window);
        QObject::connect(editor, &QPushButton::clicked, [this] { ++editorClicks; });
        window.resize(1240, 820);
        editor->setGeometry(window.rect());
        overlay = std::make_unique<OnboardingOverlay>(*s.m, clock, nullptr, &window);
        overlay->setGeometry(window.rect());
        window.show();
    }
    AppModel &m() { return *s.m; }
    // What a click at the window's corner would reach.
    QWidget *atCorner() { return window.childAt(QPoint(5, 5)); }
};

} // namespace

class TestOnboardingOverlay : public QObject {
    Q_OBJECT
private slots:
    void noStepPassesEveryClick()
    {
        Fixture f;
        QVERIFY(!f.overlay->step());
        QVERIFY(!f.overlay->card());
        QVERIFY(!f.overlay->isVisible() || f.overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(f.atCorner(), f.editor);
        QTest::mouseClick(f.atCorner(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(f.editorClicks, 1);
    }

    void aStepTakesEveryClick_data()
    {
        QTest::addColumn<OnboardingStep>("step");
        QTest::newRow("bringThemOver") << OnboardingStep::bringThemOver;
        QTest::newRow("welcome") << OnboardingStep::welcome;
        QTest::newRow("makeItYours") << OnboardingStep::makeItYours;
    }
    void aStepTakesEveryClick()
    {
        QFETCH(OnboardingStep, step);
        Fixture f;
        f.m().setOnboarding(step);
        QVERIFY(f.overlay->isVisible());
        QCOMPARE(f.atCorner(), f.overlay.get());
        QTest::mouseClick(f.overlay.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(f.editorClicks, 0);
        QCOMPARE(f.m().onboarding(), std::optional(step));
        // A click on the card's glass does nothing either.
        const QPoint glass = f.overlay->card()->geometry().topLeft() + f.overlay->card()->glassRect().topLeft() + QPoint(20, 20);
        QTest::mouseClick(f.overlay.get(), Qt::LeftButton, {}, glass);
        QCOMPARE(f.m().onboarding(), std::optional(step));
    }

    void widths_data()
    {
        QTest::addColumn<OnboardingStep>("step");
        QTest::addColumn<int>("width");
        QTest::newRow("bringThemOver") << OnboardingStep::bringThemOver << 420;
        QTest::newRow("welcome") << OnboardingStep::welcome << 420;
        QTest::newRow("makeItYours") << OnboardingStep::makeItYours << 470;
    }
    void widths()
    {
        QFETCH(OnboardingStep, step);
        QFETCH(int, width);
        Fixture f(step);
        QCOMPARE(f.overlay->step(), std::optional(step));
        QCOMPARE(f.overlay->card()->glassRect().width(), width + 2 * 34);
        // Centred in the window.
        QCoreApplication::processEvents();
        QCOMPARE(f.overlay->card()->geometry().center().x(), f.overlay->rect().center().x());
        // Made with the step: there at once, dimming and all.
        QCOMPARE(f.overlay->dimming().value(), 1.0);
    }

    void welcomeFocus_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("focused");
        QTest::newRow("no name") << "" << true;
        QTest::newRow("a blank name") << " \n " << true;
        QTest::newRow("a name") << "Bo" << false;
    }
    void welcomeFocus()
    {
        QFETCH(QString, name);
        QFETCH(bool, focused);
        Fixture f;
        f.m().setMyDisplayName(name);
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.editor->setFocus();
        f.m().setOnboarding(OnboardingStep::welcome);
        QLineEdit *edit = f.overlay->nameField()->edit();
        QTRY_COMPARE(edit->hasFocus(), focused);
        if (!focused)
            QVERIFY(f.editor->hasFocus());
    }

    // Spaces only are no name: the button stays disabled and Return does nothing.
    void aBlankNameStaysOnWelcome()
    {
        Fixture f;
        f.m().setMyDisplayName(QString());
        f.m().setOnboarding(OnboardingStep::welcome);
        QLineEdit *edit = f.overlay->nameField()->edit();
        QTest::keyClicks(edit, QStringLiteral("   "));
        QCOMPARE(f.m().myDisplayName(), QStringLiteral("   "));
        QVERIFY(!f.overlay->makeItYoursButton()->isEnabled());
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(f.m().onboarding(), std::optional(OnboardingStep::welcome));
        QTest::keyClicks(edit, QStringLiteral("Bo"));
        QVERIFY(f.overlay->makeItYoursButton()->isEnabled());
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(f.m().onboarding(), std::optional(OnboardingStep::makeItYours));
    }

    void theWelcomeTitle()
    {
        Fixture f(OnboardingStep::welcome);
        QCOMPARE(f.overlay->titleLabel()->text(), QStringLiteral("you're on their board"));
        QCOMPARE(f.overlay->titleLabel()->textFormat(), Qt::PlainText);
        QVERIFY(f.overlay->badge());
        f.s.roster({PartnerID::a, PartnerID::b}, SlotNames(QStringLiteral("Ada"), QStringLiteral(" <i>Bo</i> ")));
        QCOMPARE(f.overlay->titleLabel()->text(), QStringLiteral("you're on <i>Bo</i>'s board"));
        // A partner arriving does not move the welcome on.
        QCOMPARE(f.m().onboarding(), std::optional(OnboardingStep::welcome));
    }

    void eachButtonsStep_data()
    {
        QTest::addColumn<OnboardingStep>("from");
        QTest::addColumn<QString>("button");
        QTest::addColumn<std::optional<OnboardingStep>>("to");
        QTest::newRow("i'll send it later") << OnboardingStep::bringThemOver << "laterButton"
                                            << std::optional(OnboardingStep::makeItYours);
        QTest::newRow("make it yours") << OnboardingStep::welcome << "makeItYoursButton"
                                       << std::optional(OnboardingStep::makeItYours);
        QTest::newRow("done") << OnboardingStep::makeItYours << "doneButton" << std::optional<OnboardingStep>();
    }
    void eachButtonsStep()
    {
        QFETCH(OnboardingStep, from);
        QFETCH(QString, button);
        QFETCH(std::optional<OnboardingStep>, to);
        Fixture f(from);
        f.m().setMyDisplayName(QStringLiteral("Bo"));
        auto *b = f.overlay->findChild<QAbstractButton *>(button);
        QVERIFY(b);
        QVERIFY(b->isEnabled());
        b->click();
        QCOMPARE(f.m().onboarding(), to);
        QCOMPARE(f.overlay->step(), to);
    }

    // What each step holds.
    void theSteps()
    {
        Fixture f(OnboardingStep::bringThemOver);
        QVERIFY(f.overlay->bringThemOver());
        QVERIFY(!f.overlay->bringThemOver()->isCompact());
        QCOMPARE(f.overlay->laterButton()->text(), QStringLiteral("i'll send it later"));
        f.m().setOnboarding(OnboardingStep::makeItYours);
        QVERIFY(!f.overlay->bringThemOver());
        QVERIFY(f.overlay->permissionRows());
        QVERIFY(!f.overlay->permissionRows()->strip()->isVisibleTo(f.overlay.get()));
        QCOMPARE(f.overlay->doneButton()->text(), QStringLiteral("done"));
    }

    // A change of step replaces the card; the last step's end takes the dimming away.
    void changesOfStep()
    {
        Fixture f(OnboardingStep::bringThemOver);
        QPointer<GlassCard> first = f.overlay->card();
        f.m().setOnboarding(OnboardingStep::makeItYours);
        QVERIFY(!first || !first->isVisible());
        QTRY_VERIFY(!first);
        GlassCard *second = f.overlay->card();
        QVERIFY(second);
        // It comes in from a little smaller, faded.
        auto *effect = qobject_cast<AppearEffect *>(second->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->pose().scale, 0.96);
        QVERIFY(effect->progress().isMoving());

        f.m().setOnboarding(std::nullopt);
        QVERIFY(!f.overlay->card());
        QVERIFY(f.overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(f.atCorner(), f.editor);
        QTRY_VERIFY(!f.overlay->isVisible());
        QCOMPARE(f.overlay->dimming().value(), 0.0);
    }
};

QTEST_MAIN(TestOnboardingOverlay)
#include "tst_onboarding_overlay.moc"
