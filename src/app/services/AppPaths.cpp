/*
 * Builds the application's paths as plain strings under one root; only ensureDirectories() touches
 * the disk.
 */
#include "app/services/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace plinket {

AppPaths::AppPaths(QString root)
    : m_root(std::move(root))
{
}

QString AppPaths::standardRoot()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/Plinket");
}

QString AppPaths::defaultRoot()
{
    return QDir::homePath() + QStringLiteral("/.local/share/Plinket");
}

void AppPaths::ensureDirectories() const
{
    QDir().mkpath(m_root);
    // The outbox folder is not made here, so whoever uses outboxDirectory() cannot count on it
    // existing after this call.
    QDir().mkpath(mediaDirectory());
}

QString AppPaths::boardSnapshot(const QString &coupleId) const
{
    return m_root + QStringLiteral("/board-") + coupleId + QStringLiteral(".json");
}

QString AppPaths::mediaDirectory() const
{
    return m_root + QStringLiteral("/media");
}

QString AppPaths::media(const QUuid &id, bool png) const
{
    // The identifier's letter case must not vary, or a case-sensitive file system would look for a
    // different file. With png false the name ends in ".jpg".
    return mediaDirectory() + u'/' + id.toString(QUuid::WithoutBraces).toLower()
           + (png ? QStringLiteral(".png") : QStringLiteral(".jpg"));
}

QString AppPaths::outboxDirectory(const QString &coupleId) const
{
    return m_root + QStringLiteral("/outbox/") + coupleId;
}

} // namespace plinket
