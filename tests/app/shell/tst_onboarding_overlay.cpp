// The onboarding overlay over a stand-in editor: clicks pass with no step and are taken with one,
// the card's widths, the name field's focus on the welcome step, a blank name, the welcome's
// title, each button's step, a change of step replacing the card, a card at rest drawing its
// buttons, the card's glass frosting what lies under it, the badge's room for its rings, and the
// steps' sentences wrapping well.

#include "app/shell/OnboardingOverlay.h"

#include "app/model/AppModel.h"
#include "app/shell/Appear.h"
#include "app/shell/GlassCard.h"
#include "app/shell/NameField.h"
#include "app/together/BringThemOver.h"
#include "app/together/PermissionRows.h"
#include "app/together/TogetherBadge.h"
#include "design/ImageProbe.h"
#include "fakes/ScriptedHttpServer.h"
#include "fakes/app/ShellModel.h"
#include "fakes/widgets/FakeViewClock.h"
#include "support/WrappedLines.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/GlassButton.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// A window with a button standing for the editor, and the overlay over all of it.
// Black and white stripes, 6 wide: sharp wherever they show unblurred.
class Stripes final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (int x = 0; x < width(); x += 6)
            p.fillRect(QRect(x, 0, 6, height()), (x / 6) % 2 ? Qt::black : Qt::white);
    }
};

// Every motion of the overlay where it ends, and the effects that carried them gone.
void settle(QWidget &overlay)
{
    for (AnimatedValue *value : overlay.findChildren<AnimatedValue *>())
        value->setValue(value->target());
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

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

    // The card is panel glass: what lies under the overlay shows through it blurred, not sharp.
    // Black and white stripes under it read as stripes beside the card and as one even tint on it.
    void theCardFrostsWhatLiesUnder_data()
    {
        QTest::addColumn<OnboardingStep>("step");
        QTest::newRow("bringThemOver") << OnboardingStep::bringThemOver;
        QTest::newRow("welcome") << OnboardingStep::welcome;
        QTest::newRow("makeItYours") << OnboardingStep::makeItYours;
    }
    void theCardFrostsWhatLiesUnder()
    {
        QFETCH(OnboardingStep, step);
        Fixture f;
        auto *stripes = new Stripes(&f.window);
        stripes->setGeometry(f.window.rect());
        stripes->stackUnder(f.overlay.get());
        stripes->show();
        f.m().setOnboarding(step);
        settle(*f.overlay);
        QImage image(f.window.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        f.window.render(&image);
        const QRect glass = f.overlay->card()->glassRect().translated(f.overlay->card()->pos());
        // Along a line in the card's top padding, and the same line's width above the card.
        const auto largestNeighbourDifference = [&](qreal y) {
            int most = 0;
            QColor last = colorAt(image, {glass.left() + 40.0, y});
            for (qreal x = glass.left() + 40.5; x < glass.right() - 40; x += 0.5) {
                const QColor here = colorAt(image, {x, y});
                most = std::max({most, qAbs(here.red() - last.red()), qAbs(here.green() - last.green()),
                                 qAbs(here.blue() - last.blue())});
                last = here;
            }
            return most;
        };
        QVERIFY(largestNeighbourDifference(glass.top() - 60) > 100);
        const int onTheCard = largestNeighbourDifference(glass.top() + 12);
        QVERIFY2(onTheCard <= 6, qPrintable(QString::number(onTheCard)));
    }

    // The badge is laid out with room for its faces' white rings, their shadows and the
    // partner's dot, which reach past the two circles.
    void theBadgeHasRoomForItsRings()
    {
        Fixture f;
        f.s.roster({PartnerID::a, PartnerID::b}, SlotNames(QStringLiteral("Ada"), QStringLiteral("Bo")));
        f.m().setOnboarding(OnboardingStep::welcome);
        TogetherBadge *badge = f.overlay->badge();
        QVERIFY(badge->look().partner.showsPresence);
        badge->parentWidget()->layout()->activate();
        const qreal size = badge->faceSize();
        const auto [mine, partner] = TogetherBadge::circles(QRectF(badge->rect()), size);
        const qreal reach = PersonFace::outsideMargin(size);
        const QRectF painted = mine.united(partner).adjusted(-reach, -reach, reach, reach);
        QVERIFY2(QRectF(badge->rect()).contains(painted),
                 qPrintable(QStringLiteral("%1×%2 for %3×%4").arg(badge->width()).arg(badge->height())
                                .arg(painted.width()).arg(painted.height())));
        QVERIFY(painted.contains(PersonFace::dotRect(partner).adjusted(-PersonFace::dotRingWidth(size) / 2, 0, PersonFace::dotRingWidth(size) / 2, PersonFace::dotRingWidth(size) / 2)));
        // Centred over the title as before.
        QCOMPARE(badge->geometry().center().x(), badge->parentWidget()->rect().center().x());
    }

    // The steps' sentences wrap without a lone last word or a line that starts with a dash.
    void theSentencesReadWell_data()
    {
        QTest::addColumn<OnboardingStep>("step");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("bring them over") << OnboardingStep::bringThemOver << OnboardingOverlay::bringLine();
        QTest::newRow("welcome") << OnboardingStep::welcome << OnboardingOverlay::welcomeLine();
        QTest::newRow("make it yours") << OnboardingStep::makeItYours << OnboardingOverlay::makeItYoursLine();
    }
    void theSentencesReadWell()
    {
        QFETCH(OnboardingStep, step);
        QFETCH(QString, sentence);
        Fixture f(step);
        QLabel *label = nullptr;
        for (QLabel *l : f.overlay->card()->findChildren<QLabel *>())
            if (l->text() == sentence)
                label = l;
        QVERIFY(label);
        const QStringList lines = wrappedLines(label);
        QVERIFY(lines.size() > 1);
        QVERIFY2(wrapFault(lines).isEmpty(), qPrintable(wrapFault(lines)));
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
    }

    // A card whose motion has just ended wears its effect until the next turn. Through it, its
    // buttons' own effects draw as they do once it is gone, and no painter is refused a device.
    void aCardAtRestDrawsItsButtons()
    {
        Fixture f(OnboardingStep::bringThemOver);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QPainter|Painter not active")));
        f.m().setOnboarding(OnboardingStep::makeItYours);
        GlassCard *card = f.overlay->card();
        QVERIFY(card);
        QVERIFY(!card->findChildren<GlassButton *>().isEmpty());
        auto *effect = qobject_cast<AppearEffect *>(card->graphicsEffect());
        QVERIFY(effect);
        effect->progress().setValue(1);
        QCOMPARE(card->graphicsEffect(), effect);
        const QImage through = card->grab().toImage();
        QTRY_COMPARE(card->graphicsEffect(), nullptr);
        const QImage plain = card->grab().toImage();
        QCOMPARE(through.size(), plain.size());
        // Where the buttons stand (the card's corners differ: a grab fills what an effect leaves clear).
        for (GlassButton *button : card->findChildren<GlassButton *>()) {
            const QRect where(button->mapTo(card, QPoint(0, 0)), button->size());
            QCOMPARE(differingPixels(through.copy(where), plain.copy(where), 1), 0);
        }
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
