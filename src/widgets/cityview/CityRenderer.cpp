/*
 * Takes photographs of a city scene by driving a web page that no view shows. photograph() puts
 * the calls in line, and run() serves one at a time: it gets the page from page(), leaves the
 * request on the bridge, starts the capture script and waits for the outcome, which decode() turns
 * into pictures. The page is loaded on first need, kept between photographs and dropped after an
 * idle time or a capture that timed out. The maps key is held in a member only while run() works,
 * so that console messages can be scrubbed of it. prepareWebEngine() has to run before the
 * application object is created, since schemes and context sharing are fixed by then.
 */
#include "widgets/cityview/CityRenderer.h"


#include "widgets/cityview/CityPageFiles.h"
#include "widgets/cityview/WindowLog.h"
#include "widgets/support/PageChannel.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlScheme>

#include <qcoro/qcorotimer.h>

namespace plinket {

// The page's way back: the capture script asks it for the request (so the maps key never appears
// in script text) and hands it the outcome, which a promise cannot give runJavaScript.
class CityPageBridge final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // With ok set, text is the answer's JSON; otherwise it is the error message.
    struct Outcome {
        bool ok = false;
        QString text;
    };

    QHash<int, QString> requests;
    QHash<int, Outcome> outcomes;
    // Woken whenever an outcome arrives.
    WaitQueue settled;

    // Taking the request out hands it over once: a second call with the same id gets an empty
    // string.
    Q_INVOKABLE QString request(int id) { return requests.take(id); }
    Q_INVOKABLE void answer(int id, const QString &json) { settle(id, {true, json}); }
    Q_INVOKABLE void fail(int id, const QString &message) { settle(id, {false, message}); }

private:
    void settle(int id, Outcome outcome)
    {
        // Only an outcome that is awaited is kept: the page cannot grow this table on its own.
        if (!awaited.contains(id))
            return;
        outcomes.insert(id, std::move(outcome));
        settled.notifyAll();
    }

public:
    // Filled by run() before its script starts and emptied after the wait, so an answer that comes
    // after a timeout is dropped.
    QSet<int> awaited;
};

namespace {

// Qt logs a page's console by default; failing tile addresses carry the maps key.
class CityWebPage final : public QWebEnginePage {
public:
    // The key is passed by pointer and read at each message, so the page follows the renderer's
    // current key. The string must outlive the page.
    CityWebPage(QWebEngineProfile *profile, QObject *parent, const QString *mapsKey)
        : QWebEnginePage(profile, parent), m_mapsKey(mapsKey)
    {
    }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                  const QString &) override
    {
        qCDebug(lcWindow).noquote() << "window: page says" << CityRenderer::scrub(message, *m_mapsKey);
    }

private:
    const QString *m_mapsKey;
};

// Evaluates a script in the page's own world; an invalid value when it gives none within `limit`.
QCoro::Task<QVariant> evaluate(QWebEnginePage *page, const QString &script, std::chrono::milliseconds limit)
{
    // Shared with the script's callback, which may still fire after the limit has passed and this
    // coroutine's frame is gone.
    struct State {
        std::optional<QVariant> value;
        bool timedOut = false;
        WaitQueue wake;
    };
    auto state = std::make_shared<State>();
    page->runJavaScript(script, QWebEngineScript::MainWorld, [state](const QVariant &value) {
        state->value = value;
        state->wake.notifyAll();
    });
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    QObject::connect(&limitTimer, &QTimer::timeout, [state] {
        state->timedOut = true;
        state->wake.notifyAll();
    });
    limitTimer.start(limit);
    // A wake only means something changed, so both flags are checked again. A value that has
    // arrived counts even if the timer fired too.
    while (!state->value && !state->timedOut)
        co_await state->wake.wait();
    co_return state->value.value_or(QVariant());
}

