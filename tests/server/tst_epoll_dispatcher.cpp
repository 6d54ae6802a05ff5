// The epoll event dispatcher of the room's event threads: timers of every kind, timers killed and
// started from timer events, socket notifiers (readiness, several on one descriptor, disabled,
// deleted from another notifier's handler), wakeups and interrupts from other threads, flags, and
// a WebSocket server and client talking on a thread that waits with it.
//
// Everything runs on a thread of its own that uses the dispatcher; each case is a function run
// there that notes what happened, checked afterwards on the test's thread.

#include "EpollEventDispatcher.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

using namespace plinket;

namespace {

// A thread waiting with an EpollEventDispatcher, and a way to run code on it.
class EpollThread {
public:
    EpollThread()
    {
        dispatcher = new EpollEventDispatcher;
        m_thread.setEventDispatcher(dispatcher);
        m_thread.start();
        m_context.moveToThread(&m_thread);
    }
    ~EpollThread()
    {
        run([this] { m_context.moveToThread(QCoreApplication::instance()->thread()); });
        m_thread.quit();
        m_thread.wait();
    }
    // Runs `f` on the thread and waits for it to return.
    void run(const std::function<void()> &f)
    {
        QMetaObject::invokeMethod(&m_context, f, Qt::BlockingQueuedConnection);
    }
    QObject *context() { return &m_context; }
    QThread &thread() { return m_thread; }

    EpollEventDispatcher *dispatcher = nullptr; // owned by the thread

private:
    QThread m_thread;
    QObject m_context;
};

// Runs the thread's event loop for `ms`.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds or `ms` passed; whether it held.
bool spinUntil(const std::function<bool()> &done, int ms)
{
    QTimer tick; // so that `done` is looked at even when nothing else happens
    tick.start(10);
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// A connected pair of Unix stream sockets, closed with the fixture.
struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fd); }
    ~SocketPair()
    {
        for (const int f : fd)
            if (f >= 0)
                ::close(f);
    }
    void send(int side) const { QCOMPARE_EQ(::write(fd[side], "x", 1), 1); }
};

// Notes the times of its timer events, and runs `onTimer` for each.
class TimerLog : public QObject {
public:
    struct Fired {
        int id;
        qint64 at;
    };
    std::vector<Fired> fired;
    std::function<void(int)> onTimer;
    QElapsedTimer clock;

    TimerLog() { clock.start(); }
    int count(int id) const
    {
        return int(std::count_if(fired.begin(), fired.end(), [id](const Fired &f) { return f.id == id; }));
    }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        fired.push_back({event->timerId(), clock.elapsed()});
        if (onTimer)
            onTimer(event->timerId());
    }
};

} // namespace

class TestEpollDispatcher : public QObject {
    Q_OBJECT
private slots:
    void threadUsesIt();
    void timersFireAtTheirInterval_data();
    void timersFireAtTheirInterval();
    void registeredTimers_data();
    void registeredTimers();
    void timersFireInOrder();
    void timersKilledAndStartedFromTimerEvents();
    void zeroTimerDoesNotStarveSockets();
    void readinessOfSockets_data();
    void readinessOfSockets();
    void disabledNotifierRestsUntilEnabled();
    void notifierDeletedByAnotherHandler();
    void severalNotifiersOnOneDescriptor();
    void unblockedFromAnotherThread_data();
    void unblockedFromAnotherThread();
    void noWakeUpIsLostUnderManyPosters();
    void exitFromTimer();
    void excludeSocketNotifiers();
    void webSocketsTalk();
};

void TestEpollDispatcher::threadUsesIt()
{
    EpollThread t;
    QVERIFY(t.dispatcher->isValid());
    QCOMPARE(t.thread().eventDispatcher(), t.dispatcher);
    QAbstractEventDispatcher *seen = nullptr;
    t.run([&] { seen = QAbstractEventDispatcher::instance(); });
    QCOMPARE(seen, t.dispatcher);
}

void TestEpollDispatcher::timersFireAtTheirInterval_data()
{
    QTest::addColumn<Qt::TimerType>("type");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("fires");
    QTest::addColumn<int>("earliestMs"); // of the last fire, from the start
    QTest::addColumn<int>("latestMs");
    QTest::newRow("precise") << Qt::PreciseTimer << 40 << 5 << 200 << 1200;
    QTest::newRow("coarse, short enough to be precise") << Qt::CoarseTimer << 15 << 6 << 90 << 1000;
    QTest::newRow("coarse") << Qt::CoarseTimer << 100 << 4 << 380 << 1400; // 5 % early at most
    QTest::newRow("very coarse") << Qt::VeryCoarseTimer << 1000 << 2 << 1500 << 3500; // on whole seconds
}

