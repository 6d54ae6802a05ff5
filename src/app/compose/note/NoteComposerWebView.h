#pragma once

// The web view that hosts the note composer page over the open note. It loads only the
// composer's own page from the app's resources, in the off-the-record profile the editor makes
// once; every other navigation, new window and drop is refused. While it has the keyboard focus,
// the composer's keys (put up, cancel, undo, redo, the marks) reach the page before any window
// shortcut.
//
// Keys typed before the page holds its note wait and go in, in order, once it does: its own and
// those typed for it elsewhere (type()); so do keys typed while a mark or ink chosen on the format
// bar is on its way to the page. Without a page, Escape and Ctrl+Return still cancel and put the
// note up, as the page would.

#include "app/compose/note/NoteComposerCoordinator.h"

#include <QWebEngineView>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QWebEngineProfile;

namespace plinket {

class ComposerController;

class NoteComposerWebView : public QWebEngineView {
    Q_OBJECT
public:
    using Callbacks = NoteComposerCoordinator::Callbacks;

    static inline const QString resourceRoot = QStringLiteral(":/Composer");

    // The profile must outlive the view; the view starts loading the page at once.
    NoteComposerWebView(ComposerController &controller, QWebEngineProfile *profile, Callbacks callbacks,
                        QWidget *parent = nullptr, const QString &root = resourceRoot);
    ~NoteComposerWebView() override;

    // An off-the-record profile for the composer's pages: nothing they store reaches the disk.
    static QWebEngineProfile *makeProfile(QObject *parent);
    // "dist/index.html" under `root`, else "index.html" there, else none (nothing loads).
    static std::optional<QUrl> indexUrl(const QString &root = resourceRoot);

    // The note's document (none for an item that is not a note), paper colour and writing scale.
    void setNote(std::optional<PMNode> document, const QString &paperHex, double scale);

    NoteComposerCoordinator &coordinator() { return *m_coordinator; }

    // Whether a key the composer needs must win over the window's shortcuts.
    static bool composerWantsKey(const QKeyEvent &event);

    // A key press or release meant for the page that reached another widget (the board window
    // while it is the active one, or the overlay before this view was made).
    void type(const QKeyEvent &event);
    // The page has loaded its note and takes keys (they may still wait a moment behind a script).
    bool takesKeys() const { return m_takesKeys; }
    // Keys typed for the page that it has not had yet.
    bool keysWaiting() const { return !m_waiting.empty(); }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void pageLoaded(bool ok);
    // Runs a script after which the keys typed from now on go in: they wait until it has run.
    void runBeforeKeys(const QString &script);
    // Whether keys typed now must wait: no page yet, or a script still ahead of them.
    bool holdsKeys() const;
    void typeWaitingKeys();
    // Without a page: Escape cancels, Ctrl+Return puts the note up; other keys go nowhere.
    void typeWithoutPage(const QKeyEvent &event);

    NoteComposerCoordinator *m_coordinator;
    std::function<void()> m_commit;
    std::function<void()> m_cancel;
    std::deque<std::unique_ptr<QKeyEvent>> m_waiting;
    bool m_takesKeys = false;
    int m_scriptsAhead = 0;
    bool m_noPage = false;
    bool m_typing = false; // sending waiting keys into the page
};

} // namespace plinket
