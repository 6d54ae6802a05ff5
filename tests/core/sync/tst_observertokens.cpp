/*
 * Checks a list of unregistration callbacks that is filled with add() and run and emptied by
 * removeAll(). Most tests hand it callbacks from FakeCentre, which logs the calls, and then
 * compare that log for order, repetition and completeness. Others use real signal connections,
 * counting how often a slot still fires. The last one adds and removes from several threads at
 * once.
 */
#include "core/sync/ObserverTokens.h"

#include <QObject>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace plinket;

namespace {
// Stands in for a notification centre: counts registrations and unregistrations by name.
class FakeCentre : public QObject {
    Q_OBJECT
public:
    QStringList removed;
    // The callback holds a plain pointer to this object, so the centre must still exist when
    // removeAll() runs it. Nothing is logged until then, and each call appends one entry, repeats
    // included.
    ObserverTokens::Unsubscribe token(const QString &name)
    {
        return [this, name] { removed.append(name); };
    }
signals:
    void notified();
};
} // namespace

class TestObserverTokens : public QObject {
    Q_OBJECT
private slots:
    void removeAllOnEmptyListCallsNothing()
    {
        ObserverTokens tokens;
        tokens.removeAll();
        FakeCentre centre;
        QVERIFY(centre.removed.isEmpty());
    }

    void removeAllUnregistersInAddingOrderOnce()
    {
        FakeCentre centre;
        ObserverTokens tokens;
        tokens.add(centre.token("first"));
        tokens.add(centre.token("second"));
        tokens.add(centre.token("third"));
        tokens.removeAll();
        QCOMPARE(centre.removed, QStringList({"first", "second", "third"}));
        // The first call emptied the list, so a second one must not run the callbacks again.
        tokens.removeAll();
        QCOMPARE(centre.removed.size(), 3);
    }

    void sameTokenAddedTwiceIsUnregisteredTwice()
    {
        FakeCentre centre;
        ObserverTokens tokens;
        // Both entries are copies of one callback; the list must not merge them.
        const auto token = centre.token("twice");
        tokens.add(token);
        tokens.add(token);
        tokens.removeAll();
        QCOMPARE(centre.removed, QStringList({"twice", "twice"}));
    }

    void observersAddedAfterRemoveAllGoToTheNewList()
    {
        FakeCentre centre;
        ObserverTokens tokens;
        tokens.add(centre.token("old"));
        tokens.removeAll();
        tokens.add(centre.token("new"));
        tokens.removeAll();
        QCOMPARE(centre.removed, QStringList({"old", "new"}));
    }

    void signalConnectionsAreDisconnected()
    {
        FakeCentre centre;
        int calls = 0;
        ObserverTokens tokens;
        // add() takes a connection handle as well as a callback. The lambda is connected without a
        // receiver object, so the handle is what removeAll() needs to disconnect it.
        tokens.add(QObject::connect(&centre, &FakeCentre::notified, [&] { ++calls; }));
        emit centre.notified();
        tokens.removeAll();
        emit centre.notified();
        // One call proves both halves: 0 would mean the connection never worked, 2 that it
        // outlived removeAll().
        QCOMPARE(calls, 1);
    }

    void destroyingWithoutRemoveAllLeavesObserversRegistered()
    {
        FakeCentre centre;
        int calls = 0;
        {
            ObserverTokens tokens;
            tokens.add(QObject::connect(&centre, &FakeCentre::notified, [&] { ++calls; }));
            tokens.add(centre.token("kept"));
        }
        emit centre.notified();
        QCOMPARE(calls, 1);
        QVERIFY(centre.removed.isEmpty());
    }

    // An unregistration that adds an observer of its own would deadlock if the lock were held
    // while unregistering; the new observer belongs to the next round.
    void unregisteringMayAddObservers()
    {
        FakeCentre centre;
        ObserverTokens tokens;
        // The callback refers to the very list that runs it, so that list must outlive the
        // removal.
        tokens.add([&] {
            centre.removed.append("outer");
            tokens.add(centre.token("added during removal"));
        });
        tokens.removeAll();
        QCOMPARE(centre.removed, QStringList({"outer"}));
        tokens.removeAll();
        // "outer" appears once, so its entry was gone before the second round.
        QCOMPARE(centre.removed, QStringList({"outer", "added during removal"}));
    }

    void addAndRemoveFromManyThreadsLoseNothing()
    {
        ObserverTokens tokens;
        // Atomic because callbacks may run on several threads at the same time.
        std::atomic<int> removed = 0;
        constexpr int threads = 4;
        constexpr int perThread = 500;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                for (int i = 0; i < perThread; ++i) {
                    tokens.add([&] { ++removed; });
                    // True for i = 0, 50, ... 450, so each thread empties the shared list 10 times
                    // while the others are adding to it.
                    if (i % 50 == 0)
                        tokens.removeAll();
                }
            });
        }
        for (auto &w : workers)
            w.join();
        // Collects what was added after the last removal inside the threads, and has to come after
        // the joins.
        tokens.removeAll();
        // 4 * 500 = 2000: a lost callback would give less, one run twice would give more.
        QCOMPARE(removed.load(), threads * perThread);
    }
};

QTEST_GUILESS_MAIN(TestObserverTokens)
#include "tst_observertokens.moc"
