#pragma once

// The program's city photographer: photographs city views by driving our own city page in a web
// engine page with no view. The page is served from a folder (normally the widgets resources'
// "CityView") through the URL scheme "plinketcity", loaded on the first photograph and dropped
// again 15 s after the last one. Photographs are taken one at a time, in the order asked. Main
// thread only.

#include "platform/cityphoto/CityPhotographer.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "core/sync/Sleeping.h" // WaitQueue

#include <chrono>
#include <memory>

#include <QWebEnginePage>
class QWebEngineProfile;
class QWebChannel;
class QTimer;

namespace plinket {

class CityPageFiles;
class CityPageBridge;

class CityRenderer final : public QObject, public CityPhotographer {
    Q_OBJECT
public:
    // How long each stage may take; tests shorten them.
    struct Timing {
        std::chrono::milliseconds pollInterval{100};
        int pollLimit = 150;
        std::chrono::milliseconds teardownAfter{15'000};
        // A capture that never settles fails as script("capture timed out") and the page is dropped.
        std::chrono::milliseconds captureTimeout{120'000};
    };

    static constexpr char scheme[] = "plinketcity";
    static constexpr char indexUrl[] = "plinketcity://city/index.html";

    // Registers the "plinketcity" scheme and asks the web engine to use the GPU it finds. Must run
    // before the QApplication is made (the program's main and the test mains call it).
    static void prepareWebEngine();

    // `root`: the folder that holds the page (a ":/" resource folder or a folder on disk).
    explicit CityRenderer(QString root, QObject *parent = nullptr);
    CityRenderer(QString root, Timing timing, QObject *parent = nullptr);
    ~CityRenderer() override;

    QCoro::Task<CityRenderPhotograph> photograph(CityRenderRequest request, QString mapsKey) override;

    const QString &root() const { return m_root; }
    // The tile root the page is told of (its "config.json"); empty: the page's own default.
    void setTilesUrl(QString url);

    // Text about a failure with the maps key taken out: the key itself becomes "…", then every
    // "key=" parameter value "key=…".
    static QString scrub(QString text, const QString &mapsKey);
    // A page is loaded and kept (between a successful load and its teardown).
    bool hasPage() const { return m_page != nullptr; }
    // How many times a page has been built since the renderer was made.
    int pageLoads() const { return m_pageLoads; }

    // The answer the page gave, as JSON text, read into a photograph. Throws badResponse.
    static CityRenderPhotograph decode(const QByteArray &json);
    // A data URL's picture: Base64 after the first comma, first image. Null when unreadable.
    static QImage decodePicture(const QString &dataUrl);

signals:
    // The page was torn down after its idle time (also when a failed load dropped it).
    void pageDropped();

private:
    QCoro::Task<CityRenderPhotograph> run(CityRenderRequest request, QString mapsKey);
    QCoro::Task<QWebEnginePage *> page();
    void dropPage();
    void scheduleTeardown();

    QString m_root;
    Timing m_timing;
    QString m_tilesUrl;
    // The key of the photograph being taken, for scrubbing the page's console; empty between.
    QString m_mapsKey;
    QWebEngineProfile *m_profile = nullptr;
    CityPageFiles *m_files = nullptr;
    QPointer<QWebEnginePage> m_page;
    CityPageBridge *m_bridge = nullptr;
    QWebChannel *m_channel = nullptr;
    QTimer *m_teardown = nullptr;
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
    quint64 m_nextCapture = 0;
    int m_pageLoads = 0;
    // Woken when the photograph being taken has ended and the next in line may run. Shared, so a
    // waiter resumed after the renderer is gone still has its queue.
    std::shared_ptr<WaitQueue> m_turns = std::make_shared<WaitQueue>();
};

} // namespace plinket