// The only thing filled in is the id. Parsing and capturing run inside a then(), so that even an
// exception thrown at once becomes a rejection and reaches fail(). An undefined answer is sent as
// null, because JSON.stringify(undefined) gives no string.
const QString captureScript = QStringLiteral(R"js(
(function (id) {
  window.__plinketBridge.then(function (bridge) {
    bridge.request(id, function (text) {
      var failed = function (e) {
        bridge.fail(id, (e && e.message !== undefined) ? String(e.message) : String(e));
      };
      Promise.resolve().then(function () { return city.capture(JSON.parse(text)); }).then(
        function (answer) { bridge.answer(id, JSON.stringify(answer === undefined ? null : answer)); }, failed);
    });
  });
})(%1);
)js");

// The channel connects asynchronously. Keeping the bridge as a promise lets a capture script that
// runs earlier simply wait for it.
const QString bootstrapScript = QStringLiteral(R"js(
window.__plinketBridge = new Promise(function (resolve) {
  new QWebChannel(qt.webChannelTransport, function (channel) { resolve(channel.objects.cityBridge); });
});
)js");

} // namespace

void CityRenderer::prepareWebEngine()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    QWebEngineUrlScheme city(scheme);
    city.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    city.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(city);

    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Flags already in the environment are kept: "--a" becomes "--a --ignore-gpu-blocklist".
    if (!flags.contains("--ignore-gpu-blocklist")) {
        flags.append(flags.isEmpty() ? "--ignore-gpu-blocklist" : " --ignore-gpu-blocklist");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// Removes the key itself wherever it stands, then the value of any "key=" parameter up to the next
// "&", blank or quote: "?key=abc&v=1" becomes "?key=…&v=1". The second step works even when no key
// is known.
QString CityRenderer::scrub(QString text, const QString &mapsKey)
{
    if (!mapsKey.isEmpty())
        text.replace(mapsKey, QStringLiteral("…"));
    static const QRegularExpression keyParameter(QStringLiteral(R"(key=[^&\s"]+)"));
    text.replace(keyParameter, QStringLiteral("key=…"));
    return text;
}

CityRenderer::CityRenderer(QString root, QObject *parent) : CityRenderer(std::move(root), Timing{}, parent) {}

CityRenderer::CityRenderer(QString root, Timing timing, QObject *parent)
    : QObject(parent), m_root(std::move(root)), m_timing(timing), m_teardown(new QTimer(this))
{
    m_teardown->setSingleShot(true);
    m_teardown->setTimerType(Qt::PreciseTimer);
    // Only this idle teardown emits pageDropped(); the drop after a capture timeout does not.
    connect(m_teardown, &QTimer::timeout, this, [this] {
        dropPage();
        emit pageDropped();
    });
}

CityRenderer::~CityRenderer()
{
    // Photographs waiting for their turn end (as noPage) instead of waiting forever.
    m_turns->notifyAll();
    // Pages (also dropped ones still waiting for deletion) go before their profile, or the engine
    // complains of a profile released in use.
    qDeleteAll(findChildren<QWebEnginePage *>(Qt::FindDirectChildrenOnly));
}

// Takes effect at the next page load, when page() hands it to the file handler; a page already
// loaded keeps the config it read.
void CityRenderer::setTilesUrl(QString url)
{
    m_tilesUrl = std::move(url);
}

QCoro::Task<CityRenderPhotograph> CityRenderer::photograph(CityRenderRequest request, QString mapsKey)
{
    // The ticket is drawn before the first suspension, so photographs are served in the order of
    // the calls. With m_serving at 4, the holders of 5 and 6 both wake at each notification, and
    // the one whose number is not up waits again.
    const quint64 ticket = m_nextTicket++;
    QPointer<CityRenderer> self(this);
    while (m_serving != ticket) {
        auto turns = m_turns;
        co_await turns->wait();
        if (!self)
            throw CityRenderFailure(CityRenderFailure::Kind::noPage);
    }
    // Whatever the outcome, the next photograph in line runs after this one, from the event loop.
    struct Pass {
        QPointer<CityRenderer> renderer;
        ~Pass()
        {
            if (!renderer)
                return;
            ++renderer->m_serving;
            renderer->m_turns->notifyAll();
        }
    } pass{self};
    co_return co_await run(request, mapsKey);
}

QCoro::Task<CityRenderPhotograph> CityRenderer::run(CityRenderRequest request, QString mapsKey)
{
    // An idle countdown left by the previous photograph must not drop the page during this one.
    m_teardown->stop();
    QPointer<CityRenderer> self(this);
    m_mapsKey = mapsKey;
    // Runs on return and on every exception, so the key is cleared and the countdown started again
    // however the capture ends. It finishes before photograph() passes the turn on.
    struct Ending {
        QPointer<CityRenderer> renderer;
        ~Ending()
        {
            if (renderer) {
                renderer->m_mapsKey.clear();
                renderer->scheduleTeardown();
            }
        }
    } ending{self};

    QWebEnginePage *webPage = co_await page();

    const int id = int(++m_nextCapture);
    QJsonObject req{{"key", mapsKey},
                    {"lat", request.lat},
                    {"lon", request.lon},
                    {"heading", request.heading},
                    {"height", request.height},
                    {"pitch", request.pitch},
                    {"fov", request.fov},
                    {"width", request.width},
                    {"heightPx", request.heightPx},
                    {"supersample", request.supersample},
                    {"sse", request.sse}};
    // Both entries must exist before the script starts: the page fetches its request by id, and
    // settle() ignores an id that is not awaited.
    m_bridge->requests.insert(id, QString::fromUtf8(QJsonDocument(req).toJson(QJsonDocument::Compact)));
    m_bridge->awaited.insert(id);
    // The bridge is a child of the page, so this pointer turns null if the page is deleted during
    // the wait.
    QPointer<CityPageBridge> bridge(m_bridge);
    webPage->runJavaScript(captureScript.arg(id), QWebEngineScript::MainWorld);

    // A promise that never settles must not hold every later photograph.
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, this, [&timedOut, bridge] {
        timedOut = true;
        if (bridge)
            bridge->settled.notifyAll();
    });
    limit.start(m_timing.captureTimeout);
    while (bridge && !bridge->outcomes.contains(id) && !timedOut)
        co_await bridge->settled.wait();
    if (!self || !bridge)
        throw CityRenderFailure(CityRenderFailure::Kind::noPage);
    bridge->awaited.remove(id);
    bridge->requests.remove(id);
    // An outcome that arrived together with the timeout is still used; only a missing one costs
    // the page.
    if (timedOut && !bridge->outcomes.contains(id)) {
        // Drop the page, so the next photograph loads it afresh.
        dropPage();
        throw CityRenderFailure::script(QStringLiteral("capture timed out"));
    }
    const CityPageBridge::Outcome outcome = bridge->outcomes.take(id);
    if (!outcome.ok)
        throw CityRenderFailure::script(outcome.text);
    co_return decode(outcome.text.toUtf8());
}

