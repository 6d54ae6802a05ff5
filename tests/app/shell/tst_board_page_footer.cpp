// The board page's footer and its questions over a real app model: the buttons by whether the
// partner is paired, the questions' texts (an unnamed partner, a name that looks like markup),
// their roles, what "keep it as it is" and every other dismissal change (only the question), what
// each yes starts without waiting, the page left up while disconnecting, the version from a map,
// and the update check read at the press.

#include "BoardPageFixture.h"

#include "app/together/BringThemOver.h"
#include "app/together/JoinPanel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

using namespace plinket;
using namespace plinket::test;

namespace {

using Confirmation = BoardPageConfirmation;

// Searches the box's whole child tree by object name. The result is null both when no question is
// open and when the box has no such button, so check it before comparing texts or roles.
QPushButton *buttonOf(QMessageBox *box, const char *name)
{
    return box ? box->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
}

// Works like buttonOf(), but for the labels QMessageBox builds for itself, which is why
// questions() passes it Qt's own object names.
QLabel *labelOf(QMessageBox *box, const char *name)
{
    return box ? box->findChild<QLabel *>(QString::fromLatin1(name)) : nullptr;
}

} // namespace

// Lets the enum travel through data columns and QFETCH. The macro has to stand at global scope,
// and before the first use of the type as a column.
Q_DECLARE_METATYPE(BoardPageConfirmation)

class TestBoardPageFooter : public QObject {
    Q_OBJECT
private slots:
    // The last column does two jobs: text means the release button shows with exactly those words,
    // and an empty string means it is hidden. The unpaired row still has the name "Bo", so it is
    // the missing pairing that hides the button, not a missing name.
    void actionRow_data()
    {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("release"); // "" when hidden
        QTest::newRow("paired, named") << true << "Bo" << "let Bo's computers go";
        QTest::newRow("paired, no name") << true << "" << "let your person's computers go";
        QTest::newRow("not paired") << false << "Bo" << "";
    }
    void actionRow()
    {
        QFETCH(bool, paired);
        QFETCH(QString, name);
        QFETCH(QString, release);
        PageFixture f;
        // An empty cell becomes nullopt, so the unnamed rows test a partner with no name at all
        // rather than one whose name is empty. The last argument decides the pairing: a and b for
        // the paired rows, a alone for the other.
        f.connected({PartnerID::a}, SlotNames(QStringLiteral("Ada"), name.isEmpty() ? std::nullopt : std::optional(name)),
                    paired ? std::vector{PartnerID::a, PartnerID::b} : std::vector{PartnerID::a});
        f.open();
        BoardPageFooter *footer = f.column().footer();
        QVERIFY(footer->button(Confirmation::leave)->isVisible());
        QCOMPARE(footer->button(Confirmation::leave)->text(), QStringLiteral("disconnect this computer"));
        QVERIFY(footer->button(Confirmation::newLink)->isVisible());
        QCOMPARE(footer->button(Confirmation::newLink)->text(), QStringLiteral("new link"));
        // isVisible() is true only once the window itself is shown, so these checks have to come
        // after open(). In the "not paired" row the expected text is empty, so the button must be
        // hidden and its text is not compared.
        QCOMPARE(footer->button(Confirmation::release)->isVisible(), !release.isEmpty());
        if (!release.isEmpty())
            QCOMPARE(footer->button(Confirmation::release)->text(), release);
        // A button only asks.
        footer->button(Confirmation::newLink)->click();
        QCOMPARE(f.page->confirming(), std::optional(Confirmation::newLink));
        QVERIFY(f.page->confirmationBox());
        // Lets anything the click queued run before the count below. Without it a request waiting
        // in the event loop would go unnoticed.
        QCoreApplication::processEvents();
        QCOMPARE(f.requestsTo("DELETE", "/couples/c0ffee/links"), 0);
        // Takes the question down before the fixture goes out of scope.
        f.page->confirmationBox()->reject();
    }