void TestEpollDispatcher::timersFireAtTheirInterval()
{
    QFETCH(Qt::TimerType, type);
    QFETCH(int, interval);
    QFETCH(int, fires);
    QFETCH(int, earliestMs);
    QFETCH(int, latestMs);
    EpollThread t;
    std::vector<TimerLog::Fired> fired;
    int id = 0;
    t.run([&] {
        TimerLog log;
        id = log.startTimer(interval, type);
        spinUntil([&] { return log.count(id) >= fires; }, latestMs + 2000);
        log.killTimer(id);
        fired = log.fired;
    });
    QVERIFY(id > 0);
    QCOMPARE_GE(int(fired.size()), fires);
    const qint64 last = fired[fires - 1].at;
    QCOMPARE_GE(last, earliestMs);
    QCOMPARE_LE(last, latestMs);
    if (type == Qt::PreciseTimer) {
        // Never early.
        for (int i = 0; i < fires; ++i)
            QCOMPARE_GE(fired[i].at, qint64(interval) * (i + 1));
    }
}

void TestEpollDispatcher::registeredTimers_data()
{
    QTest::addColumn<Qt::TimerType>("type");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("reported");
    QTest::newRow("precise") << Qt::PreciseTimer << 250 << 250;
    QTest::newRow("coarse") << Qt::CoarseTimer << 1234 << 1234;
    QTest::newRow("very coarse, rounded down to the second") << Qt::VeryCoarseTimer << 2400 << 2000;
    QTest::newRow("very coarse, rounded up to the second") << Qt::VeryCoarseTimer << 2600 << 3000;
    QTest::newRow("coarse and long: whole seconds") << Qt::CoarseTimer << 30'400 << 30'000;
    QTest::newRow("zero") << Qt::PreciseTimer << 0 << 0;
}

void TestEpollDispatcher::registeredTimers()
{
    QFETCH(Qt::TimerType, type);
    QFETCH(int, interval);
    QFETCH(int, reported);
    EpollThread t;
    QList<QAbstractEventDispatcher::TimerInfo> timers;
    QList<QAbstractEventDispatcher::TimerInfo> afterKill;
    int id = 0;
    int remaining = -2;
    int remainingUnknown = 0;
    t.run([&] {
        QObject owner;
        QObject other;
        other.startTimer(50);
        id = owner.startTimer(interval, type);
        timers = t.dispatcher->registeredTimers(&owner);
        remaining = t.dispatcher->remainingTime(id);
        owner.killTimer(id);
        afterKill = t.dispatcher->registeredTimers(&owner);
        remainingUnknown = t.dispatcher->remainingTime(id);
    });
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers[0].timerId, id);
    QCOMPARE(timers[0].interval, reported);
    QCOMPARE(timers[0].timerType, type);
    QCOMPARE_GE(remaining, 0);
    QCOMPARE_LE(remaining, reported + 1000); // a very coarse one waits for a whole second
    QVERIFY(afterKill.isEmpty());
    QCOMPARE(remainingUnknown, -1);
}

void TestEpollDispatcher::timersFireInOrder()
{
    EpollThread t;
    std::vector<int> order;
    int ids[3] = {};
    t.run([&] {
        TimerLog log;
        // Started slowest first; they must come in the order they fall due.
        ids[2] = log.startTimer(90, Qt::PreciseTimer);
        ids[0] = log.startTimer(10, Qt::PreciseTimer);
        ids[1] = log.startTimer(50, Qt::PreciseTimer);
        log.onTimer = [&](int id) { log.killTimer(id); };
        spinUntil([&] { return log.fired.size() >= 3; }, 3000);
        for (const auto &f : log.fired)
            order.push_back(f.id);
    });
    QCOMPARE(order, (std::vector<int>{ids[0], ids[1], ids[2]}));
}