QCoro::Task<QWebEnginePage *> CityRenderer::page()
{
    if (m_page)
        co_return m_page.data();

    // Made once and kept when pages are dropped, so later pages share the profile and its file
    // handler.
    if (!m_profile) {
        // No storage name: off the record, nothing the page stores reaches the disk.
        m_profile = new QWebEngineProfile(this);
        m_files = new CityPageFiles(m_root, m_profile);
        m_profile->installUrlSchemeHandler(scheme, m_files);
    }
    m_files->setTilesUrl(m_tilesUrl);

    // Held locally until it proves ready: m_page stays null meanwhile, so a failed load leaves
    // nothing behind for the next photograph to reuse.
    QPointer<QWebEnginePage> loading = new CityWebPage(m_profile, this, &m_mapsKey);
    auto *bridge = new CityPageBridge(loading);
    installPageChannel(*loading, QStringLiteral("cityBridge"), bridge, QStringLiteral("plinket-bridge"), bootstrapScript);

    ++m_pageLoads;
    loading->load(QUrl(QString::fromLatin1(indexUrl)));
    // A page with no view counts as hidden: its animation frames would pause and its timers crawl.
    // Only a page that has begun loading has a renderer to tell, so this comes after load().
    loading->setVisible(true);

    QPointer<CityRenderer> self(this);
    // Polls until the page's script has defined its city object. An evaluation that gives nothing
    // within 5 s counts as a miss like any other; with a pollLimit of 3, the third miss ends the
    // load.
    for (int failed = 0;;) {
        co_await QCoro::sleepFor(m_timing.pollInterval);
        if (!self || !loading)
            throw CityRenderFailure(CityRenderFailure::Kind::noPage);
        // typeof gives "undefined" for a name not yet declared, where naming it directly would
        // throw.
        const QVariant kind = co_await evaluate(loading, QStringLiteral("typeof city"), std::chrono::seconds(5));
        if (!self || !loading)
            throw CityRenderFailure(CityRenderFailure::Kind::noPage);
        if (kind.toString() == u"object") {
            m_page = loading;
            m_bridge = bridge;
            co_return loading.data();
        }
        if (++failed >= m_timing.pollLimit) {
            loading->triggerAction(QWebEnginePage::Stop);
            loading->deleteLater();
            throw CityRenderFailure(CityRenderFailure::Kind::noPage);
        }
    }
}

