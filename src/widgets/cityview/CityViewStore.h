#pragma once

// The photographed city views the window panes show: one photo per CityViewKey, photographed by
// the city page when a pane asks for it (load), held for CityPhoto::keepFor, renewed before it
// expires (complete photos) or soon after (incomplete ones), retried 90 s after a failure, never
// while the displays sleep. The maps key comes from a provider the app model sets. The store runs
// no timers: every rule is applied when load is called. Main thread only.

#include "core/board/Wire.h" // Date
#include "widgets/cityview/CityPhoto.h"
#include "widgets/cityview/CityRenderer.h"
#include "widgets/cityview/CityViewKey.h"
#include "core/sync/Sleeping.h" // WaitQueue

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace plinket {

class ScreenSleepSource;
class ShaderLibrary;
class ViewClock;

class CityViewStore : public QObject {
    Q_OBJECT
public:
    // Yields the maps key, or nothing while there is none; may be called again after two minutes.
    using KeyProvider = std::function<QCoro::Task<std::optional<QString>>()>;
    using RendererFactory = std::function<std::unique_ptr<CityPhotographer>(const QString &pageRoot)>;

    // Seconds: renewal of a complete photo before it expires, retry of an incomplete photo, pause
    // after a failed capture, pause between asks for a key while none is held.
    static constexpr double renewBefore = 900;
    static constexpr double incompleteRetry = 300;
    static constexpr double failurePause = 90;
    static constexpr double keyAskPause = 120;

    struct Dependencies {
        // Null: ViewClock::system().
        ViewClock *clock = nullptr;
        // Null: the desktop's screen saver on the session bus, made at the first load.
        ScreenSleepSource *sleep = nullptr;
        // Empty: the web page renderer, told the tile root of the setting "cityTilesURL".
        RendererFactory renderers;
        // The folder of the city page, or empty when the program lacks it. Empty function: the
        // widgets resources' "CityView".
        std::function<QString()> pageRoot;
    };

    explicit CityViewStore(QObject *parent = nullptr);
    explicit CityViewStore(Dependencies dependencies, QObject *parent = nullptr);
    ~CityViewStore() override;

    // Whether the window's shader functions are there (forwarded to the shader library).
    static bool hasShaders();
    static const std::optional<ShaderLibrary> &shaderOverride();
    static void setShaderOverride(std::optional<ShaderLibrary> library);

    void setKeyProvider(KeyProvider provider);
    bool hasKeyProvider() const { return bool(m_keyProvider); }

    // The photo stored for `key` while `at` is earlier than its expiry; nothing after.
    CityPhotoRef photo(const CityViewKey &key, Date at) const;
    bool isCapturing(const CityViewKey &key) const { return m_capturing.contains(key); }

    // Photographs the view when the rules call for it; ends when there is nothing to do or when
    // the capture has ended. Never throws. The capture and the key request run on even when the
    // caller stops awaiting.
    QCoro::Task<void> load(CityViewKey key);

    // The photograph fitted to the shot: colour by Lanczos and depth by nearest pixel to exactly
    // `shot` when the colour picture is larger in either direction; else as it came.
    static CityRenderPhotograph keep(CityRenderPhotograph photograph, QSize shot);
    // "cityPaint" over the colour picture with its depth; none without the function.
    static std::optional<QImage> paint(const ShaderLibrary &library, const QImage &color, const QImage &depth);
    // The log's text of a failure, with the maps key scrubbed out.
    static QString describe(const std::exception_ptr &failure, const QString &mapsKey);

signals:
    void photosChanged();
    void capturingChanged();

private:
    QCoro::Task<void> prepare();
    QCoro::Task<void> askProvider(KeyProvider provider);
    QCoro::Task<void> capture(CityViewKey key, QString mapsKey);
    void watchSleep();
    ViewClock &clock() const;

    Dependencies m_deps;
    std::unique_ptr<ScreenSleepSource> m_ownSleep;
    QHash<CityViewKey, CityPhotoRef> m_photos;
    QSet<CityViewKey> m_capturing;
    QSet<CityViewKey> m_inFlight;
    QHash<CityViewKey, Date> m_failedAt;
    KeyProvider m_keyProvider;
    std::optional<QString> m_mapsKey;
    std::optional<Date> m_keyAskedAt;
    bool m_keyRequestRunning = false;
    // Loads that wait for the running key request.
    WaitQueue m_keyWaiters;
    std::unique_ptr<CityPhotographer> m_renderer;
    bool m_displaysAsleep = false;
    bool m_watchingSleep = false;
};

} // namespace plinket
