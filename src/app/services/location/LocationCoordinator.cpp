/*
 * Joins the stored wish to share a location with the permission the system gives, and runs a
 * watcher only while both say yes. connect() and disconnect() change the wish, and restore() takes
 * up the one from an earlier run. Changes of permission arrive through the authority's signal and
 * end in apply(). Both ways lead to begin(), which starts the one watcher, whose updates then flow
 * to the coordinator's own state, its signal and the change callback.
 */
#include "app/services/location/LocationCoordinator.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSettings>

namespace plinket {

namespace {
Q_LOGGING_CATEGORY(lcLocationCoordinator, "com.vellumworks.plinket.app")

const QString openKey = QStringLiteral("locationIsOpen");
const QString precisionKey = QStringLiteral("locationPrecision");
} // namespace

LocationCoordinator::LocationCoordinator(QSettings *settings, std::unique_ptr<LocationAuthority> authority,
                                         PipelineFactory pipeline, std::shared_ptr<Sleeping> sleeper,
                                         LocationWatcher::Clock now, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_authority(std::move(authority))
    , m_pipeline(std::move(pipeline))
    , m_sleeper(std::move(sleeper))
    , m_now(std::move(now))
{
    Q_ASSERT(m_settings && m_authority && m_pipeline);
    // Stored text that names no precision falls back to neighbourhood.
    m_precision = enumFromString<HerePrecision>(m_settings->value(precisionKey).toString())
                      .value_or(HerePrecision::neighbourhood);
    m_placeBook = PlaceBook::restored(m_settings->value(QString::fromLatin1(PlaceBook::settingKey)).toByteArray());

    // The status is read where the signal fires and applied once it has returned.
    QObject::connect(m_authority.get(), &LocationAuthority::changed, this, [this] {
        const LocationAuthorization status = m_authority->status();
        QMetaObject::invokeMethod(this, [this, status] { apply(status); }, Qt::QueuedConnection);
    });

    // Sets only the first state, without a signal and without a watcher: with a stored wish and
    // permission it already says sharing, yet watching starts with restore().
    switch (m_authority->status()) {
    case LocationAuthorization::refused:
        m_sharing = LocationSharing::denied;
        break;
    case LocationAuthorization::allowed:
        m_sharing = isOpen() ? LocationSharing::sharing : LocationSharing::closed;
        break;
    case LocationAuthorization::undecided:
        m_sharing = LocationSharing::closed;
        break;
    }
}

LocationCoordinator::~LocationCoordinator()
{
    // Done in the body, while the members are all still alive.
    stopWatching();
}

bool LocationCoordinator::isOpen() const
{
    return m_settings->value(openKey, false).toBool();
}

void LocationCoordinator::setOpen(bool open)
{
    m_settings->setValue(openKey, open);
}

void LocationCoordinator::restore()
{
    if (!isOpen())
        return;
    // An undecided permission is not asked for here; only connect() asks.
    if (followWish() == LocationAuthorization::undecided)
        setSharing(LocationSharing::closed);
}

// Acts on a settled permission and hands the status back, so that each caller decides what
// undecided means: restore() closes, connect() asks.
LocationAuthorization LocationCoordinator::followWish()
{
    const LocationAuthorization status = m_authority->status();
    if (status == LocationAuthorization::refused)
        setSharing(LocationSharing::denied);
    else if (status == LocationAuthorization::allowed)
        begin();
    return status;
}

void LocationCoordinator::connect()
{
    // Stored before the permission is known: when the answer comes later, apply() looks at this
    // wish to choose between begin() and closed.
    setOpen(true);
    // Asking again is the only way past a refusal the position source met.
    m_authority->forgetAccessRefusal();
    if (followWish() == LocationAuthorization::undecided) {
        setSharing(LocationSharing::asking);
        m_authority->requestWhenInUse();
    }
}

void LocationCoordinator::disconnect()
{
    // The wish goes first, so an allowed status still waiting in the event queue finds it false
    // and does not start the watcher again.
    setOpen(false);
    setSharing(LocationSharing::closed);
    stopWatching();
    forgetHere();
}

void LocationCoordinator::applicationBecameActive()
{
    m_authority->reread();
}

void LocationCoordinator::apply(LocationAuthorization status)
{
    switch (status) {
    case LocationAuthorization::refused:
        qCInfo(lcLocationCoordinator) << "location denied";
        setSharing(LocationSharing::denied);
        // The stored wish stays true through a refusal, so a later allowed status starts sharing
        // again without a new connect().
        stopWatching();
        forgetHere();
        break;
    case LocationAuthorization::allowed:
        if (isOpen())
            begin();
        else
            setSharing(LocationSharing::closed);
        break;
    // No answer yet: a state of asking stays as it is.
    case LocationAuthorization::undecided:
        break;
    }
}

void LocationCoordinator::begin()
{
    setSharing(LocationSharing::sharing);
    // A repeated allowed status keeps the running watcher; the pipeline is built only for a new
    // one.
    if (m_watcher)
        return;
    const Pipeline pipeline = m_pipeline();
    m_watcher = std::make_unique<LocationWatcher>(pipeline.source, pipeline.namer, m_placeBook, m_precision,
                                                  LocationAccess::authorized, refreshInterval, m_sleeper, m_now);
    QObject::connect(m_watcher.get(), &LocationWatcher::updated, this, [this](const std::optional<Here> &value) {
        setHere(value);
        // Called on each update, even one equal to the last, while setHere() signals only a
        // difference.
        if (m_onChange)
            m_onChange(value);
    });
    m_watcher->start();
    qCInfo(lcLocationCoordinator, "window opened at %s", qPrintable(toString(m_precision)));
}

void LocationCoordinator::stopWatching()
{
    if (!m_watcher)
        return;
    // Taken out first: the watcher's last words must not reach a coordinator that stopped.
    std::unique_ptr<LocationWatcher> watcher = std::move(m_watcher);
    watcher->disconnect(this);
    watcher->shutdown();
}

// Both callers stop the watcher first, so no late update can fill the place in again.
void LocationCoordinator::forgetHere()
{
    setHere(std::nullopt);
    if (m_onChange)
        m_onChange(std::nullopt);
}

void LocationCoordinator::setPrecision(HerePrecision value)
{
    if (m_precision == value)
        return;
    m_precision = value;
    m_settings->setValue(precisionKey, toString(value));
    Q_EMIT precisionChanged();
    // Without a watcher the value waits in m_precision, which begin() passes to the next one.
    if (m_watcher)
        m_watcher->setPrecision(value);
}

void LocationCoordinator::setSharing(LocationSharing value)
{
    if (m_sharing == value)
        return;
    m_sharing = value;
    Q_EMIT sharingChanged();
}

void LocationCoordinator::setHere(const std::optional<Here> &value)
{
    if (m_here == value)
        return;
    m_here = value;
    Q_EMIT hereChanged();
}

} // namespace plinket
