// The program itself: a running plinket takes a link from a later start, which exits 0, and logs
// only the link's action.

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs the built program as two separate processes that share one temporary home, and judges them
// by the second's exit and the first's log. The first must report that it is ready before the
// second starts, or there would be nothing running to take the link.
class TestPlinketLinks : public QObject {
    Q_OBJECT

    static QString program()
    {
        return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/app/plinket"));
    }

    // The caller must create the "run" directory; this only names it.
    static QProcessEnvironment environment(const QTemporaryDir &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // No session bus: the program must not reach the desktop's services of whoever runs the tests.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus"));
        env.insert("QT_LOGGING_RULES", "com.vellumworks.plinket.*=true");
        return env;
    }

private Q_SLOTS:
    void aLaterStartHandsItsLinkOver()
    {
        if (!QFile::exists(program()))
            QSKIP("the plinket program is not built");
        // Declared before both processes, so it is removed after their destructors have ended
        // them, even when a check returns early.
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath("run"));
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcess first;
        first.setProcessEnvironment(environment(home));
        // Qt logs to stderr by default on a terminal-less Unix run, and readAll() below reads only
        // standard output unless the two are merged.
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(program(), {});
        QVERIFY(first.waitForStarted(5000));
        QByteArray log;
        // The condition runs again on each try and readAll() drains what it returns, so the pieces
        // are gathered in log; a phrase split across two reads is still found.
        QTRY_VERIFY_WITH_TIMEOUT((log += first.readAll()).contains("ready for links"), 20000);

        QProcess later;
        later.setProcessEnvironment(environment(home));
        later.start(program(), {QStringLiteral("plinket://note?text=hi")});
        QVERIFY(later.waitForFinished(20000));
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 0);

        QTRY_VERIFY_WITH_TIMEOUT((log += first.readAll()).contains("opening a link: note"), 10000);
        // The later process's output is never read, so this line too must come from the first.
        QVERIFY(log.contains("handed over 1 link(s)"));
        QVERIFY2(!log.contains("text=hi"), "a link was logged");

        first.terminate();
        if (!first.waitForFinished(5000))
            first.kill();
    }
};

QTEST_GUILESS_MAIN(TestPlinketLinks)
#include "tst_plinket_links.moc"
