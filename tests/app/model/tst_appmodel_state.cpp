/*
 * Checks the state an app model holds outside of sending: what it reads from settings and the
 * secret store when built, what its setters write back, and which signals they emit. A test
 * prepares the harness's stores first and then calls build(), since most stored values are read at
 * that moment. The server address differs, as it is looked up when asked for. The last tests cover
 * answers that come late: a board link that arrives after one was set, and a media loader called
 * after its model is gone.
 */
#include "fakes/app/ModelHarness.h"
#include "fakes/TaskRunning.h"
#include "app/services/LocalBoard.h"

#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

class TestAppModelState : public QObject {
    Q_OBJECT

private slots:
    void firstLaunchOnAFreshAccount();
    void settingsReadAtStart_data();
    void settingsReadAtStart();
    void serverURL_data();
    void serverURL();
    void equalAssignmentsNotifyNobody();
    void desktopSwitch();
    void onboardingIsStored();
    void boardLinkFromTheSecretStore();
    void boardLinkSetMeanwhileWins();
    void mediaLoaderReadsTheCacheAndOutlivesNoModel();
};

// With no settings and no token the model must still be complete: a starter board, both partners
// counted as paired, nobody online and no client or board store.
void TestAppModelState::firstLaunchOnAFreshAccount()
{
    ModelHarness h;
    AppModel &m = h.build();
    QCOMPARE(m.onboarding(), std::nullopt);
    QCOMPARE(m.myDisplayName(), QString());
    QCOMPARE(m.partnerDisplayName(), QString());
    QVERIFY(m.showsBoardOnDesktop());
    QCOMPARE(m.boardLink(), std::nullopt);
    // Virtual time has not moved since build(), so a starter board made now carries the same
    // stamps as the model's.
    QCOMPARE(m.board(), LocalBoard::starter(h.now()));
    QVERIFY(m.presence().me == PartnerID::a);
    QCOMPARE(m.presence().paired, (std::set<PartnerID>{PartnerID::a, PartnerID::b}));
    QVERIFY(m.presence().online.empty());
    QCOMPARE(toString(m.presence().locationSharing), toString(LocationSharing::closed));
    QCOMPARE(toString(m.partner()), toString(PartnerID::b));
    QCOMPARE(m.connection(), SyncClient::ConnectionState::idle());
    QVERIFY(!m.token() && !m.syncClient() && !m.boardStore());
    QCOMPARE(toString(m.editor()->author()), toString(PartnerID::a));
    // The editor has to know the starter items as live from the beginning, before any room has
    // sent a board.
    QCOMPARE(m.editor()->liveItemIds(), (QSet<QUuid>{LocalBoard::slotA, LocalBoard::slotB, LocalBoard::countdown}));
    QVERIFY(!m.isExpiryScheduled());
    // Building writes nothing back and touches no token.
    QVERIFY(!h.settings->contains("onboardingStep"));
    QVERIFY(!h.settings->contains("showsBoardOnDesktop"));
    QVERIFY(QDir(h.root + "/media").exists());
}

// An empty onboarding column stands for no step, since the test turns a missing step into an empty
// string.
void TestAppModelState::settingsReadAtStart_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("onboarding");
    QTest::addColumn<bool>("showsBoard");
    QTest::addColumn<QString>("myName");
    QTest::addColumn<QString>("partnerName");

    QTest::newRow("nothing stored") << QVariantMap{} << "" << true << "" << "";
    QTest::newRow("a step word") << QVariantMap{{"onboardingStep", "welcome"}} << "welcome" << true << "" << "";
    // Step words are matched with their case, and a word that doesn't match leaves onboarding
    // unset.
    QTest::newRow("a step word with a capital is none") << QVariantMap{{"onboardingStep", "Welcome"}} << "" << true << "" << "";
    QTest::newRow("switch off") << QVariantMap{{"showsBoardOnDesktop", false}} << "" << false << "" << "";
    QTest::newRow("switch as other text counts as absent") << QVariantMap{{"showsBoardOnDesktop", "no"}} << "" << true << "" << "";
    // Converting with toBool() alone would read 0 as off. The row expects true, so only a real
    // switch value may turn the board off.
    QTest::newRow("switch as a number counts as absent") << QVariantMap{{"showsBoardOnDesktop", 0}} << "" << true << "" << "";
    // The spaces around the name must come back as stored; reading doesn't trim.
    QTest::newRow("names") << QVariantMap{{"myDisplayName", "  Ada "}, {"partnerDisplayName", "Bo"}} << "" << true << "  Ada " << "Bo";
}

