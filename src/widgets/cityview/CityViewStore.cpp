/*
 * Keeps finished city photographs by view key and takes new ones when they are due. A load first
 * decides whether a photograph is needed, then obtains the maps key, creates the renderer if there
 * is none, and hands over to the capture, which scales, paints and packs the pictures before
 * storing them. Lookups read the stored photographs without starting any work. The sets of running
 * captures and the times of failures hold back repeated work on one view. Each coroutine that
 * touches the store after a wait checks first that it still exists.
 */
#include "widgets/cityview/CityViewStore.h"

#include "widgets/cityview/WindowLog.h"
#include "widgets/support/ShaderLibrary.h"
#include "widgets/support/ViewClock.h"
#include "widgets/support/WidgetsBundle.h"
#include "platform/desktopsignals/ScreenSleepSource.h"

#include <QColorSpace>
#include <QDBusConnection>
#include <QFileInfo>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace plinket {

namespace {

QString bundlePageRoot()
{
    // An empty result tells load that there is no page, and it gives up before marking the view as
    // in flight.
    const QString root = WidgetsBundle::path() + QStringLiteral("/CityView");
    return QFileInfo(root).isDir() ? root : QString();
}

QImage lanczos(const QImage &picture, QSize size)
{
    // Four bytes a pixel match CV_8UC4 below. With premultiplied alpha the filter does not bleed
    // the colour of transparent pixels into their neighbours.
    const QImage source = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (source.isNull())
        return {};
    QImage result(size, QImage::Format_RGBA8888_Premultiplied);
    if (result.isNull())
        return {};
    try {
        // Both matrices borrow the images' memory, row padding included, so the resize writes
        // straight into result. The const_cast is needed for the constructor; source is only read.
        const cv::Mat from(source.height(), source.width(), CV_8UC4, const_cast<uchar *>(source.constBits()),
                           size_t(source.bytesPerLine()));
        cv::Mat to(result.height(), result.width(), CV_8UC4, result.bits(), size_t(result.bytesPerLine()));
        cv::resize(from, to, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_LANCZOS4);
        // OpenCV allocates a new buffer when the target does not fit. The pixels would then be
        // missing from result, so that counts as failure.
        if (to.data != result.bits())
            return {};
    } catch (const cv::Exception &) {
        return {};
    }
    // A newly made QImage has no colour space, so the original's is carried over.
    result.setColorSpace(picture.colorSpace());
    return result;
}

} // namespace

CityViewStore::CityViewStore(QObject *parent) : CityViewStore(Dependencies{}, parent) {}

CityViewStore::CityViewStore(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    if (!m_deps.renderers) {
        m_deps.renderers = [](const QString &root) -> std::unique_ptr<CityPhotographer> {
            auto renderer = std::make_unique<CityRenderer>(root);
            // Tests and developers point the page at a tile root of their own.
            renderer->setTilesUrl(QSettings().value(QStringLiteral("cityTilesURL")).toString());
            return renderer;
        };
    }
    if (!m_deps.pageRoot)
        m_deps.pageRoot = bundlePageRoot;
}

CityViewStore::~CityViewStore() = default;

bool CityViewStore::hasShaders()
{
    return ShaderLibrary::hasShaders();
}

const std::optional<ShaderLibrary> &CityViewStore::shaderOverride()
{
    return ShaderLibrary::shaderOverride();
}

void CityViewStore::setShaderOverride(std::optional<ShaderLibrary> library)
{
    ShaderLibrary::setShaderOverride(std::move(library));
}

void CityViewStore::setKeyProvider(KeyProvider provider)
{
    m_keyProvider = std::move(provider);
}

ViewClock &CityViewStore::clock() const
{
    return m_deps.clock ? *m_deps.clock : ViewClock::system();
}

CityPhotoRef CityViewStore::photo(const CityViewKey &key, Date at) const
{
    // A key with no entry yields a null reference. A photograph has expired at the very moment of
    // expiresAt, not just after it; it may stay in the map until a later capture sweeps it out.
    const CityPhotoRef found = m_photos.value(key);
    return found && at < found->expiresAt() ? found : nullptr;
}

void CityViewStore::watchSleep()
{
    // Called from each load, so without this flag the signal would be connected again every time.
    if (m_watchingSleep)
        return;
    m_watchingSleep = true;
    ScreenSleepSource *source = m_deps.sleep;
    if (!source) {
        m_ownSleep = ScreenSleepSource::create(QDBusConnection::sessionBus());
        source = m_ownSleep.get();
    }
    // Until the first change the displays count as awake.
    connect(source, &ScreenSleepSource::asleepChanged, this, [this](bool asleep) { m_displaysAsleep = asleep; });
}