void TestEpollDispatcher::timersKilledAndStartedFromTimerEvents()
{
    EpollThread t;
    int firstFired = 0, startedFired = 0, strayFired = 0;
    qint64 startedAt = -1, startedFirstAt = -1;
    t.run([&] {
        TimerLog log;
        // Both fall due in one pass: the first kills the second before its turn, kills itself and
        // starts another (which may be given a killed one's id).
        const int first = log.startTimer(0);
        const int second = log.startTimer(0);
        int started = -1;
        log.onTimer = [&](int id) {
            if (started < 0 && id == first) {
                ++firstFired;
                log.killTimer(second);
                log.killTimer(first);
                started = log.startTimer(60, Qt::PreciseTimer);
                startedAt = log.clock.elapsed();
            } else if (started >= 0 && id == started) {
                if (startedFired++ == 0)
                    startedFirstAt = log.clock.elapsed();
            } else {
                ++strayFired;
            }
        };
        spin(200);
    });
    QCOMPARE(firstFired, 1);
    QCOMPARE(strayFired, 0);
    QCOMPARE_GE(startedFired, 1);
    // Not fired in the pass that started it, whatever id it has.
    QCOMPARE_GE(startedFirstAt - startedAt, 59);
}

void TestEpollDispatcher::zeroTimerDoesNotStarveSockets()
{
    EpollThread t;
    SocketPair pair;
    int zeroFired = 0, readFired = 0, preciseFired = 0;
    t.run([&] {
        QTimer zero;
        zero.setInterval(0);
        QObject::connect(&zero, &QTimer::timeout, [&] { ++zeroFired; });
        zero.start();
        // A notifier that never reads stays ready: it must not starve timers either.
        QSocketNotifier stays(pair.fd[1], QSocketNotifier::Read);
        QObject::connect(&stays, &QSocketNotifier::activated, [&] { ++readFired; });
        QTimer precise;
        precise.setTimerType(Qt::PreciseTimer);
        QObject::connect(&precise, &QTimer::timeout, [&] { ++preciseFired; });
        precise.start(20);
        spin(30);
        pair.send(0);
        spinUntil([&] { return readFired >= 5 && preciseFired >= 3; }, 3000);
    });
    QCOMPARE_GE(zeroFired, 5);
    QCOMPARE_GE(readFired, 5);
    QCOMPARE_GE(preciseFired, 3);
}

void TestEpollDispatcher::readinessOfSockets_data()
{
    QTest::addColumn<QSocketNotifier::Type>("type");
    QTest::addColumn<bool>("readyAtOnce");
    QTest::newRow("write: room in the buffer") << QSocketNotifier::Write << true;
    QTest::newRow("read: only once the peer wrote") << QSocketNotifier::Read << false;
}

void TestEpollDispatcher::readinessOfSockets()
{
    QFETCH(QSocketNotifier::Type, type);
    QFETCH(bool, readyAtOnce);
    EpollThread t;
    SocketPair pair;
    int before = 0, after = 0;
    t.run([&] {
        int fired = 0;
        QSocketNotifier notifier(pair.fd[1], type);
        QObject::connect(&notifier, &QSocketNotifier::activated, [&] { ++fired; });
        spin(50);
        before = fired;
        pair.send(0);
        // Level-triggered: not reading leaves it ready, pass after pass.
        spinUntil([&] { return fired - before >= 3; }, 2000);
        after = fired - before;
    });
    if (readyAtOnce)
        QCOMPARE_GE(before, 3);
    else
        QCOMPARE(before, 0);
    QCOMPARE_GE(after, 3);
}

void TestEpollDispatcher::disabledNotifierRestsUntilEnabled()
{
    EpollThread t;
    SocketPair pair;
    pair.send(0);
    int whileDisabled = -1, afterEnabling = 0;
    t.run([&] {
        int fired = 0;
        QSocketNotifier notifier(pair.fd[1], QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
            ++fired;
            notifier.setEnabled(false);
        });
        spinUntil([&] { return fired == 1; }, 2000);
        spin(50);
        whileDisabled = fired - 1;
        notifier.setEnabled(true);
        spinUntil([&] { return fired == 2; }, 2000);
        afterEnabling = fired - 1;
    });
    QCOMPARE(whileDisabled, 0);
    QCOMPARE(afterEnabling, 1);
}