void TestAppModelState::settingsReadAtStart()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QString, onboarding);
    QFETCH(bool, showsBoard);
    QFETCH(QString, myName);
    QFETCH(QString, partnerName);

    ModelHarness h;
    // Two keys the model has to delete when built. They are set in all rows, so the removal is
    // checked beside each stored value.
    h.settings->setValue("openInvite", "old");
    h.settings->setValue("needsInviteNudge", true);
    for (auto it = stored.begin(); it != stored.end(); ++it)
        h.settings->setValue(it.key(), it.value());
    // Writes the values out before the settings object is replaced by one opened on the same file.
    h.settings->sync();
    // Read back from the file, as at a real launch.
    h.settings = std::make_unique<QSettings>(h.root + "/settings.ini", QSettings::IniFormat);

    AppModel &m = h.build();
    QCOMPARE(m.onboarding() ? toString(*m.onboarding()) : QString(), onboarding);
    QCOMPARE(m.showsBoardOnDesktop(), showsBoard);
    QCOMPARE(m.myDisplayName(), myName);
    QCOMPARE(m.partnerDisplayName(), partnerName);
    // Names stored in the settings don't fill partnerNames(), which stays empty here without a
    // room.
    QVERIFY(m.partnerNames().empty());
    QVERIFY(!h.settings->contains("openInvite"));
    QVERIFY(!h.settings->contains("needsInviteNudge"));
}

void TestAppModelState::serverURL_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<QUrl>("expected");
    QTest::newRow("absent") << QVariant() << AppModel::defaultServerURL;
    QTest::newRow("empty") << QVariant("") << AppModel::defaultServerURL;
    // The space makes the host invalid, so the address falls back to the default just like an
    // absent or empty one.
    QTest::newRow("not a URL") << QVariant("http://exa mple.com") << AppModel::defaultServerURL;
    QTest::newRow("a URL") << QVariant("https://room.example") << QUrl("https://room.example");
}

// The setting changes after build() and must still take effect, so serverURL() can't rely on a
// value read at the start.
void TestAppModelState::serverURL()
{
    QFETCH(QVariant, setting);
    QFETCH(QUrl, expected);
    ModelHarness h;
    AppModel &m = h.build();
    // An invalid QVariant marks the absent row. The key is removed there, so that no address
    // already in the harness's settings can answer instead.
    if (setting.isValid())
        h.settings->setValue("serverURL", setting);
    else
        h.settings->remove("serverURL");
    QCOMPARE(m.serverURL(), expected);
}

// The first round of setters repeats the values a fresh model already has, so any signal would
// come from a missing comparison.
void TestAppModelState::equalAssignmentsNotifyNobody()
{
    ModelHarness h;
    AppModel &m = h.build();
    QSignalSpy shows(&m, &AppModel::showsBoardOnDesktopChanged);
    QSignalSpy quick(&m, &AppModel::quickNoteRequestChanged);
    QSignalSpy text(&m, &AppModel::quickNoteTextChanged);
    QSignalSpy marker(&m, &AppModel::markerRequestChanged);
    QSignalSpy page(&m, &AppModel::isPresentingBoardPageChanged);
    QSignalSpy pairing(&m, &AppModel::pairingChanged);
    QSignalSpy onboarding(&m, &AppModel::onboardingChanged);
    QSignalSpy myName(&m, &AppModel::myDisplayNameChanged);
    QSignalSpy wallpaper(&m, &AppModel::wallpaperChanged);

    m.setShowsBoardOnDesktop(true);
    m.setQuickNoteRequest(0);
    m.setQuickNoteText(std::nullopt);
    m.setMarkerRequest(0);
    m.setPresentingBoardPage(false);
    m.setPairing(PairingPhase::idle());
    m.setOnboarding(std::nullopt);
    m.setMyDisplayName(QString());
    // The wallpaper spy is left out because its setter follows another rule, checked next.
    for (QSignalSpy *spy : {&shows, &quick, &text, &marker, &page, &pairing, &onboarding, &myName})
        QCOMPARE(spy->count(), 0);

    // The desktop windows' reference notifies on every assignment, equal or not.
    m.setWallpaper(h.windows);
    QCOMPARE(wallpaper.count(), 1);

    m.setQuickNoteRequest(1);
    m.setPairing(PairingPhase::failed("a code is six digits."));
    // The same failure with the same text counts as equal, so two assignments give one signal.
    m.setPairing(PairingPhase::failed("a code is six digits."));
    QCOMPARE(quick.count(), 1);
    QCOMPARE(pairing.count(), 1);
}

