// The pairing flows of the model against a scripted room: joining by code and link, adopting
// replies, starting a board, the invite link and the share text, codes, leaving, letting the
// partner go, the first-run handoff and faces.

#include "fakes/ScriptedHttpServer.h"
#include "fakes/platform/FakeContactCards.h"
#include "fakes/app/ModelHarness.h"
#include "fakes/app/PictureFixtures.h"
#include "app/editor/PresencePill.h"
#include "app/services/KeychainStore.h"
#include "app/together/TogetherBadge.h"

#include <QImageWriter>
#include <QMetaMethod>
#include <QTest>

using namespace plinket;
using namespace plinket::test;
using Failure = PairingClient::Failure;

// Lets an optional code be a column of the shareMessage table.
Q_DECLARE_METATYPE(std::optional<ShareCode>)

namespace {

// The sentence for failures that have none of their own, here a token that does not parse and a
// token that could not be saved.
const QString general = QStringLiteral("that didn't work just then. try again in a moment?");

HttpResponse json(int status, const QByteArray &body)
{
    return HttpResponse{status, body, {{"content-type", "application/json"}}, false};
}

// Builds the room's answer to a successful claim. The values are put in as they are, without
// escaping, so they must not contain quotes or backslashes. One arg() call fills the five places
// together, so a percent sign inside a value is not taken for a place.
QByteArray joinedReply(const QString &token, const QString &coupleId, const QString &partnerName, const char *slot,
                       const char *status)
{
    return QStringLiteral(R"({"token":"%1","coupleId":"%2","partnerName":"%3","slot":"%4","status":"%5"})")
        .arg(token, coupleId, partnerName, QLatin1String(slot), QLatin1String(status))
        .toUtf8();
}

// One model on a scripted room whose answers the test sets per request.
struct Fixture {
    // Declared before the harness and so destroyed after it: the server is still there while the
    // model goes away.
    ScriptedHttpServer room;
    ModelHarness h;
    // Each phase the model announces, in order. This shows passing phases such as working, which
    // are over by the time a join has returned.
    QList<PairingPhase> phases;

    // `contacts`: the address book, none for the model's own null one.
    explicit Fixture(std::shared_ptr<ContactCard> contacts = {})
    {
        // The address book and the server's address have to be in place before build(), because
        // the model is made there.
        h.contacts = std::move(contacts);
        // The answer for a test that sets no other: the room knows nothing.
        room.respond(404, R"({"error":"not_found","code":"not_found"})");
        h.settings->setValue("serverURL", room.url().toString());
        h.build();
        QObject::connect(&h.model(), &AppModel::pairingChanged, [this] { phases << h.model().pairing(); });
    }
    AppModel &m() { return h.model(); }
    // Lists the paths asked for with one method, POST unless told otherwise, so that other traffic
    // does not disturb the counts.
    QList<QByteArray> targets(const QByteArray &method = "POST") const
    {
        QList<QByteArray> list;
        for (const HttpRequest &r : room.requests())
            if (r.method == method)
                list << r.target;
        return list;
    }
    template <typename T>
    T run(QCoro::Task<T> task)
    {
        // Runs a task to its end while the harness advances the clock, and hands back its value.
        // The result is shared between this function and the coroutine. If the task did not
        // finish, value() throws instead of returning a made-up result.
        auto result = std::make_shared<std::optional<T>>();
        // The lambda captures nothing and takes what it needs as parameters. Parameters are kept
        // in the coroutine's frame, whereas captures would vanish with the temporary lambda.
        h.runAdvancing([](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> r) -> QCoro::Task<void> {
            *r = co_await t;
        }(std::move(task), result));
        return result->value();
    }
    void run(QCoro::Task<void> task) { h.runAdvancing(std::move(task)); }
};

QByteArray png()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return encoded(image, "PNG");
}

// The room's names: the partner is Ada, this computer's person Bo.
SlotNames roomNames(const AppModel &m)
{
    // The slots are read from the model at the moment of the call. With this computer in slot b,
    // Ada is put in a and Bo in b; after a change of slot a new call is needed.
    SlotNames names;
    names.set(m.partner(), QStringLiteral("Ada"));
    names.set(m.mySlot(), QStringLiteral("Bo"));
    return names;
}

} // namespace

// Every signal of the model is a moment at which a view may read it: there, what the pill, its
// face and the corner's badge are given for the partner is looked at.
class PartnerWatch : public QObject {
    Q_OBJECT
public:
    explicit PartnerWatch(AppModel &model) : m_model(model)
    {
        // Looked up by name because the signals are connected through their meta objects. look()
        // takes no arguments, so it fits signals with whatever arguments they have.
        const QMetaMethod look = staticMetaObject.method(staticMetaObject.indexOfSlot("look()"));
        const QMetaObject &meta = AppModel::staticMetaObject;
        // Starting at methodOffset() leaves out what AppModel inherits. QObject's own destroyed
        // signal in particular would call look() on a model that is being torn down.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            if (meta.method(i).methodType() == QMetaMethod::Signal)
                connect(&model, meta.method(i), this, look);
        }
    }

    // The model's face setter: the only picture in these tests is this computer's own.
    void setFace(const std::optional<QImage> &face, PartnerID slot)
    {
        // Keeps whether the slot has a picture, not the picture, and then looks at once, since
        // setting a face is a moment of its own and comes without a signal.
        ownFace[slot] = face.has_value();
        look();
    }

    // Counts the looks, so the test can tell "nothing wrong was seen" from "nothing was looked
    // at".
    int looks = 0;
    // "signal: the pill's line" for every moment that named or pictured this computer's own person
    // as the partner.
    QStringList ownAsPartner;
    // Slot to whether this computer's own picture is kept there. An entry of false means the
    // picture was taken away.
    std::map<PartnerID, bool> ownFace;

