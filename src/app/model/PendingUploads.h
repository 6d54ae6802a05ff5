#pragma once

// The pictures of each couple whose upload has not been accepted yet, so that one that failed
// (offline, a server error) goes up later and the partner gets the picture, not only its item.
//
// One small file per couple, root/"uploads-<couple>.json": a JSON array of lower-case media ids.
// The list lives in memory once read; every change is written whole and atomically on a thread
// of its own, in the order the changes were made. GUI thread, except read().

#include "core/sync/SerialWorker.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

namespace plinket {

class PendingUploads {
public:
    explicit PendingUploads(QString root);
    // Waits for the writes asked for.
    ~PendingUploads();

    QString file(const QString &coupleId) const;
    // The ids a file holds; nothing for a missing or unreadable file. Blocks: call it off the GUI thread.
    static QList<QUuid> read(const QString &path);

    // Whether the couple's file has been read into memory.
    bool isLoaded(const QString &coupleId) const { return m_loaded.contains(coupleId); }
    // Adds what the file held to what was listed meanwhile.
    void merge(const QString &coupleId, const QList<QUuid> &read);
    QList<QUuid> ids(const QString &coupleId) const { return m_lists.value(coupleId); }

    void add(const QString &coupleId, const QUuid &id);
    void remove(const QString &coupleId, const QUuid &id);

    // One upload per id at a time.
    bool isUploading(const QUuid &id) const { return m_uploading.contains(id); }
    void setUploading(const QUuid &id, bool uploading);

    // Blocks until the writes asked for so far are done; for tests.
    void waitForWrites() { m_worker.waitForDone(); }

private:
    void write(const QString &coupleId);

    QString m_root;
    QHash<QString, QList<QUuid>> m_lists;
    QSet<QString> m_loaded;
    QSet<QUuid> m_uploading;
    SerialWorker m_worker;
};

} // namespace plinket
