#pragma once

// Location readings from Qt Positioning (GeoClue 2 on this system).

#include "core/presence/location/LocationSource.h"

#include <QGeoPositionInfoSource>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QGeoPositionInfo;

namespace plinket {

class QtPositionStream final : public LocationStream {
    Q_OBJECT
public:
    // Takes ownership of platform (which may be null: then the stream ends at once) and starts
    // its updates.
    // onAccessRefused is called when the platform refuses this application (AccessError), before
    // ended() is emitted.
    explicit QtPositionStream(QGeoPositionInfoSource *platform, std::function<void()> onAccessRefused = {},
                              QObject *parent = nullptr);
    ~QtPositionStream() override;

    void cancel() override;

    // The reading in an update: horizontal accuracy only when the platform knows it (present,
    // a number, not negative); the fix time, or now when the update carries none. Absent for an
    // update without a valid coordinate.
    static std::optional<LocationFix> fixFrom(const QGeoPositionInfo &info);

private:
    void end(QGeoPositionInfoSource::Error error);

    std::unique_ptr<QGeoPositionInfoSource> m_platform;
    std::function<void()> m_onAccessRefused;
    bool m_done = false;
};

class QtPositionSource final : public LocationSource {
public:
    using Factory = std::function<QGeoPositionInfoSource *()>;

    // factory: makes the platform source for each stream; by default the system's default source.
    // onAccessRefused: told when a stream's platform source refused this application.
    explicit QtPositionSource(Factory factory = {}, std::function<void()> onAccessRefused = {});

    // GeoClue 2 through Qt's plugin, naming the application by its desktop entry so that the
    // desktop's agent can ask the person about it; the default source when the plugin is missing.
    static Factory geoClue(const QString &desktopId);

    std::unique_ptr<LocationStream> fixes() override;

private:
    Factory m_factory;
    std::function<void()> m_onAccessRefused;
    bool m_logged = false;
};

} // namespace plinket