public Q_SLOTS:
    void look()
    {
        ++looks;
        const QString mine = m_model.myDisplayName().trimmed();
        // A name is this person's own if it is "you" or matches the typed name without regard to
        // case. An empty typed name is ruled out first, because isSameName treats two blank names
        // as equal and an unnamed partner would then look like oneself.
        const auto isOwn = [&](const QString &name) {
            return name == QLatin1String("you") || (!mine.isEmpty() && AppModel::isSameName(name, mine));
        };
        const PresencePill::Inputs pill = PresencePill::inputsOf(m_model, false);
        const QString face = PresencePill::faceOf(m_model, nullptr).name;
        const QString badge = TogetherBadge::lookOf(m_model, nullptr, 28).partner.name;
        // The address book in this test holds just the Me card, so a picture in the partner's slot
        // is the wrong person's.
        const auto pictured = ownFace.find(m_model.partner());
        const bool ownPicture = pictured != ownFace.end() && pictured->second;
        if (isOwn(pill.partnerName) || isOwn(face) || isOwn(badge) || ownPicture) {
            // The index is negative when look() was not called by a signal, which is the case when
            // setFace() calls it.
            const int signal = senderSignalIndex();
            const QString moment = signal < 0 ? QStringLiteral("a face")
                                              : QString::fromLatin1(m_model.metaObject()->method(signal).name());
            ownAsPartner << moment + QStringLiteral(": ") + PresencePill::lineFor(pill) +
                                (ownPicture ? QStringLiteral(" (own picture)") : QString());
        }
    }

private:
    AppModel &m_model;
};