    // An empty name must read as "your person" in both title and message. The release question
    // repeats the name in both places, so it is the one that gets the markup row.
    void questions_data()
    {
        QTest::addColumn<Confirmation>("confirmation");
        QTest::addColumn<QString>("name"); // the partner's, as the room has it
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("yes");
        QTest::newRow("leave") << Confirmation::leave << "Bo" << "disconnect this computer?"
                               << "the board keeps going for Bo. this computer can come back any time with our link."
                               << "disconnect";
        QTest::newRow("leave, unnamed") << Confirmation::leave << ""
                                        << "disconnect this computer?"
                                        << "the board keeps going for your person. this computer can come back any time "
                                           "with our link."
                                        << "disconnect";
        QTest::newRow("release") << Confirmation::release << "Bo" << "let Bo's computers go?"
                                 << "every computer of Bo's comes off the board \u2014 for an old laptop still signed in "
                                    "as them. our link still brings them back."
                                 << "let them go";
        QTest::newRow("release, unnamed") << Confirmation::release << "" << "let your person's computers go?"
                                          << "every computer of your person's comes off the board \u2014 for an old "
                                             "laptop still signed in as them. our link still brings them back."
                                          << "let them go";
        // The tag and the ampersand would both be lost if the text were read as rich text, so they
        // have to come back character for character in title and message.
        QTest::newRow("release, markup in the name") << Confirmation::release << "<b>&x"
                                                     << "let <b>&x's computers go?"
                                                     << "every computer of <b>&x's comes off the board \u2014 for an "
                                                        "old laptop still signed in as them. our link still brings "
                                                        "them back."
                                                     << "let them go";
        QTest::newRow("new link") << Confirmation::newLink << "Bo" << "make a new link?"
                                  << "the link you've sent stops working, for anyone who has it. nobody already on the "
                                     "board is affected."
                                  << "make a new link";
    }
    // Opens the question through the footer's button rather than ask(), so the link from each
    // button to its own question is covered too.
    void questions()
    {
        QFETCH(Confirmation, confirmation);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, yes);
        PageFixture f;
        f.connected({PartnerID::a, PartnerID::b},
                    SlotNames(QStringLiteral("Ada"), name.isEmpty() ? std::nullopt : std::optional(name)));
        f.open();
        f.column().footer()->button(confirmation)->click();
        QMessageBox *box = f.page->confirmationBox();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->text(), title);
        QCOMPARE(box->informativeText(), message);
        // Shown as written: a name is never read as markup.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        // These are the object names QMessageBox gives its title and informative labels. They are
        // internal to Qt, so if a Qt update renames them the check below fails although the page
        // is unchanged.
        QLabel *titleLabel = labelOf(box, "qt_msgbox_label");
        QLabel *messageLabel = labelOf(box, "qt_msgbox_informativelabel");
        QVERIFY(titleLabel && messageLabel);
        QCOMPARE(titleLabel->textFormat(), Qt::PlainText);
        // The format reported by the box does not by itself prove that the smaller text follows
        // it, so each label is asked directly.
        QCOMPARE(messageLabel->textFormat(), Qt::PlainText);
        QCOMPARE(messageLabel->text(), message);
        QPushButton *destructive = buttonOf(box, "boardPageQuestionYes");
        QPushButton *keep = buttonOf(box, "boardPageQuestionKeep");
        QVERIFY(destructive && keep);
        QCOMPARE(destructive->text(), yes);
        QCOMPARE(box->buttonRole(destructive), QMessageBox::DestructiveRole);
        QCOMPARE(keep->text(), QStringLiteral("keep it as it is"));
        // With no escape button set, QMessageBox takes a single RejectRole button as the one that
        // Escape and closing the window stand for. A second button with this role would make that
        // choice ambiguous.
        QCOMPARE(box->buttonRole(keep), QMessageBox::RejectRole);
        QCOMPARE(box->buttons().size(), 2);
        // Return does not destroy anything by accident.
        QCOMPARE(box->defaultButton(), keep);
        box->reject();
    }

    // "keep it as it is", Escape or closing the box: the question goes and nothing else changes.
    void dismissals_data()
    {
        // Three questions times three ways of dismissing give nine rows, named like "release,
        // escape".
        QTest::addColumn<Confirmation>("confirmation");
        QTest::addColumn<QString>("how");
        for (const auto &[c, tag] : {std::pair{Confirmation::leave, "leave"}, std::pair{Confirmation::release, "release"},
                                     std::pair{Confirmation::newLink, "new link"}})
            for (const char *how : {"keep", "escape", "close"})
                QTest::addRow("%s, %s", tag, how) << c << QString::fromLatin1(how);
    }
    void dismissals()
    {
        QFETCH(Confirmation, confirmation);
        QFETCH(QString, how);
        PageFixture f;
        // All three requests would succeed if they were sent. A dismissal that wrongly went ahead
        // would then really change the model instead of failing quietly.
        f.answers["DELETE /couples/c0ffee/devices/self"] = 200;
        f.answers["DELETE /couples/c0ffee/partner"] = 200;
        f.answers["DELETE /couples/c0ffee/links"] = 200;
        f.connected();
        f.open();
        f.page->ask(confirmation);
        QMessageBox *box = f.page->confirmationBox();
        QVERIFY(box);
        if (how == "keep")
            buttonOf(box, "boardPageQuestionKeep")->click();
        else if (how == "escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
        QCOMPARE(f.page->confirming(), std::nullopt);
        QVERIFY(!f.page->confirmationBox());
        // Nothing can signal that a request was not sent, so the test gives a stray one 100 ms to
        // arrive before counting. The counts would prove little without this wait.
        QTest::qWait(100);
        QCOMPARE(f.requestsTo("DELETE", "/couples/c0ffee/devices/self"), 0);
        QCOMPARE(f.requestsTo("DELETE", "/couples/c0ffee/partner"), 0);
        QCOMPARE(f.requestsTo("DELETE", "/couples/c0ffee/links"), 0);
        // The model must be as it was before the question: still signed in, still paired with b,
        // no pairing operation running or failed, and no call to close the page.
        QVERIFY(f.m().token());
        QVERIFY(f.m().presence().isPaired(PartnerID::b));
        QCOMPARE(f.m().pairing(), PairingPhase::idle());
        QCOMPARE(f.closes, 0);
    }

    // Each yes starts its operation at once; the footer stays usable; the page never closes
    // itself (the model's reset takes it away).
    void yes_data()
    {
        // The status is what the room answers to the DELETE on that path. A 500 row checks what is
        // left standing when the operation is refused.
        QTest::addColumn<Confirmation>("confirmation");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("leave") << Confirmation::leave << QByteArray("/couples/c0ffee/devices/self") << 200;
        QTest::newRow("leave, the room refuses") << Confirmation::leave << QByteArray("/couples/c0ffee/devices/self") << 500;
        QTest::newRow("release") << Confirmation::release << QByteArray("/couples/c0ffee/partner") << 200;
        QTest::newRow("release fails") << Confirmation::release << QByteArray("/couples/c0ffee/partner") << 500;
        QTest::newRow("new link fails") << Confirmation::newLink << QByteArray("/couples/c0ffee/links") << 500;
    }
    void yes()
    {
        QFETCH(Confirmation, confirmation);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        PageFixture f;
        // The key is method, space and path, as in "DELETE /couples/c0ffee/partner".
        f.answers["DELETE " + path] = status;
        f.connected();
        // The new link case needs a link to begin with, or its check that the old one survives
        // would mean nothing.
        f.withLink();
        f.open();
        f.page->ask(confirmation);
        buttonOf(f.page->confirmationBox(), "boardPageQuestionYes")->click();
        // click() runs its handlers before it returns, so the question must be gone already here,
        // before the test has waited for any request.
        QCOMPARE(f.page->confirming(), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("DELETE", path), 1, 5000);
        // Release is left out because its button depends on the pairing, which this very operation
        // may just have ended.
        for (Confirmation c : {Confirmation::leave, Confirmation::newLink})
            QVERIFY(f.column().footer()->button(c)->isEnabled());
        switch (confirmation) {
        // The rows with 200 and 500 share this branch and must end the same way, signed out and
        // with the page no longer presented.
        case Confirmation::leave:
            // The local reset follows whatever the room said.
            QTRY_VERIFY_WITH_TIMEOUT(!f.m().token(), 5000);
            QVERIFY(!f.m().isPresentingBoardPage());
            break;
        case Confirmation::release:
            if (status == 200) {
                // Only the unpairing is waited for. The release button and the share section are
                // checked straight after, so the page must have followed the model by then.
                QTRY_VERIFY_WITH_TIMEOUT(!f.m().presence().isPaired(PartnerID::b), 5000);
                QVERIFY(!f.column().footer()->button(Confirmation::release)->isVisible());
                QVERIFY(f.column().shareTitle()->isVisible());
                QVERIFY(!f.column().share()->isCompact());
            } else {
                // The sentence shows in the join panel, in place of the button.
                QTRY_COMPARE_WITH_TIMEOUT(f.m().pairing().kind, PairingPhase::Kind::failed, 5000);
                QCOMPARE(f.m().pairing().message, QStringLiteral("couldn't do that just now \u2014 try again in a moment?"));
                QVERIFY(f.column().joinPanel());
                // The panel must repeat the model's own message, so the sentence is decided in one
                // place.
                QCOMPARE(f.column().joinPanel()->message()->text(), f.m().pairing().message);
                QVERIFY(f.m().presence().isPaired(PartnerID::b));
            }
            break;
        case Confirmation::newLink:
            // The refusal shows up as a failed pairing phase, just as it does for release, and
            // brings up the join panel as well.
            QTRY_COMPARE_WITH_TIMEOUT(f.m().pairing().kind, PairingPhase::Kind::failed, 5000);
            QVERIFY(f.column().joinPanel());
            QVERIFY(f.m().boardLink()); // the old link stays
            break;
        }
        QCOMPARE(f.closes, 0);
    }

    // Disconnecting: while the room does not answer, the page stays as it was, up to five seconds.
    void disconnectingKeepsThePageUntilTheReset()
    {
        PageFixture f;
        // The server takes requests but leaves them unanswered until answerAll(), so only the time
        // limit can end the wait. Its address goes into the settings before connected().
        f.s.h.snapshots.setHolding(true);
        f.s.h.settings->setValue("serverURL", f.s.h.snapshots.url().toString());
        f.connected();
        // Has to be true beforehand, or finding it false after the reset would prove nothing.
        f.m().setPresentingBoardPage(true);
        f.open();
        f.page->ask(Confirmation::leave);
        buttonOf(f.page->confirmationBox(), "boardPageQuestionYes")->click();
        // The clock is moved only after the request has reached the server, so the time that
        // passes is time spent waiting for an answer.
        QTRY_VERIFY_WITH_TIMEOUT(f.s.h.snapshots.requestLines().contains("DELETE /couples/c0ffee/devices/self HTTP/1.1"),
                                 5000);
        // The fixture's clock is stepped by hand, so the five seconds need not really pass. At 4.9
        // everything is still in place, and another 0.2 makes 5.1, just past the limit.
        f.s.h.advance(4.9);
        QVERIFY(f.m().token());
        QVERIFY(f.m().isPresentingBoardPage());
        QVERIFY(f.page->isVisible());
        f.s.h.advance(0.2);
        QTRY_VERIFY_WITH_TIMEOUT(!f.m().token(), 5000);
        QVERIFY(!f.m().isPresentingBoardPage());
        QCOMPARE(f.closes, 0);
        // The held request is answered only now, after the reset has been seen, so the reset
        // cannot have come from the answer.
        f.s.h.snapshots.answerAll(500);
    }

    // Each part falls back on its own, the version to "0.0" and the build to "1". A value counts
    // only if it is a string: the numbers 2.1 and 14 are passed over although QVariant could
    // convert them, and null values count as missing.
    void version_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("text");
        QTest::newRow("both") << QVariantMap{{"shortVersion", "2.1"}, {"build", "14"}} << "plinket 2.1 (14)";
        QTest::newRow("none") << QVariantMap{} << "plinket 0.0 (1)";
        QTest::newRow("no build") << QVariantMap{{"shortVersion", "2.1"}} << "plinket 2.1 (1)";
        QTest::newRow("no version") << QVariantMap{{"build", "14"}} << "plinket 0.0 (14)";
        QTest::newRow("a number for the version") << QVariantMap{{"shortVersion", 2.1}, {"build", "14"}} << "plinket 0.0 (14)";
        QTest::newRow("a number for the build") << QVariantMap{{"shortVersion", "2.1"}, {"build", 14}} << "plinket 2.1 (1)";
        QTest::newRow("null values") << QVariantMap{{"shortVersion", QVariant()}, {"build", QVariant()}}
                                     << "plinket 0.0 (1)";
    }
    void version()
    {
        QFETCH(QVariantMap, info);
        QFETCH(QString, text);
        QCOMPARE(BoardPageFooter::versionText(info), text);
    }

    // The page shows this program's version and its build number.
    void versionOfThisProgram()
    {
        // This setting belongs to the whole process, so it is cleared again at the end of the
        // test. It has to be set before the page is opened, since the label is compared with it.
        QCoreApplication::setApplicationVersion(QStringLiteral("3.4.5"));
        const QVariantMap info = BoardPageFooter::applicationInfo();
        QCOMPARE(info.value("shortVersion").toString(), QStringLiteral("3.4.5"));
        // The type matters as well as the value, because versionText() ignores a build that is a
        // number and would show 1 instead.
        QVERIFY(info.value("build").typeId() == QMetaType::QString);
        QVERIFY(!info.value("build").toString().isEmpty());
        PageFixture f;
        f.connected();
        f.open();
        QCOMPARE(f.column().footer()->versionLabel()->text(), BoardPageFooter::versionText(info));
        // With no version set the key must be absent, which leads versionText() to its "0.0"
        // fallback.
        QCoreApplication::setApplicationVersion(QString());
        QVERIFY(!BoardPageFooter::applicationInfo().contains("shortVersion"));
    }

    // "·" and "check for updates" show exactly while the updater has its controller (a failed
    // start too); the press reads the updater again and asks it for a check the person started.
    void updateCheck_data()
    {
        // The "no updater" and "not started" rows look alike on the page but differ in cause: in
        // the first the page is opened without an updater, in the second it has one that was never
        // started.
        QTest::addColumn<bool>("withUpdater");
        QTest::addColumn<QString>("started"); // "", "yes", "failed"
        QTest::addColumn<bool>("shown");
        QTest::newRow("no updater") << false << "" << false;
        QTest::newRow("not started") << true << "" << false;
        QTest::newRow("started") << true << "yes" << true;
        QTest::newRow("started and failed") << true << "failed" << true;
    }
    void updateCheck()
    {
        QFETCH(bool, withUpdater);
        QFETCH(QString, started);
        QFETCH(bool, shown);
        PageFixture f;
        // The failure must be in place before start() is called, since that is the call it
        // affects.
        if (started == "failed")
            f.driver->startFailure = QStringLiteral("no updates here");
        if (!started.isEmpty()) {
            // Has to be announced before start() logs it. QtTest also fails the test if the
            // message never comes, so this checks that the failed start is reported.
            if (started == "failed")
                QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("updater did not start"));
            f.updater->start([] { return true; });
        }
        f.connected();
        f.open(QSize(1240, 820), withUpdater);
        BoardPageFooter *footer = f.column().footer();
        QCOMPARE(footer->dotLabel()->isVisible(), shown);
        QCOMPARE(footer->dotLabel()->text(), QStringLiteral("\u00B7"));
        QCOMPARE(footer->checkButton()->isVisible(), shown);
        QCOMPARE(footer->checkButton()->text(), QStringLiteral("check for updates"));
        // A hidden button cannot be pressed by a person, so the handler is called directly. It
        // must find no running updater and ask for nothing.
        if (!shown) {
            footer->checkForUpdates();
            QCOMPARE(f.driver->personChecks, 0);
            return;
        }
        footer->checkButton()->click();
        // One press gives exactly one check, and that holds for the row where the start failed
        // too.
        QCOMPARE(f.driver->personChecks, 1);
        QCOMPARE(f.closes, 0);
    }
};

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestBoardPageFooter)
#include "tst_board_page_footer.moc"
