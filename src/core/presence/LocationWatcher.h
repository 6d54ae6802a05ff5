#pragma once

// This computer's location presence: keeps one reading as the anchor of the current place,
// ignores readings that are unusable or stay within 150 m of it, asks a namer what the place is
// called, sends the place again at a fixed interval, and sends "no location" when stopped.

#include "core/board/EnumText.h"
#include "core/board/Wire.h"
#include "core/presence/LocationRules.h"
#include "core/presence/PlaceBook.h"
#include "core/presence/TaskSlot.h"
#include "core/presence/location/LocationSource.h"
#include "core/presence/location/PlaceNaming.h"
#include "core/sync/Here.h"
#include "core/sync/Sleeping.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace plinket {

enum class LocationAccess { notDetermined, denied, restricted, authorized };

template <> struct EnumText<LocationAccess> {
    static constexpr std::array<std::pair<LocationAccess, const char *>, 4> cases{{
        {LocationAccess::notDetermined, "notDetermined"}, {LocationAccess::denied, "denied"},
        {LocationAccess::restricted, "restricted"}, {LocationAccess::authorized, "authorized"}}};
};

// Lives on the GUI thread; every operation is called there and every signal is emitted there,
// synchronously from the operation or reading that causes it.
class LocationWatcher : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<Date()>;

    // How long the watcher waits before it opens the source again after the readings ended on
    // their own.
    static constexpr double reopenDelay = 60;

    // sleeper paces the republish and the re-opening; it must count on the boot-time clock in
    // production (SystemSleeper does). now stamps each value; it defaults to the wall clock.
    // Starts nothing.
    LocationWatcher(std::shared_ptr<LocationSource> source, std::shared_ptr<PlaceNaming> namer, PlaceBook placeBook,
                    HerePrecision precision, LocationAccess access, double refreshInterval,
                    std::shared_ptr<Sleeping> sleeper, Clock now = {}, QObject *parent = nullptr);
    // Tears down without publishing.
    ~LocationWatcher() override;

    // Opens the source; nothing when already running.
    void start();
    // When running: tears down, clears current and publishes the absent value once.
    void stop();
    // Tears down and emits finished() once; publishes nothing, keeps current. Nothing is
    // emitted after it.
    void shutdown();

    // denied and restricted stop the watcher; the other two are only stored.
    void setAccess(LocationAccess access);
    // Names (or, with a blank name, un-names) the anchor's place and publishes at once; nothing
    // without an anchor.
    void rename(const QString &name);
    // Publishes at once when there is an anchor.
    void replacePlaceBook(const PlaceBook &book);
    // Publishes at once when the value changes and there is an anchor.
    void setPrecision(HerePrecision precision);

    const std::optional<Here> &current() const { return m_current; }
    LocationAccess access() const { return m_access; }
    const std::optional<LocationFix> &anchor() const { return m_anchor; }
    HerePrecision precision() const { return m_precision; }
    const PlaceBook &placeBook() const { return m_placeBook; }
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    // Every published presence; absent means no location.
    void updated(const std::optional<plinket::Here> &value);
    void finished();

private:
    enum class Publish { unforced, forced };

    void openStream();
    void closeStream();
    void onFix(const LocationFix &reading);
    void onStreamEnded();
    void publish(Publish force);
    void scheduleRefresh();
    void name(const LocationFix &reading);
    void teardown();
    QCoro::Task<void> refreshRounds(CancelToken cancel);
    QCoro::Task<void> naming(LocationFix reading, CancelToken cancel);
    QCoro::Task<void> reopenLater(CancelToken cancel);

    std::shared_ptr<LocationSource> m_source;
    std::shared_ptr<PlaceNaming> m_namer;
    std::shared_ptr<Sleeping> m_sleeper;
    Clock m_now;
    double m_refreshInterval;

    std::optional<Here> m_current;
    LocationAccess m_access;
    std::optional<LocationFix> m_anchor;
    HerePrecision m_precision;
    PlaceBook m_placeBook;
    std::optional<PlaceFacts> m_facts;

    std::unique_ptr<LocationStream> m_stream;
    TaskSlot m_refresh;
    TaskSlot m_naming;
    TaskSlot m_reopen;
    bool m_running = false;
    // The readings ended on their own and none has come since: the anchor is no longer known
    // to be where the person is, so it is not sent again as fresh.
    bool m_lost = false;
    bool m_finished = false;
};

} // namespace plinket