// Clears both pointers at once, though the page is deleted later, so the next page() call loads a
// new one. Harmless when there is no page.
void CityRenderer::dropPage()
{
    m_teardown->stop();
    if (m_page) {
        m_page->triggerAction(QWebEnginePage::Stop);
        // Deferred: this may run inside one of the page's own callbacks.
        m_page->deleteLater();
    }
    m_page = nullptr;
    m_bridge = nullptr;
}

void CityRenderer::scheduleTeardown()
{
    if (m_page)
        m_teardown->start(m_timing.teardownAfter);
}

// Both pictures are required, and a missing or unreadable one throws badResponse. Credits and
// completeness are optional.
CityRenderPhotograph CityRenderer::decode(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        throw CityRenderFailure(CityRenderFailure::Kind::badResponse);
    const QJsonObject answer = document.object();
    auto picture = [&](const char *name) {
        const QJsonValue value = answer.value(QLatin1String(name));
        QImage image = value.isString() ? decodePicture(value.toString()) : QImage();
        if (image.isNull())
            throw CityRenderFailure(CityRenderFailure::Kind::badResponse);
        return image;
    };
    CityRenderPhotograph photograph;
    photograph.color = picture("color");
    photograph.depth = picture("depth");

    const QJsonValue credits = answer.value(QLatin1String("credits"));
    // All or nothing: a single entry that is not text leaves the credits unset. The removal below
    // takes only lines equal to that word; a longer line containing it stays.
    if (credits.isArray()) {
        QStringList lines;
        bool allText = true;
        for (const QJsonValue &line : credits.toArray()) {
            allText = allText && line.isString();
            lines.append(line.toString());
        }
        if (allText) {
            lines.removeAll(QStringLiteral("Google"));
            photograph.credits = lines;
        }
    }
    const QJsonValue complete = answer.value(QLatin1String("complete"));
    // Only a JSON true counts; 1 or "true" leaves the photograph incomplete.
    photograph.complete = complete.isBool() && complete.toBool();
    return photograph;
}

// Whatever stands before the first comma is ignored, and the reader recognises the image format
// from the bytes. Each failure gives a null image, which decode() reports.
QImage CityRenderer::decodePicture(const QString &dataUrl)
{
    const qsizetype comma = dataUrl.indexOf(u',');
    if (comma < 0)
        return {};
    const QString text = dataUrl.mid(comma + 1);
    for (QChar c : text) {
        if (c.unicode() > 0x7f)
            return {};
    }
    // Strict decoding: the default skips characters outside the alphabet and would return shifted
    // bytes instead of an error.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    QBuffer buffer;
    buffer.setData(*decoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}

} // namespace plinket

#include "CityRenderer.moc"
