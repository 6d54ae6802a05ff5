#include "app/model/PendingUploads.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUrl>

namespace plinket {

PendingUploads::PendingUploads(QString root)
    : m_root(std::move(root))
{
}

PendingUploads::~PendingUploads()
{
    m_worker.waitForDone();
}

QString PendingUploads::file(const QString &coupleId) const
{
    // The couple id comes from the token: encoded, it stays one file-name component.
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(coupleId));
    return QDir(m_root).filePath(QStringLiteral("uploads-") + name + QStringLiteral(".json"));
}

QList<QUuid> PendingUploads::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QUuid> ids;
    const QJsonArray array = QJsonDocument::fromJson(file.read(1 << 20)).array();
    for (const QJsonValue &value : array) {
        const QUuid id = QUuid::fromString(value.toString());
        if (!id.isNull() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

void PendingUploads::merge(const QString &coupleId, const QList<QUuid> &read)
{
    m_loaded.insert(coupleId);
    QList<QUuid> &list = m_lists[coupleId];
    for (const QUuid &id : read) {
        if (!list.contains(id))
            list.append(id);
    }
    // What was listed before the file was read goes into it now.
    if (list.size() != read.size())
        write(coupleId);
}

void PendingUploads::add(const QString &coupleId, const QUuid &id)
{
    QList<QUuid> &list = m_lists[coupleId];
    if (list.contains(id))
        return;
    list.append(id);
    write(coupleId);
}

void PendingUploads::remove(const QString &coupleId, const QUuid &id)
{
    if (m_lists[coupleId].removeAll(id) > 0)
        write(coupleId);
}

void PendingUploads::setUploading(const QUuid &id, bool uploading)
{
    if (uploading)
        m_uploading.insert(id);
    else
        m_uploading.remove(id);
}

void PendingUploads::write(const QString &coupleId)
{
    // A file not read yet may hold more: the whole list is written only once it is known, and
    // until then a change is kept in memory and written with the merge.
    if (!m_loaded.contains(coupleId))
        return;
    QJsonArray array;
    for (const QUuid &id : m_lists.value(coupleId))
        array.append(id.toString(QUuid::WithoutBraces));
    m_worker.post([path = file(coupleId), root = m_root, bytes = QJsonDocument(array).toJson(QJsonDocument::Compact)] {
        QDir().mkpath(root);
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size())
            out.commit();
    });
}

} // namespace plinket
