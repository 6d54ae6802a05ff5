#pragma once

// The web view that hosts the note composer page over the open note. It loads only the
// composer's own page from the app's resources, in the off-the-record profile the editor makes
// once; every other navigation, new window and drop is refused. While it has the keyboard focus,
// the composer's keys (put up, cancel, undo, redo, the marks) reach the page before any window
// shortcut.

#include "app/compose/note/NoteComposerCoordinator.h"

#include <QWebEngineView>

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

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    NoteComposerCoordinator *m_coordinator;
};

} // namespace plinket