QCoro::Task<void> CityViewStore::load(CityViewKey key)
{
    watchSleep();
    const Date now = clock().now();

    // A photograph still valid but past its renewal time falls through and is taken again, while
    // photo() goes on returning the old one. Complete photographs are renewed renewBefore ahead of
    // the end of keepFor, incomplete ones already incompleteRetry after they were taken.
    if (const CityPhotoRef stored = m_photos.value(key); stored && now < stored->expiresAt()) {
        const Date renewal = stored->takenAt() + (stored->complete() ? CityPhoto::keepFor - renewBefore : incompleteRetry);
        if (now < renewal)
            co_return;
    }
    if (m_displaysAsleep || m_inFlight.contains(key))
        co_return;
    // The pause is kept per view, so one failing view does not hold back the others.
    if (const auto failed = m_failedAt.constFind(key); failed != m_failedAt.cend() && now - *failed < failurePause)
        co_return;

    // The store may be destroyed while this coroutine is suspended. The pointer lives in the
    // coroutine frame and turns null then, so it must be tested before any member is used.
    QPointer<CityViewStore> self(this);
    co_await prepare();
    // Another load of this key may have started its capture while this one waited for the key.
    if (!self || !m_mapsKey || m_inFlight.contains(key))
        co_return;

    // Created once, on the first load that has a maps key, and shared by later captures.
    if (!m_renderer) {
        const QString root = m_deps.pageRoot();
        if (root.isEmpty()) {
            qCCritical(lcWindow) << "window: the city page is missing from the bundle";
            co_return;
        }
        m_renderer = m_deps.renderers(root);
    }

    // Nothing suspends between the check of m_inFlight above and this insert, so two loads of one
    // view cannot both get here. The capture takes both marks away again.
    m_inFlight.insert(key);
    m_capturing.insert(key);
    emit capturingChanged();
    co_await capture(key, *m_mapsKey);
}