void TestEpollDispatcher::notifierDeletedByAnotherHandler()
{
    EpollThread t;
    SocketPair one, two;
    one.send(0);
    two.send(0);
    int fired = 0, firedFirst = 0, survivorFired = 0;
    t.run([&] {
        // Both are ready in the same pass; whichever comes first deletes the other, which must then
        // not be activated (it would be a use after free), and rests itself.
        QSocketNotifier *a = new QSocketNotifier(one.fd[1], QSocketNotifier::Read);
        QSocketNotifier *b = new QSocketNotifier(two.fd[1], QSocketNotifier::Read);
        QSocketNotifier *survivor = nullptr;
        const auto firstOfTwo = [&](QSocketNotifier *&self, QSocketNotifier *&other) {
            ++fired;
            if (other) {
                delete other;
                other = nullptr;
                survivor = self;
                self->setEnabled(false);
            }
        };
        QObject::connect(a, &QSocketNotifier::activated, [&] { firstOfTwo(a, b); });
        QObject::connect(b, &QSocketNotifier::activated, [&] { firstOfTwo(b, a); });
        spin(100);
        firedFirst = fired;
        if (!survivor)
            return;
        // The deleted one's descriptor is no longer watched; the survivor's still is.
        QObject::connect(survivor, &QSocketNotifier::activated, [&] { ++survivorFired; });
        survivor->setEnabled(true);
        spinUntil([&] { return survivorFired >= 2; }, 2000);
        delete survivor;
    });
    QCOMPARE(firedFirst, 1);
    QCOMPARE_GE(survivorFired, 2);
}

void TestEpollDispatcher::severalNotifiersOnOneDescriptor()
{
    EpollThread t;
    SocketPair pair;
    pair.send(0);
    int readFired = 0, writeFired = 0, exceptionFired = 0, readAfter = 0;
    t.run([&] {
        QSocketNotifier read(pair.fd[1], QSocketNotifier::Read);
        auto *write = new QSocketNotifier(pair.fd[1], QSocketNotifier::Write);
        QSocketNotifier exception(pair.fd[1], QSocketNotifier::Exception);
        QObject::connect(write, &QSocketNotifier::activated, [&] { ++writeFired; });
        QObject::connect(&exception, &QSocketNotifier::activated, [&] { ++exceptionFired; });
        // Both are ready in the first pass; Read comes first there and deletes Write, which must
        // then not fire, and Read goes on.
        QObject::connect(&read, &QSocketNotifier::activated, [&] {
            ++readFired;
            delete write;
            write = nullptr;
        });
        spinUntil([&] { return readFired >= 3; }, 2000);
        // Taking Exception away leaves Read watched.
        exception.setEnabled(false);
        const int before = readFired;
        spinUntil([&] { return readFired >= before + 3; }, 2000);
        readAfter = readFired - before;
    });
    QCOMPARE_GE(readFired, 3);
    QCOMPARE(writeFired, 0);
    QCOMPARE(exceptionFired, 0); // no out-of-band data
    QCOMPARE_GE(readAfter, 3);
}

void TestEpollDispatcher::unblockedFromAnotherThread_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("wakeUp") << QStringLiteral("wakeUp");
    QTest::newRow("interrupt") << QStringLiteral("interrupt");
    QTest::newRow("posted event") << QStringLiteral("post");
    QTest::newRow("quit from another thread") << QStringLiteral("quit");
}

void TestEpollDispatcher::unblockedFromAnotherThread()
{
    QFETCH(QString, how);
    EpollThread t;
    qint64 blockedMs = -1;
    bool posted = false;
    std::atomic<bool> blocking{false};
    QEventLoop *loop = nullptr;
    std::thread other([&] {
        while (!blocking.load())
            QThread::msleep(1);
        QThread::msleep(100);
        if (how == u"wakeUp")
            t.dispatcher->wakeUp();
        else if (how == u"interrupt")
            t.dispatcher->interrupt();
        else if (how == u"post")
            QMetaObject::invokeMethod(t.context(), [&] {
                posted = true;
                loop->quit();
            }, Qt::QueuedConnection);
        else
            loop->quit();
    });
    t.run([&] {
        // Nothing else would end the wait for a long time.
        QEventLoop ownLoop;
        QTimer guard;
        QObject::connect(&guard, &QTimer::timeout, &ownLoop, &QEventLoop::quit);
        guard.start(10'000);
        loop = &ownLoop;
        // Whatever woke the thread to run this is taken first.
        t.dispatcher->processEvents(QEventLoop::AllEvents);
        QElapsedTimer clock;
        clock.start();
        blocking = true;
        if (how == u"quit" || how == u"post")
            ownLoop.exec();
        else
            t.dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
        blockedMs = clock.elapsed();
    });
    other.join();
    QCOMPARE(posted, how == u"post");
    QCOMPARE_GE(blockedMs, 90);
    QCOMPARE_LE(blockedMs, 2000);
}

void TestEpollDispatcher::noWakeUpIsLostUnderManyPosters()
{
    // Threads post without pause to a thread that has nothing else to wake it (no timer, no
    // socket): a wakeup lost where one meets the draining of the wake descriptor would leave it
    // asleep with events waiting.
    EpollThread t;
    constexpr int kPosters = 3;
    constexpr int kEach = 30'000;
    std::atomic<int> delivered{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                QMetaObject::invokeMethod(t.context(), [&] { ++delivered; }, Qt::QueuedConnection);
                if (i % 64 == 0)
                    QThread::yieldCurrentThread();
            }
        });
    for (auto &poster : posters)
        poster.join();
    QElapsedTimer clock;
    clock.start();
    while (delivered.load() < kPosters * kEach && clock.elapsed() < 5000)
        QThread::msleep(5);
    QCOMPARE(delivered.load(), kPosters * kEach);
}

