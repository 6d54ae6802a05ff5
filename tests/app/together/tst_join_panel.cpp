// The join panel over a real app model whose room is a scripted server: what the paste button
// does with each kind of text (which join it starts, or the sentence set at once), the boxes'
// joins, the status line in each phase, and failure sentences that wrap without a lone last word.

#include "app/together/JoinPanel.h"

#include "app/model/AppModel.h"
#include "app/together/CodeBoxes.h"
#include "widgets/support/Spinner.h"
#include "fakes/ScriptedHttpServer.h"
#include "fakes/app/ShellModel.h"
#include "support/WrappedLines.h"
#include "widgets/support/GlassButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

const QString inviteId = QStringLiteral("ada~abcdefabcdefabcd");

struct Fixture {
    ScriptedHttpServer room;
    ShellModel s;
    std::unique_ptr<JoinPanel> panel;

    Fixture()
    {
        room.respond(404, R"({"error":"not_found","code":"not_found"})");
        s.h.settings->setValue("serverURL", room.url().toString());
        panel = std::make_unique<JoinPanel>(*s.m, QStringLiteral("type the six digits they read you"));
    }
    AppModel &m() { return *s.m; }
    // The room's claim once it came, or an empty target.
    HttpRequest claim()
    {
        if (!QTest::qWaitFor([&] { return !room.requests().isEmpty(); }, 5000))
            return {};
        return room.requests().constFirst();
    }
    void waitForTheEnd()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m().pairing().kind != PairingPhase::Kind::working, 5000);
    }
};

} // namespace

