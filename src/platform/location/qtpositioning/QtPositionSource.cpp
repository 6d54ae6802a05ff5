/*
 * Turns Qt position updates into LocationFix readings, one stream for each request. The source
 * makes a platform object through its factory and hands it to a new stream, which starts the
 * updates in its constructor. Fixes then flow until an error, cancel() or destruction. All of
 * these endings go through m_done, which is never cleared, so a finished stream cannot start
 * again; only an ending that came from the platform emits ended().
 */
#include "platform/location/qtpositioning/QtPositionSource.h"

#include <QGeoPositionInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <cmath>

namespace plinket {

namespace {
Q_LOGGING_CATEGORY(lcLocation, "com.vellumworks.plinket.app")
} // namespace

QtPositionStream::QtPositionStream(QGeoPositionInfoSource *platform, std::function<void()> onAccessRefused,
                                   QObject *parent)
    : LocationStream(parent)
    , m_platform(platform)
    , m_onAccessRefused(std::move(onAccessRefused))
{
    // If cancel() comes before the timer fires, end() finds m_done set and emits nothing.
    if (!m_platform) {
        // Later, so that the consumer has connected when it hears of it.
        QTimer::singleShot(0, this, [this] { end(QGeoPositionInfoSource::UnknownSourceError); });
        return;
    }
    // m_platform deletes the source; a QObject parent would delete it as well, so any parent is
    // dropped.
    m_platform->setParent(nullptr);
    connect(m_platform.get(), &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
        if (m_done)
            return;
        if (const auto fix = fixFrom(info))
            Q_EMIT fixed(*fix);
    });
    connect(m_platform.get(), &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        // A slow first fix is not the end of the updates; they go on after it.
        if (error == QGeoPositionInfoSource::UpdateTimeoutError || error == QGeoPositionInfoSource::NoError)
            return;
        end(error);
    });
    // Started after both connects, so that a signal raised during the call reaches the handlers.
    m_platform->startUpdates();
}

QtPositionStream::~QtPositionStream() { cancel(); }

void QtPositionStream::cancel()
{
    if (m_done)
        return;
    m_done = true;
    if (m_platform) {
        // Disconnected before stopping, so that nothing the source emits while it stops comes back
        // into this stream.
        m_platform->disconnect(this);
        m_platform->stopUpdates();
    }
}

void QtPositionStream::end(QGeoPositionInfoSource::Error error)
{
    if (m_done)
        return;
    qCInfo(lcLocation) << "location updates ended, error" << error;
    // Stops the source and sets m_done before anyone is told, so a cancel() made from the callback
    // or from ended() returns at once.
    cancel();
    if (error == QGeoPositionInfoSource::AccessError && m_onAccessRefused)
        m_onAccessRefused();
    Q_EMIT ended();
}

std::optional<LocationFix> QtPositionStream::fixFrom(const QGeoPositionInfo &info)
{
    if (!info.isValid() || !info.coordinate().isValid())
        return std::nullopt;
    LocationFix fix;
    fix.lat = info.coordinate().latitude();
    fix.lon = info.coordinate().longitude();
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)) {
        const double accuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
        if (!std::isnan(accuracy) && accuracy >= 0)
            fix.accuracy = accuracy;
    }
    // Made a double before the division, so that the part below a second is kept: 1500 ms gives
    // 1.5.
    fix.at = info.timestamp().isValid() ? Date(double(info.timestamp().toMSecsSinceEpoch()) / 1000.0) : Date::now();
    return fix;
}

QtPositionSource::QtPositionSource(Factory factory, std::function<void()> onAccessRefused)
    : m_factory(std::move(factory))
    , m_onAccessRefused(std::move(onAccessRefused))
{
    // With an empty factory replaced here, fixes() can call m_factory without a check.
    if (!m_factory)
        m_factory = [] { return QGeoPositionInfoSource::createDefaultSource(nullptr); };
}

std::unique_ptr<LocationStream> QtPositionSource::fixes()
{
    QGeoPositionInfoSource *platform = m_factory();
    // Logged once for each source object, on its first stream; what the factory returns later is
    // not reported.
    if (!m_logged) {
        m_logged = true;
        if (platform)
            qCInfo(lcLocation) << "location: Qt Positioning source" << platform->sourceName();
        else
            qCInfo(lcLocation) << "location: no position source on this system";
    }
    // A null platform is passed on too: the caller still gets a stream, and learns of the lack
    // through ended().
    return std::make_unique<QtPositionStream>(platform, m_onAccessRefused);
}

QtPositionSource::Factory QtPositionSource::geoClue(const QString &desktopId)
{
    // The id is captured by value because the factory runs later, at each call of fixes().
    return [desktopId] {
        const QVariantMap parameters{{QStringLiteral("desktopId"), desktopId}};
        if (QGeoPositionInfoSource *source =
                QGeoPositionInfoSource::createSource(QStringLiteral("geoclue2"), parameters, nullptr))
            return source;
        return QGeoPositionInfoSource::createDefaultSource(parameters, nullptr);
    };
}

} // namespace plinket
