#pragma once

// Whether this computer shares its location with the partner, and the location pipeline while it
// does. The person opens or closes their window (connect(), disconnect()); the coordinator turns
// that wish and the system's authorisation into one sharing state, starts and stops the location
// watcher, and hands every value the watcher publishes to onChange.
//
// Settings: "locationIsOpen" (the person wants the window open), "locationPrecision" and
// "locationPlaceBook" (read once, never written).
//
// GUI thread only. An authorisation change is applied in a queued call after its signal returns.

#include "core/sync/BoardPresence.h"
#include "core/presence/LocationWatcher.h"
#include "core/presence/PlaceBook.h"
#include "platform/location/LocationAuthority.h"
#include "core/sync/Here.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace plinket {

class LocationCoordinator final : public QObject {
    Q_OBJECT
public:
    static constexpr double refreshInterval = 240;

    // What a watcher is built from; called once per watcher.
    struct Pipeline {
        std::shared_ptr<LocationSource> source;
        std::shared_ptr<PlaceNaming> namer;
    };
    using PipelineFactory = std::function<Pipeline()>;

    // settings must outlive the coordinator. sleeper and now are handed to each watcher.
    LocationCoordinator(QSettings *settings, std::unique_ptr<LocationAuthority> authority, PipelineFactory pipeline,
                        std::shared_ptr<Sleeping> sleeper, LocationWatcher::Clock now, QObject *parent = nullptr);
    ~LocationCoordinator() override;

    // At launch: brings sharing back to what the person left.
    void restore();
    // The person opens the window; "locationIsOpen" is written first.
    void connect();
    // The person closes the window: closed, not watching, here none, onChange(none) once.
    void disconnect();
    // The application came to the front: the system is asked again.
    void applicationBecameActive();

    LocationSharing sharing() const { return m_sharing; }
    const std::optional<Here> &here() const { return m_here; }
    HerePrecision precision() const { return m_precision; }
    // A different value is stored under "locationPrecision" and handed to a running watcher.
    void setPrecision(HerePrecision value);
    // Called with every value the watcher publishes, and with none when sharing stops.
    void setOnChange(std::function<void(const std::optional<Here> &)> onChange) { m_onChange = std::move(onChange); }

    LocationAuthority *authority() const { return m_authority.get(); }
    LocationWatcher *watcher() const { return m_watcher.get(); }
    bool isOpen() const;

Q_SIGNALS:
    void sharingChanged();
    void hereChanged();
    void precisionChanged();

private:
    void begin();
    // The window is wanted open: denied when refused, watching when allowed; undecided is left
    // to the caller.
    LocationAuthorization followWish();
    void stopWatching();
    void apply(LocationAuthorization status);
    void setSharing(LocationSharing value);
    void setHere(const std::optional<Here> &value);
    void setOpen(bool open);
    void forgetHere();

    QSettings *m_settings;
    std::unique_ptr<LocationAuthority> m_authority;
    PipelineFactory m_pipeline;
    std::shared_ptr<Sleeping> m_sleeper;
    LocationWatcher::Clock m_now;

    LocationSharing m_sharing = LocationSharing::closed;
    std::optional<Here> m_here;
    HerePrecision m_precision = HerePrecision::neighbourhood;
    PlaceBook m_placeBook;
    std::function<void(const std::optional<Here> &)> m_onChange;
    std::unique_ptr<LocationWatcher> m_watcher;
};

} // namespace plinket
