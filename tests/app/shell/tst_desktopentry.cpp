// The desktop entry, installed into a temporary prefix, is valid, claims "plinket:" links and has
// its icon.

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Runs the app's generated CMake install script into a temporary prefix and then inspects the
// files it left: the desktop entry by desktop-file-validate and by its text, the icon by its first
// bytes, the MIME cache by its line for the scheme. Missing tools or a missing script skip the
// test; a failed install ends it before any file is read.
class TestDesktopEntry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void installsAValidEntryThatClaimsTheScheme()
    {
        const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
        const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        const QString update = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
        // The test never starts update-desktop-database itself, but mimeinfo.cache, read at the
        // end, is that tool's output.
        if (cmake.isEmpty() || validate.isEmpty() || update.isEmpty())
            QSKIP("cmake, desktop-file-validate or update-desktop-database is missing (desktop-file-utils)");
        // Relative to the test program's own folder: if either moves in the build tree, the test
        // skips.
        const QString script =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/app/cmake_install.cmake"));
        if (!QFile::exists(script))
            QSKIP("the app's install script is not generated");

        QTemporaryDir prefix;
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        // CMake needs the -D definition before -P, or the script would not see the prefix.
        install.start(cmake, {"-DCMAKE_INSTALL_PREFIX=" + prefix.path(), "-P", script});
        QVERIFY(install.waitForFinished(60000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());

        const QString entry = prefix.filePath("share/applications/plinket.desktop");
        QVERIFY(QFile::exists(entry));
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(validate, {entry});
        QVERIFY(check.waitForFinished(10000));
        const QByteArray said = check.readAll();
        QVERIFY2(check.exitCode() == 0 && !said.contains("error"), said.constData());

        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Exec must hold the full path under the prefix chosen at install time; %U is where the
        // desktop passes the links.
        QVERIFY(text.contains("Exec=" + prefix.filePath("bin/plinket").toUtf8() + " %U"));
        // The icon the entry names is installed where desktops look for it, and is a picture.
        QVERIFY(text.contains("\nIcon=plinket\n"));
        const QString icon = prefix.filePath("share/icons/hicolor/scalable/apps/plinket.svg");
        QFile svg(icon);
        QVERIFY2(svg.open(QIODevice::ReadOnly), qPrintable(icon));
        QVERIFY(svg.readAll().startsWith("<svg "));

        QFile cache(prefix.filePath("share/applications/mimeinfo.cache"));
        QVERIFY(cache.open(QIODevice::ReadOnly));
        QVERIFY(cache.readAll().contains("x-scheme-handler/plinket=plinket.desktop;"));
    }
};

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