class TestAppModelPairing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void codesAreNormalisedBeforeTheyAreClaimed_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("claimed"); // empty: no request
        // Spaces and the hyphen are dropped, which leaves 123456. The row of seven digits keeps
        // its first six, and with five there is nothing to claim.
        QTest::newRow("spaces and hyphen") << "12 3-456" << QByteArray("/codes/123456/claim");
        QTest::newRow("seven digits") << "1234567" << QByteArray("/codes/123456/claim");
        QTest::newRow("five digits") << "12345" << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
    }

    void codesAreNormalisedBeforeTheyAreClaimed()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, claimed);
        Fixture f;
        // The claim is refused in both cases, so the rows differ in whether the room is asked at
        // all.
        f.room.respond(404, R"({"code":"code_not_found"})");
        QVERIFY(!f.run(f.m().join(JoinDoor::code(typed), std::nullopt, false)));
        if (claimed.isEmpty()) {
            QVERIFY(f.targets().isEmpty());
            // A code that is too short fails at once: the phase does not pass through working, and
            // no request goes out.
            QCOMPARE(f.phases, QList<PairingPhase>{PairingPhase::failed("a code is six digits.")});
        } else {
            QCOMPARE(f.targets(), QList<QByteArray>{claimed});
            QCOMPARE(f.phases, (QList<PairingPhase>{PairingPhase::working(),
                                                    PairingPhase::failed(Failure::of(Failure::Kind::codeNotFound).errorDescription())}));
        }
    }

    void failedRepliesBecomeTheirSentence_data()
    {
        QTest::addColumn<bool>("linkDoor");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // The first two rows get the same status and body. The door decides the sentence: a link
        // that is not found is worded differently from a code.
        QTest::newRow("not_found for a link") << true << 404 << QByteArray(R"({"code":"not_found"})")
                                              << Failure::of(Failure::Kind::linkNotFound).errorDescription();
        QTest::newRow("not_found for a code") << false << 404 << QByteArray(R"({"code":"not_found"})")
                                              << Failure::of(Failure::Kind::codeNotFound).errorDescription();
        // A success that cannot be read is reported as a server failure with its own status, 200.
        QTest::newRow("undecodable success") << true << 200 << QByteArray("{nope")
                                             << Failure::server(200).errorDescription();
        // The reply itself is well formed; it fails later, when the model tries to take the token.
        QTest::newRow("a token that does not parse") << true << 200
                                                     << joinedReply("not-a-token", "c1", "", "b", "joined") << general;
    }

    void failedRepliesBecomeTheirSentence()
    {
        QFETCH(bool, linkDoor);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        Fixture f;
        f.room.setHandler([=](const HttpRequest &) { return json(status, body); });
        const JoinDoor door = linkDoor ? JoinDoor::link("ada~k") : JoinDoor::code("123456");
        QVERIFY(!f.run(f.m().join(door, std::nullopt, false)));
        QCOMPARE(f.m().pairing().kind, PairingPhase::Kind::failed);
        QCOMPARE(f.m().pairing().message, message);
        // A failed join must leave nothing behind, neither in memory nor in the secret store.
        QVERIFY(!f.m().token());
        QVERIFY(!f.h.secrets->items.contains("joinToken"));
    }

    void bothPlacesTakenAsksWhichOneAndRepeatsTheClaimWithTheSlot()
    {
        Fixture f;
        // Answers by the body of the claim: naming slot b succeeds, a claim without a slot is told
        // that both places are taken.
        f.room.setHandler([](const HttpRequest &r) {
            if (r.body.contains("\"as\":\"b\""))
                return json(200, joinedReply(testToken("c1", PartnerID::b), "c1", "Ada", "b", "rejoined"));
            return json(409, R"({"code":"choose_person","names":{"a":"Ada","b":"Bo"},"suggested":"b"})");
        });
        const JoinDoor door = JoinDoor::link("ada~k");
        QVERIFY(!f.run(f.m().join(door, std::nullopt, false)));
        PairingClient::People people;
        people.names = {{PartnerID::a, "Ada"}, {PartnerID::b, "Bo"}};
        people.suggested = PartnerID::b;
        // The phase carries the door along with the names, so the claim can be repeated without
        // asking for the link again.
        QCOMPARE(f.m().pairing(), PairingPhase::choosing(people, door));

        // The door comes out of the phase itself, as a view offering the choice would use it.
        QVERIFY(f.run(f.m().join(f.m().pairing().door.value(), PartnerID::b, false)));
        QCOMPARE(f.m().pairing(), PairingPhase::idle());
        QVERIFY(f.m().token()->partner() == PartnerID::b);
        // A rejoin on a new computer does not start the welcome.
        QCOMPARE(f.m().onboarding(), std::nullopt);
        QCOMPARE(f.m().partnerNames().at(PartnerID::a), QStringLiteral("Ada"));
    }

    // A computer that joins (or was on a board, or leaves one) changes its slot; whatever the order
    // in which the slot, the room's messages and the names come, no view is ever given this
    // computer's own person as the partner.
    void thePartnerIsNeverThisComputersOwnPerson_data()
    {
        QTest::addColumn<QString>("myName"); // typed before anything else
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("partnerAtEnd"); // the pill's name for the partner at the end
        const QString ada = QStringLiteral("Ada");
        // The steps are small commands read by the test below. "was" restores a token of another
        // couple, "join" claims a place on the new board, and the others deliver a message of the
        // room or leave. Their order is the point of each row.
        QTest::newRow("nameless, chooses b; welcome, roster, presence")
            << QString() << QStringList{"join b", "welcome", "roster", "presence"} << ada;
        QTest::newRow("named, chooses b; roster before names before welcome")
            << "Bo" << QStringList{"join b", "roster", "names", "welcome"} << ada;
        QTest::newRow("nameless, chooses b; the partner's presence before any names")
            << QString() << QStringList{"join b", "presence", "roster", "names"} << ada;
        QTest::newRow("named, chooses a; welcome") << "Bo" << QStringList{"join a", "welcome"} << ada;
        QTest::newRow("b of another board, its welcome before choosing a")
            << "Bo" << QStringList{"was b", "welcome", "join a", "names"} << ada;
        QTest::newRow("a of another board, chooses b; names before the welcome")
            << QString() << QStringList{"was a", "names", "join b", "names", "welcome"} << ada;
        QTest::newRow("launching as b; names") << QString() << QStringList{"was b", "names"} << ada;
        // After leaving there is no partner to name, so the pill falls back to its general
        // wording.
        QTest::newRow("chooses b, then leaves")
            << "Bo" << QStringList{"join b", "welcome", "leave"} << QStringLiteral("your person");
    }

    void thePartnerIsNeverThisComputersOwnPerson()
    {
        QFETCH(QString, myName);
        QFETCH(QStringList, steps);
        QFETCH(QString, partnerAtEnd);
        auto contacts = std::make_shared<FakeContactCards>();
        // This person's own card has a picture. It sits in slot a at launch and has to move when
        // the model takes slot b, or the partner in a would wear it.
        contacts->me = ContactCard::Card{"1", "Bo", png()};
        Fixture f(contacts);
        AppModel &m = f.m();
        // Requests other than a claim get a 404. A claim that names a slot is answered with a
        // token for that slot, and one without a slot is asked to choose.
        f.room.setHandler([](const HttpRequest &r) {
            if (!r.target.endsWith("/claim"))
                return json(404, R"({"code":"not_found"})");
            for (const char *slot : {"a", "b"}) {
                if (r.body.contains(QStringLiteral("\"as\":\"%1\"").arg(QLatin1String(slot)).toUtf8()))
                    return json(200, joinedReply(testToken("c1", *enumFromString<PartnerID>(QString::fromLatin1(slot))),
                                                 "c1", "Ada", slot, "rejoined"));
            }
            return json(409, R"({"code":"choose_person","names":{"a":"Ada","b":"Bo"},"suggested":"b"})");
        });
        PartnerWatch watch(m);
        // The watch stands in for the view that shows the faces, so each picture set or removed is
        // followed by a look.
        m.setFaceSetter([&](const std::optional<QImage> &face, PartnerID slot) { watch.setFace(face, slot); });
        m.refreshFaces(); // as at launch
        // An unpaired model counts itself as slot a, so its own picture is there before the first
        // step.
        QCOMPARE(watch.ownFace, (std::map<PartnerID, bool>{{PartnerID::a, true}}));
        m.setMyDisplayName(myName);
        for (const QString &step : steps) {
            const QStringList words = step.split(QLatin1Char(' '));
            if (words.first() == QLatin1String("was")) {
                f.h.restoreWith(testToken("c0", *enumFromString<PartnerID>(words.last())));
            } else if (words.first() == QLatin1String("join")) {
                const JoinDoor door = JoinDoor::link("ada~k");
                // Joining takes two calls, as for a person: the first ends in the choice, the
                // second names the slot.
                QVERIFY(!f.run(m.join(door, std::nullopt, false)));
                QCOMPARE(m.pairing().kind, PairingPhase::Kind::choosing);
                QVERIFY(f.run(m.join(door, enumFromString<PartnerID>(words.last()), false)));
            } else if (step == QLatin1String("welcome")) {
                ServerMessage::Welcome welcome;
                welcome.roster = {PartnerID::a, PartnerID::b};
                // Built now, not before the loop, because an earlier step may have changed the
                // model's slot.
                welcome.names = roomNames(m);
                f.h.deliver(welcome);
            } else if (step == QLatin1String("roster")) {
                // This roster carries no names, so the model knows who is paired but not what they
                // are called. The "names" step sends the same roster with them.
                f.h.deliver(ServerMessage::Roster{{PartnerID::a, PartnerID::b}, {}, {PartnerID::a, PartnerID::b}});
            } else if (step == QLatin1String("names")) {
                f.h.deliver(ServerMessage::Roster{{PartnerID::a, PartnerID::b}, roomNames(m), {PartnerID::a, PartnerID::b}});
            } else if (step == QLatin1String("presence")) {
                Here here;
                here.label = QStringLiteral("lisbon");
                // Presence comes from the slot the model takes for the partner's at this moment.
                f.h.deliver(ServerMessage::Presence{m.partner(), std::nullopt, here, Activity::idle});
            } else if (step == QLatin1String("leave")) {
                f.run(m.leaveBoard());
            } else {
                // A misspelt step would otherwise be skipped and its row would pass without
                // testing it.
                QFAIL(qPrintable(step));
            }
        }
        // An empty list below proves something only if there were moments to look at.
        QVERIFY(watch.looks > 0);
        QVERIFY2(watch.ownAsPartner.isEmpty(), qPrintable(watch.ownAsPartner.join(QStringLiteral(" | "))));
        QCOMPARE(PresencePill::inputsOf(m, false).partnerName, partnerAtEnd);
    }

    void aFirstJoinWelcomesAndRemembersTheLinkWithTheRoomsOrigin()
    {
        Fixture f;
        f.room.setHandler([](const HttpRequest &) {
            return json(200, joinedReply(testToken("c1", PartnerID::b), "c1", "Ada", "b", "joined"));
        });
        QVERIFY(f.run(f.m().join(JoinDoor::link("ada~k"), std::nullopt, false)));
        AppModel &m = f.m();
        QCOMPARE(m.onboarding(), std::optional(OnboardingStep::welcome));
        QCOMPARE(f.h.settings->value("onboardingStep").toString(), QStringLiteral("welcome"));
        QCOMPARE(f.h.settings->value("pairedCoupleId").toString(), QStringLiteral("c1"));
        QCOMPARE(f.h.secrets->items.value("joinToken"), testToken("c1", PartnerID::b).toUtf8());
        QVERIFY(m.boardLink());
        // The link is put together here: the room's own address, "someone" because no name was
        // typed, and the invite from the door. The reply to a claim contains no link.
        QCOMPARE(m.boardLink()->url, f.room.url().toString() + QStringLiteral("/for/someone?i=ada~k"));
        // The link is read back from the secret store and has to match the one in memory.
        QCOMPARE(KeychainStore::BoardLink::fromJsonBytes(f.h.secrets->items.value("boardLink")), m.boardLink());
        // The starter board was saved as the new couple's snapshot.
        m.waitForSnapshots();
        QVERIFY(QFile::exists(m.paths().boardSnapshot("c1")));
        QCOMPARE(m.arrival()->status, PairingClient::Joined::Status::joined);
        // The arrival notice goes away by itself; after 6 s it must be gone.
        f.h.advance(6);
        QCOMPARE(m.arrival(), std::nullopt);
    }

    void anAlreadyReplyWithTheTokenHeldChangesNoPairing()
    {
        Fixture f;
        const QString token = testToken("c1", PartnerID::b);
        f.h.restoreWith(token);
        AppModel &m = f.m();
        // The stored token and the couple id are altered behind the model's back. If the join
        // saved the pairing again, the token would return and the marker would be overwritten.
        f.h.secrets->items.remove("joinToken"); // a new save would put it back
        f.h.settings->setValue("pairedCoupleId", "marker");
        f.room.setHandler([=](const HttpRequest &) { return json(200, joinedReply(token, "c1", "Ada", "b", "already")); });
        QVERIFY(f.run(m.join(JoinDoor::link("ada~k"), std::nullopt, false)));
        QVERIFY(!f.h.secrets->items.contains("joinToken"));
        QCOMPARE(f.h.settings->value("pairedCoupleId").toString(), QStringLiteral("marker"));
        // The partner's name from the reply is still taken, although the pairing is left as it
        // was.
        QCOMPARE(m.partnerDisplayName(), QStringLiteral("Ada"));
        QCOMPARE(m.arrival()->status, PairingClient::Joined::Status::already);
        // An "already" link join does not remember the link.
        QCOMPARE(m.boardLink(), std::nullopt);
    }

    void aRefusedTokenSaveLeavesThePairingIntact()
    {
        Fixture f;
        f.h.restoreWith(testToken("c1", PartnerID::a));
        AppModel &m = f.m();
        f.h.settings->setValue("pairedCoupleId", "c1");
        // A copy from before the join, to show that the old board is still the one shown.
        const Board board = m.board();
        // The room accepts the claim for couple c2, but the token cannot be stored. The model must
        // then stay with c1 in memory and in the settings, which works only if the save comes
        // before the switch.
        f.h.secrets->failOn(FakeSecretStore::Operation::write, "joinToken", -25308, "refused");
        f.room.setHandler([](const HttpRequest &) {
            return json(200, joinedReply(testToken("c2", PartnerID::b), "c2", "", "b", "joined"));
        });
        QVERIFY(!f.run(m.join(JoinDoor::code("123456"), std::nullopt, false)));
        QCOMPARE(m.pairing(), PairingPhase::failed(general));
        QCOMPARE(m.token()->coupleId(), QStringLiteral("c1"));
        QCOMPARE(f.h.settings->value("pairedCoupleId").toString(), QStringLiteral("c1"));
        QCOMPARE(m.board(), board);
    }

    void theHandoffJoinsQuietlyOrEndsSettling()
    {
        Fixture f;
        AppModel &m = f.m();
        // A failure already on show makes it visible whether the quiet attempt touches the phase.
        m.setPairing(PairingPhase::failed("earlier"));
        QList<bool> settling;
        QObject::connect(&m, &AppModel::isSettlingChanged, [&] { settling << m.isSettling(); });
        f.run(m.restoreSession()); // no token, never paired: asks the room
        // The room answers with its default 404, so there is no invite to follow, and the attempt
        // ends after this one request.
        QCOMPARE(f.targets(), QList<QByteArray>{"/handoff"});
        QCOMPARE(settling, (QList<bool>{true, false}));
        QCOMPARE(m.pairing(), PairingPhase::failed("earlier"));

        // Now the room knows an invite: the handoff returns its id, and the claim that follows is
        // accepted.
        f.room.setHandler([](const HttpRequest &r) {
            if (r.target == "/handoff")
                return json(200, R"({"inviteId":"ada~k"})");
            return json(200, joinedReply(testToken("c1", PartnerID::b), "c1", "Ada", "b", "joined"));
        });
        // Cleared so that the list holds the phases of the second attempt alone. There, a lone
        // idle means that working was not announced.
        f.phases.clear();
        f.run(m.restoreSession());
        QVERIFY(m.token());
        QVERIFY(!m.isSettling());
        // Quiet: the phase moved only when the join ended.
        QCOMPARE(f.phases, QList<PairingPhase>{PairingPhase::idle()});
    }

    void startingABoard()
    {
        Fixture f;
        AppModel &m = f.m();
        const QString token = testToken("c9", PartnerID::a);
        f.room.setHandler([=](const HttpRequest &) {
            return json(201, QStringLiteral("{\"coupleId\":\"c9\",\"token\":\"%1\",\"invite\":{\"id\":\"me~k\",\"url\":\"https://plinket.example/for/me?i=me~k\",\"expiresAt\":5}}")
                                 .arg(token)
                                 .toUtf8());
        });
        f.run(m.startOurBoard());
        QCOMPARE(f.phases, (QList<PairingPhase>{PairingPhase::working(), PairingPhase::idle()}));
        QCOMPARE(m.token()->raw(), token);
        // Unlike after a join, the link is taken from the reply word for word, id and address
        // both.
        QCOMPARE(m.boardLink(), std::optional(BoardLink{"c9", "me~k", "https://plinket.example/for/me?i=me~k"}));
        QCOMPARE(m.onboarding(), std::optional(OnboardingStep::bringThemOver));
        // The name goes unsent when empty.
        QVERIFY(!f.room.requests().front().body.contains("\"name\""));

        // With a token nothing happens, not even to the phase.
        f.phases.clear();
        f.run(m.startOurBoard());
        QVERIFY(f.phases.isEmpty());
        // Still the one POST from the first start, so the second call did not reach the room.
        QCOMPARE(f.targets().size(), 1);
    }

    void startingABoardFails_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("rate limited") << 429 << QByteArray(R"({"code":"rate_limited"})")
                                      << Failure::of(Failure::Kind::rateLimited).errorDescription();
        // The status says success but the token is unusable, so neither it nor the invite beside
        // it may be kept.
        QTest::newRow("a token that does not parse")
            << 201 << QByteArray(R"({"coupleId":"c9","token":"junk","invite":{"id":"me~k","url":"u","expiresAt":5}})") << general;
    }

    void startingABoardFails()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        Fixture f;
        f.room.setHandler([=](const HttpRequest &) { return json(status, body); });
        f.run(f.m().startOurBoard());
        QCOMPARE(f.m().pairing(), PairingPhase::failed(message));
        QVERIFY(!f.m().token());
        QCOMPARE(f.m().boardLink(), std::nullopt);
    }

    void shareURL_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shared");
        // The stored address gives little more than its host. Port, path and extra query are
        // dropped, "Ada" becomes "ada" in the path, and the invite comes from the link's own id,
        // so "old" in the stored query is replaced by "ada~k".
        QTest::newRow("sub-domain with a port") << "http://www.plinket.example:8443/for/x?i=old&z=1" << "Ada"
                                                << "https://plinket.example/for/ada?i=ada~k";
        QTest::newRow("second domain") << "https://plinketboard.example/for/x" << "" << "https://plinket.example/for/someone?i=ada~k";
        // The host of a room run elsewhere is kept along with its scheme and port, as the invite
        // would not be found on the primary domain.
        QTest::newRow("room host keeps its port") << "http://127.0.0.1:8787/for/someone?i=ada~k" << "Bo"
                                                  << "http://127.0.0.1:8787/for/bo?i=ada~k";
        QTest::newRow("no host: primary domain") << "/for/x?i=y" << "" << "https://plinket.example/for/someone?i=ada~k";
        // An address that cannot be parsed gives no link at all, which the test writes as an empty
        // string.
        QTest::newRow("not a URL") << "http://[bad" << "" << "";
    }

    void shareURL()
    {
        QFETCH(QString, stored);
        QFETCH(QString, name);
        QFETCH(QString, shared);
        ModelHarness h;
        AppModel &m = h.build();
        m.setMyDisplayName(name);
        m.setBoardLink(BoardLink{"c1", "ada~k", stored});
        const std::optional<QUrl> url = m.shareURL();
        // Compared in fully encoded form, the form in which a link is sent.
        QCOMPARE(url ? url->toString(QUrl::FullyEncoded) : QString(), shared);
    }

    void shareMessage_data()
    {
        QTest::addColumn<bool>("withLink");
        QTest::addColumn<bool>("partnerPaired");
        QTest::addColumn<std::optional<ShareCode>>("code");
        QTest::addColumn<QString>("message");
        // Codes expire at a time in milliseconds while harnessEpoch is in seconds, hence the
        // factor 1000. This one has a minute left.
        const double later = (harnessEpoch + 60) * 1000;
        const QString link = QStringLiteral("https://plinket.example/for/someone?i=ada~k");
        QTest::newRow("link and live code") << true << false << std::optional(ShareCode{"123456", later, "b"})
                                            << "i made us a little board 💌\n" + link + "\n\nor type 123 456 in the app";
        // A code that expires at this very moment already counts as expired, so the message holds
        // the link alone.
        QTest::newRow("code expiring now") << true << false << std::optional(ShareCode{"123456", harnessEpoch * 1000, "b"})
                                           << "i made us a little board 💌\n" + link;
        // Only a six-character code is split into two groups of three here; this one stays whole.
        // Without a link the blank line before the code remains.
        QTest::newRow("five characters") << false << false << std::optional(ShareCode{"12345", later, "b"})
                                         << QStringLiteral("i made us a little board 💌\n\nor type 12345 in the app");
        // Once the partner is paired the invitation wording gives way to a plain line.
        QTest::newRow("paired, nothing else") << false << true << std::optional<ShareCode>() << QStringLiteral("our board 💌");
    }

    void shareMessage()
    {
        QFETCH(bool, withLink);
        QFETCH(bool, partnerPaired);
        QFETCH(std::optional<ShareCode>, code);
        QFETCH(QString, message);
        ModelHarness h;
        h.build();
        h.restoreWith(testToken("c1", PartnerID::a));
        AppModel &m = h.model();
        if (withLink)
            m.setBoardLink(BoardLink{"c1", "ada~k", "https://plinket.example/for/x?i=ada~k"});
        // The room's list of who is paired: both, or only this computer.
        m.handle(ServerMessage(ServerMessage::Roster{{PartnerID::a}, {},
                                                     partnerPaired ? std::vector{PartnerID::a, PartnerID::b} : std::vector{PartnerID::a}}));
        QCOMPARE(m.shareMessage(code), message);
    }

    void invitesAndCodes()
    {
        Fixture f;
        f.h.restoreWith(testToken("c2", PartnerID::a));
        AppModel &m = f.m();
        // The model is paired as c2 while this link belongs to c1, so it would invite the partner
        // to the wrong board.
        m.setBoardLink(BoardLink{"c1", "old~k", "https://plinket.example/for/x?i=old~k"});
        f.room.setHandler([](const HttpRequest &r) {
            if (r.target.endsWith("/links"))
                return json(201, "{\"link\":{\"id\":\"new~k\",\"url\":\"https://plinket.example/for/x?i=new~k\",\"expiresAt\":1}}");
            return json(500, "{}");
        });
        // A link of another couple is never reused.
        QCOMPARE(f.run(m.ensureBoardLink()), std::optional(BoardLink{"c2", "new~k", "https://plinket.example/for/x?i=new~k"}));
        // The number of requests so far; asking for the link a second time must not add to it.
        const int requests = f.targets().size();

        QCOMPARE(f.run(m.ensureBoardLink())->inviteId, QStringLiteral("new~k"));
        QVERIFY2(f.targets().size() == requests, f.targets().join(' ').constData());

        // Codes: a failure keeps the code before and leaves the phase alone.
        f.room.setHandler([](const HttpRequest &r) {
            // The expiry lies 600 s ahead, in milliseconds. It is turned into a whole number
            // first, because arg() could write a large double in exponent form and lose digits.
            if (r.target.endsWith("/codes"))
                return json(201, QStringLiteral(R"({"code":"654321","expiresAt":%1,"slot":"b"})")
                                     .arg(qint64((harnessEpoch + 600) * 1000))
                                     .toUtf8());
            return json(500, "{}");
        });
        const auto code = f.run(m.mintShareCode());
        QCOMPARE(code->code, QStringLiteral("654321"));
        QCOMPARE(m.liveShareCode(), code);
        f.room.respond(500, "{}");
        QCOMPARE(f.run(m.mintShareCode()), std::nullopt);
        QCOMPARE(m.shareCode(), code);
        // The flag has to fall after a failure as well, or a view would go on showing that a code
        // is being made.
        QVERIFY(!m.isMintingCode());
        QCOMPARE(m.pairing(), PairingPhase::idle());
        // A second past the code's 600 s. liveShareCode() checks the time and gives nothing, while
        // shareCode() still holds what was last received.
        f.h.advance(601);
        QCOMPARE(m.liveShareCode(), std::nullopt);
        QCOMPARE(m.shareCode(), code);

        // Replacing fails: the sentence, and the old link stays.
        f.run(m.replaceBoardLink());
        QCOMPARE(m.pairing(), PairingPhase::failed(Failure::server(500).errorDescription()));
        QCOMPARE(m.boardLink()->inviteId, QStringLiteral("new~k"));
        // There is no link to come back by, as the board was not left.
        QCOMPARE(m.comeBackLink(), std::nullopt);
    }

    void leavingWhileTheRoomIsSilentResetsAfterFiveSeconds()
    {
        ModelHarness h; // its server holds every request until told
        h.build();
        h.restoreWith(testToken("c1", PartnerID::b));
        AppModel &m = h.model();
        m.setBoardLink(BoardLink{"c1", "ada~k", "https://plinket.example/for/x?i=ada~k"});
        m.setOnboarding(OnboardingStep::welcome);
        // From here on the server takes requests and leaves them unanswered, so leaving can end by
        // its own time limit alone.
        h.snapshots.setHolding(true);
        auto done = std::make_shared<bool>(false);
        // Started without waiting for it, so the test can move the clock while leaving is under
        // way. The model and the flag are parameters, as captures would be gone with the lambda
        // after this statement.
        [](AppModel &m, std::shared_ptr<bool> done) -> QCoro::Task<void> {
            co_await m.leaveBoard();
            *done = true;
        }(m, done);
        h.advance(4.9);
        QVERIFY(!*done);
        // The pairing stays in place while the room is being told; it is given up when the wait is
        // over.
        QVERIFY(m.token());
        // 5.1 s in total, just past the limit of five seconds.
        h.advance(0.2);
        QTRY_VERIFY(*done);
        QVERIFY(!m.token());
        QVERIFY(!h.secrets->items.contains("joinToken"));
        QVERIFY(!h.settings->contains("pairedCoupleId"));
        QCOMPARE(m.connection(), SyncClient::ConnectionState::idle());
        // The model was in slot b and goes back to slot a, its place when unpaired.
        QCOMPARE(m.presence().me, std::optional(PartnerID::a));
        QCOMPARE(m.presence().paired, (std::set{PartnerID::a, PartnerID::b}));
        QVERIFY(m.presence().online.empty());
        QCOMPARE(m.onboarding(), std::nullopt);
        QCOMPARE(m.boardStore(), std::nullopt);
        // The link outlives the pairing, so that the person can return to the board just left.
        QCOMPARE(m.comeBackLink(), m.boardLink());
        QVERIFY(m.boardLink());
        // The old couple's snapshot stays (written off the GUI thread when the session was restored).
        m.waitForSnapshots();
        QVERIFY(QFile::exists(m.paths().boardSnapshot("c1")));
        // Lets go of the requests still held, so none is left open when the harness is taken down.
        h.snapshots.answerAll(500);
    }

    void releasingThePartner()
    {
        Fixture f;
        f.h.restoreWith(testToken("c1", PartnerID::a));
        AppModel &m = f.m();
        f.room.respond(500, "{}");
        f.run(m.releasePartner());
        // Letting the partner go has a sentence of its own for a failure, and the partner stays on
        // the list of the paired.
        QCOMPARE(m.pairing(), PairingPhase::failed(QStringLiteral("couldn't do that just now — try again in a moment?")));
        QCOMPARE(m.presence().paired, (std::set{PartnerID::a, PartnerID::b}));
        f.room.respond(200, "{\"ok\":true}");
        f.run(m.releasePartner());
        // The list changes with the room's consent, without waiting for a new roster.
        QCOMPARE(m.presence().paired, std::set{PartnerID::a});
    }

    void facesComeFromTheAddressBook()
    {
        auto contacts = std::make_shared<FakeContactCards>();
        contacts->me = ContactCard::Card{"1", "Me", png()};
        // Two cards answer to the name Ada, and the first has no picture. A model that simply took
        // the first would leave the partner without a face.
        contacts->byName["Ada"] = {ContactCard::Card{"2", "Ada", std::nullopt}, ContactCard::Card{"3", "Ada L", png()}};
        ModelHarness h;
        h.contacts = contacts;
        AppModel &m = h.build();
        std::map<PartnerID, bool> faces; // slot → has a face
        // Set after build(), so the map records what happens from the change of slot on.
        m.setFaceSetter([&](const std::optional<QImage> &image, PartnerID slot) { faces[slot] = image.has_value(); });
        h.restoreWith(testToken("c1", PartnerID::b)); // no partner name yet
        // Taking slot b removes both faces kept for slot a's time; the Me card fills b again.
        QCOMPARE(faces, (std::map<PartnerID, bool>{{PartnerID::a, false}, {PartnerID::b, true}}));
        QCOMPARE(m.contactsAccess(), ContactsAccess::authorized);

        // The partner's name arrives: the card with a picture is chosen.
        const SlotNames names(QStringLiteral("Ada"), std::nullopt);
        // Both slots are paired and slot a now has a name, which is what the search in the address
        // book needs.
        m.handle(ServerMessage(ServerMessage::Roster{{PartnerID::a, PartnerID::b}, names, {PartnerID::a, PartnerID::b}}));
        QCOMPARE(faces.at(PartnerID::a), true);
        // A card without a picture removes the face; no card keeps it.
        contacts->byName["Ada"] = {ContactCard::Card{"2", "Ada", QByteArray("not an image")}};
        m.refreshFaces();
        QCOMPARE(faces.at(PartnerID::a), false);
        // Emptied so that a slot for which the setter is not called stays missing, which differs
        // from a face that was removed.
        faces.clear();
        contacts->byName.clear();
        m.refreshFaces();
        QVERIFY(!faces.contains(PartnerID::a));

        // Without access nothing changes.
        contacts->accessValue = ContactsAccess::denied;
        m.refreshFaces();
        // The one entry is slot b, written from the Me card by the refresh before. Refreshing
        // without access added nothing.
        QCOMPARE(faces.size(), size_t(1));
        QCOMPARE(m.contactsAccess(), ContactsAccess::authorized);
    }

    // Asking for the address book keeps the answer, then reads the faces with it.
    void requestingContactsAccess_data()
    {
        QTest::addColumn<ContactsAccess>("grant");
        QTest::addColumn<bool>("facesRead");
        QTest::newRow("granted") << ContactsAccess::authorized << true;
        QTest::newRow("limited") << ContactsAccess::limited << true;
        QTest::newRow("refused") << ContactsAccess::denied << false;
    }
    void requestingContactsAccess()
    {
        QFETCH(ContactsAccess, grant);
        QFETCH(bool, facesRead);
        auto contacts = std::make_shared<FakeContactCards>();
        // The person has not been asked yet; grant is the answer the fake gives when the question
        // comes.
        contacts->accessValue = ContactsAccess::notDetermined;
        contacts->grant = grant;
        contacts->me = ContactCard::Card{"1", "Me", png()};
        ModelHarness h;
        h.contacts = contacts;
        AppModel &m = h.build();
        std::map<PartnerID, bool> faces;
        m.setFaceSetter([&](const std::optional<QImage> &image, PartnerID slot) { faces[slot] = image.has_value(); });
        h.restoreWith(testToken("c1", PartnerID::b));
        // No face read: only the removals that come with taking slot b.
        QCOMPARE(faces, (std::map<PartnerID, bool>{{PartnerID::a, false}, {PartnerID::b, false}}));
        QCOMPARE(m.contactsAccess(), ContactsAccess::notDetermined);
        // Watched from after the pairing, so the count covers the request alone.
        QSignalSpy changed(&m, &AppModel::contactsAccessChanged);
        h.runAdvancing(m.requestContactsAccess());
        QCOMPARE(m.contactsAccess(), grant);
        QCOMPARE(changed.count(), 1);
        // Limited access is enough to read the Me card, so slot b gets its face. After a refusal
        // it keeps the false from the removal above.
        QCOMPARE(faces.at(PartnerID::b), facesRead);
    }
};

QTEST_MAIN(TestAppModelPairing)
#include "tst_appmodel_pairing.moc"