// Setting the value it already has neither writes the setting nor reaches the windows. A real
// change does both, once.
void TestAppModelState::desktopSwitch()
{
    ModelHarness h;
    AppModel &m = h.build();
    m.setShowsBoardOnDesktop(true);
    QVERIFY(!h.settings->contains("showsBoardOnDesktop"));
    QVERIFY(h.windows->enabledCalls().isEmpty());

    m.setShowsBoardOnDesktop(false);
    QCOMPARE(h.settings->value("showsBoardOnDesktop").toBool(), false);
    QCOMPARE(h.windows->enabledCalls(), QList<bool>{false});

    // Without a controller the setting is still written.
    ModelHarness bare;
    // Built without the desktop windows, so the setter has to cope with there being none to tell.
    AppModel &alone = bare.build(false);
    alone.setShowsBoardOnDesktop(false);
    QCOMPARE(bare.settings->value("showsBoardOnDesktop").toBool(), false);
}

// The step is stored as its word, the same form the model reads at start. Clearing it removes the
// key instead of leaving an empty text behind.
void TestAppModelState::onboardingIsStored()
{
    ModelHarness h;
    AppModel &m = h.build();
    m.setOnboarding(OnboardingStep::bringThemOver);
    QCOMPARE(h.settings->value("onboardingStep").toString(), QString("bringThemOver"));
    m.setOnboarding(std::nullopt);
    QVERIFY(!h.settings->contains("onboardingStep"));
}

void TestAppModelState::boardLinkFromTheSecretStore()
{
    ModelHarness h;
    h.secrets->items.insert("boardLink", R"({"coupleId":"c1","inviteId":"ada~0123456789abcdef","url":"http://127.0.0.1:8787/for/?i=x"})");
    AppModel &m = h.build();
    // The secret store answers through the event loop, so the link may not be there yet when
    // build() returns; the macro keeps processing events until it is.
    QTRY_VERIFY(m.boardLink().has_value());
    QCOMPARE(m.boardLink()->coupleId, QString("c1"));
}

void TestAppModelState::boardLinkSetMeanwhileWins()
{
    ModelHarness h;
    h.secrets->items.insert("boardLink", R"({"coupleId":"c1","inviteId":"ada~0123456789abcdef","url":"http://127.0.0.1:8787/for/?i=x"})");
    // Has to be set before build(), which starts the read.
    h.secrets->answersLater = true;
    AppModel &m = h.build(true, false);
    // None is also what the model holds already, yet it must count as a set. Otherwise the stored
    // link for c1 would take its place when the answer comes.
    m.setBoardLink(std::nullopt);
    // Lets the late answer arrive; without this the comparison would pass before there was
    // anything to overrule.
    settleEvents();
    QCOMPARE(m.boardLink(), std::nullopt);
}

void TestAppModelState::mediaLoaderReadsTheCacheAndOutlivesNoModel()
{
    ModelHarness h;
    AppModel &m = h.build();
    const QUuid id = QUuid::createUuid();
    // Unequal sides let the size check below notice swapped width and height.
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(AppPaths(h.root).media(id, true), "PNG"));

    // The loader is held as a value of its own, so it can still be called once the model is gone.
    const AppModel::MediaLoader load = m.mediaLoader();
    const MediaLoadResult cached = runTask(load(id));
    QCOMPARE(int(cached.outcome), int(MediaLoadResult::Outcome::image));
    QCOMPARE(cached.image.size(), QSize(4, 3));
    // Not cached, no couple: the room may still have it, so no miss.
    QCOMPARE(runTask(load(QUuid::createUuid())), MediaLoadResult::unavailable());

    // From here on m refers to a destroyed object and only load may be used. Even the cached
    // picture now reads as unavailable, so the loader has to notice that its model is gone.
    h.destroyModel();
    QCOMPARE(runTask(load(id)), MediaLoadResult::unavailable());
}

QTEST_MAIN(TestAppModelState)
#include "tst_appmodel_state.moc"
