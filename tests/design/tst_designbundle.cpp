/*
 * Checks where the design bundle is looked for, which font files it yields and that registering
 * them happens once. The _data slots fill tables that the slot of the same name runs through row
 * by row. Lookup and listing tests build throwaway folders, while the resource tests read the
 * files compiled into the program. The thread test needs a process in which no font function has
 * run yet, so a slot that calls one must not be placed before it.
 */
#include "design/DesignBundle.h"
#include "design/DesignFonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace plinket;

namespace {

// Makes the missing parent folders first, so "Fonts/deep/x.ttf" works in an empty folder. A failed
// QVERIFY returns from this function only: the test is marked as failed, but its caller runs on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One byte that is no font, so the listing tests hold only while files are picked by name and
    // place, not by content.
    file.write("x");
}

// The paths relative to `root`.
QStringList relative(const QStringList &paths, const QString &root)
{
    // Keeps the order, which the tests compare, and drops the temporary folder's own path, which
    // differs from run to run.
    QStringList out;
    for (const QString &path : paths)
        out << QDir(root).relativeFilePath(path);
    return out;
}

} // namespace

class TestDesignBundle : public QObject {
    Q_OBJECT
private slots:
    void resourcesAreCompiledIn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("display font") << "Fonts/Gaegu-Bold.ttf";
        QTest::newRow("regular") << "Fonts/Nunito-Regular.ttf";
        QTest::newRow("semibold") << "Fonts/Nunito-SemiBold.ttf";
        QTest::newRow("bold") << "Fonts/Nunito-Bold.ttf";
        QTest::newRow("display licence") << "Fonts/LICENSE-Gaegu.txt";
        QTest::newRow("body licence") << "Fonts/LICENSE-Nunito.txt";
    }
    void resourcesAreCompiledIn()
    {
        QFETCH(QString, name);
        QFile file(":/DesignSystem_DesignSystem.bundle/" + name);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        // This moves the read position, so the licence branch searches from the fifth byte on. The
        // expected TrueType head is given an explicit length because it contains zero bytes.
        const QByteArray head = file.read(4);
        if (name.endsWith(".ttf"))
            QCOMPARE(head, QByteArray("\x00\x01\x00\x00", 4)); // a TrueType file
        else
            QVERIFY(QString::fromUtf8(file.readAll()).contains("SIL Open Font License"));
    }

    void currentIsTheCompiledInBundle()
    {
        // No data folder beside the test executable: the resources win.
        QCOMPARE(DesignSystemBundle::current(), QStringLiteral(":/DesignSystem_DesignSystem.bundle"));
    }

    void candidatesInOrder()
    {
        const QString exe = QCoreApplication::applicationDirPath();
        // cleanPath folds the ".." as text: an executable in /opt/x/bin gives
        // /opt/x/share/plinket. That folder stands before the resource root, so a bundle there
        // wins over the compiled-in one.
        const QStringList expected{QDir::cleanPath(exe + "/../share/plinket"), ":/", exe};
        QCOMPARE(DesignSystemBundle::candidateFolders(), expected);
    }

    void firstCandidateHoldingTheBundleWins()
    {
        // The first folder gets no bundle and the other two do, which shows both that a candidate
        // without one is passed over and that the earlier of two hits is taken.
        QTemporaryDir a, b, c;
        QDir(b.path()).mkdir(DesignSystemBundle::name);
        QDir(c.path()).mkdir(DesignSystemBundle::name);
        const QString found = DesignSystemBundle::find({a.path(), b.path(), c.path()});
        QCOMPARE(found, QDir(b.path()).filePath(DesignSystemBundle::name));
        QVERIFY(DesignSystemBundle::find({a.path()}).isEmpty());
        // A file of the bundle's name is not a bundle.
        touch(QDir(a.path()).filePath(DesignSystemBundle::name));
        QCOMPARE(DesignSystemBundle::find({a.path(), c.path()}), QDir(c.path()).filePath(DesignSystemBundle::name));
    }

    void fontFilesInOrder_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("top level hides the same name under Fonts")
            << QStringList{"Gaegu-Bold.ttf", "Fonts/Gaegu-Bold.ttf", "Fonts/Nunito-Bold.ttf"}
            << QStringList{"Gaegu-Bold.ttf", "Fonts/Nunito-Bold.ttf"};
        QTest::newRow("only under Fonts") << QStringList{"Fonts/Gaegu-Bold.ttf"} << QStringList{"Fonts/Gaegu-Bold.ttf"};
        // z.ttf comes before Fonts/A.ttf, so the place decides before the name does.
        QTest::newRow("top level first, then Fonts, each by name")
            << QStringList{"Fonts/A.ttf", "z.ttf", "b.ttf"} << QStringList{"b.ttf", "z.ttf", "Fonts/A.ttf"};
        QTest::newRow("other files and deeper folders are not fonts here")
            << QStringList{"a.otf", "Fonts/readme.txt", "Fonts/deep/x.ttf", "tray-note.svg"} << QStringList{};
        QTest::newRow("empty bundle") << QStringList{} << QStringList{};
    }
    void fontFilesInOrder()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, expected);
        QTemporaryDir bundle;
        for (const QString &file : files)
            touch(QDir(bundle.path()).filePath(file));
        QCOMPARE(relative(FontRegistry::fontFiles(bundle.path()), bundle.path()), expected);
    }

    void fontFilesOfAMissingFolderIsEmpty()
    {
        QVERIFY(FontRegistry::fontFiles("/nonexistent/plinket-bundle").isEmpty());
    }

    void registersOnceWhenFontFunctionsRunOnManyThreads()
    {
        QVERIFY(FontRegistry::registeredIds().isEmpty());
        std::vector<std::thread> threads;
        // The threads count failures instead of using the QTest macros, which would return from
        // the lambda only. The main thread checks the sum.
        std::atomic<int> unnamed = 0;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([i, &unnamed] {
                // Font functions register on first use, from whichever thread comes first.
                const QFont font = i % 2 ? DS::display(20) : DS::body(15, DS::Weight::bold);
                unnamed += font.family().isEmpty();
            });
        // Joined before the count is read, and before the vector goes: destroying a thread that is
        // still joinable ends the program.
        for (auto &t : threads)
            t.join();
        QCOMPARE(unnamed.load(), 0);
        // One more call must add nothing: four ids remain, one for each .ttf in the resource
        // table.
        FontRegistry::ensureRegistered();
        const QList<int> ids = FontRegistry::registeredIds();
        QCOMPARE(ids.size(), 4);
        QStringList families;
        for (int id : ids)
            families << QFontDatabase::applicationFontFamilies(id);
        QVERIFY(families.contains("Gaegu"));
        QVERIFY(families.contains("Nunito"));
        // Each file once: no font was added twice.
        QCOMPARE(QSet<int>(ids.begin(), ids.end()).size(), 4);
    }
};

QTEST_MAIN(TestDesignBundle)
#include "tst_designbundle.moc"
