#include "platform/music/mpris/MprisPlayers.h"

#include "core/sync/PlinketCoreError.h"

#include "bus_daemon.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <qcoro/qcorodbus.h>

namespace plinket {

namespace {
Q_LOGGING_CATEGORY(lcMpris, "com.vellumworks.plinket.app")
} // namespace

namespace {

const QString playerPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
// Some players answer this trackid when they have none.
const QString noTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

bool isPlayerName(const QString &name) { return name.startsWith(MprisPlayers::servicePrefix); }

bool isExcluded(const QString &name, const QStringList &excluded)
{
    const QString word = name.mid(MprisPlayers::servicePrefix.size()).section(QLatin1Char('.'), 0, 0);
    return excluded.contains(word, Qt::CaseInsensitive);
}

// The first player name in bus order that stands for the source, or nothing.
QString pick(const QStringList &names, MusicSource source, const QStringList &excluded)
{
    for (const QString &name : names) {
        if (!isPlayerName(name))
            continue;
        const bool isSpotify = name == MprisPlayers::spotifyService;
        if (isSpotify != (source == MusicSource::spotify))
            continue;
        if (isSpotify || !isExcluded(name, excluded))
            return name;
    }
    return {};
}

// Messages, not a generated proxy: making a proxy of a well-known name asks the bus for its owner
// and waits, and the player may be another name at each reading.
QDBusMessage propertyGet(const QString &service, const QString &property)
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, playerPath, propertiesInterface, QStringLiteral("Get"));
    m << playerInterface << property;
    return m;
}

// The value inside a Properties.Get reply, or the reply's error as scriptFailed.
QVariant propertyValue(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw PlinketCoreError::scriptFailed(reply.errorMessage().isEmpty() ? QStringLiteral("The player gave no answer")
                                                                            : reply.errorMessage());
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QVariantMap asMap(const QVariant &v)
{
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}

QString asText(const QVariant &v)
{
    if (v.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        if (arg.currentType() == QDBusArgument::ArrayType)
            return qdbus_cast<QStringList>(arg).join(QStringLiteral(", "));
        return {};
    }
    if (v.metaType() == QMetaType::fromType<QStringList>())
        return v.toStringList().join(QStringLiteral(", "));
    if (v.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return v.value<QDBusObjectPath>().path();
    return v.toString();
}

std::optional<double> asMicroseconds(const QVariant &v)
{
    bool ok = false;
    const double us = v.toDouble(&ok);
    if (!v.isValid() || !ok)
        return std::nullopt;
    return us;
}

// What tells one track from another for the player that is not Spotify. Players disagree on
// trackids (some answer the same one for every track), so the key joins it with the url and
// the track's words; it stays inside this computer.
QString otherTrackKey(const QVariantMap &meta, const QString &title, const QString &artist, const QString &album)
{
    QString trackId = asText(meta.value(QStringLiteral("mpris:trackid")));
    if (trackId == noTrack)
        trackId.clear();
    const QStringList parts{trackId, asText(meta.value(QStringLiteral("xesam:url"))), artist, album, title};
    bool any = false;
    for (const QString &p : parts)
        any = any || !p.isEmpty();
    return any ? parts.join(QLatin1Char('\n')) : QString();
}

} // namespace

QDebug operator<<(QDebug d, const MprisReading &r)
{
    QDebugStateSaver saver(d);
    d.nospace() << "MprisReading(" << r.state << ", " << r.title << ", " << r.artist << ", " << r.album << ", "
                << r.trackKey << ", " << (r.duration ? QString::number(*r.duration) : QStringLiteral("-")) << ", "
                << (r.position ? QString::number(*r.position) : QStringLiteral("-")) << ")";
    return d;
}

MprisPlayers::MprisPlayers(const QDBusConnection &bus, QObject *parent)
    : PlayerEvents(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected()) {
        qCInfo(lcMpris) << "music players: no session bus, none will be read";
        return;
    }
    qCInfo(lcMpris) << "music players: MPRIS on the session bus";
    m_bus.connect(QString(), playerPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    m_daemon = std::make_unique<BusDaemon>(busService, busPath, m_bus);
    m_daemon->setTimeout(int(m_timeout.count()));
    connect(m_daemon.get(), &BusDaemon::NameOwnerChanged, this, &MprisPlayers::onNameOwnerChanged);
    listPlayers();
}

MprisPlayers::~MprisPlayers() = default;

bool MprisPlayers::isAvailable() const { return m_bus.isConnected(); }

QStringList MprisPlayers::defaultExcludedPlayers()
{
    return {QStringLiteral("firefox"), QStringLiteral("chromium"), QStringLiteral("chrome"), QStringLiteral("brave"),
            QStringLiteral("vivaldi"), QStringLiteral("opera"), QStringLiteral("msedge"), QStringLiteral("edge"),
            QStringLiteral("epiphany"), QStringLiteral("falkon"), QStringLiteral("qutebrowser"),
            QStringLiteral("plasma-browser-integration")};
}

bool MprisPlayers::isPlayerRunning(MusicSource source) const { return !pick(m_players, source, m_excluded).isEmpty(); }

void MprisPlayers::listPlayers()
{
    // The watcher belongs to this object, so the answer is dropped with it if it goes first.
    auto *watcher = new QDBusPendingCallWatcher(m_daemon->ListNames(), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        onPlayersListed(w->reply());
    });
}

