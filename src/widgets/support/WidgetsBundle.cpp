/*
 * Locates the resource folder by trying candidate folders in order and keeps the answer for the
 * rest of the process.
 */
#include "widgets/support/WidgetsBundle.h"

#include "design/DesignBundle.h"

#include <QDir>
#include <QFileInfo>

namespace plinket::WidgetsBundle {

QString find(const QStringList &folders)
{
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        // A plain file of that name does not count.
        if (QFileInfo(path).isDir())
            return path;
    }
    return {};
}

const QString &path()
{
    // Initialised by the first call, even when threads race.
    static const QString found = [] {
        QString path = find(DesignSystemBundle::candidateFolders());
        if (path.isEmpty())
            qFatal("unable to find bundle named Widgets_Widgets");
        return path;
    }();
    return found;
}

} // namespace plinket::WidgetsBundle
