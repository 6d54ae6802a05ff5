#include "app/compose/note/NoteComposerWebView.h"

#include "app/compose/note/ComposerController.h"
#include "app/compose/note/ComposerScripts.h"
#include "app/compose/note/NoteComposerPage.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWebEnginePage>

namespace plinket {

NoteComposerWebView::NoteComposerWebView(ComposerController &controller, NoteComposerPage &page,
                                         Callbacks callbacks, QWidget *parent)
    : QWebEngineView(parent), m_page(&page), m_commit(callbacks.onCommit), m_cancel(callbacks.onCancel)
{
    m_noPage = !page.isUsable();
    QPointer<NoteComposerWebView> self(this);
    m_coordinator = new NoteComposerCoordinator(controller, this, std::move(callbacks),
                                                [self](const QString &script) {
                                                    if (self && self->m_page && !self->m_noPage)
                                                        self->m_page->page()->runJavaScript(script);
                                                },
                                                this);
    m_coordinator->setComposerUrl(page.composerUrl());
    m_coordinator->setPageUrl([self] {
        return self && self->m_page && self->m_page->page() ? self->m_page->page()->url() : QUrl();
    });
    // The format bar's marks and inks apply at the caret: keys typed after one must reach the page
    // after it, while the engine runs scripts and keys on separate ways.
    controller.attach(this, [self](const QString &script) {
        if (self)
            self->runBeforeKeys(script);
    });
    setAcceptDrops(false);
    if (m_noPage)
        return;
    page.attach(m_coordinator);
    setPage(page.page());
    connect(&page, &NoteComposerPage::loaded, this, [this](bool ok) {
        if (ok)
            begin();
        else
            goOnWithoutPage();
    });
    connect(&page, &NoteComposerPage::ended, this, &NoteComposerWebView::goOnWithoutPage);
    // A page kept from an earlier note: the showing begins once this turn has given the view its note.
    if (page.state() == NoteComposerPage::State::loaded)
        QMetaObject::invokeMethod(this, &NoteComposerWebView::begin, Qt::QueuedConnection);
}

NoteComposerWebView::~NoteComposerWebView()
{
    if (m_page) {
        m_page->release(m_coordinator);
        // The page stays for the next note.
        if (page() == m_page->page())
            setPage(nullptr);
    }
}

void NoteComposerWebView::setNote(std::optional<PMNode> document, const QString &paperHex, double scale)
{
    m_coordinator->update(std::move(document), paperHex, scale);
}

void NoteComposerWebView::begin()
{
    if (m_takesKeys || m_noPage)
        return;
    m_coordinator->loadFinished(true);
    if (!m_coordinator->isLoaded()) {
        goOnWithoutPage();
        return;
    }
    // Scripts run in the order sent: once this one has run, the page holds the note, paper and
    // focus the showing sent it, and keys typed into it stay there.
    m_takesKeys = true;
    runBeforeKeys(ComposerScripts::call(QStringLiteral("focus()")));
}

void NoteComposerWebView::goOnWithoutPage()
{
    if (m_noPage)
        return;
    m_noPage = true;
    m_takesKeys = false;
    // Scripts ahead of the keys will never answer.
    m_scriptsAhead = 0;
    if (m_page)
        m_page->attach(nullptr);
    // The engine may take its render widget, which held the keys, down with the renderer, and the
    // page's window would come back from a minimise with nothing to take them: the view holds them
    // itself, so the note's closing keys still reach it.
    setFocusProxy(nullptr);
    setFocus(Qt::OtherFocusReason);
    const QPointer<NoteComposerWebView> self(this);
    // What waited meets no page: only its Escape or Ctrl+Return still counts.
    while (self && !m_waiting.empty()) {
        const std::unique_ptr<QEvent> waited = std::move(m_waiting.front());
        m_waiting.pop_front();
        typeWithoutPage(*waited);
    }
    if (self && m_putUpAsked && m_commit)
        m_commit();
}

void NoteComposerWebView::runBeforeKeys(const QString &script)
{
    if (!m_page || m_noPage)
        return;
    ++m_scriptsAhead;
    const QPointer<NoteComposerWebView> self(this);
    m_page->page()->runJavaScript(script, [self](const QVariant &) {
        if (!self || self->m_scriptsAhead == 0)
            return;
        --self->m_scriptsAhead;
        if (!self->m_announced && !self->holdsKeys()) {
            self->m_announced = true;
            emit self->readyForKeys();
        }
        if (self)
            self->typeWaitingKeys();
    });
}

void NoteComposerWebView::type(const QEvent &event)
{
    if (m_noPage) {
        typeWithoutPage(event);
        return;
    }
    m_waiting.push_back(std::unique_ptr<QEvent>(event.clone()));
    typeWaitingKeys();
}

void NoteComposerWebView::putUp()
{
    if (m_noPage || (!m_typedIn && m_waiting.empty())) {
        if (m_commit)
            m_commit();
        return;
    }
    m_putUpAsked = true;
    typeWaitingKeys();
}

void NoteComposerWebView::askToPutUp()
{
    m_putUpAsked = false;
    if (m_page && !m_noPage)
        m_page->page()->runJavaScript(
            ComposerScripts::call(QStringLiteral("putUpAfter(%1)").arg(m_keysIn)));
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
        const std::unique_ptr<QEvent> key = std::move(m_waiting.front());
        m_waiting.pop_front();
        key->setAccepted(true);
        QCoreApplication::sendEvent(target, key.get());
    }
    if (!self)
        return;
    m_typing = false;
    if (m_putUpAsked && m_waiting.empty())
        askToPutUp();
}

void NoteComposerWebView::typeWithoutPage(const QEvent &event)
{
    if (event.type() != QEvent::KeyPress)
        return;
    const auto &key = static_cast<const QKeyEvent &>(event);
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    if (key.key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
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
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished: {
        // The engine's render widget (the focus proxy) comes and goes with the page.
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child && child->isWidgetType())
            child->installEventFilter(this);
        // Keys that waited for a render widget go in once it is there.
        if (!holdsKeys() && (!m_waiting.empty() || m_putUpAsked))
            QMetaObject::invokeMethod(this, &NoteComposerWebView::typeWaitingKeys, Qt::QueuedConnection);
        break;
    }
    // Without a page the view itself may hold the focus: its closing keys still close.
    case QEvent::ShortcutOverride:
        if (m_noPage && composerWantsKey(*static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (m_noPage) {
            typeWithoutPage(*event);
            return true;
        }
        break;
    default:
        break;
    }
    return QWebEngineView::event(event);
}

bool NoteComposerWebView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && composerWantsKey(*static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    const bool typed = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease
                       || event->type() == QEvent::InputMethod;
    if (typed && !m_typing && (m_noPage || holdsKeys() || !m_waiting.empty())) {
        // Typed before the page took keys, or while earlier keys still wait: in line behind them.
        type(*event);
        return true;
    }
    if (typed && watched == focusProxy()) {
        // Goes into the page now.
        m_typedIn = true;
        if (event->type() == QEvent::KeyPress)
            ++m_keysIn;
    }
    return QWebEngineView::eventFilter(watched, event);
}

void NoteComposerWebView::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_noPage || !m_page)
        return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QWebEnginePage *current = m_page->page();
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
