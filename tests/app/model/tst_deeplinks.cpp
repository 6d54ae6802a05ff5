// Links from outside: what a "plinket:" link or an invite web link asks for, as written, and
// what the model does with it on an unpaired and on a paired computer.

#include "fakes/ScriptedHttpServer.h"
#include "fakes/app/ModelHarness.h"
#include "app/model/DeepLink.h"
#include "app/shell/LinkRouting.h"

#include <QTest>

using namespace plinket;
using namespace plinket::test;

using Action = DeepLink::Action;

namespace {
// Claims of an invite or a code that reached the server.
int claims(const ScriptedHttpServer &room)
{
    // The comparison gives a bool that is added as 0 or 1. Only POST requests whose target ends in
    // "/claim" count, so the GET lookups of an invite don't disturb the tests that expect zero
    // claims.
    int n = 0;
    for (const HttpRequest &request : room.requests())
        n += request.method == "POST" && request.target.endsWith("/claim");
    return n;
}
} // namespace
// QTest carries column values in a QVariant, so addColumn and QFETCH need these types registered.
// The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(DeepLink::Action)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestDeepLinks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows keep an item that is empty apart from one that is missing. An empty "code=" or "i="
    // still picks an action, while an item without "=" counts as having no value.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::optional<QString>>("noteText");
        const std::optional<QString> none;

        QTest::newRow("code") << "plinket://join?code=123456" << Action::joinCode << "123456" << none;
        // The token comes first in the link and the code is still chosen, so the order of the
        // query items doesn't decide between them.
        QTest::newRow("code wins over token") << "plinket://join?token=pk1.x.a.s&code=123456" << Action::joinCode << "123456" << none;
        // A code that is present but empty still beats the token. The link then fails later as a
        // bad code and never falls back to the token; anEmptyCodeFailsWithoutARequest follows that
        // path.
        QTest::newRow("empty code is a code") << "plinket://join?code=&token=pk1.x.a.s" << Action::joinCode << "" << none;
        QTest::newRow("code without = is absent") << "plinket://join?code&token=t" << Action::joinToken << "t" << none;
        // Only the first item named "code" is looked at. It has no value, so the 123456 behind it
        // isn't used, and without a token there is no action left.
        QTest::newRow("first code decides, even without value") << "plinket://join?code&code=123456" << Action::none << "" << none;
        QTest::newRow("token") << "plinket://join?token=pk1.c.a.s" << Action::joinToken << "pk1.c.a.s" << none;
        QTest::newRow("join without items") << "plinket://join" << Action::none << "" << none;
        // One round of decoding turns "%25" into "%", which gives "12%34". A second round would
        // read "%34" as "4" and give "124".
        QTest::newRow("value fully decoded") << "plinket://join?code=12%2534" << Action::joinCode << "12%34" << none;
        QTest::newRow("invite") << "plinket://join-invite?i=ada~k3y" << Action::joinInvite << "ada~k3y" << none;
        QTest::newRow("invite empty") << "plinket://join-invite?i=" << Action::joinInvite << "" << none;
        QTest::newRow("invite without value") << "plinket://join-invite?i" << Action::none << "" << none;
        // The text of a note goes into noteText and value stays empty. That lets a note without
        // text (nullopt) be told apart from a note with text.
        QTest::newRow("note") << "plinket://note?text=hi%20there" << Action::note << "" << std::optional<QString>("hi there");
        QTest::newRow("note without text") << "plinket://note" << Action::note << "" << none;
        // The action is matched by case as written. QUrl lower-cases a host, so a parser that took
        // the action from QUrl's host would accept this row and the next one.
        QTest::newRow("action in capitals") << "plinket://JOIN?code=123456" << Action::none << "" << none;
        QTest::newRow("note in capitals") << "plinket://Note?text=x" << Action::none << "" << none;
        QTest::newRow("scheme in capitals") << "PLINKET://join?code=123456" << Action::none << "" << none;
        // The action may also stand in the path. One slash or three after the scheme give the same
        // result as the host form, but at least one slash is needed, as the "no slash" row shows.
        QTest::newRow("path action, one slash") << "plinket:/join?code=123456" << Action::joinCode << "123456" << none;
        QTest::newRow("path action, three slashes") << "plinket:///join?code=123456" << Action::joinCode << "123456" << none;
        QTest::newRow("no slash: no action") << "plinket:join?code=123456" << Action::none << "" << none;
        QTest::newRow("other scheme") << "https://join?code=123456" << Action::none << "" << none;
        QTest::newRow("unknown action") << "plinket://open?code=123456" << Action::none << "" << none;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(Action, action);
        QFETCH(QString, value);
        QFETCH(std::optional<QString>, noteText);
        const DeepLink link = DeepLink::parse(text);
        // The enum is compared as int, so a failing row prints numbers that can be looked up in
        // DeepLink::Action.
        QCOMPARE(int(link.action), int(action));
        QCOMPARE(link.value, value);
        QCOMPARE(link.noteText, noteText);
    }

    void webLink_data()
    {
        // The id is optional for the same reason as in parse_data: "i=" gives an empty id, while a
        // bare "i" or a link that isn't an invite gives nullopt.
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("inviteId");
        const std::optional<QString> none;
        QTest::newRow("primary") << "https://plinket.example/for/ada?i=ada~k" << std::optional<QString>("ada~k");
        QTest::newRow("sub-domain") << "https://www.plinketboard.example/for/x?i=a~b" << std::optional<QString>("a~b");
        QTest::newRow("suffix without a dot") << "https://myplinket.example/for/x?i=a~b" << std::optional<QString>("a~b");
        QTest::newRow("host in capitals") << "https://PLINKET.EXAMPLE/for/x?i=a~b" << none;
        // This host is accepted because it matches the room address that webLink() passes as the
        // second argument, port included. Plain http is enough here.
        QTest::newRow("room host and port") << "http://127.0.0.1:8787/for/ada?i=a~b" << std::optional<QString>("a~b");
        QTest::newRow("empty i") << "https://plinket.example/for/x?i=" << std::optional<QString>("");
        QTest::newRow("i without value") << "https://plinket.example/for/x?i" << none;
        // The host and the "i" item are both fine in this row and the next. Only the path differs
        // from "/for/", and that alone makes the link no invite.
        QTest::newRow("download") << "https://plinket.example/download?i=a~b" << none;
        QTest::newRow("dl") << "https://plinket.example/dl/x?i=a~b" << none;
        QTest::newRow("other domain") << "https://example.org/for/x?i=a~b" << none;
    }

    void webLink()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, inviteId);
        // The second argument is the address of the configured room. The "room host and port" row
        // depends on it, so the two have to be changed together.
        QCOMPARE(inviteIdOfWebLink(text, QUrl(QStringLiteral("http://127.0.0.1:8787"))), inviteId);
    }

    void noteLinksRaiseAQuickNote()
    {
        ModelHarness h;
        AppModel &m = h.build();
        // Both links are handled in the order given. The request number counts note links and the
        // text belongs to the last one, so two links give 2 and the missing text of the second
        // replaces "hi".
        LinkRouting::open(m, {QStringLiteral("plinket://note?text=hi"), QStringLiteral("plinket://note")});
        QCOMPARE(m.quickNoteRequest(), 2);
        QCOMPARE(m.quickNoteText(), std::nullopt); // the later link had none
        // "%C3%A9" are the two UTF-8 bytes of "é". The mailto link is no note, so the number goes
        // up by one only, from 2 to 3, and the text stays that of the note.
        LinkRouting::open(m, {QStringLiteral("plinket://note?text=caf%C3%A9"), QStringLiteral("mailto:x@y")});
        QCOMPARE(m.quickNoteRequest(), 3);
        QCOMPARE(m.quickNoteText(), std::optional<QString>(QStringLiteral("café")));
    }

    void anEmptyCodeFailsWithoutARequest()
    {
        ScriptedHttpServer room;
        // A request sent by mistake would get a 500 and be recorded by the server, so the isEmpty
        // check below would catch it.
        room.respond(500, {});
        ModelHarness h;
        h.settings->setValue("serverURL", room.url().toString());
        AppModel &m = h.build();
        m.handleDeepLink(QStringLiteral("plinket://join?code=&token=pk1.c.a.s"));
        // The failure may arrive through the event loop, hence the waiting form. The requests are
        // checked only after it, when the attempt is over.
        QTRY_COMPARE(m.pairing(), PairingPhase::failed(QStringLiteral("a code is six digits.")));
        QVERIFY(room.requests().isEmpty());
        // The link also carried a token. Had the empty code been treated as missing, that token
        // would be the one looked at here.
        QVERIFY(!m.token());
    }

    void aTokenLinkInstallsWithoutTouchingThePairingScreens()
    {
        ModelHarness h;
        AppModel &m = h.build();
        // The computer is unpaired, so the link runs without a question. The token names couple c1
        // and slot b, and both are read back below from the token and from presence.
        m.handleDeepLink(QStringLiteral("plinket://join?token=") + testToken(QStringLiteral("c1"), PartnerID::b));
        QTRY_VERIFY(m.token().has_value());
        QCOMPARE(m.token()->coupleId(), QStringLiteral("c1"));
        QCOMPARE(m.presence().me, std::optional<PartnerID>(PartnerID::b));
        // Pairing, arrival and onboarding keep their resting values, which shows that installing
        // from a link doesn't pass through the steps a code or an invite would show.
        QCOMPARE(m.pairing(), PairingPhase::idle());
        QCOMPARE(m.arrival(), std::nullopt);
        QCOMPARE(m.onboarding(), std::nullopt);
        QVERIFY(!m.pendingLink());
    }

    // On a paired computer a joining link waits for a yes; nothing is claimed meanwhile.
    void joiningLinksWaitOnAPairedComputer_data()
    {
        // "web" picks the entry point, handleUniversalLink or handleDeepLink. "waits" says whether
        // the link must be held as a question.
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("web");
        QTest::addColumn<bool>("waits");
        QTest::newRow("code") << "plinket://join?code=123456" << false << true;
        QTest::newRow("invite") << "plinket://join-invite?i=ada~k" << false << true;
        QTest::newRow("web invite") << "https://plinket.example/for/ada?i=ada~k" << true << true;
        QTest::newRow("other couple's token") << "plinket://join?token=" + testToken("other", PartnerID::a) << false << true;
        // The couple is the same but the slot is a, not b, so this is a different token and would
        // change who this computer is. Only the exact token already held passes without a
        // question.
        QTest::newRow("another token of this couple") << "plinket://join?token=" + testToken("c1", PartnerID::a) << false << true;
        QTest::newRow("the token held") << "plinket://join?token=" + testToken("c1", PartnerID::b) << false << false;
        QTest::newRow("note") << "plinket://note?text=x" << false << false;
    }

    void joiningLinksWaitOnAPairedComputer()
    {
        QFETCH(QString, link);
        QFETCH(bool, web);
        QFETCH(bool, waits);
        ScriptedHttpServer room;
        // This answer also serves the invite lookup. It doesn't name a board, so the model can't
        // tell whether the invite is of its own couple and has to ask.
        room.respond(404, R"({"error":"not_found"})");
        ModelHarness h;
        h.settings->setValue("serverURL", room.url().toString());
        h.build();
        // The model must exist before its token is restored, so build() comes first. The token is
        // c1 in slot b, the one the "token held" row repeats.
        h.restoreWith(testToken(QStringLiteral("c1"), PartnerID::b));
        AppModel &m = h.model();
        // This copy is the reference for the later checks that neither waiting nor dismissing
        // changes the token.
        const auto tokenBefore = m.token();
        QVERIFY(tokenBefore);
        if (web)
            m.handleUniversalLink(link);
        else
            m.handleDeepLink(link);
        // A row with waits false would match at once in the QTRY below. Settling first gives a
        // question raised by mistake the time to show up.
        h.settle();
        // An invite link waits for the room to say which board it is of (here it cannot say).
        QTRY_COMPARE(m.pendingLink().has_value(), waits);
        // The token held and the note raise no question, so there is nothing to dismiss. The
        // checks below are for waiting links only.
        if (!waits)
            return;
        QCOMPARE(m.pairing(), PairingPhase::idle());
        QCOMPARE(m.token(), tokenBefore);
        QCOMPARE(claims(room), 0);

        // Dismissing drops the link without running it: still no claim after settling, and the
        // same token as before.
        m.dismissPendingLink();
        QVERIFY(!m.pendingLink());
        h.settle();
        QCOMPARE(claims(room), 0);
        QCOMPARE(m.token(), tokenBefore);
    }

    // An invite link of the board this computer is on (or was, while the room refuses it) runs
    // without a question: the room says which board it is of before anything is claimed. A link of
    // another board, or one the room cannot place, asks; a dead link claims and says why.
    void invitesOfThisBoardAskNothing_data()
    {
        // lookupStatus and lookupBody are the room's answer to the GET of the invite. "asks" is
        // true when the link must wait for a yes; otherwise it is claimed straight away.
        QTest::addColumn<bool>("web");
        QTest::addColumn<bool>("tokenRead"); // false: paired, the token not read back yet
        QTest::addColumn<int>("lookupStatus");
        QTest::addColumn<QByteArray>("lookupBody");
        QTest::addColumn<bool>("asks");
        QTest::newRow("this board") << false << true << 200 << QByteArray(R"({"coupleId":"c1"})") << false;
        QTest::newRow("this board, web link") << true << true << 200 << QByteArray(R"({"coupleId":"c1"})") << false;
        QTest::newRow("this board, token unread") << false << false << 200 << QByteArray(R"({"coupleId":"c1"})") << false;
        QTest::newRow("another board") << false << true << 200 << QByteArray(R"({"coupleId":"c2"})") << true;
        // The room knows the link and says it is dead, so there is no board to ask about. The
        // claim goes out and its refusal is what the user sees.
        QTest::newRow("replaced link") << false << true << 410 << QByteArray(R"({"code":"invite_expired"})") << false;
        QTest::newRow("unknown link") << true << true << 404 << QByteArray(R"({"code":"invite_not_found"})") << false;
        // The status is 404 as in the row above, but the code is "not_found" and not
        // "invite_not_found". The decision has to read the body, since the status alone can't tell
        // a dead link from a room that doesn't answer the question.
        QTest::newRow("a room that does not say") << false << true << 404 << QByteArray(R"({"code":"not_found"})") << true;
        QTest::newRow("no answer") << false << true << 500 << QByteArray("{}") << true;
    }
    void invitesOfThisBoardAskNothing()
    {
        QFETCH(bool, web);
        QFETCH(bool, tokenRead);
        QFETCH(int, lookupStatus);
        QFETCH(QByteArray, lookupBody);
        QFETCH(bool, asks);
        ScriptedHttpServer room;
        int lookups = 0;
        // The handler tells the lookup from the claim. Only a GET of exactly this invite counts as
        // a lookup and gets the row's answer; other requests fall through to the refusal below.
        room.setHandler([&](const HttpRequest &request) {
            const QList<std::pair<QByteArray, QByteArray>> json{{"content-type", "application/json"}};
            if (request.method == "GET" && request.target == "/invites/ada~abcdefabcdefabcd") {
                ++lookups;
                return HttpResponse{lookupStatus, lookupBody, json, false};
            }
            // A claim is refused in every row. After a 200 lookup it gets 410 "invite_used";
            // otherwise it repeats the lookup's answer, for example 404 with "invite_not_found".
            // That is why a link that doesn't ask ends in a failed pairing.
            return HttpResponse{lookupStatus == 200 ? 410 : lookupStatus, lookupStatus == 200 ? R"({"code":"invite_used"})" : lookupBody,
                                json, false};
        });
        ModelHarness h;
        h.settings->setValue("serverURL", room.url().toString());
        // The stored couple id marks the computer as paired while no token has been read. It must
        // be set before build() so that the model finds it at its start.
        if (!tokenRead)
            h.settings->setValue("pairedCoupleId", "c1");
        AppModel &m = h.build();
        if (tokenRead)
            h.restoreWith(testToken(QStringLiteral("c1"), PartnerID::b));
        const QString id = QStringLiteral("ada~abcdefabcdefabcd");
        if (web)
            m.handleUniversalLink(QStringLiteral("https://plinket.example/for/ada?i=") + id);
        else
            m.handleDeepLink(QStringLiteral("plinket://join-invite?i=") + id);
        // Nothing is claimed and nothing asked before the room has said which board it is.
        QCOMPARE(claims(room), 0);
        // No event loop has run since the link was handled, so the room's answer can't have been
        // processed yet. A question here would have been raised without waiting for it.
        QVERIFY(!m.pendingLink());
        // Either outcome ends the wait, so a wrong one fails on the next line at once and not by
        // timeout. The lookup must have been made exactly once.
        QTRY_VERIFY(lookups == 1 && (m.pendingLink() || m.pairing().kind == PairingPhase::Kind::failed));
        QCOMPARE(m.pendingLink().has_value(), asks);
        // While the question is open nothing may be claimed, even after settling, and pairing
        // stays idle.
        if (asks) {
            h.settle();
            QCOMPARE(claims(room), 0);
            QCOMPARE(m.pairing(), PairingPhase::idle());
            return;
        }
        // One claim was sent without a question, and the scripted refusal turned it into the
        // failed phase.
        QCOMPARE(claims(room), 1);
        QVERIFY(m.pairing().kind == PairingPhase::Kind::failed);
    }

    // A link that waits for the room's word gives way to a newer joining link meanwhile: only the
    // newer one is asked about, and the older does nothing once the room answers, also when it
    // turns out to be a link of this board.
    void aNewerLinkWinsOverOneTheRoomWasAskedAbout_data()
    {
        QTest::addColumn<QString>("board"); // the older link's, as the room says
        QTest::newRow("another board") << "c2";
        QTest::newRow("this board") << "c1";
    }
    void aNewerLinkWinsOverOneTheRoomWasAskedAbout()
    {
        QFETCH(QString, board);
        ScriptedHttpServer room;
        room.setHandler([board](const HttpRequest &request) {
            // Only the first invite, "ada~", gets the board of the row. Other targets are answered
            // with c2, so the "bo~" invite further down belongs to another board in both rows.
            const QString of = request.target.startsWith("/invites/ada~") ? board : QStringLiteral("c2");
            return HttpResponse{200, QStringLiteral(R"({"coupleId":"%1"})").arg(of).toUtf8(),
                                {{"content-type", "application/json"}}, false};
        });
        ModelHarness h;
        h.settings->setValue("serverURL", room.url().toString());
        AppModel &m = h.build();
        h.restoreWith(testToken(QStringLiteral("c1"), PartnerID::b));
        m.handleDeepLink(QStringLiteral("plinket://join-invite?i=ada~abcdefabcdefabcd"));
        // A token names its couple itself, here c3, so this link needs no lookup and can be asked
        // about at once.
        const QString token = QStringLiteral("plinket://join?token=") + testToken(QStringLiteral("c3"), PartnerID::a);
        m.handleDeepLink(token);
        // The plain QVERIFY is deliberate in its effect: the question must be there as soon as
        // handleDeepLink returns, before the older link's answer can come in.
        QVERIFY(m.pendingLink());
        QCOMPARE(m.pendingLink()->text, token);
        // The room's answer (another board) comes after the newer link: it asks nothing more.
        const auto lookups = [&room] {
            int n = 0;
            for (const HttpRequest &request : room.requests())
                n += request.method == "GET" && request.target.startsWith("/invites/");
            return n;
        };
        // The server counts a request when it receives it, which is before the model has handled
        // the reply. The wait and settle that follow let that reply arrive, so a late question or
        // claim would show.
        QTRY_COMPARE(lookups(), 1);
        QTest::qWait(200);
        h.settle();
        QCOMPARE(m.pendingLink()->text, token);
        QCOMPARE(claims(room), 0);
        QCOMPARE(m.pairing(), PairingPhase::idle());
        QCOMPARE(m.token()->coupleId(), QStringLiteral("c1"));

        // A link that moves nothing (a quick note) meanwhile leaves the question to come.
        m.dismissPendingLink();
        const QString invite = QStringLiteral("plinket://join-invite?i=bo~abcdefabcdefabcd");
        // The invite's lookup is under way when the note link comes in. The note isn't a joining
        // link and must not cancel it, so the question about the invite still appears.
        m.handleDeepLink(invite);
        m.handleDeepLink(QStringLiteral("plinket://note?text=hi"));
        QTRY_VERIFY(m.pendingLink().has_value());
        QCOMPARE(m.pendingLink()->text, invite);
    }

    void aPairedComputerThatHasNotReadItsTokenYetAsksToo()
    {
        ModelHarness h;
        // Only the couple id is stored and no token is restored, so the model has to count as
        // paired on the strength of this setting.
        h.settings->setValue("pairedCoupleId", "c1");
        AppModel &m = h.build();
        QVERIFY(!m.token());
        m.handleDeepLink(QStringLiteral("plinket://join?token=") + testToken(QStringLiteral("evil"), PartnerID::a));
        h.settle();
        // The missing token alone would look like an unpaired computer, where a token link
        // installs at once. Here it must wait, and the token stays unset.
        QVERIFY(m.pendingLink());
        QVERIFY(!m.token());
        // A newer joining link replaces the waiting one; confirming runs that one.
        m.handleDeepLink(QStringLiteral("plinket://join?token=") + testToken(QStringLiteral("mine"), PartnerID::b));
        // The question now holds the link for "mine". Confirming installs that token even though
        // the stored couple is c1, and clears the question.
        m.confirmPendingLink();
        QTRY_VERIFY(m.token().has_value());
        QCOMPARE(m.token()->coupleId(), QStringLiteral("mine"));
        QVERIFY(!m.pendingLink());
    }

    void linksAreDescribedWithoutTheirSecrets_data()
    {
        // The expected words are fixed kinds, so the code, token, invite id or note text of a link
        // doesn't appear in its description.
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("said");
        QTest::newRow("code") << "plinket://join?code=123456" << "join";
        QTest::newRow("token") << "plinket://join?token=pk1.c.a.secret" << "join";
        QTest::newRow("invite") << "plinket://join-invite?i=ada~k" << "join-invite";
        QTest::newRow("note") << "plinket://note?text=private" << "note";
        QTest::newRow("web") << "https://plinket.example/for/a?i=a~k" << "web link";
        QTest::newRow("other") << "ftp://x" << "other";
        // The action is matched by case here as in parse(), so "JOIN" is described as "other" and
        // not as "join".
        QTest::newRow("unknown action") << "plinket://JOIN?code=1" << "other";
    }

    void linksAreDescribedWithoutTheirSecrets()
    {
        QFETCH(QString, link);
        QFETCH(QString, said);
        QCOMPARE(LinkRouting::describe(link), said);
    }
};

// QTEST_MAIN supplies main() with an application object, which the waiting checks need for their
// event loop. The moc output is included after it because the Q_OBJECT class is defined in this
// .cpp.
QTEST_MAIN(TestDeepLinks)
#include "tst_deeplinks.moc"
