// The autostart entry that opens the program at login.

#include "platform/login/LoginItem.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace plinket;

// XDG_CONFIG_HOME points at a temporary folder for the whole run, so the entries written here
// never land in the user's own autostart folder.
class TestLoginItem : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    QByteArray m_savedConfig;

private slots:
    void initTestCase()
    {
        m_savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }
    void cleanupTestCase() { qputenv("XDG_CONFIG_HOME", m_savedConfig); }
    // Each test starts without an entry. The check that a new item is not yet enabled depends on
    // this, whatever ran before it.
    void cleanup() { QFile::remove(m_config.filePath(QStringLiteral("autostart/plinket.desktop"))); }

    void quotesTheProgramForExec_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringLiteral("/usr/bin/plinket") << QStringLiteral("\"/usr/bin/plinket\"");
        QTest::newRow("space") << QStringLiteral("/opt/my apps/plinket") << QStringLiteral("\"/opt/my apps/plinket\"");
        // Two layers of escaping add up. Quoting for Exec turns $ into \$, and the escaping of
        // strings in a desktop file then doubles the backslash, so the file holds \\$.
        QTest::newRow("dollar") << QStringLiteral("/opt/$HOME/plinket") << QStringLiteral("\"/opt/\\\\$HOME/plinket\"");
        // A percent sign starts a field code in Exec, so it is doubled and gets no backslash: 100%
        // becomes 100%%.
        QTest::newRow("percent") << QStringLiteral("/opt/100%/plinket") << QStringLiteral("\"/opt/100%%/plinket\"");
        QTest::newRow("quote and backtick") << QStringLiteral("/opt/a\"b`c") << QStringLiteral("\"/opt/a\\\\\"b\\\\`c\"");
        // One backslash becomes two by quoting and four by string escaping. The literal shows
        // eight because C++ escapes each of them once more.
        QTest::newRow("backslash") << QStringLiteral("/opt/a\\b") << QStringLiteral("\"/opt/a\\\\\\\\b\"");
    }

    void quotesTheProgramForExec()
    {
        QFETCH(QString, program);
        QTEST(AutostartLoginItem::quotedExec(program), "exec");
    }

    void writesAValidEntryInTheConfigFolder()
    {
        const QString program = QStringLiteral("/opt/my $apps/100%/plinket");
        AutostartLoginItem item(program);
        QCOMPARE(item.filePath(), m_config.filePath(QStringLiteral("autostart/plinket.desktop")));
        QVERIFY(!item.isEnabled());
        // An empty optional means success; a failure would carry its reason as text.
        QCOMPARE(item.enable(), std::nullopt);
        QVERIFY(item.isEnabled());

        QFile file(item.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("Type=Application\n"));
        QVERIFY(text.contains("Name=Plinket\n"));
        // Space, dollar and percent in one path: the space is covered by the quotes, $ gets two
        // backslashes and % is doubled.
        QVERIFY(text.contains("Exec=\"/opt/my \\\\$apps/100%%/plinket\"\n"));

        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        // The skip comes after the checks on the text, so those have run even on a machine without
        // the validator.
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed (desktop-file-utils)");
        QProcess validate;
        validate.start(validator, {item.filePath()});
        QVERIFY(validate.waitForFinished(10000));
        const QByteArray said = validate.readAllStandardOutput() + validate.readAllStandardError();
        // Both output streams are searched for the word "error", besides the exit code. Warnings
        // and hints from the validator do not fail the test.
        QVERIFY2(validate.exitCode() == 0 && !said.contains("error"), said.constData());
    }

    void whetherAnEntryIsEnabled_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("enabled");
        // An entry that is enabled as it stands. The rows below append to it, so what they add
        // decides the result.
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Plinket\nExec=plinket\n";
        QTest::newRow("plain") << head << true;
        QTest::newRow("hidden") << head + "Hidden=true\n" << false;
        QTest::newRow("hidden false") << head + "Hidden=false\n" << true;
        QTest::newRow("gnome switched off") << head + "X-GNOME-Autostart-enabled=false\n" << false;
        QTest::newRow("gnome switched on") << head + "X-GNOME-Autostart-enabled=true\n" << true;
        // The key comes after a second group header and so belongs to that group. A plain search
        // of the text for Hidden=true would wrongly switch the entry off.
        QTest::newRow("hidden in another group") << head + "[Desktop Action x]\nHidden=true\n" << true;
    }

    void whetherAnEntryIsEnabled()
    {
        QFETCH(QByteArray, text);
        AutostartLoginItem item(QStringLiteral("/usr/bin/plinket"));
        // Opening a file for writing does not create its folder, and no earlier test is sure to
        // have made it.
        QDir().mkpath(m_config.filePath(QStringLiteral("autostart")));
        QFile file(item.filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Closing flushes the text to disk before isEnabled reads the file by its path.
        file.close();
        QTEST(item.isEnabled(), "enabled");
    }

    void anUnwritablePlaceGivesAReason()
    {
        QTemporaryDir dir;
        // A regular file where the config folder should be: nothing can be made below it.
        QFile blocker(dir.filePath(QStringLiteral("config")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The second argument replaces the default folder. Its parent "config" is a regular file,
        // so making the folder fails for every user, which taking away permissions would not
        // ensure for root.
        AutostartLoginItem item(QStringLiteral("/usr/bin/plinket"), dir.filePath(QStringLiteral("config/autostart")));
        const std::optional<QString> failure = item.enable();
        QVERIFY(failure);
        QVERIFY(!failure->isEmpty());
        QVERIFY(!item.isEnabled());
    }
};

QTEST_GUILESS_MAIN(TestLoginItem)
#include "tst_loginitem.moc"
