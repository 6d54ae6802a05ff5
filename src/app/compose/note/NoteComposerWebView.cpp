#include "app/compose/note/NoteComposerWebView.h"

#include "app/compose/note/ComposerController.h"
#include "app/compose/note/ComposerScripts.h"
#include "widgets/support/PageChannel.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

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

class ComposerPage final : public QWebEnginePage {
public:
    ComposerPage(QWebEngineProfile *profile, QObject *parent, const NoteComposerCoordinator *coordinator)
        : QWebEnginePage(profile, parent), m_coordinator(coordinator)
    {
    }

protected:
    // A dropped or clicked link would hand the bridge to another page.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        return m_coordinator->isComposerUrl(url);
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    const NoteComposerCoordinator *m_coordinator;
};

void lockDown(QWebEngineSettings *settings)
{
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
}

} // namespace

QWebEngineProfile *NoteComposerWebView::makeProfile(QObject *parent)
{
    // No storage name: off the record.
    auto *profile = new QWebEngineProfile(parent);
    lockDown(profile->settings());
    return profile;
}

std::optional<QUrl> NoteComposerWebView::indexUrl(const QString &root)
{
    const auto url = [&root](const QString &path) {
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

NoteComposerWebView::NoteComposerWebView(ComposerController &controller, QWebEngineProfile *profile,
                                         Callbacks callbacks, QWidget *parent, const QString &root)
    : QWebEngineView(parent), m_commit(callbacks.onCommit), m_cancel(callbacks.onCancel)
{
    const std::optional<QUrl> index = indexUrl(root);
    m_noPage = !index;
    QPointer<NoteComposerWebView> self(this);
    m_coordinator = new NoteComposerCoordinator(controller, this, std::move(callbacks),
                                                [self](const QString &script) {
                                                    if (self && self->page())
                                                        self->page()->runJavaScript(script);
                                                },
                                                this);
    if (index)
        m_coordinator->setComposerUrl(*index);
    // The format bar's marks and inks apply at the caret: keys typed after one must reach the page
    // after it, while the engine runs scripts and keys on separate ways.
    controller.attach(this, [self](const QString &script) {
        if (self)
            self->runBeforeKeys(script);
    });

    auto *page = new ComposerPage(profile, this, m_coordinator);
    lockDown(page->settings());
    page->setBackgroundColor(Qt::transparent);
    installPageChannel(*page, QStringLiteral("noteBridge"), m_coordinator, QStringLiteral("plinket-note-bridge"),
                       bootstrapScript);

    m_coordinator->setPageUrl([page] { return page->url(); });
    connect(page, &QWebEnginePage::loadFinished, m_coordinator, &NoteComposerCoordinator::loadFinished);
    // After the coordinator has sent the note in.
    connect(page, &QWebEnginePage::loadFinished, this, &NoteComposerWebView::pageLoaded);
    setPage(page);
    setAcceptDrops(false);
    if (index)
        page->load(*index);
}

NoteComposerWebView::~NoteComposerWebView()
{
    // The page goes before the coordinator it asks about navigations.
    if (QWebEnginePage *current = page()) {
        setPage(nullptr);
        delete current;
    }
}

void NoteComposerWebView::setNote(std::optional<PMNode> document, const QString &paperHex, double scale)
{
    m_coordinator->update(std::move(document), paperHex, scale);
}

void NoteComposerWebView::pageLoaded(bool ok)
{
    if (m_takesKeys || m_coordinator->isLoaded() != ok)
        return;
    if (!ok) {
        m_noPage = true;
        // What waited meets no page: only its Escape or Ctrl+Return still counts.
        while (!m_waiting.empty() && m_noPage) {
            const std::unique_ptr<QKeyEvent> key = std::move(m_waiting.front());
            m_waiting.pop_front();
            typeWithoutPage(*key);
        }
        return;
    }
    // Scripts run in the order sent: once this one has run, the page holds the note, paper and
    // focus the load sent it, and keys typed into it stay there.
    m_takesKeys = true;
    runBeforeKeys(ComposerScripts::call(QStringLiteral("focus()")));
}

void NoteComposerWebView::runBeforeKeys(const QString &script)
{
    if (!page())
        return;
    ++m_scriptsAhead;
    const QPointer<NoteComposerWebView> self(this);
    page()->runJavaScript(script, [self](const QVariant &) {
        if (!self)
            return;
        --self->m_scriptsAhead;
        self->typeWaitingKeys();
    });
}

void NoteComposerWebView::type(const QKeyEvent &event)
{
    if (m_noPage) {
        typeWithoutPage(event);
        return;
    }
    m_waiting.push_back(std::unique_ptr<QKeyEvent>(event.clone()));
    typeWaitingKeys();
}

bool NoteComposerWebView::holdsKeys() const
{
    return !m_takesKeys || m_scriptsAhead > 0;
}

void NoteComposerWebView::typeWaitingKeys()
{
    if (m_typing || holdsKeys())
        return;
    // The engine's render widget takes the keys; none yet, and they wait for it.
    const QPointer<QWidget> target = focusProxy();
    if (!target)
        return;
    const QPointer<NoteComposerWebView> self(this);
    m_typing = true;
    while (self && target && !m_waiting.empty()) {
        const std::unique_ptr<QKeyEvent> key = std::move(m_waiting.front());
        m_waiting.pop_front();
        key->setAccepted(true);
        QCoreApplication::sendEvent(target, key.get());
    }
    if (self)
        m_typing = false;
}

void NoteComposerWebView::typeWithoutPage(const QKeyEvent &event)
{
    if (event.type() != QEvent::KeyPress)
        return;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    if (event.key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        if (m_cancel)
            m_cancel();
    } else if (enter && modifiers == Qt::ControlModifier) {
        if (m_commit)
            m_commit();
    }
}

bool NoteComposerWebView::composerWantsKey(const QKeyEvent &event)
{
    // The page pastes into the note: the Edit menu's Paste, which puts a picture on the board,
    // must not take the key from it.
    if (event.matches(QKeySequence::Paste))
        return true;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    if (modifiers == Qt::NoModifier)
        return key == Qt::Key_Escape;
    if (modifiers == Qt::ControlModifier)
        return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Z || key == Qt::Key_Y
               || key == Qt::Key_B || key == Qt::Key_I || key == Qt::Key_U;
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return key == Qt::Key_Z;
    return false;
}

bool NoteComposerWebView::event(QEvent *event)
{
    // The engine's render widget (the focus proxy) comes and goes with the page.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child && child->isWidgetType())
            child->installEventFilter(this);
        // Keys that waited for a render widget go in once it is there.
        if (!holdsKeys() && !m_waiting.empty())
            QMetaObject::invokeMethod(this, &NoteComposerWebView::typeWaitingKeys, Qt::QueuedConnection);
    }
    return QWebEngineView::event(event);
}

bool NoteComposerWebView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && composerWantsKey(*static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    // Typed before the page took keys, or while earlier keys still wait: in line behind them.
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    if (key && !m_typing && (holdsKeys() || !m_waiting.empty())) {
        type(*static_cast<QKeyEvent *>(event));
        return true;
    }
    return QWebEngineView::eventFilter(watched, event);
}

void NoteComposerWebView::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QWebEnginePage *current = page();
    menu->addAction(current->action(QWebEnginePage::Undo));
    menu->addAction(current->action(QWebEnginePage::Redo));
    menu->addSeparator();
    menu->addAction(current->action(QWebEnginePage::Cut));
    menu->addAction(current->action(QWebEnginePage::Copy));
    menu->addAction(current->action(QWebEnginePage::Paste));
    menu->addSeparator();
    menu->addAction(current->action(QWebEnginePage::SelectAll));
    menu->popup(event->globalPos());
}

} // namespace plinket
