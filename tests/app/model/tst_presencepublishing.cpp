// This computer's presence: kept under its own slot, drawn at once, sent a quarter second after
// the last change of a burst, never queued.

#include "fakes/app/ModelHarness.h"
#include "server/RoomTestSupport.h"
#include "app/services/location/LocationCoordinator.h"
#include "app/services/permissions/Permissions.h"
#include "support/BoardSamples.h"
#include "core/sync/QtWebSocketTransport.h"

#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// Couple id put into each test token made here.
const QString couple = QStringLiteral("c0ffee");

Board emptyBoard()
{
    Board board;
    board.updatedAt = Date(harnessEpoch - 100);
    return board;
}

// Just the latitude varies, so a test can tell from lat which publish a message carries. The times
// are fixed, so two calls with the same latitude give equal places, which anEqualValueIsSentAgain
// needs.
Here placeAt(double lat)
{
    Here here;
    here.lat = lat;
    here.lon = 2.35;
    here.label = QStringLiteral("Marais");
    here.tz = QStringLiteral("Europe/Paris");
    here.since = Date(harnessEpoch);
    here.sampledAt = Date(harnessEpoch);
    return here;
}

// The title is the mark to look for; a song counts as playing from the start, with a fixed sample
// time and a length of 180000 ms.
NowPlaying song(const QString &title)
{
    NowPlaying playing;
    playing.isPlaying = true;
    playing.title = title;
    playing.artist = QStringLiteral("Someone");
    playing.sampledAt = Date(harnessEpoch);
    playing.durationMs = 180000;
    return playing;
}

// The presence messages sent on the current socket, in order.
QList<Json> presenceSent(ModelHarness &h)
{
    // Reads whatever socket is current at the time of the call, so a `before` count and the later
    // list must come from the same connection to be comparable. A frame without a type reads as an
    // empty type and is skipped.
    QList<Json> out;
    for (const QString &text : h.room()->sentTexts()) {
        const Json json = Wire::parse(text.toStdString());
        if (json.value("type", "") == "presence")
            out.append(json);
    }
    return out;
}

// A paired model with an open room connection; the welcome's own presence message is dropped
// from the count by the caller taking `before`.
void connectToRoom(ModelHarness &h)
{
    // The order matters: the model has to exist before a token is restored into it, and the
    // welcome answers the connection that the token opens. The token is for slot b, so this
    // computer's entries are looked up under b in the tests that call this.
    h.build();
    h.restoreWith(testToken(couple, PartnerID::b));
    h.welcome(emptyBoard());
}

} // namespace

class TestPresencePublishing : public QObject {
    Q_OBJECT

private slots:
    void aBurstSendsOnceAfterItsLastChange_data()
    {
        QTest::addColumn<double>("gap");
        QTest::addColumn<int>("messages");
        // The second publish at 0.1 s restarts the quarter second, so the send falls due at 0.35
        // s. The checks at 0.34 s and 0.36 s see zero messages and then one.
        QTest::newRow("0.1 s apart: one") << 0.1 << 1;
        // The first place goes out at 0.25 s, before the second publish at 0.3 s, whose own send
        // is due at 0.55 s. The checks at 0.54 s and 0.56 s see one message and then two.
        QTest::newRow("0.3 s apart: one each") << 0.3 << 2;
    }

    void aBurstSendsOnceAfterItsLastChange()
    {
        QFETCH(double, gap);
        QFETCH(int, messages);
        ModelHarness h;
        connectToRoom(h);
        AppModel &m = h.model();
        // The welcome has already caused a presence message, so counts are taken relative to this
        // point.
        const qsizetype before = presenceSent(h).size();
        m.publishHere(placeAt(48.1));
        h.advance(gap);
        m.publishHere(placeAt(48.2));
        // Stops 0.01 s short of the quarter second after the last publish; the step of 0.02 s
        // further down crosses it. Together they pin the delay to between 0.24 s and 0.26 s.
        h.advance(0.24);
        QCOMPARE(presenceSent(h).size() - before, messages - 1);
        h.advance(0.02);
        const QList<Json> sent = presenceSent(h).mid(before);
        QCOMPARE(sent.size(), messages);
        QCOMPARE(sent.last()["here"]["lat"].get<double>(), 48.2);
        for (const Json &message : sent)
            QCOMPARE(message["activity"].get<std::string>(), std::string("idle"));
        // Stored under this computer's slot, b.
        QCOMPARE(m.presence().here.at(PartnerID::b).lat, 48.2);
        // The slot comes from the token, so nothing may land under a, the slot an unpaired model
        // uses.
        QVERIFY(!m.presence().here.count(PartnerID::a));
    }

