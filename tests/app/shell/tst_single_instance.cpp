// One running start per person: links handed over in order, oversized messages dropped, a dead
// holder's lock taken over, a holder that never answers, and two data folders kept apart.

#include "app/shell/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

using namespace plinket;

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void linksArriveInOrder()
    {
        QTemporaryDir runtime;
        SingleInstance first(QStringLiteral("/data/one"), runtime.path());
        QVERIFY(first.becomePrimary());
        QSignalSpy received(&first, &SingleInstance::linksReceived);

        SingleInstance later(QStringLiteral("/data/one"), runtime.path());
        QVERIFY(!later.becomePrimary());
        const QStringList links{QStringLiteral("plinket://note?text=1"), QStringLiteral("plinket://JOIN?x"),
                                QStringLiteral("https://plinket.example/for/a?i=a~b")};
        // The sender blocks for the answer, so it runs off this thread while this one serves.
        QFuture<bool> sent = QtConcurrent::run([&] { return later.forward(links); });
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(), links);
        sent.waitForFinished();
        QVERIFY(sent.result());
    }

    void anotherDataFolderHasItsOwnInstance()
    {
        QTemporaryDir runtime;
        SingleInstance one(QStringLiteral("/data/one"), runtime.path());
        SingleInstance two(QStringLiteral("/data/two"), runtime.path());
        QVERIFY(one.becomePrimary());
        QVERIFY(two.becomePrimary());
        QVERIFY(one.socketPath() != two.socketPath());
    }

    void anOversizedMessageIsDropped()
    {
        QTemporaryDir runtime;
        SingleInstance first(QStringLiteral("/data/one"), runtime.path());
        QVERIFY(first.becomePrimary());
        QSignalSpy received(&first, &SingleInstance::linksReceived);

        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        QVERIFY(socket.waitForConnected(2000));
        QByteArray head(4, '\0');
        qToBigEndian<quint32>(quint32(SingleInstance::maxMessageBytes + 1), head.data());
        socket.write(head + QByteArray(1024, 'x'));
        socket.flush();
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received.count(), 0);

        // A message of exactly the limit still passes.
        const QStringList big{QString(SingleInstance::maxMessageBytes - 8, QLatin1Char('a'))};
        QVERIFY(SingleInstance::encode(big).size() - 4 <= SingleInstance::maxMessageBytes);
        QLocalSocket ok;
        ok.connectToServer(first.socketPath());
        QVERIFY(ok.waitForConnected(2000));
        ok.write(SingleInstance::encode(big));
        QTRY_COMPARE(received.count(), 1);
    }

    void aDeadHoldersLockIsTakenOver()
    {
        QTemporaryDir runtime;
        SingleInstance instance(QStringLiteral("/data/one"), runtime.path());
        // A lock file left by a process that has ended, as a crash leaves it.
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted(5000));
        const qint64 pid = gone.processId(); // 0 once it has finished
        QVERIFY(gone.waitForFinished(5000));
        QFile lock(instance.lockPath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(pid) + "\nplinket\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        QVERIFY(instance.becomePrimary());

        // A live holder's lock is never taken, however old.
        SingleInstance other(QStringLiteral("/data/one"), runtime.path());
        QVERIFY(!other.becomePrimary());
    }

    void aHolderThatNeverAnswersIsAFailure()
    {
        // A holder that takes the message but never acknowledges it (hung, or not plinket).
        QTemporaryDir runtime;
        SingleInstance later(QStringLiteral("/data/one"), runtime.path());
        QLocalServer silent;
        QVERIFY(silent.listen(later.socketPath()));
        QByteArray taken;
        QList<QLocalSocket *> peers;
        connect(&silent, &QLocalServer::newConnection, this, [&] {
            QLocalSocket *peer = silent.nextPendingConnection();
            peers << peer;
            connect(peer, &QLocalSocket::readyRead, this, [&taken, peer] { taken += peer->readAll(); });
        });
        QFuture<bool> sent =
            QtConcurrent::run([&] { return later.forward({QStringLiteral("plinket://note")}, std::chrono::milliseconds(1500)); });
        QTRY_COMPARE(taken, SingleInstance::encode({QStringLiteral("plinket://note")}));
        QTRY_VERIFY_WITH_TIMEOUT(sent.isFinished(), 5000);
        QVERIFY(!sent.result());
    }

    void forwardingWithoutAHolderFails()
    {
        QTemporaryDir runtime;
        SingleInstance alone(QStringLiteral("/data/one"), runtime.path());
        QVERIFY(!alone.forward({QStringLiteral("plinket://note")}, std::chrono::milliseconds(300)));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
