/*
 * Puts a hand-driven media player on a D-Bus connection and logs which properties are fetched from
 * it. State given to set() reaches clients two ways: pushed in a change signal, and pulled through
 * the getters, which note each read. Clients can find the player by name only after publish()
 * succeeds, which start() takes care of.
 */
#include "fakes/platform/FakeMprisPlayer.h"

#include "support/PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace plinket::test {

FakeMprisPlayer::FakeMprisPlayer(const QDBusConnection &bus, const QString &service, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_service(service)
{
}

bool FakeMprisPlayer::publish()
{
    // The object goes up before the name is taken, so a client that reacts to the name finds the
    // object already there. If the path is refused, the name is not requested.
    return m_bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), this, QDBusConnection::ExportAllProperties)
        && m_bus.registerService(m_service);
}

void FakeMprisPlayer::set(const QString &status, const QVariantMap &metadata, qlonglong positionUs)
{
    m_status = status;
    m_metadata = metadata;
    m_position = positionUs;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/mpris/MediaPlayer2"),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // Position is left out of the signal, as MPRIS prescribes, so a client must read it. The
    // fields are stored first so that such a read gets the new values.
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player")
           << QVariantMap{{QStringLiteral("PlaybackStatus"), status}, {QStringLiteral("Metadata"), metadata}}
           << QStringList{};
    m_bus.send(signal);
}

std::unique_ptr<FakeMprisPlayer> FakeMprisPlayer::start(PrivateBus &bus, const QString &service, QString *connectionName)
{
    // Counts across the whole process, giving player-1, player-2 and so on; a failed start uses up
    // its number too.
    static int started = 0;
    const QString name = QStringLiteral("player-%1").arg(++started);
    auto player = std::make_unique<FakeMprisPlayer>(bus.connect(name), service);
    if (!player->publish())
        return nullptr;
    if (connectionName)
        *connectionName = name;
    return player;
}

QString FakeMprisPlayer::playbackStatus() const
{
    m_reads.append(QStringLiteral("PlaybackStatus"));
    return m_status;
}

QVariantMap FakeMprisPlayer::metadata() const
{
    m_reads.append(QStringLiteral("Metadata"));
    return m_metadata;
}

qlonglong FakeMprisPlayer::position() const
{
    m_reads.append(QStringLiteral("Position"));
    return m_position;
}

QVariantMap FakeMprisPlayer::track(const QString &title, const QStringList &artists, const QString &album,
                                   qlonglong lengthUs, const QString &url, const QString &trackId)
{
    QVariantMap m{{QStringLiteral("xesam:title"), title},
                  {QStringLiteral("xesam:artist"), artists},
                  {QStringLiteral("xesam:album"), album},
                  {QStringLiteral("mpris:length"), lengthUs}};
    if (!url.isEmpty())
        m.insert(QStringLiteral("xesam:url"), url);
    // Sent as a D-Bus object path, not a string.
    if (!trackId.isEmpty())
        m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId)));
    return m;
}

} // namespace plinket::test
