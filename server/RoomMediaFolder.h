#pragma once

// The couples' pictures as files: <root>/<couple id>/<media id>. File names come only from the
// couple identifier the storage holds and the parsed media UUID, never from request text. Folders
// are made 0700 and files 0600: only the room's own user reads them.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>

#include <optional>

namespace plinket {

class RoomMediaFolder {
public:
    enum class Kind { png, jpeg };

    explicit RoomMediaFolder(QString root);

    // The picture type the bytes begin with, if it is one the boards show.
    static std::optional<Kind> kindOf(const QByteArray &bytes);
    static QByteArray contentType(Kind kind);

    // Writes the file whole or not at all; false when it could not be written.
    bool put(const QString &coupleId, const QUuid &id, const QByteArray &bytes) const;
    std::optional<QByteArray> get(const QString &coupleId, const QUuid &id) const;
    // Bytes the couple's pictures take, not counting the one named `except`.
    qint64 usedBytes(const QString &coupleId, const QUuid &except = QUuid()) const;

    // The couples that have a folder.
    QStringList couples() const;
    // Removes the couple's pictures that `isKept` does not keep and that were last written before
    // `before` (milliseconds since 1970); returns how many it removed.
    int prune(const QString &coupleId, const std::function<bool(const QUuid &)> &isKept, std::int64_t before) const;

private:
    QString path(const QString &coupleId, const QUuid &id) const;

    QString m_root;
};

} // namespace plinket