void MprisPlayers::onPlayersListed(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    bool found = false;
    for (const QString &name : reply.arguments().constFirst().toStringList()) {
        // A name that appeared while the list was on its way is already known.
        if (isPlayerName(name) && !m_players.contains(name)) {
            m_players.append(name);
            found = true;
        }
    }
    if (found)
        Q_EMIT playersChanged();
}

void MprisPlayers::onPropertiesChanged(const QString &interface, const QVariantMap &, const QStringList &)
{
    if (interface == playerInterface)
        Q_EMIT playersChanged();
}

void MprisPlayers::onNameOwnerChanged(const QString &name, const QString &, const QString &newOwner)
{
    if (!isPlayerName(name))
        return;
    m_players.removeAll(name);
    if (!newOwner.isEmpty())
        m_players.append(name);
    Q_EMIT playersChanged();
}

QCoro::Task<QString> MprisPlayers::serviceFor(MusicSource source)
{
    if (source == MusicSource::spotify)
        co_return spotifyService;
    const QStringList excluded = m_excluded;
    // The proxy's time-out follows setTimeout(); the call is made before the wait.
    m_daemon->setTimeout(int(m_timeout.count()));
    const QDBusPendingCall pending = m_daemon->ListNames();
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw PlinketCoreError::scriptFailed(reply.errorMessage());
    const QString name = pick(reply.arguments().constFirst().toStringList(), source, excluded);
    if (name.isEmpty())
        throw PlinketCoreError::scriptFailed(QStringLiteral("No other music player is on the session bus"));
    co_return name;
}

QCoro::Task<MprisReading> MprisPlayers::read(MusicSource source)
{
    if (!m_bus.isConnected())
        throw PlinketCoreError::scriptFailed(QStringLiteral("No session bus"));
    // Copies, so that nothing below reads this object after a wait.
    const QDBusConnection bus = m_bus;
    const int timeout = int(m_timeout.count());

    const QString service = co_await serviceFor(source);

    MprisReading reading;
    const QDBusPendingCall statusCall = bus.asyncCall(propertyGet(service, QStringLiteral("PlaybackStatus")), timeout);
    reading.state = propertyValue(co_await statusCall).toString();
    if (reading.isStopped())
        co_return reading;

    // Position never comes with PropertiesChanged, so it is always asked for; both calls go out
    // together.
    const QDBusPendingCall metadataCall = bus.asyncCall(propertyGet(service, QStringLiteral("Metadata")), timeout);
    const QDBusPendingCall positionCall = bus.asyncCall(propertyGet(service, QStringLiteral("Position")), timeout);
    const QVariantMap meta = asMap(propertyValue(co_await metadataCall));
    const QDBusMessage positionReply = co_await positionCall;

    reading.title = asText(meta.value(QStringLiteral("xesam:title")));
    reading.artist = asText(meta.value(QStringLiteral("xesam:artist")));
    reading.album = asText(meta.value(QStringLiteral("xesam:album")));
    reading.trackKey = source == MusicSource::spotify ? asText(meta.value(QStringLiteral("xesam:url")))
                                                      : otherTrackKey(meta, reading.title, reading.artist, reading.album);
    // MPRIS gives microseconds; Spotify's script answered milliseconds, the other player's seconds.
    if (const auto us = asMicroseconds(meta.value(QStringLiteral("mpris:length"))))
        reading.duration = source == MusicSource::spotify ? *us / 1000.0 : *us / 1e6;
    // A player that cannot tell its position still has a track worth showing.
    if (positionReply.type() == QDBusMessage::ReplyMessage && !positionReply.arguments().isEmpty()) {
        if (const auto us = asMicroseconds(positionReply.arguments().constFirst().value<QDBusVariant>().variant()))
            reading.position = *us / 1e6;
    }
    co_return reading;
}

} // namespace plinket
