#pragma once

// An MPRIS player for tests: exports the Player interface's PlaybackStatus, Metadata and
// Position on its own bus connection under a "org.mpris.MediaPlayer2.*" name.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace plinket::test {

class PrivateBus;

class FakeMprisPlayer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)

public:
    FakeMprisPlayer(const QDBusConnection &bus, const QString &service, QObject *parent = nullptr);

    // Registers the object and takes the name; false when the bus refused either.
    bool publish();

    // A published player on a connection of its own (its name goes to connectionName), so that
    // dropping that connection makes the player quit; null when the bus refused it.
    static std::unique_ptr<FakeMprisPlayer> start(PrivateBus &bus, const QString &service,
                                                  QString *connectionName = nullptr);

    // Changes what the player reports and announces it with PropertiesChanged.
    void set(const QString &status, const QVariantMap &metadata = {}, qlonglong positionUs = 0);

    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong position() const;

    // Names of the properties read over the bus, in order.
    QStringList reads() const { return m_reads; }

    // Metadata as a typical player sends it.
    static QVariantMap track(const QString &title, const QStringList &artists, const QString &album, qlonglong lengthUs,
                             const QString &url, const QString &trackId = {});

private:
    QDBusConnection m_bus;
    QString m_service;
    QString m_status = QStringLiteral("Stopped");
    QVariantMap m_metadata;
    qlonglong m_position = 0;
    mutable QStringList m_reads;
};

} // namespace plinket::test
