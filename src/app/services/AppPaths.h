#pragma once

// The application's folder and the names of its files. The folder names and file names are part
// of the on-disk format. An AppPaths works under the root it is given, so that two app models
// (or a test) can each keep their own folder; standard() is the user's real one.

#include <QString>
#include <QUuid>

namespace plinket {

class AppPaths {
public:
    explicit AppPaths(QString root);

    // The generic data folder + "/Plinket", or the temporary folder + "/Plinket" when the system
    // reports none. Worked out on every call, nothing cached.
    static QString standardRoot();
    // What standardRoot() is when XDG_DATA_HOME is not set: ~/.local/share/Plinket.
    static QString defaultRoot();
    static AppPaths standard() { return AppPaths(standardRoot()); }

    const QString &root() const { return m_root; }

    // Creates root and root/media with every missing parent. Errors are ignored, and the second
    // folder is still tried when the first fails. Any thread.
    void ensureDirectories() const;

    // root/"board-" + coupleId + ".json". The couple identifier comes from a parsed couple token
    // (lower-case letters, digits and "-"), so it is one file-name component.
    QString boardSnapshot(const QString &coupleId) const;
    // root/media
    QString mediaDirectory() const;
    // root/media/<lower-case uuid>.png, or .jpg when `png` is false.
    QString media(const QUuid &id, bool png) const;
    // root/outbox/<coupleId>: the sync client's outbox of that couple.
    QString outboxDirectory(const QString &coupleId) const;

    bool operator==(const AppPaths &) const = default;

private:
    QString m_root;
};

} // namespace plinket