QCoro::Task<void> CityViewStore::capture(CityViewKey key, QString mapsKey)
{
    QPointer<CityViewStore> self(this);
    const Date start = clock().now();
    qCInfo(lcWindow).noquote() << QStringLiteral("window: capturing a %1 view").arg(key.wide ? u"whole" : u"pane");

    const CityCamera::Shot &shot = key.shot();
    // A copy, so a change of the quality during the capture does not affect it.
    const CityCamera::Quality quality = CityCamera::quality();
    const CityRenderRequest request{key.lat,    key.lon,      double(key.heading),    CityCamera::height,
                                    shot.pitch, shot.fov,     shot.width,             shot.height,
                                    quality.supersample, quality.screenSpaceError};

    std::optional<CityRenderPhotograph> photograph;
    // The exception is held until the check below, because the failure branch writes to members
    // and the store may be gone by then.
    std::exception_ptr failure;
    try {
        photograph = co_await m_renderer->photograph(request, mapsKey);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    if (photograph) {
        CityRenderPhotograph kept = keep(std::move(*photograph), QSize(shot.width, shot.height));
        // Painting and packing a full-size photo take a good part of a second: a worker does both. A
        // copy of the library: the worker must not read one the main thread may replace. The future
        // is named first (core/support/Coroutines.h).
        std::optional<ShaderLibrary> library;
        if (hasShaders())
            library = ShaderLibrary::board();
        QFuture<CityPhoto::Pictures> finishing = QtConcurrent::run(
            [library = std::move(library), color = kept.color, depth = kept.depth] {
                // Without a library, or when painting gives nothing, the unpainted colour picture
                // is packed instead. The lambda holds its own image handles and does not touch the
                // store.
                const std::optional<QImage> painted = library ? paint(*library, color, depth) : std::nullopt;
                return CityPhoto::pack(painted ? *painted : color, depth);
            });
        CityPhoto::Pictures pictures = co_await finishing;
        if (!self)
            co_return;
        // The time is read again, so the photograph's age counts from when it was finished, not
        // from when the capture began.
        const Date now = clock().now();
        for (auto it = m_photos.begin(); it != m_photos.end();) {
            it = now < it.value()->expiresAt() ? std::next(it) : m_photos.erase(it);
        }
        m_photos.insert(key, CityPhoto::make(std::move(pictures), kept.credits, now, kept.complete));
        m_failedAt.remove(key);
        emit photosChanged();
        qCInfo(lcWindow).noquote() << QStringLiteral("window: captured in %1s, complete: %2, painted: %3")
                                          .arg(qint64(now - start))
                                          .arg(kept.complete ? u"true" : u"false")
                                          .arg(hasShaders() ? u"true" : u"false");
    } else {
        const Date now = clock().now();
        qCCritical(lcWindow).noquote() << QStringLiteral("window: capture failed after %1s: %2")
                                              .arg(qint64(now - start))
                                              .arg(describe(failure, mapsKey));
        // From now on load skips this view until failurePause has passed; a successful capture
        // removes the entry.
        m_failedAt.insert(key, now);
        try {
            std::rethrow_exception(failure);
        } catch (const CityRenderFailure &error) {
            // These status codes in the page's message are taken to mean that the maps key was
            // refused. It is forgotten, along with the time of asking, since otherwise keyAskPause
            // could delay the request for a new one.
            if (error.kind() == CityRenderFailure::Kind::script
                && (error.message().contains(u"401") || error.message().contains(u"403"))) {
                m_mapsKey.reset();
                m_keyAskedAt.reset();
            }
        } catch (...) {
        }
    }

    // Reached after success and failure alike. While the key stays in m_inFlight, load returns
    // early for this view.
    m_inFlight.remove(key);
    m_capturing.remove(key);
    emit capturingChanged();
}

// Returns no result: the caller looks at m_mapsKey afterwards. Several loads may wait here at
// once, but one request to the provider serves them all.
QCoro::Task<void> CityViewStore::prepare()
{
    if (m_mapsKey || !m_keyProvider)
        co_return;
    if (m_keyRequestRunning) {
        QPointer<CityViewStore> self(this);
        // A wake-up alone proves nothing, so both conditions are tested again each time, the
        // store's existence before its flag.
        while (self && m_keyRequestRunning)
            co_await m_keyWaiters.wait();
        co_return;
    }
    const Date now = clock().now();
    if (m_keyAskedAt && now - *m_keyAskedAt < keyAskPause)
        co_return;
    // Noted before the provider is asked, so the pause runs from the start of the request and also
    // follows one that brings no key.
    m_keyAskedAt = now;
    m_keyRequestRunning = true;
    co_await askProvider(m_keyProvider);
}

// The provider is taken by value, so the function object stays alive in this coroutine's frame
// even if setKeyProvider replaces the member during the wait.
QCoro::Task<void> CityViewStore::askProvider(KeyProvider provider)
{
    QPointer<CityViewStore> self(this);
    std::optional<QString> answer;
    try {
        answer = co_await provider();
    } catch (...) {
        // A provider that fails has given no key.
    }
    if (!self)
        co_return;
    // Must be cleared before the waiters are woken, or they would see it set and wait again. They
    // are woken without a key too, and their loads then end.
    m_keyRequestRunning = false;
    if (answer && !answer->isEmpty()) {
        m_mapsKey = answer;
        qCInfo(lcWindow) << "window: the key arrived";
    } else {
        qCInfo(lcWindow) << "window: no key yet; asking again in two minutes";
    }
    m_keyWaiters.notifyAll();
}

// Scales a picture larger than the shot in either direction down to the shot's size, for example
// 3000 × 3400 to 1500 × 1700. If any step fails the photograph is returned as it came, so colour
// and depth are replaced together or not at all.
CityRenderPhotograph CityViewStore::keep(CityRenderPhotograph photograph, QSize shot)
{
    if (photograph.color.width() <= shot.width() && photograph.color.height() <= shot.height())
        return photograph;
    QImage color = lanczos(photograph.color, shot);
    if (color.isNull() || photograph.depth.isNull())
        return photograph;
    // Fast transformation picks existing pixels. Smoothing would blend near and far into depths
    // that occur nowhere in the view.
    QImage depth = photograph.depth.scaled(shot, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (depth.isNull())
        return photograph;
    photograph.color = std::move(color);
    photograph.depth = std::move(depth);
    return photograph;
}

std::optional<QImage> CityViewStore::paint(const ShaderLibrary &library, const QImage &color, const QImage &depth)
{
    ShaderCall call;
    call.size = QSizeF(color.size());
    call.scale = 1;
    // The shader receives these by position, so their order and types must match the parameters of
    // cityPaint.
    call.arguments = {ShaderFloat2{float(color.width()), float(color.height())},
                      color.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                      depth.convertToFormat(QImage::Format_ARGB32_Premultiplied), 2.0f, 0.55f};
    std::optional<QImage> painted = library.render(QStringLiteral("cityPaint"), call);
    if (painted && painted->isNull())
        return std::nullopt;
    return painted;
}

// Turns a failure into text for the log. All branches end in the scrub, because messages from the
// page or from other exceptions may contain the maps key.
QString CityViewStore::describe(const std::exception_ptr &failure, const QString &mapsKey)
{
    QString text;
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const CityRenderFailure &error) {
        switch (error.kind()) {
        case CityRenderFailure::Kind::noPage:
            text = QStringLiteral("the page never loaded");
            break;
        case CityRenderFailure::Kind::badResponse:
            text = QStringLiteral("the page answered with no pictures");
            break;
        case CityRenderFailure::Kind::script:
            text = error.message();
            break;
        }
    } catch (const std::exception &error) {
        text = QString::fromUtf8(error.what());
    } catch (...) {
        text = QStringLiteral("unknown error");
    }
    return CityRenderer::scrub(text, mapsKey);
}

} // namespace plinket