void TestEpollDispatcher::exitFromTimer()
{
    EpollThread t;
    int code = -1;
    qint64 ms = -1;
    int awake = 0, aboutToBlock = 0;
    t.run([&] {
        QObject::connect(t.dispatcher, &QAbstractEventDispatcher::awake, [&] { ++awake; });
        QObject::connect(t.dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] { ++aboutToBlock; });
        QEventLoop loop;
        QTimer::singleShot(50, Qt::PreciseTimer, &loop, [&] { loop.exit(7); });
        QElapsedTimer clock;
        clock.start();
        code = loop.exec();
        ms = clock.elapsed();
        QObject::disconnect(t.dispatcher, nullptr, nullptr, nullptr);
    });
    QCOMPARE(code, 7);
    QCOMPARE_GE(ms, 50);
    QCOMPARE_LE(ms, 2000);
    QCOMPARE_GE(awake, 1);
    QCOMPARE_GE(aboutToBlock, 1);
}

void TestEpollDispatcher::excludeSocketNotifiers()
{
    EpollThread t;
    SocketPair pair;
    pair.send(0);
    int readFired = 0, timerFired = 0, passes = 0;
    qint64 ms = -1;
    t.run([&] {
        QSocketNotifier ready(pair.fd[1], QSocketNotifier::Read);
        QObject::connect(&ready, &QSocketNotifier::activated, [&] { ++readFired; });
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] { ++timerFired; });
        timer.start(40);
        QElapsedTimer clock;
        clock.start();
        // The ready socket neither fires nor cuts the wait short.
        while (!timerFired && clock.elapsed() < 2000) {
            t.dispatcher->processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeSocketNotifiers);
            ++passes;
        }
        ms = clock.elapsed();
    });
    QCOMPARE(readFired, 0);
    QCOMPARE(timerFired, 1);
    QCOMPARE_GE(ms, 40);
    QCOMPARE_LE(passes, 5);
}

void TestEpollDispatcher::webSocketsTalk()
{
    EpollThread t;
    constexpr int kMessages = 300;
    QStringList echoed;
    bool listening = false;
    t.run([&] {
        QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
        listening = server.listen(QHostAddress::LocalHost, 0);
        if (!listening)
            return;
        std::vector<std::unique_ptr<QWebSocket>> accepted;
        QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
            while (QWebSocket *socket = server.nextPendingConnection()) {
                accepted.emplace_back(socket);
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                 [socket](const QString &text) { socket->sendTextMessage(text.toUpper()); });
            }
        });
        QWebSocket client;
        QObject::connect(&client, &QWebSocket::connected, [&] {
            for (int i = 0; i < kMessages; ++i)
                client.sendTextMessage(QStringLiteral("message %1").arg(i));
        });
        QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString &text) { echoed << text; });
        client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())));
        spinUntil([&] { return echoed.size() >= kMessages; }, 10'000);
        client.close();
        spinUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 2000);
    });
    QVERIFY(listening);
    QCOMPARE(echoed.size(), kMessages);
    for (int i = 0; i < kMessages; ++i)
        QCOMPARE(echoed[i], QStringLiteral("MESSAGE %1").arg(i));
}

QTEST_GUILESS_MAIN(TestEpollDispatcher)
#include "tst_epoll_dispatcher.moc"
