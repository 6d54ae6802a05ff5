#pragma once

// The couples' pictures as files: <root>/<couple id>/<media id>. File names come only from the
// couple identifier the storage holds and the parsed media UUID, never from request text.

#include <QByteArray>
#include <QString>
#include <QUuid>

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

private:
    QString path(const QString &coupleId, const QUuid &id) const;

    QString m_root;
};

} // namespace plinket
