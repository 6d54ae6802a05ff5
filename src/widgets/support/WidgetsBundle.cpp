#include "support/WidgetsBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace plinket::WidgetsBundle {

QStringList candidates(const QString &executableDir)
{
    const QString folder = QString::fromLatin1(name) + QStringLiteral(".bundle");
    return {QDir::cleanPath(executableDir + QStringLiteral("/../share/plinket/") + folder),
            QStringLiteral(":/") + folder, QDir::cleanPath(executableDir + QLatin1Char('/') + folder)};
}

QString firstExisting(const QStringList &candidates)
{
    for (const QString &candidate : candidates)
        if (QFileInfo(candidate).isDir())
            return candidate;
    return {};
}

const QString &path()
{
    static const QString found = [] {
        const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        QString path = firstExisting(candidates(dir));
        if (path.isEmpty())
            qFatal("unable to find bundle named %s", name);
        return path;
    }();
    return found;
}

} // namespace plinket::WidgetsBundle
