#include "RoomMediaFolder.h"

#include <QDir>
#include <QFile>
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
    return m_root + u'/' + coupleId + u'/' + id.toString(QUuid::WithoutBraces).toLower();
}

bool RoomMediaFolder::put(const QString &coupleId, const QUuid &id, const QByteArray &bytes) const
{
    if (!QDir().mkpath(m_root + u'/' + coupleId))
        return false;
    QSaveFile file(path(coupleId, id));
    if (!file.open(QIODevice::WriteOnly))
        return false;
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