class TestJoinPanel : public QObject {
    Q_OBJECT
private slots:
    void pasteButton_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("target"); // the claim's path, "" for none
        QTest::addColumn<QString>("sentence"); // set at once, "" for none
        const QString claimLink = QStringLiteral("/invites/") + inviteId + QStringLiteral("/claim");
        const QString claimCode = QStringLiteral("/codes/123456/claim");
        const QString refused = JoinPanel::notALinkOrCode();
        QTest::newRow("a product link") << "https://plinket.example/for/ada?i=" + inviteId << claimLink << "";
        QTest::newRow("the room's own link") << "ROOM/for/ada?i=" + inviteId << claimLink << "";
        QTest::newRow("a code among words") << "it's 123 456 x" << claimCode << "";
        QTest::newRow("both: the link wins") << "123456 https://plinket.example/for/ada?i=" + inviteId << claimLink << "";
        QTest::newRow("other scripts' digits") << QStringLiteral("\u0661\u0662\u0663\u0664\u0665\u0666") << claimCode << "";
        QTest::newRow("neither") << "hello there" << "" << refused;
        QTest::newRow("five digits") << "12345" << "" << refused;
        QTest::newRow("81 characters with six digits") << QStringLiteral("123456") + QString(75, u'x') << "" << refused;
        QTest::newRow("empty: nothing") << "" << "" << "";
    }
    void pasteButton()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, target);
        QFETCH(QString, sentence);
        Fixture f;
        clipboard.replace(QStringLiteral("ROOM"), f.room.url().toString(QUrl::StripTrailingSlash));
        QGuiApplication::clipboard()->setText(clipboard);
        // A small capsule filled with the thread's glass, as the system's paste buttons are tinted.
        QCOMPARE(f.panel->pasteButton()->weight(), GlassButton::Weight::primary);
        QCOMPARE(f.panel->pasteButton()->controlSize(), GlassButton::ControlSize::small);
        f.panel->pasteButton()->click();
        if (!sentence.isEmpty()) {
            // At once, without a task, and nothing sent.
            QCOMPARE(f.m().pairing(), PairingPhase::failed(sentence));
            QCoreApplication::processEvents();
            QVERIFY(f.room.requests().isEmpty());
            return;
        }
        if (target.isEmpty()) {
            QCOMPARE(f.m().pairing(), PairingPhase::idle());
            QCoreApplication::processEvents();
            QVERIFY(f.room.requests().isEmpty());
            return;
        }
        // Not quietly: the phase shows the work at once.
        QCOMPARE(f.m().pairing().kind, PairingPhase::Kind::working);
        const HttpRequest claim = f.claim();
        QCOMPARE(QString::fromUtf8(claim.target), target);
        // No person chosen.
        QVERIFY(!QJsonDocument::fromJson(claim.body).object().contains(QStringLiteral("as")));
        f.waitForTheEnd();
        QCOMPARE(f.m().pairing().kind, PairingPhase::Kind::failed);
    }

    // The boxes' own joins: by the sixth digit, and by a pasted link.
    void boxesJoin()
    {
        Fixture f;
        for (const QChar c : QStringLiteral("123456"))
            QTest::keyClick(f.panel->boxes(), c.toLatin1());
        QCOMPARE(QString::fromUtf8(f.claim().target), QStringLiteral("/codes/123456/claim"));
        f.waitForTheEnd();
        Fixture g;
        g.panel->boxes()->paste(g.room.url().toString(QUrl::StripTrailingSlash) + QStringLiteral("/for/ada?i=") + inviteId);
        QCOMPARE(QString::fromUtf8(g.claim().target), QStringLiteral("/invites/") + inviteId + QStringLiteral("/claim"));
        g.waitForTheEnd();
    }

    // A panel made while a join runs shows the dimmed boxes at once.
    void madeWhileWorking()
    {
        Fixture f;
        f.m().setPairing(PairingPhase::working());
        JoinPanel panel(f.m(), QString());
        QVERIFY(panel.boxes()->isWorking());
        QCOMPARE(panel.boxes()->opacity().value(), CodeBoxes::workingOpacity);
        QVERIFY(!panel.boxes()->opacity().isMoving());
    }

    // Exactly one of spinner, sentence and paste button, by phase.
    void statusLine_data()
    {
        QTest::addColumn<PairingPhase>("phase");
        QTest::addColumn<QString>("shows");
        QTest::newRow("idle") << PairingPhase::idle() << "paste";
        QTest::newRow("working") << PairingPhase::working() << "spinner";
        QTest::newRow("failed") << PairingPhase::failed(QStringLiteral("that code didn't work. <b>check</b> it?"))
                                << "message";
        QTest::newRow("failed, three lines")
            << PairingPhase::failed(QStringLiteral("the room didn't answer in time. check this computer's connection, "
                                                   "then try the code again — it stays good for a day."))
            << "message";
        QTest::newRow("choosing") << PairingPhase::choosing(PairingClient::People{}, JoinDoor::code(QStringLiteral("123456")))
                                  << "paste";
    }
    void statusLine()
    {
        QFETCH(PairingPhase, phase);
        QFETCH(QString, shows);
        Fixture f;
        f.panel->show();
        f.m().setPairing(phase);
        QCOMPARE(f.panel->spinner()->isVisibleTo(f.panel.get()), shows == QLatin1String("spinner"));
        QCOMPARE(f.panel->message()->isVisibleTo(f.panel.get()), shows == QLatin1String("message"));
        QCOMPARE(f.panel->pasteButton()->isVisibleTo(f.panel.get()), shows == QLatin1String("paste"));
        QVERIFY(f.panel->statusLine()->minimumHeight() >= 26);
        QVERIFY(f.panel->statusLine()->isVisibleTo(f.panel.get()));
        QCOMPARE(f.panel->boxes()->isWorking(), shows == QLatin1String("spinner"));
        if (shows == QLatin1String("message")) {
            // The model's sentence as it is, never markup, wrapping at 280.
            QCOMPARE(f.panel->message()->text(), phase.message);
            QCOMPARE(f.panel->message()->textFormat(), Qt::PlainText);
            QVERIFY(f.panel->message()->wordWrap());
            QCOMPARE(f.panel->message()->maximumWidth(), 280);
            // Laid out, the whole sentence fits, however many lines it wraps to.
            f.panel->resize(f.panel->sizeHint());
            f.panel->layout()->activate();
            QLabel *message = f.panel->message();
            QVERIFY2(message->height() >= message->heightForWidth(message->width()),
                     qPrintable(QStringLiteral("%1 < %2").arg(message->height()).arg(message->heightForWidth(message->width()))));
        }
        QCOMPARE(f.panel->caption()->text(), QStringLiteral("type the six digits they read you"));
        QCOMPARE(f.panel->caption()->textFormat(), Qt::PlainText);
    }

    // The sentence wraps without leaving its last word alone on a line or starting one with a dash.
    void failureSentencesReadWell_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::newRow("digits that match nothing") << "those digits don't match a board. check them with them?";
        QTest::newRow("a code run out") << "that code didn't work \u2014 it may have run out. ask them for a new one?";
        QTest::newRow("a release that failed") << "couldn't do that just now \u2014 try again in a moment?";
        QTest::newRow("the room slow to answer")
            << "the room didn't answer in time. check this computer's connection, then try the code again \u2014 it stays "
               "good for a day.";
    }
    void failureSentencesReadWell()
    {
        QFETCH(QString, sentence);
        Fixture f;
        f.panel->show();
        f.m().setPairing(PairingPhase::failed(sentence));
        f.panel->resize(f.panel->sizeHint());
        f.panel->layout()->activate();
        QLabel *message = f.panel->message();
        const QStringList lines = wrappedLines(message);
        QVERIFY2(wrapFault(lines).isEmpty(), qPrintable(wrapFault(lines)));
        QVERIFY(message->height() >= message->heightForWidth(message->width()));
        QCOMPARE(message->text(), sentence);
    }
};

QTEST_MAIN(TestJoinPanel)
#include "tst_join_panel.moc"
