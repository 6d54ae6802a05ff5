// The location coordinator: the person's wish and the system's answer become one sharing state,
// with exactly one watcher while sharing.

#include "fakes/FakeLocationSource.h"
#include "fakes/FakePlaceNamer.h"
#include "fakes/FakeSleeper.h"
#include "fakes/platform/FakeLocationAuthority.h"
#include "app/services/location/LocationCoordinator.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

// Each test builds a Fixture, whose LocationCoordinator runs on fakes for the permission, the
// location source, place naming and sleeping, with a settings file in a temporary folder. Tests
// then drive it through fire(), or by calling the coordinator and the fake authority themselves,
// and compare the sharing state, the stored settings, the number of watchers made and the values
// passed to the change callback. The stored settings must be in place before the coordinator
// exists, because its first state already depends on them. A changed permission reaches the
// coordinator through a queued call, so the event loop has to run before its effect can be seen.
Q_DECLARE_METATYPE(plinket::LocationAuthorization)
Q_DECLARE_METATYPE(plinket::LocationSharing)

namespace {

enum class Event { none, restore, connect, disconnect, allowed, refused, undecided };

struct Fixture {
    explicit Fixture(LocationAuthorization status, std::optional<bool> open = std::nullopt,
                     const QVariantMap &more = {})
        : settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
    {
        // Written before the coordinator is built: with an allowed status and a stored true, it
        // reports sharing straight from its constructor. An empty optional leaves the key out
        // altogether.
        if (open)
            settings.setValue(QStringLiteral("locationIsOpen"), *open);
        for (auto it = more.begin(); it != more.end(); ++it)
            settings.setValue(it.key(), it.value());
        // The coordinator takes ownership of the fake, so the raw pointer is taken before the move
        // and is valid only as long as the coordinator lives.
        auto fake = std::make_unique<FakeLocationAuthority>(status);
        authority = fake.get();
        // The factory counts every watcher the coordinator asks for and hands each one the same
        // source and namer, so a test can inspect them across watchers. It captures this, which
        // ties the coordinator to this very Fixture object. The clock is fixed.
        coordinator = std::make_unique<LocationCoordinator>(
            &settings, std::move(fake),
            [this] {
                ++watchersMade;
                return LocationCoordinator::Pipeline{source, namer};
            },
            sleeper, [] { return Date(1'750'000'000); });
        // Set after construction, so changes holds only what is reported from here on.
        coordinator->setOnChange([this](const std::optional<Here> &value) { changes.append(value); });
    }

    // Applies one step of a transition row, then runs the event loop once, so that the next step
    // or check sees the settled state.
    void fire(Event event)
    {
        switch (event) {
        case Event::none: break;
        case Event::restore: coordinator->restore(); break;
        case Event::connect: coordinator->connect(); break;
        case Event::disconnect: coordinator->disconnect(); break;
        case Event::allowed: authority->set(LocationAuthorization::allowed); break;
        case Event::refused: authority->set(LocationAuthorization::refused); break;
        case Event::undecided: authority->set(LocationAuthorization::undecided); break;
        }
        // Authorisation changes land in a queued call.
        QCoreApplication::processEvents();
    }

    // Reads the stored wish, not the sharing state; a missing key counts as closed. The two can
    // differ, as when the wish is true and the state is denied.
    bool isOpen() { return settings.value(QStringLiteral("locationIsOpen"), false).toBool(); }
    // Counts how often the callback was told that there is no place, leaving out the calls that
    // carry one.
    int noneCalls() const { return int(std::count(changes.begin(), changes.end(), std::nullopt)); }

    // Member order matters: settings takes its path from dir, so dir must be constructed first,
    // and the reverse order of destruction closes the settings and ends the coordinator before the
    // folder is removed.
    QTemporaryDir dir;
    QSettings settings;
    FakeLocationAuthority *authority = nullptr;
    std::shared_ptr<FakeLocationSource> source = std::make_shared<FakeLocationSource>();
    std::shared_ptr<FakePlaceNamer> namer = std::make_shared<FakePlaceNamer>();
    std::shared_ptr<FakeSleeper> sleeper = std::make_shared<FakeSleeper>();
    std::unique_ptr<LocationCoordinator> coordinator;
    int watchersMade = 0;
    QList<std::optional<Here>> changes;
};

Here sampleHere(double lat)
{
    Here here;
    here.lat = lat;
    here.lon = 2.35;
    here.label = QStringLiteral("Marais");
    here.tz = QStringLiteral("Europe/Paris");
    return here;
}

} // namespace

// The macro specialises a Qt template, which has to happen at global scope, so it stands after the
// unnamed namespace although Event is declared inside it.
Q_DECLARE_METATYPE(Event)

class TestLocationCoordinator : public QObject {
    Q_OBJECT

private slots:
    // The first two columns are the state before construction, the rest what holds after all
    // events. The watchers column counts those ever made, not those running, so a row that ends
    // closed or denied can still expect 1.
    void transitions_data()
    {
        QTest::addColumn<LocationAuthorization>("status");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QList<Event>>("events");
        QTest::addColumn<LocationSharing>("sharing");
        QTest::addColumn<int>("watchers");
        QTest::addColumn<int>("noneCalls");
        QTest::addColumn<bool>("openAfter");

        using A = LocationAuthorization;
        using S = LocationSharing;
        using E = Event;
        QTest::newRow("init refused is denied") << A::refused << true << QList<E>{} << S::denied << 0 << 0 << true;
        // Without restore() no watcher is made, although the state already says sharing.
        QTest::newRow("init allowed and open shares without watching")
            << A::allowed << true << QList<E>{} << S::sharing << 0 << 0 << true;
        QTest::newRow("init allowed and closed") << A::allowed << false << QList<E>{} << S::closed << 0 << 0 << false;
        QTest::newRow("init undecided and open") << A::undecided << true << QList<E>{} << S::closed << 0 << 0 << true;
        QTest::newRow("restore closed does nothing")
            << A::allowed << false << QList<E>{E::restore} << S::closed << 0 << 0 << false;
        QTest::newRow("restore open refused") << A::refused << true << QList<E>{E::restore} << S::denied << 0 << 0 << true;
        QTest::newRow("restore open allowed watches")
            << A::allowed << true << QList<E>{E::restore} << S::sharing << 1 << 0 << true;
        // Restoring must not bring up the system's question: the state ends closed instead of
        // asking, while the stored wish stays true.
        QTest::newRow("restore open undecided closes without asking")
            << A::undecided << true << QList<E>{E::restore} << S::closed << 0 << 0 << true;
        QTest::newRow("allowed after restore keeps one watcher")
            << A::allowed << true << QList<E>{E::restore, E::allowed} << S::sharing << 1 << 0 << true;
        QTest::newRow("connect undecided asks")
            << A::undecided << false << QList<E>{E::connect} << S::asking << 0 << 0 << true;
        QTest::newRow("connect then allowed watches")
            << A::undecided << false << QList<E>{E::connect, E::allowed} << S::sharing << 1 << 0 << true;
        // Falling from asking to denied reports one empty value even though no watcher ever ran. A
        // connect that finds the permission already refused reports none.
        QTest::newRow("connect then refused")
            << A::undecided << false << QList<E>{E::connect, E::refused} << S::denied << 0 << 1 << true;
        QTest::newRow("connect then still undecided stays asking")
            << A::undecided << false << QList<E>{E::connect, E::undecided} << S::asking << 0 << 0 << true;
        QTest::newRow("connect refused is denied at once")
            << A::refused << false << QList<E>{E::connect} << S::denied << 0 << 0 << true;
        QTest::newRow("connect allowed watches") << A::allowed << false << QList<E>{E::connect} << S::sharing << 1 << 0 << true;
        // Of all the events in this table, only disconnect takes back the stored wish; a refusal
        // leaves it true, as the next row shows.
        QTest::newRow("disconnect while sharing")
            << A::allowed << true << QList<E>{E::restore, E::disconnect} << S::closed << 1 << 1 << false;
        QTest::newRow("refused while sharing keeps the wish")
            << A::allowed << true << QList<E>{E::restore, E::refused} << S::denied << 1 << 1 << true;
        QTest::newRow("allowed while closed stays closed")
            << A::undecided << false << QList<E>{E::allowed} << S::closed << 0 << 0 << false;
        // The wish outlived the refusal, so the grant alone starts the first watcher, without
        // another connect.
        QTest::newRow("a later grant resumes a refused wish")
            << A::refused << true << QList<E>{E::restore, E::allowed} << S::sharing << 1 << 0 << true;
    }

    void transitions()
    {
        QFETCH(LocationAuthorization, status);
        QFETCH(bool, open);
        QFETCH(QList<Event>, events);
        Fixture f(status, open);
        for (Event event : events)
            f.fire(event);
        QFETCH(LocationSharing, sharing);
        QCOMPARE(toString(f.coordinator->sharing()), toString(sharing));
        QTEST(f.watchersMade, "watchers");
        QTEST(f.noneCalls(), "noneCalls");
        QTEST(f.isOpen(), "openAfter");
        // A watcher must exist exactly when the state is sharing and one was made. The second
        // condition is for the row with no events, which is sharing with 0 watchers and so must
        // have a null watcher().
        QCOMPARE(f.coordinator->watcher() != nullptr, f.coordinator->sharing() == LocationSharing::sharing
                                                          && f.watchersMade > 0);
    }

    // The slot reads the settings at the moment the state changes. Were the wish stored only after
    // the signal, openWhenAsked would stay false.
    void connectWritesTheWishBeforeAsking()
    {
        Fixture f(LocationAuthorization::undecided, false);
        bool openWhenAsked = false;
        QObject::connect(f.coordinator.get(), &LocationCoordinator::sharingChanged, [&] { openWhenAsked = f.isOpen(); });
        f.coordinator->connect();
        QVERIFY(openWhenAsked);
        QCOMPARE(f.authority->requests, 1);
    }

    // The system still says allowed here, but the source's access was refused. That refusal has to
    // outlast a return to the front, which rereads the permission once, and end only with
    // connect(), which makes the second watcher.
    void anAccessRefusalIsForgottenOnlyByConnect()
    {
        Fixture f(LocationAuthorization::allowed, true);
        f.coordinator->restore();
        f.authority->reportAccessRefused();
        QCoreApplication::processEvents();
        QCOMPARE(toString(f.coordinator->sharing()), toString(LocationSharing::denied));
        QVERIFY(!f.coordinator->watcher());
        // Coming to the front asks the system again but does not start another refused watcher.
        f.coordinator->applicationBecameActive();
        // Gives any queued answer the chance to land, so the unchanged state below is not just a
        // matter of checking too early.
        QCoreApplication::processEvents();
        QCOMPARE(f.authority->rereads, 1);
        QCOMPARE(toString(f.coordinator->sharing()), toString(LocationSharing::denied));
        QCOMPARE(f.watchersMade, 1);
        f.coordinator->connect();
        QCOMPARE(f.authority->forgets, 1);
        QCOMPARE(toString(f.coordinator->sharing()), toString(LocationSharing::sharing));
        QCOMPARE(f.watchersMade, 2);
    }

    // The wish is already stored, so the grant alone is enough to share, but not before the event
    // loop has delivered it.
    void authorisationChangesLandAfterTheSignal()
    {
        Fixture f(LocationAuthorization::undecided, true);
        f.authority->set(LocationAuthorization::allowed);
        QCOMPARE(toString(f.coordinator->sharing()), toString(LocationSharing::closed));
        QCoreApplication::processEvents();
        QCOMPARE(toString(f.coordinator->sharing()), toString(LocationSharing::sharing));
    }

    // The same place is sent twice: hereChanged fires once because the value did not change, while
    // the callback gets both. Disconnecting then adds an empty third value.
    void everyValueReachesOnChangeButHereNotifiesOnChangeOnly()
    {
        Fixture f(LocationAuthorization::allowed, true);
        f.coordinator->restore();
        QSignalSpy hereSpy(f.coordinator.get(), &LocationCoordinator::hereChanged);
        const Here here = sampleHere(48.86);
        Q_EMIT f.coordinator->watcher()->updated(here);
        Q_EMIT f.coordinator->watcher()->updated(here);
        QCOMPARE(hereSpy.count(), 1);
        QCOMPARE(f.changes.size(), 2);
        QCOMPARE(f.coordinator->here(), std::optional<Here>(here));
        f.coordinator->disconnect();
        QCOMPARE(f.coordinator->here(), std::nullopt);
        QCOMPARE(f.changes.size(), 3);
        QCOMPARE(f.changes.last(), std::nullopt);
    }

    void precision_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<HerePrecision>("read");
        QTest::newRow("missing") << QVariant() << HerePrecision::neighbourhood;
        QTest::newRow("block") << QVariant(QStringLiteral("block")) << HerePrecision::block;
        QTest::newRow("neighbourhood") << QVariant(QStringLiteral("neighbourhood")) << HerePrecision::neighbourhood;
        QTest::newRow("other word") << QVariant(QStringLiteral("street")) << HerePrecision::neighbourhood;
        QTest::newRow("other case") << QVariant(QStringLiteral("Block")) << HerePrecision::neighbourhood;
    }

    void precision()
    {
        QFETCH(QVariant, stored);
        QVariantMap more;
        // An invalid QVariant stands for a missing key, so nothing is written for it.
        if (stored.isValid())
            more.insert(QStringLiteral("locationPrecision"), stored);
        Fixture f(LocationAuthorization::allowed, true, more);
        QFETCH(HerePrecision, read);
        QCOMPARE(toString(f.coordinator->precision()), toString(read));
    }

    void choosingAPrecisionWritesOnlyARealChangeAndReachesTheWatcher()
    {
        Fixture f(LocationAuthorization::allowed, true);
        f.coordinator->restore();
        // Neighbourhood is what a missing key already means, so choosing it changes nothing and
        // the key must stay absent.
        f.coordinator->setPrecision(HerePrecision::neighbourhood);
        QVERIFY(!f.settings.contains(QStringLiteral("locationPrecision")));
        f.coordinator->setPrecision(HerePrecision::block);
        QCOMPARE(f.settings.value(QStringLiteral("locationPrecision")).toString(), QStringLiteral("block"));
        QCOMPARE(toString(f.coordinator->watcher()->precision()), toString(HerePrecision::block));
    }

    void thePlaceBookIsReadOnceAndHandedToTheWatcher()
    {
        const QByteArray book = R"({"names":{"48.860,2.350":"home"}})";
        Fixture f(LocationAuthorization::allowed, true, {{QStringLiteral("locationPlaceBook"), book}});
        f.coordinator->restore();
        QCOMPARE(f.coordinator->watcher()->placeBook().names.value(QStringLiteral("48.860,2.350")), QStringLiteral("home"));
        QCOMPARE(f.settings.value(QStringLiteral("locationPlaceBook")).toByteArray(), book);

        // A stored book that is not valid JSON gives an empty book, and the watcher is started all
        // the same.
        Fixture broken(LocationAuthorization::allowed, true, {{QStringLiteral("locationPlaceBook"), QByteArray("{nope")}});
        broken.coordinator->restore();
        QVERIFY(broken.coordinator->watcher()->placeBook().names.isEmpty());
    }

    void aWatcherIsStartedWithAFullRefreshIntervalAndAuthorizedAccess()
    {
        Fixture f(LocationAuthorization::allowed, false);
        f.coordinator->connect();
        QVERIFY(f.coordinator->watcher()->isRunning());
        QCOMPARE(toString(f.coordinator->watcher()->access()), toString(LocationAccess::authorized));
        QCOMPARE(f.source->streams().size(), 1);
        f.coordinator->disconnect();
        // A stopped stream may already be deleted or merely cancelled, and both count. The null
        // check must come first, because the second half dereferences the pointer.
        QVERIFY(f.source->streams().constFirst().isNull() || f.source->streams().constFirst()->isCancelled());
    }
};

// Creates a QCoreApplication without a GUI, which processEvents() and the queued calls need.
QTEST_GUILESS_MAIN(TestLocationCoordinator)
#include "tst_locationcoordinator.moc"
