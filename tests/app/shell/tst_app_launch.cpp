// The program itself, as processes on temporary folders: it reaches its window; a later start
// hands its link over and exits 0 while the first logs only the link's action and shows its
// window; a start for another data folder runs on its own; a running start that does not answer
// makes a later one exit 1 rather than run twice on the same data.

#include "app/shell/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace plinket;

namespace {

QString program()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/app/plinket"));
}

// One person's folders; `data` names the data folder, so two of them can share the runtime folder.
QProcessEnvironment environment(const QTemporaryDir &home, const QString &data = QStringLiteral("data"))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config-" + data));
    env.insert("XDG_DATA_HOME", home.filePath(data));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // No session bus: the program must not reach the desktop's services of whoever runs the tests.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus"));
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + home.filePath("no-system-bus"));
    env.insert("QT_LOGGING_RULES", "com.vellumworks.plinket.*=true");
    // Tasks still waiting when the program quits (the keychain retry) are left to the process's end.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    return env;
}

// A runtime folder only its owner may enter, as XDG_RUNTIME_DIR is.
bool makeRuntime(const QTemporaryDir &home)
{
    return QDir(home.path()).mkpath("run") &&
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

struct Running {
    QProcess process;
    QByteArray log;

    void start(const QProcessEnvironment &env, const QStringList &arguments = {})
    {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program(), arguments);
    }
    bool said(const char *text)
    {
        log += process.readAll();
        return log.contains(text);
    }
    ~Running()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(5000);
    }
};

} // namespace

class TestAppLaunch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (!QFile::exists(program()))
            QSKIP("the plinket program is not built");
    }

    void aLaterStartHandsItsLinkOver()
    {
        QTemporaryDir home;
        QVERIFY(makeRuntime(home));
        Running first;
        first.start(environment(home));
        QVERIFY(first.process.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(first.said("the board window is up"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(first.said("ready for links"), 30000);

        QProcess later;
        later.setProcessEnvironment(environment(home));
        later.setProcessChannelMode(QProcess::MergedChannels);
        later.start(program(), {QStringLiteral("plinket://note?text=x")});
        QVERIFY(later.waitForFinished(30000));
        const QByteArray laterSaid = later.readAll();
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QVERIFY2(later.exitCode() == 0, laterSaid.constData());
        QVERIFY2(!laterSaid.contains("the board window is up"), laterSaid.constData());

        QTRY_VERIFY_WITH_TIMEOUT(first.said("opening a link: note"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(first.said("showing the board window"), 10000);
        QVERIFY(first.log.contains("forwarded 1 link(s)"));
        QCOMPARE(first.log.count("opening a link:"), 1);
        QVERIFY2(!first.log.contains("text=x"), "a link was logged");
    }

    void anotherDataFolderRunsOnItsOwn()
    {
        QTemporaryDir home;
        QVERIFY(makeRuntime(home));
        Running one;
        Running two;
        one.start(environment(home, QStringLiteral("one")));
        QTRY_VERIFY_WITH_TIMEOUT(one.said("ready for links"), 30000);
        two.start(environment(home, QStringLiteral("two")));
        QTRY_VERIFY_WITH_TIMEOUT(two.said("the board window is up"), 30000);
        QVERIFY(two.process.state() == QProcess::Running);
        QVERIFY(!one.log.contains("forwarded"));
    }

    void aRunningStartThatDoesNotAnswerMeansExit1()
    {
        QTemporaryDir home;
        QVERIFY(makeRuntime(home));
        // The data folder's lock held by a live process (this one) and a socket that never answers.
        SingleInstance place(home.filePath("data/Plinket"), home.filePath("run"));
        QLockFile lock(place.lockPath());
        QVERIFY(lock.tryLock(0));
        QLocalServer silent;
        QVERIFY(silent.listen(place.socketPath()));

        Running later;
        later.start(environment(home), {QStringLiteral("plinket://note?text=x")});
        QVERIFY(later.process.waitForFinished(30000));
        later.log += later.process.readAll();
        QCOMPARE(later.process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(later.process.exitCode() == 1, later.log.constData());
        QVERIFY2(later.log.contains("did not answer"), later.log.constData());
        QVERIFY2(!later.log.contains("the board window is up"), later.log.constData());
    }
};

QTEST_GUILESS_MAIN(TestAppLaunch)
#include "tst_app_launch.moc"
