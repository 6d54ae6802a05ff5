// The application's folder and its file names.

#include "app/services/AppPaths.h"
#include "core/sync/SyncClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace plinket;

class TestAppPaths : public QObject {
    Q_OBJECT

private slots:
    void standardRootFollowsTheDataFolderOnEveryCall()
    {
        // Two folders in one process: a root worked out once and remembered would give the first
        // path twice and fail the second comparison.
        QTemporaryDir first;
        QTemporaryDir second;
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", first.path().toUtf8());
        const QString a = AppPaths::standardRoot();
        qputenv("XDG_DATA_HOME", second.path().toUtf8());
        const QString b = AppPaths::standardRoot();
        // Put back before the comparisons, since a failing QCOMPARE leaves the function at once
        // and later tests would inherit a folder that is deleted on return.
        qputenv("XDG_DATA_HOME", saved);
        QCOMPARE(a, first.path() + QStringLiteral("/Plinket"));
        QCOMPARE(b, second.path() + QStringLiteral("/Plinket"));
    }

    void theOutboxIsTheSyncClientsOwn()
    {
        // Both sides must name the same folder for one board. If only one of them changed its
        // layout, the app and the sync client would look for the outbox in different places.
        QCOMPARE(AppPaths::standard().outboxDirectory(QStringLiteral("c0ffee")), SyncClient::defaultOutboxDirectory(QStringLiteral("c0ffee")));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The rows compare path text only, so this root does not have to exist.
        const AppPaths paths(QStringLiteral("/data/Plinket"));
        // Written with capitals on purpose. A QUuid holds the value and not its spelling, and the
        // file name has to come out in lower case.
        const QUuid upper = QUuid::fromString(QLatin1StringView("0A1B2C3D-0000-4000-8000-0000000000CD"));
        // The board's id goes into the name unchanged, hyphen included.
        QTest::newRow("snapshot") << paths.boardSnapshot(QStringLiteral("k3x-9")) << QStringLiteral("/data/Plinket/board-k3x-9.json");
        QTest::newRow("png in lower case") << paths.media(upper, true)
                                           << QStringLiteral("/data/Plinket/media/0a1b2c3d-0000-4000-8000-0000000000cd.png");
        // The flag picks the ending: true gives .png as in the row above, false gives .jpg and not
        // .jpeg.
        QTest::newRow("jpeg") << paths.media(upper, false) << QStringLiteral("/data/Plinket/media/0a1b2c3d-0000-4000-8000-0000000000cd.jpg");
        QTest::newRow("outbox") << paths.outboxDirectory(QStringLiteral("k3x")) << QStringLiteral("/data/Plinket/outbox/k3x");
    }
    void fileNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(path, expected);
    }

    void ensureDirectoriesMakesRootAndMedia()
    {
        QTemporaryDir dir;
        // The folder "deep" does not exist yet, so the parents of the root have to be made as
        // well.
        const AppPaths paths(dir.path() + QStringLiteral("/deep/Plinket"));
        paths.ensureDirectories();
        paths.ensureDirectories(); // already there: nothing changes, nothing fails
        QVERIFY(QFileInfo(paths.root()).isDir());
        QVERIFY(QFileInfo(paths.mediaDirectory()).isDir());
    }

    void ensureDirectoriesIgnoresARootThatIsAFile()
    {
        QTemporaryDir dir;
        const QString root = dir.path() + QStringLiteral("/Plinket");
        QFile file(root);
        // Opening for writing creates the file, which takes the place where the root folder would
        // go.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // No folder can be made here, and the call has no result to report it. The check that
        // follows shows that the file was not replaced either.
        AppPaths(root).ensureDirectories();
        QVERIFY(QFileInfo(root).isFile());
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