    void musicAndPlaceInOneWindowGoTogether()
    {
        ModelHarness h;
        connectToRoom(h);
        AppModel &m = h.model();
        const qsizetype before = presenceSent(h).size();
        m.publishNowPlaying(song(QStringLiteral("first")));
        // The song waits until 0.25 s, but the place at 0.1 s moves the shared send to 0.35 s. One
        // timer serves both kinds of change, and the message carries the whole presence, not only
        // the latest change.
        h.advance(0.1);
        m.publishHere(placeAt(48.5));
        h.advance(1);
        const QList<Json> sent = presenceSent(h).mid(before);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0]["nowPlaying"]["title"].get<std::string>(), std::string("first"));
        QCOMPARE(sent[0]["here"]["lat"].get<double>(), 48.5);
    }

    void anEqualValueIsSentAgain()
    {
        ModelHarness h;
        connectToRoom(h);
        AppModel &m = h.model();
        const qsizetype before = presenceSent(h).size();
        m.publishHere(placeAt(48.5));
        // Long enough for the first message to have gone out, so the second publish is not merged
        // into it. The value is not compared with the last one sent, hence two messages.
        h.advance(1);
        m.publishHere(placeAt(48.5));
        h.advance(1);
        QCOMPARE(presenceSent(h).size() - before, 2);
    }

    void aWelcomeSendsAtOnceAndLeavesThePendingSend()
    {
        ModelHarness h;
        connectToRoom(h);
        AppModel &m = h.model();
        const qsizetype before = presenceSent(h).size();
        m.publishHere(placeAt(48.7));
        // No time passes between the publish and this welcome, so the message counted next can
        // only come from the welcome. It already holds 48.7 because publishing stores the place at
        // once and delays just the sending.
        h.welcome(emptyBoard());
        QCOMPARE(presenceSent(h).size() - before, 1);
        QCOMPARE(presenceSent(h).last()["here"]["lat"].get<double>(), 48.7);
        // The send scheduled by publishHere still fires at 0.25 s: the welcome did not cancel it,
        // which makes two messages with the same place.
        h.advance(0.3);
        QCOMPARE(presenceSent(h).size() - before, 2);
    }

    void unpairedKeepsItsEntriesUnderAAndSendsNothing()
    {
        ModelHarness h;
        // Built without restoring a token, so there is no pairing and the entries fall under slot
        // a.
        AppModel &m = h.build();
        QSignalSpy presence(&m, &AppModel::presenceChanged);
        m.publishNowPlaying(song(QStringLiteral("alone")));
        m.publishHere(placeAt(48.9));
        h.advance(1);
        QCOMPARE(m.presence().nowPlaying.at(PartnerID::a).title, QStringLiteral("alone"));
        QCOMPARE(m.presence().here.at(PartnerID::a).lat, 48.9);
        QVERIFY(h.transport->connections().empty());
        // At least one signal for each publish; a lower bound, so further changes of the presence
        // do not break the test.
        QVERIFY(presence.count() >= 2);
    }

    void turningMusicOffClearsItAndSendsWithoutIt()
    {
        ModelHarness h;
        // Must be set before connectToRoom, which builds the model.
        h.settings->setValue("sharesMusic", true);
        connectToRoom(h);
        AppModel &m = h.model();
        m.publishNowPlaying(song(QStringLiteral("playing")));
        h.advance(1);
        const qsizetype before = presenceSent(h).size();
        m.permissions()->setSharesMusic(false);
        // Checked before time moves: the stored entry goes at once, and only the message about it
        // waits for the quarter second.
        QVERIFY(!m.presence().nowPlaying.count(PartnerID::b));
        h.advance(1);
        const QList<Json> sent = presenceSent(h).mid(before);
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent[0]["nowPlaying"].is_null());
    }

    void theCoordinatorsValuesAndSharingReachThePresence()
    {
        ModelHarness h;
        h.settings->setValue("locationIsOpen", true);
        connectToRoom(h);
        AppModel &m = h.model();
        // With locationIsOpen stored as true, restoring puts sharing into the presence straight
        // away.
        m.location()->restore();
        QCOMPARE(toString(m.presence().locationSharing), toString(LocationSharing::sharing));
        // Emits the watcher's own signal in place of a real position, which takes the path from
        // coordinator to presence without any location service.
        Q_EMIT m.location()->watcher()->updated(placeAt(47.0));
        QCOMPARE(m.presence().here.at(PartnerID::b).lat, 47.0);
        // Closing removes the place and turns sharing to closed in the same call. The message a
        // moment later then carries a null place.
        m.closeMyWindow();
        QVERIFY(!m.presence().here.count(PartnerID::b));
        QCOMPARE(toString(m.presence().locationSharing), toString(LocationSharing::closed));
        h.advance(1);
        QVERIFY(presenceSent(h).last()["here"].is_null());
    }

    void thePartnerEndsOnTheSendersLastState()
    {
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        ModelHarness sender;
        sender.settings->setValue("serverURL", room.url().toString());
        // Swapped in before build, so the model talks to the real room over a real socket while
        // its timers still run on virtual time.
        sender.socketTransport = std::make_shared<QtWebSocketTransport>();
        AppModel &m = sender.build();
        // The token has to be among the secrets before restoreSession looks for it.
        sender.secrets->items.insert(QStringLiteral("joinToken"), a.token.toUtf8());
        sender.runAdvancing(m.restoreSession());
        QVERIFY(waitUntil([&] { return m.connection() == SyncClient::ConnectionState::connected(); }, 5000));

        RoomSocket partner(room.url(), b.coupleId, b.token, QStringLiteral("partner"));
        QVERIFY(partner.waitOpen());
        // Each publish comes 0.1 s after the one before, inside the quarter second, so the wait
        // starts over each time. It runs out 0.25 s after 42.0, within the 0.1 s and 0.3 s still
        // advanced after that publish.
        for (double lat : {40.0, 41.0, 42.0}) {
            m.publishHere(placeAt(lat));
            sender.advance(0.1);
        }
        sender.advance(0.3);
        std::optional<Json> last;
        // Waits up to 5 s for the first presence message, then 300 ms for each further one, until
        // none comes. Earlier states may arrive first, so just the last one is judged.
        while (const std::optional<Json> next = partner.take(QStringLiteral("presence"), last ? 300 : 5000))
            last = next;
        QVERIFY(last);
        QCOMPARE((*last)["here"]["lat"].get<double>(), 42.0);
    }
};

QTEST_MAIN(TestPresencePublishing)
#include "tst_presencepublishing.moc"
