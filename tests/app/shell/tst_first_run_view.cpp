// The first-run view over a real app model whose room is a scripted server: which card shows,
// the hello page's buttons, labels and tooltip, Return in the name field, the settling line on
// the view clock, a failure and the pages' buttons, the chooser's second look at the phase and its
// line laid out whole, the join button's shadow uncut, and coming back with the link the model
// holds when the work runs.

#include "app/shell/FirstRunView.h"

#include "app/model/AppModel.h"
#include "app/shell/GlassCard.h"
#include "app/shell/NameField.h"
#include "app/shell/WorkingButton.h"
#include "app/together/ChoosePerson.h"
#include "app/together/JoinPanel.h"
#include "design/ImageProbe.h"
#include "fakes/ScriptedHttpServer.h"
#include "widgets/background/WindowBackdrop.h"
#include "fakes/app/ShellModel.h"
#include "fakes/widgets/FakeViewClock.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/GlassButton.h"

#include <QHelpEvent>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

using namespace plinket;
using namespace plinket::test;

namespace {

const BoardLink remembered{QStringLiteral("c1"), QStringLiteral("ada~abcdefabcdefabcd"),
                           QStringLiteral("https://plinket.example/for/ada?i=ada~abcdefabcdefabcd")};

struct Fixture {
    ScriptedHttpServer room;
    ShellModel s;
    FakeViewClock clock;
    std::unique_ptr<FirstRunView> view;

    Fixture()
    {
        room.respond(404, R"({"error":"not_found","code":"not_found"})");
        s.h.settings->setValue("serverURL", room.url().toString());
    }
    AppModel &m() { return *s.m; }
    FirstRunView &make()
    {
        view = std::make_unique<FirstRunView>(m(), clock);
        view->resize(1240, 820);
        view->show();
        return *view;
    }
    // The first request's target once it came, or empty when none came within `ms`.
    QString firstTarget(int ms = 3000)
    {
        if (!QTest::qWaitFor([&] { return !room.requests().isEmpty(); }, ms))
            return {};
        return QString::fromUtf8(room.requests().constFirst().target);
    }
    void waitForTheEnd() { QTRY_VERIFY_WITH_TIMEOUT(m().pairing().kind != PairingPhase::Kind::working, 5000); }
};

// Lays the view out and lets every motion of its cards end where it goes.
void settle(QWidget &view)
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    for (AnimatedValue *value : view.findChildren<AnimatedValue *>())
        value->setValue(value->target());
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The view as it paints itself, at two device pixels a point.
QImage rendered(QWidget &view)
{
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    view.render(&image);
    return image;
}

PairingClient::People people()
{
    PairingClient::People p;
    p.names[PartnerID::a] = QStringLiteral("Ada");
    p.names[PartnerID::b] = QStringLiteral("Bo");
    p.suggested = PartnerID::b;
    return p;
}

} // namespace

