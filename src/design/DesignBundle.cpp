/*
 * Locates the resource bundle and registers its fonts, each once per process. ensureRegistered()
 * takes the folder from current(), lists the files with fontFiles() and stores the resulting ids,
 * which registeredIds() copies out under the same mutex.
 */
#include "design/DesignBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMutex>

#include <mutex>

namespace plinket {

namespace DesignSystemBundle {

QStringList candidateFolders()
{
    QStringList folders;
    // applicationDirPath() needs an application object, so it is asked only when one exists.
    const bool hasApp = QCoreApplication::instance() != nullptr;
    const QString exeDir = hasApp ? QCoreApplication::applicationDirPath() : QString();
    if (!exeDir.isEmpty())
        folders << QDir::cleanPath(exeDir + "/../share/plinket");
    folders << QStringLiteral(":/");
    if (!exeDir.isEmpty())
        folders << exeDir;
    return folders;
}

QString find(const QStringList &candidates)
{
    for (const QString &folder : candidates) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        if (QFileInfo(path).isDir())
            return path;
    }
    return {};
}

const QString &current()
{
    // The static's initialiser runs once, and concurrent first callers wait for it. The result is
    // final: a first call made before the application object exists searches only ":/".
    static const QString folder = [] {
        QString found = find(candidateFolders());
        if (found.isEmpty())
            qFatal("unable to find bundle named DesignSystem_DesignSystem");
        return found;
    }();
    return folder;
}

} // namespace DesignSystemBundle

namespace FontRegistry {

QStringList fontFiles(const QString &bundleFolder)
{
    QStringList kept;
    QStringList names;
    const QDir bundle(bundleFolder);
    // The order matters, because the first file of a name wins. `names` holds bare file names
    // while `kept` holds paths, which is how a file under Fonts is matched with a top-level one.
    for (const QDir &dir : {bundle, QDir(bundle.filePath(QStringLiteral("Fonts")))}) {
        if (!dir.exists())
            continue;
        const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
        for (const QFileInfo &file : files) {
            if (names.contains(file.fileName()))
                continue;
            names << file.fileName();
            kept << file.filePath();
        }
    }
    return kept;
}

namespace {

std::once_flag registered;
QMutex idsMutex;
QList<int> ids;

} // namespace

void ensureRegistered()
{
    // This test must stay outside call_once: inside it, a call made too early would use up the
    // flag and no later call would register anything.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr)
        return;
    std::call_once(registered, [] {
        QList<int> added;
        for (const QString &file : fontFiles(DesignSystemBundle::current())) {
            const int id = QFontDatabase::addApplicationFont(file);
            // addApplicationFont() returns -1 for a file it cannot load.
            if (id >= 0)
                added << id;
        }
        // The ids are gathered in a local list and published in one step, so a reader sees either
        // none or the full list and does not wait while fonts load.
        QMutexLocker lock(&idsMutex);
        ids = added;
    });
}

QList<int> registeredIds()
{
    QMutexLocker lock(&idsMutex);
    return ids;
}

} // namespace FontRegistry

} // namespace plinket
