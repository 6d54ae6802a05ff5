#pragma once

// The web view that shows the kept composer page (NoteComposerPage) over the open note for one
// showing, with a coordinator of its own. While it has the keyboard focus, the composer's keys (put
// up, cancel, undo, redo, the marks) reach the page before any window shortcut.
//
// Keys typed before the page holds its note wait and go in, in order, once it does: its own and
// those typed for it elsewhere (type()); so do keys typed while a mark or ink chosen on the format
// bar is on its way to the page. An input method's text waits in the same line. Without a page
// (none in the resources, a load that failed, a renderer that ended), Escape and Ctrl+Return still
// cancel and put the note up, as the page would; nothing else is held.

#include "app/compose/note/NoteComposerCoordinator.h"

#include <QPointer>
#include <QWebEngineView>

#include <deque>
#include <functional>
#include <memory>

namespace plinket {

class ComposerController;
class NoteComposerPage;

class NoteComposerWebView : public QWebEngineView {
    Q_OBJECT
public:
    using Callbacks = NoteComposerCoordinator::Callbacks;

    // Shows `page` until the view goes; the page outlives the view, and forgets the note then.
    NoteComposerWebView(ComposerController &controller, NoteComposerPage &page, Callbacks callbacks,
                        QWidget *parent = nullptr);
    ~NoteComposerWebView() override;

    // The note's document (none for an item that is not a note), paper colour and writing scale.
    void setNote(std::optional<PMNode> document, const QString &paperHex, double scale);

    NoteComposerCoordinator &coordinator() { return *m_coordinator; }

    // Whether a key the composer needs must win over the window's shortcuts.
    static bool composerWantsKey(const QKeyEvent &event);

    // A key press or release, or an input method's text, meant for the page that reached another
    // widget (the board window while it is the active one, or the overlay before this view was made).
    void type(const QEvent &event);
    // Puts the note up once what was typed for it so far is in the page: the page itself then asks
    // for it, after those keys. At once when nothing was typed, or without a page.
    void putUp();
    // The page holds the note and takes keys (they may still wait a moment behind a script).
    bool takesKeys() const { return m_takesKeys; }
    // Whether readyForKeys() has come.
    bool isReadyForKeys() const { return m_announced; }
    // No page serves this showing: only the closing keys count.
    bool isWithoutPage() const { return m_noPage; }

signals:
    // The page holds its note and takes keys at once: nothing sent before them is still ahead.
    void readyForKeys();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // The page is loaded: the showing begins (chrome, paper, typography, the note, focus).
    void begin();
    // No page from now on; what waited meets none.
    void goOnWithoutPage();
    // Runs a script after which the keys typed from now on go in: they wait until it has run.
    void runBeforeKeys(const QString &script);
    // Whether keys typed now must wait: no page yet, or a script still ahead of them.
    bool holdsKeys() const;
    void typeWaitingKeys();
    // Without a page: Escape cancels, Ctrl+Return puts the note up; other keys go nowhere.
    void typeWithoutPage(const QEvent &event);
    void askToPutUp();

    QPointer<NoteComposerPage> m_page;
    NoteComposerCoordinator *m_coordinator;
    std::function<void()> m_commit;
    std::function<void()> m_cancel;
    std::deque<std::unique_ptr<QEvent>> m_waiting;
    bool m_takesKeys = false;
    int m_scriptsAhead = 0;
    bool m_noPage = false;
    bool m_typing = false; // sending waiting keys into the page
    bool m_announced = false;
    int m_keysIn = 0;          // key presses that went into the page in this showing
    bool m_typedIn = false;    // anything typed went in (key presses or an input method's text)
    bool m_putUpAsked = false; // a put-up waits for the keys ahead of it
};

} // namespace plinket