class TestFirstRunView : public QObject {
    Q_OBJECT
private slots:
    void precedence_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("settling");
        QTest::addColumn<bool>("choosing");
        QTest::addColumn<FirstRunView::Step>("step");
        QTest::addColumn<FirstRunView::Card>("card");
        using S = FirstRunView::Step;
        using C = FirstRunView::Card;
        QTest::newRow("locked beats everything") << true << true << true << S::join << C::locked;
        QTest::newRow("settling beats choosing") << false << true << true << S::join << C::settling;
        QTest::newRow("choosing beats the page") << false << false << true << S::join << C::chooser;
        QTest::newRow("the join page") << false << false << false << S::join << C::join;
        QTest::newRow("otherwise hello") << false << false << false << S::hello << C::hello;
        QTest::newRow("settling over hello") << false << true << false << S::hello << C::settling;
    }
    void precedence()
    {
        QFETCH(bool, locked);
        QFETCH(bool, settling);
        QFETCH(bool, choosing);
        QFETCH(FirstRunView::Step, step);
        QFETCH(FirstRunView::Card, card);
        const PairingPhase phase = choosing ? PairingPhase::choosing(people(), JoinDoor::code(QStringLiteral("123456")))
                                            : PairingPhase::failed(QStringLiteral("x"));
        QCOMPARE(FirstRunView::cardFor(locked, settling, phase, step), card);
    }

    // Five failed reads of the token: the locked card, whose "try again" reads it once more.
    void theKeyringThatDidNotOpen()
    {
        Fixture f;
        f.s.h.tokenReadFailures = 5;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("keychain read failed"));
        f.s.h.runAdvancing(f.m().restoreSession());
        QVERIFY(f.m().keychainLocked());
        FirstRunView &view = f.make();
        QCOMPARE(view.card(), FirstRunView::Card::locked);
        QStringList texts;
        for (QLabel *label : view.content()->findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("this computer's keyring didn't open")));
        QVERIFY(texts.contains(QStringLiteral("your board is still here \u2014 it just needs the keyring to say yes.")));
        QVERIFY(texts.contains(QStringLiteral("plinket")));
        QCOMPARE(view.tryAgainButton()->text(), QStringLiteral("try again"));
        view.tryAgainButton()->click();
        QTRY_VERIFY(!f.m().keychainLocked());
        QTRY_COMPARE(view.card(), FirstRunView::Card::hello);
    }

    void helloButtons_data()
    {
        QTest::addColumn<bool>("comeBack");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("working");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("primaryEnabled");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<bool>("joinEnabled");
        QTest::addColumn<bool>("insteadShown");
        QTest::addColumn<bool>("insteadEnabled");
        const QString start = QStringLiteral("start our board");
        const QString back = QStringLiteral("come back to our board");
        const QString moment = QStringLiteral("one moment\u2026");
        const QString first = QStringLiteral("your name first \u2014 it's what they'll see");
        QTest::newRow("no name") << false << "" << false << start << false << first << true << false << false;
        QTest::newRow("a blank name") << false << " \n\t" << false << start << false << first << true << false << false;
        QTest::newRow("a name") << false << "Ada" << false << start << true << "" << true << false << false;
        QTest::newRow("a name, working") << false << "Ada" << true << moment << false << "" << false << false << false;
        QTest::newRow("no name, working") << false << "" << true << moment << false << first << false << false << false;
        QTest::newRow("come back, no name") << true << "" << false << back << true << "" << true << true << false;
        QTest::newRow("come back, a name") << true << "Ada" << false << back << true << "" << true << true << true;
        QTest::newRow("come back, working") << true << "Ada" << true << moment << false << "" << false << true << false;
    }
    void helloButtons()
    {
        QFETCH(bool, comeBack);
        QFETCH(QString, name);
        QFETCH(bool, working);
        QFETCH(QString, label);
        QFETCH(bool, primaryEnabled);
        QFETCH(QString, tooltip);
        QFETCH(bool, joinEnabled);
        QFETCH(bool, insteadShown);
        QFETCH(bool, insteadEnabled);
        Fixture f;
        FirstRunView &view = f.make();
        // Set after the view is made: it follows the model.
        if (comeBack)
            f.m().setBoardLink(remembered);
        f.m().setMyDisplayName(name);
        if (working)
            f.m().setPairing(PairingPhase::working());
        QCOMPARE(view.card(), FirstRunView::Card::hello);
        QCOMPARE(view.primaryButton()->text(), label);
        QCOMPARE(view.primaryButton()->isEnabled(), primaryEnabled);
        QCOMPARE(view.primaryButton()->toolTip(), tooltip);
        QCOMPARE(view.primaryButton()->showsSpinner(), working);
        QCOMPARE(view.primaryButton()->isTurning(), working);
        QCOMPARE(view.joinButton()->text(), QStringLiteral("i have their link or code"));
        QCOMPARE(view.joinButton()->isEnabled(), joinEnabled);
        QCOMPARE(view.startInsteadButton()->isVisibleTo(&view), insteadShown);
        if (insteadShown) {
            QCOMPARE(view.startInsteadButton()->text(), QStringLiteral("start a new board instead"));
            QCOMPARE(view.startInsteadButton()->isEnabled(), insteadEnabled);
        }
        QCOMPARE(view.subtitle()->text(),
                 comeBack ? QStringLiteral("welcome back") : QStringLiteral("a window between your desk and theirs"));
        // The field stays editable while working.
        QVERIFY(view.nameField()->edit()->isEnabled());
        QVERIFY(!view.failureLabel()->isVisibleTo(&view));
    }

    // Qt shows no tooltip over a disabled widget by itself.
    void theTooltipShowsOnTheDisabledButton()
    {
        Fixture f;
        FirstRunView &view = f.make();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        WorkingButton *button = view.primaryButton();
        QVERIFY(!button->isEnabled());
        QWidget *host = button->parentWidget();
        const QPoint at = button->geometry().center();
        QHelpEvent help(QEvent::ToolTip, at, host->mapToGlobal(at));
        QApplication::sendEvent(host, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("your name first \u2014 it's what they'll see"));
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());

        // With a name there is none to show.
        f.m().setMyDisplayName(QStringLiteral("Ada"));
        QHelpEvent again(QEvent::ToolTip, at, host->mapToGlobal(at));
        QApplication::sendEvent(host, &again);
        QCoreApplication::processEvents();
        QVERIFY(!QToolTip::isVisible() || QToolTip::text().isEmpty());
    }

    void returnInTheNameField_data()
    {
        QTest::addColumn<bool>("comeBack");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target"); // "" for nothing sent
        const QString claim = QStringLiteral("/invites/") + remembered.inviteId + QStringLiteral("/claim");
        QTest::newRow("a link, no name: come back") << true << "" << claim;
        QTest::newRow("a link and a name: come back") << true << "Ada" << claim;
        QTest::newRow("a name: start") << false << "Ada" << "/couples";
        QTest::newRow("no name: nothing") << false << "" << "";
        QTest::newRow("a blank name: nothing") << false << "   " << "";
    }
    void returnInTheNameField()
    {
        QFETCH(bool, comeBack);
        QFETCH(QString, name);
        QFETCH(QString, target);
        Fixture f;
        if (comeBack)
            f.m().setBoardLink(remembered);
        FirstRunView &view = f.make();
        QLineEdit *edit = view.nameField()->edit();
        edit->setFocus();
        QTest::keyClicks(edit, name);
        // As typed: neither trimmed nor cut.
        QCOMPARE(f.m().myDisplayName(), name);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(f.firstTarget(target.isEmpty() ? 300 : 3000), target);
        if (!target.isEmpty())
            f.waitForTheEnd();
    }

    void aLongNameIsKeptWhole()
    {
        Fixture f;
        FirstRunView &view = f.make();
        const QString name = QString(300, u'a') + QStringLiteral("  ");
        QTest::keyClicks(view.nameField()->edit(), name);
        QCOMPARE(f.m().myDisplayName(), name);
        QCOMPARE(view.nameField()->edit()->text(), name);
    }

    // Qt hides a centred field's placeholder while it has the focus; this field opens focused.
    void theEmptyFieldShowsItsPlaceholderWhileFocused_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::newRow("focused") << true;
        QTest::newRow("away") << false;
    }
    void theEmptyFieldShowsItsPlaceholderWhileFocused()
    {
        QFETCH(bool, focused);
        Fixture f;
        FirstRunView &view = f.make();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QLineEdit *edit = view.nameField()->edit();
        if (focused)
            edit->setFocus();
        else
            edit->clearFocus();
        QTRY_COMPARE(edit->hasFocus(), focused);
        // Ink in the field's middle band, the caret's column left out.
        const auto inked = [edit] {
            const QImage image = edit->grab().toImage();
            int dark = 0;
            const int middle = image.width() / 2;
            for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (std::abs(x - middle) > 4 && qGray(image.pixel(x, y)) < 200 && qAlpha(image.pixel(x, y)) > 100)
                        ++dark;
            return dark;
        };
        QVERIFY2(inked() > 50, "no placeholder shows");
        const QString placeholder = edit->placeholderText();
        edit->setPlaceholderText(QString());
        QCOMPARE(inked(), 0);
        edit->setPlaceholderText(placeholder);
        // A typed name replaces it.
        QTest::keyClicks(edit, QStringLiteral("a"));
        QCOMPARE(f.m().myDisplayName(), QStringLiteral("a"));
    }

    // The settling line waits 0.6 s on the view clock.
    void settlingLine_data()
    {
        QTest::addColumn<bool>("settlingWhenShown");
        QTest::addColumn<double>("endsAfter"); // < 0: lasts
        QTest::newRow("over at 0.5 s: no line") << false << 0.5;
        QTest::newRow("lasting: the line at 0.6 s") << false << -1.0;
        QTest::newRow("settling when shown") << true << -1.0;
    }
    void settlingLine()
    {
        QFETCH(bool, settlingWhenShown);
        QFETCH(double, endsAfter);
        HeldHttpServer held;
        held.setHolding(true);
        Fixture f;
        f.s.h.settings->setValue("serverURL", held.url().toString());
        const auto beginSettling = [&] {
            // No token and never paired: the restore asks the room whether an invite waits.
            f.m().restoreSession();
            QTRY_VERIFY(f.m().isSettling());
            QTRY_COMPARE(held.held(), 1);
        };
        if (settlingWhenShown)
            beginSettling();
        FirstRunView &view = f.make();
        if (!settlingWhenShown)
            beginSettling();
        QCOMPARE(view.card(), FirstRunView::Card::settling);
        QVERIFY(view.content()->minimumHeight() >= 200);
        QVERIFY(!view.showsSettling());
        QVERIFY(!view.settlingLine()->isVisibleTo(&view));
        if (endsAfter >= 0) {
            f.clock.advance(endsAfter);
            held.answerAll(404, R"({"error":"not_found"})");
            QTRY_VERIFY(!f.m().isSettling());
            f.clock.advance(1);
            QVERIFY(!view.showsSettling());
            QCOMPARE(view.card(), FirstRunView::Card::hello);
            return;
        }
        f.clock.advance(0.59);
        QVERIFY(!view.settlingLine()->isVisibleTo(&view));
        f.clock.advance(0.01);
        QVERIFY(view.showsSettling());
        QVERIFY(view.settlingLine()->isVisibleTo(&view));
        QStringList texts;
        for (QLabel *label : view.settlingLine()->findChildren<QLabel *>())
            texts << label->text();
        QCOMPARE(texts, QStringList{QStringLiteral("finding your board\u2026")});
        held.answerAll(404, R"({"error":"not_found"})");
        QTRY_VERIFY(!f.m().isSettling());
        QVERIFY(!view.showsSettling());
        held.drain();
    }

    // A failed start shows the model's sentence; "i have their link or code" clears it, "back"
    // returns to a hello page without it.
    void aFailureAndThePages()
    {
        Fixture f;
        f.m().setMyDisplayName(QStringLiteral("Ada"));
        FirstRunView &view = f.make();
        view.primaryButton()->click();
        QCOMPARE(f.m().pairing().kind, PairingPhase::Kind::working);
        QCOMPARE(f.firstTarget(), QStringLiteral("/couples"));
        f.waitForTheEnd();
        QCOMPARE(f.m().pairing().kind, PairingPhase::Kind::failed);
        QVERIFY(view.failureLabel()->isVisibleTo(&view));
        QCOMPARE(view.failureLabel()->text(), f.m().pairing().message);
        QCOMPARE(view.failureLabel()->textFormat(), Qt::PlainText);
        QVERIFY(view.joinButton()->isEnabled());

        view.joinButton()->click();
        QCOMPARE(f.m().pairing(), PairingPhase::idle());
        QCOMPARE(view.step(), FirstRunView::Step::join);
        QCOMPARE(view.card(), FirstRunView::Card::join);
        QVERIFY(view.joinPanel());
        QCOMPARE(view.joinPanel()->caption()->text(), QStringLiteral("type their six digits, or paste the link"));
        QCOMPARE(view.backButton()->text(), QStringLiteral("back"));

        // The panel's own failure, then back.
        f.m().setPairing(PairingPhase::failed(QStringLiteral("those digits don't match a board. check them with them?")));
        QCOMPARE(view.card(), FirstRunView::Card::join);
        view.backButton()->click();
        QCOMPARE(f.m().pairing(), PairingPhase::idle());
        QCOMPARE(view.card(), FirstRunView::Card::hello);
        QVERIFY(!view.failureLabel()->isVisibleTo(&view));
    }

    // The chooser's pick looks at the phase again when it runs; cancel returns to the page that
    // showed before.
    void theChooser()
    {
        Fixture f;
        FirstRunView &view = f.make();
        view.openJoin();
        const JoinDoor door = JoinDoor::code(QStringLiteral("123456"));
        f.m().setPairing(PairingPhase::choosing(people(), door));
        QCOMPARE(view.card(), FirstRunView::Card::chooser);
        QCOMPARE(view.chooser()->firstButton()->text(), QStringLiteral("i'm Bo"));

        // Picked, but the question went before the pick ran: no join.
        view.chooser()->firstButton()->click();
        f.m().setPairing(PairingPhase::idle());
        QCOMPARE(view.card(), FirstRunView::Card::join);
        QCOMPARE(f.firstTarget(300), QString());

        // Cancel: idle, back on the join page.
        f.m().setPairing(PairingPhase::choosing(people(), door));
        view.chooser()->notNowButton()->click();
        QCOMPARE(f.m().pairing(), PairingPhase::idle());
        QCOMPARE(view.card(), FirstRunView::Card::join);

        // Picked while still asked: the same door, as the chosen person.
        f.m().setPairing(PairingPhase::choosing(people(), door));
        view.chooser()->secondButton()->click();
        QCOMPARE(f.firstTarget(), QStringLiteral("/codes/123456/claim"));
        QVERIFY(f.room.requests().constFirst().body.contains("\"a\""));
        f.waitForTheEnd();
    }

    // Coming back claims the link the model holds when the work runs.
    void comeBackReadsTheLinkWhenItRuns()
    {
        Fixture f;
        f.m().setBoardLink(remembered);
        FirstRunView &view = f.make();
        view.primaryButton()->click();
        BoardLink newer = remembered;
        newer.inviteId = QStringLiteral("bo~0123456789abcdef");
        f.m().setBoardLink(newer);
        QCOMPARE(f.firstTarget(), QStringLiteral("/invites/bo~0123456789abcdef/claim"));
        f.waitForTheEnd();
    }

    // The chooser's line wraps over as many lines as it needs, whole, 6 under the title and 16
    // over the buttons.
    void theChoosersLineIsWhole()
    {
        Fixture f;
        FirstRunView &view = f.make();
        f.m().setPairing(PairingPhase::choosing(people(), JoinDoor::code(QStringLiteral("123456"))));
        QCOMPARE(view.card(), FirstRunView::Card::chooser);
        settle(view);
        ChoosePerson *chooser = view.chooser();
        const QLabel *line = chooser->lineLabel();
        QVERIFY(line->heightForWidth(line->width()) > line->fontMetrics().lineSpacing());
        QCOMPARE(line->height(), line->heightForWidth(line->width()));
        const QRect title = chooser->titleLabel()->geometry();
        QCOMPARE(line->geometry().top() - title.bottom() - 1, 6);
        QCOMPARE(chooser->firstButton()->geometry().top() - line->geometry().bottom() - 1, 16);
        // All of it inside the card's glass.
        const QRect content = chooser->geometry();
        QVERIFY(view.glass()->glassRect().contains(content));
    }

    // The glass buttons' shadows reach past the boxes that hold them, uncut: under "i have their
    // link or code" the shadow is there and fades without a straight edge beside the capsule.
    void theJoinButtonsShadowIsWhole_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("no name yet") << "unnamed";
        QTest::newRow("working") << "working";
        QTest::newRow("failed") << "failed";
    }
    void theJoinButtonsShadowIsWhole()
    {
        QFETCH(QString, state);
        Fixture f;
        FirstRunView &view = f.make();
        if (state != QLatin1String("unnamed"))
            f.m().setMyDisplayName(QStringLiteral("Ada"));
        if (state == QLatin1String("working"))
            f.m().setPairing(PairingPhase::working());
        if (state == QLatin1String("failed"))
            f.m().setPairing(PairingPhase::failed(QStringLiteral("couldn't reach the board.")));
        settle(view);
        const QImage image = rendered(view);
        const QRectF capsule(view.joinButton()->mapTo(&view, QPoint(0, 0)), view.joinButton()->size());
        // Beside the round end, from the capsule's middle down past its bottom.
        const int step = largestStepDown(image, capsule.left() - 6, capsule.center().y(), capsule.bottom() + 16);
        QVERIFY2(step <= 4, qPrintable(QString::number(step)));
        // Under it, darker near than far.
        const QColor near = colorAt(image, {capsule.center().x(), capsule.bottom() + 4});
        const QColor far = colorAt(image, {capsule.center().x(), capsule.bottom() + 17});
        QVERIFY2(near.lightness() < far.lightness(), qPrintable(near.name() + " " + far.name()));
    }

    // Inside its window, under the menu bar, the view draws what it draws alone: the window's
    // curtains and panes land in place, none shifted by the view's offset, nothing left unpainted.
    void insideItsWindowTheViewDrawsAsAlone()
    {
        Fixture f;
        QWidget window;
        window.resize(1240, 839);
        auto *view = new FirstRunView(f.m(), f.clock, BoardEnvironment{}, &window);
        view->setGeometry(0, 19, 1240, 820);
        window.show();
        settle(*view);
        const QImage alone = rendered(*view);
        const QImage inside = rendered(window).copy(QRect(QPoint(0, 38), alone.size()));
        int differing = 0;
        for (int y = 0; y < 200; y += 2)
            for (int x = 0; x < alone.width(); x += 7)
                differing += std::abs(qGray(alone.pixel(x, y)) - qGray(inside.pixel(x, y))) > 8;
        QVERIFY2(differing == 0, qPrintable(QString::number(differing)));
    }

    // The card keeps its width at every window size, and the view asks for 620 × 560.
    void sizes()
    {
        Fixture f;
        FirstRunView &view = f.make();
        QCOMPARE(view.minimumSize(), QSize(620, 560));
        for (const QSize size : {QSize(620, 560), QSize(1600, 1000)}) {
            view.resize(size);
            QCoreApplication::processEvents();
            QCOMPARE(view.glass()->glassRect().width(), 420 + 2 * 38);
            QCOMPARE(view.glass()->geometry().center().x(), view.rect().center().x());
        }
        // The painted window lies under the card and takes no clicks.
        QCOMPARE(view.backdrop()->geometry(), view.rect());
        QVERIFY(view.backdrop()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
};

QTEST_MAIN(TestFirstRunView)
#include "tst_first_run_view.moc"
