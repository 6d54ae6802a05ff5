/*
 * Keeps the permission states and changes them only through setters that skip equal values, so a
 * signal always means a real change. The music choice is loaded from the settings at construction
 * and written back on each change, while notification and player states live in memory only. The
 * ask methods act on a request and end in the matching refresh method, except when the
 * notification server gives no answer.
 */
#include "app/services/permissions/Permissions.h"

#include "core/presence/PlayerEvents.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSettings>

namespace plinket {

namespace {
Q_LOGGING_CATEGORY(lcPermissions, "com.vellumworks.plinket.app")
const QString sharesMusicKey = QStringLiteral("sharesMusic");
} // namespace

Permissions::Permissions(QSettings *settings, bool hasRunBefore, std::shared_ptr<NotificationCenter> notifications,
                         PlayerEvents *players, std::shared_ptr<SettingsPanes> panes, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_center(std::move(notifications))
    , m_playerEvents(players)
    , m_panes(std::move(panes))
{
    Q_ASSERT(m_settings && m_center && m_panes);
    // Only a stored Boolean counts; a settings file keeps one as the text "true" or "false".
    const QVariant stored = m_settings->value(sharesMusicKey);
    // The fallback for a missing or unreadable value: a stored number 1, for example, is neither a
    // Bool nor one of the two texts, so hasRunBefore stands.
    m_sharesMusic = hasRunBefore;
    if (stored.typeId() == QMetaType::Bool)
        m_sharesMusic = stored.toBool();
    else if (stored.typeId() == QMetaType::QString && (stored == QLatin1String("true") || stored == QLatin1String("false")))
        m_sharesMusic = stored == QLatin1String("true");
    // Written back even when unchanged, so the next launch finds a stored value and hasRunBefore
    // no longer decides.
    m_settings->setValue(sharesMusicKey, m_sharesMusic);
}

void Permissions::setSharesMusic(bool value)
{
    if (m_sharesMusic == value)
        return;
    // Member and setting change before the signal and the callback, so a listener that reads
    // either sees the new value.
    m_sharesMusic = value;
    m_settings->setValue(sharesMusicKey, value);
    Q_EMIT sharesMusicChanged();
    if (m_onMusicChange)
        m_onMusicChange(value);
}

Permissions::State Permissions::music() const
{
    // Sharing turned off wins over a denied player; with no player recorded yet, the loop finds
    // nothing and the answer is on.
    if (!m_sharesMusic)
        return State::off;
    for (const auto &[source, state] : m_players)
        if (state == State::denied)
            return State::denied;
    return State::on;
}

QCoro::Task<void> Permissions::askNotifications()
{
    // The object may be destroyed during the wait: self tells that afterwards, and the local
    // center keeps the notification center alive until the answer comes.
    QPointer<Permissions> self(this);
    std::shared_ptr<NotificationCenter> center = m_center;
    const bool answered = co_await center->serverAnswers();
    if (!self)
        co_return;
    if (!answered) {
        open(Pane::notifications);
        co_return;
    }
    // There is nothing to ask on this system: a server that answers shows what is posted.
    const bool granted = answered;
    qCInfo(lcPermissions, "notifications granted: %s", granted ? "true" : "false");
    co_await refreshNotifications();
}

QCoro::Task<void> Permissions::refreshNotifications()
{
    QPointer<Permissions> self(this);
    std::shared_ptr<NotificationCenter> center = m_center;
    const bool answered = co_await center->serverAnswers();
    if (self)
        setNotifications(answered ? State::on : State::denied);
}

QCoro::Task<void> Permissions::askMusic()
{
    // When sharing is already on this returns early, and the players are still read below.
    setSharesMusic(true);
    refreshMusic();
    co_return;
}

void Permissions::refreshMusic()
{
    if (!m_playerEvents)
        return;
    // A player that is not running is skipped, so it keeps the state it had before.
    for (MusicSource source : allCases<MusicSource>())
        if (m_playerEvents->isPlayerRunning(source))
            setPlayer(source, State::on);
}

bool Permissions::open(Pane pane)
{
    return m_panes->open(pane);
}

bool Permissions::hasPane(Pane pane) const
{
    return m_panes && m_panes->hasPane(pane);
}

void Permissions::setNotifications(State value)
{
    if (m_notifications == value)
        return;
    m_notifications = value;
    Q_EMIT notificationsChanged();
}

void Permissions::setPlayer(MusicSource source, State value)
{
    const auto it = m_players.find(source);
    if (it != m_players.end() && it->second == value)
        return;
    m_players[source] = value;
    Q_EMIT playersChanged();
}

} // namespace plinket
