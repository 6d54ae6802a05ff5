#pragma once

// The music players on the D-Bus session bus, spoken to through MPRIS 2.
//
// `spotify` is the player that owns "org.mpris.MediaPlayer2.spotify"; `appleMusic` stands for
// the first other "org.mpris.MediaPlayer2.*" player in the order the bus lists its names, leaving
// out web browsers (whose pages, any video or call, would otherwise be shared as music).
// Every call to the bus is asynchronous, so nothing here blocks the thread it lives on.

#include "core/board/Vocabulary.h"
#include "core/presence/PlayerEvents.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class BusDaemon;

namespace plinket {

// One reading of a player, in the units its player script would answer with: the duration in
// milliseconds for `spotify` and in seconds for the other player, the position in seconds.
struct MprisReading {
    QString state; // PlaybackStatus as the player sends it ("Playing", "Paused", "Stopped")
    QString title;
    QString artist; // the artists joined with ", "
    QString album;
    QString trackKey;
    std::optional<double> duration;
    std::optional<double> position;

    // True for the one-word answer of a stopped player (compared as the scripts do, without case).
    bool isStopped() const { return state.compare(QLatin1String("stopped"), Qt::CaseInsensitive) == 0; }

    bool operator==(const MprisReading &) const = default;
};

QDebug operator<<(QDebug d, const MprisReading &r);

class MprisPlayers : public PlayerEvents {
    Q_OBJECT
public:
    static inline const QString servicePrefix = QStringLiteral("org.mpris.MediaPlayer2.");
    static inline const QString spotifyService = QStringLiteral("org.mpris.MediaPlayer2.spotify");

    // Starts listing the players on the bus at once; until the answer comes, no player counts
    // as running. A bus that is not connected gives a backend without players.
    explicit MprisPlayers(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~MprisPlayers() override;

    bool isAvailable() const override;

    // The players never taken for the other player, by the first word of their name after the
    // prefix, in any case ("firefox" leaves out "org.mpris.MediaPlayer2.firefox.instance_1_7").
    static QStringList defaultExcludedPlayers();
    QStringList excludedPlayers() const { return m_excluded; }
    void setExcludedPlayers(const QStringList &words) { m_excluded = words; }

    // Whether the player of the source is on the bus, from the names listed at start and every
    // change of owner since; answers at once, without asking the bus.
    bool isPlayerRunning(MusicSource source) const override;

    // Reads state, track and position of the player of the source. Fails only with
    // PlinketCoreError::scriptFailed carrying the bus's message (no such player, an error reply,
    // no answer within timeout()).
    QCoro::Task<MprisReading> read(MusicSource source);

    std::chrono::milliseconds timeout() const { return m_timeout; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // playersChanged() comes from PropertiesChanged of any player's Player interface and from a
    // player's name coming onto or leaving the bus (a player that quits may say nothing else).

    // The known player names in the order they were learnt (bus order first).
    QStringList knownPlayers() const { return m_players; }

private Q_SLOTS:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void onNameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    void listPlayers();
    void onPlayersListed(const QDBusMessage &reply);
    QCoro::Task<QString> serviceFor(MusicSource source);

    QDBusConnection m_bus;
    // The message bus itself (names on it, their owners); none without a bus.
    std::unique_ptr<BusDaemon> m_daemon;
    QStringList m_players;
    QStringList m_excluded = defaultExcludedPlayers();
    std::chrono::milliseconds m_timeout{5000};
};

} // namespace plinket
