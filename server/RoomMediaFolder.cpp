/*
 * Keeps each couple's pictures as plain files, one folder per couple under the root and one file
 * per media id. put() and get() find a picture through path(), and usedBytes() and prune() read
 * the same names back from the folder listing. Only the root is held in memory, so every answer
 * comes from the disk as it is at that moment.
 */
#include "RoomMediaFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace plinket {

RoomMediaFolder::RoomMediaFolder(QString root) : m_root(std::move(root)) {}

std::optional<RoomMediaFolder::Kind> RoomMediaFolder::kindOf(const QByteArray &bytes)
{
    if (bytes.startsWith(QByteArrayView("\x89PNG", 4)))
        return Kind::png;
    if (bytes.startsWith(QByteArrayView("\xFF\xD8\xFF", 3)))
        return Kind::jpeg;
    return std::nullopt;
}

QByteArray RoomMediaFolder::contentType(Kind kind)
{
    return kind == Kind::png ? QByteArrayLiteral("image/png") : QByteArrayLiteral("image/jpeg");
}

QString RoomMediaFolder::path(const QString &coupleId, const QUuid &id) const
{
    // This spelling, lower case without braces, is also what usedBytes() compares file names with;
    // change both together.
    return m_root + u'/' + coupleId + u'/' + id.toString(QUuid::WithoutBraces).toLower();
}

bool RoomMediaFolder::put(const QString &coupleId, const QUuid &id, const QByteArray &bytes) const
{
    const QString folder = m_root + u'/' + coupleId;
    if (!QDir().mkpath(folder))
        return false;
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Set on each put, so folders made earlier or under a looser umask are narrowed too.
    QFile::setPermissions(m_root, ownerOnly);
    QFile::setPermissions(folder, ownerOnly);
    QSaveFile file(path(coupleId, id));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QSaveFile writes to a temporary file and commit() renames it into place, so a short write
    // leaves an earlier picture with this id as it was.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QByteArray> RoomMediaFolder::get(const QString &coupleId, const QUuid &id) const
{
    QFile file(path(coupleId, id));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace plinket

namespace plinket {

qint64 RoomMediaFolder::usedBytes(const QString &coupleId, const QUuid &except) const
{
    // A null id gives an empty name, which no file has, so everything is counted.
    const QString skip = except.isNull() ? QString() : except.toString(QUuid::WithoutBraces).toLower();
    qint64 total = 0;
    for (const QFileInfo &info : QDir(m_root + u'/' + coupleId).entryInfoList(QDir::Files | QDir::Hidden))
        if (info.fileName() != skip)
            total += info.size();
    return total;
}

QStringList RoomMediaFolder::couples() const
{
    return QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

int RoomMediaFolder::prune(const QString &coupleId, const std::function<bool(const QUuid &)> &isKept,
                           std::int64_t before) const
{
    int removed = 0;
    for (const QFileInfo &info : QDir(m_root + u'/' + coupleId).entryInfoList(QDir::Files)) {
        const QUuid id = QUuid::fromString(info.fileName());
        // Files whose names are not UUIDs are left alone, and a file written exactly at `before`
        // stays.
        if (id.isNull() || isKept(id) || info.lastModified().toMSecsSinceEpoch() >= before)
            continue;
        if (QFile::remove(info.filePath()))
            ++removed;
    }
    return removed;
}

} // namespace plinket
