/*
 * Loads the composer page, links its channel object to the showing that listens, and keeps the
 * page for the next showing. NoteComposerPages::page hands out the kept page or makes a new one,
 * whose constructor finds the index file, sets up the channel and starts the load; finishLoad then
 * settles the state and reports it. attach and release switch the bridge's listener, through which
 * messages reach a showing's coordinator. A page that failed or ended never becomes usable again;
 * the next call to page() replaces it.
 */
#include "app/compose/note/NoteComposerPage.h"

#include "app/compose/note/ComposerScripts.h"
#include "app/compose/note/NoteComposerCoordinator.h"
#include "widgets/support/PageChannel.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <tuple>

namespace plinket {

namespace {

// Posts from the page wait here until the channel is up.
const QString bootstrapScript = QStringLiteral(R"js(
(function () {
  var queue = [], bridge = null;
  window.plinketNoteBridge = {
    post: function (message) { if (bridge) bridge.postMessage(message); else queue.push(message); }
  };
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.noteBridge;
    queue.splice(0).forEach(function (message) { bridge.postMessage(message); });
  });
})();
)js");

class KeptPage final : public QWebEnginePage {
public:
    KeptPage(QWebEngineProfile *profile, QObject *parent, QUrl composer)
        : QWebEnginePage(profile, parent), m_composer(std::move(composer))
    {
    }

protected:
    // A dropped or clicked link would hand the bridge to another page.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        // The frame flag is ignored, so a subframe is held to the same URL as the page itself.
        return NoteComposerPage::isComposerUrl(url, m_composer);
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    QUrl m_composer;
};

void lockDown(QWebEngineSettings *settings)
{
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
}

} // namespace

void NoteComposerBridge::postMessage(const QJsonObject &message)
{
    // A QPointer: a coordinator deleted without a release reads as null, and the message is
    // dropped.
    if (listener)
        listener->postMessage(message);
}

std::optional<QUrl> NoteComposerPage::indexUrl(const QString &root)
{
    const auto url = [&root](const QString &path) {
        // A resource path such as ":/Composer/index.html" becomes "qrc:/Composer/index.html";
        // fromLocalFile would make a file URL of it.
        if (root.startsWith(QLatin1String(":/")))
            return QUrl(QStringLiteral("qrc") + path);
        return QUrl::fromLocalFile(path);
    };
    for (const QLatin1String name : {QLatin1String("/dist/index.html"), QLatin1String("/index.html")}) {
        const QString path = root + name;
        if (QFileInfo(path).isFile())
            return url(path);
    }
    return std::nullopt;
}

bool NoteComposerPage::isComposerUrl(const QUrl &url, const QUrl &composer)
{
    // Fragments aside; "qrc:/…" and "qrc:///…" are the same place.
    const auto place = [](const QUrl &u) {
        return std::tuple(u.scheme(), u.host(), u.port(), u.path(), u.query(), u.userInfo());
    };
    // An empty composer, as when no index file was found, matches nothing, not even another empty
    // URL.
    return !composer.isEmpty() && url.isValid() && place(url) == place(composer);
}

NoteComposerPage::NoteComposerPage(QWebEngineProfile *profile, QObject *parent, const QString &root)
    : QObject(parent), m_bridge(new NoteComposerBridge(this))
{
    const std::optional<QUrl> index = indexUrl(root);
    if (!index) {
        // m_page stays null and loaded is never emitted, so callers must check isUsable before
        // they use page().
        m_state = State::failed;
        return;
    }
    m_url = *index;
    auto *page = new KeptPage(profile, this, m_url);
    lockDown(page->settings());
    page->setBackgroundColor(Qt::transparent);
    // Channel and connections are set up before load, so the first document can find the bridge
    // and its end is heard.
    installPageChannel(*page, QStringLiteral("noteBridge"), m_bridge, QStringLiteral("plinket-note-bridge"),
                       bootstrapScript);
    connect(page, &QWebEnginePage::loadFinished, this, &NoteComposerPage::finishLoad);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        // Set before the signal, so a listener that asks isUsable already gets false.
        m_state = State::ended;
        emit ended();
    });
    m_page = page;
    page->load(m_url);
}

NoteComposerPage::~NoteComposerPage() = default;

void NoteComposerPage::finishLoad(bool ok)
{
    // The first outcome stands: a later finish, or one after the renderer ended, changes nothing.
    if (m_state != State::loading)
        return;
    // A load that succeeded at some other URL counts as failed.
    m_state = ok && isComposerUrl(m_page->url(), m_url) ? State::loaded : State::failed;
    // Before any note's scripts, which run after it.
    if (m_state == State::loaded)
        m_page->runJavaScript(ComposerScripts::faceScript());
    emit loaded(m_state == State::loaded);
}

void NoteComposerPage::attach(NoteComposerCoordinator *coordinator)
{
    m_bridge->listener = coordinator;
}

void NoteComposerPage::release(NoteComposerCoordinator *coordinator)
{
    // A late release must not touch its successor: if B attached before A releases, the listener
    // is B, and going on would silence B and wipe its note.
    if (m_bridge->listener != coordinator)
        return;
    m_bridge->listener = nullptr;
    // A new state without the note or its history; what it posts now is heard by nobody.
    if (m_state == State::loaded)
        m_page->runJavaScript(ComposerScripts::call(QStringLiteral("setDoc(null)")));
}

NoteComposerPages::NoteComposerPages(QObject *parent, const QString &root)
    : QObject(parent), m_profile(new QWebEngineProfile(this)), m_root(root)
{
    // No storage name: off the record.
    lockDown(m_profile->settings());
}

NoteComposerPages::~NoteComposerPages()
{
    // The pages go before the profile they were made in, the one that ended too.
    qDeleteAll(findChildren<NoteComposerPage *>(Qt::FindDirectChildrenOnly));
}

NoteComposerPage *NoteComposerPages::page()
{
    if (m_page && !m_page->isUsable()) {
        // A view of the last showing may still hold it for a moment.
        m_page->deleteLater();
        // deleteLater leaves the pointer set until the event loop runs, so without this the check
        // below would hand out the spent page.
        m_page = nullptr;
    }
    if (!m_page)
        m_page = new NoteComposerPage(m_profile, this, m_root);
    return m_page;
}

} // namespace plinket
