#pragma once

// The board window's main menus: "Plinket" (quitting), "Edit" (undo and redo of the editor's
// draft, and the editor's paste) and "Board" (send, quick note, draw, the desktop switch and the
// page for the two of you), each item with its shortcut and an object name ("send", "draw", …).
// Enabled and checked states follow the model's change signals; a disabled item's shortcut does
// nothing. Send waits while a note is open for writing. No command shows the window. Main thread.

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace plinket {

class AppModel;

class BoardCommands final : public QObject {
    Q_OBJECT
public:
    // Ends the program: the model is shut down first, then the application is asked to quit.
    using Quit = std::function<void()>;
    // The default Quit: AppModel::shutdown(), then the event loop ends (whatever the windows say).
    static Quit shutDownAndQuit(AppModel &model);

    // Fills `bar` with the three menus; a child of `bar`. The model must outlive the bar.
    BoardCommands(AppModel &model, QMenuBar *bar, Quit quit = {});
    ~BoardCommands() override;

    QMenu *plinketMenu() const { return m_plinketMenu; }
    QMenu *editMenu() const { return m_editMenu; }
    QMenu *boardMenu() const { return m_boardMenu; }

    QAction *quitAction() const { return m_quit; }
    QAction *undoAction() const { return m_undo; }
    QAction *redoAction() const { return m_redo; }
    QAction *pasteAction() const { return m_paste; }
    QAction *sendAction() const { return m_send; }
    QAction *quickNoteAction() const { return m_quickNote; }
    QAction *drawAction() const { return m_draw; }
    QAction *showOnDesktopAction() const { return m_showOnDesktop; }
    QAction *twoOfYouAction() const { return m_twoOfYou; }

    // The menus' shortcuts.
    static QKeySequence quitKeys() { return QKeySequence(Qt::CTRL | Qt::Key_Q); }
    static QKeySequence undoKeys() { return QKeySequence(Qt::CTRL | Qt::Key_Z); }
    static QKeySequence redoKeys() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z); }
    // The desktop's own keys for pasting (Ctrl+V, and Shift+Insert here).
    static QList<QKeySequence> pasteKeys() { return QKeySequence::keyBindings(QKeySequence::Paste); }
    static QKeySequence sendKeys() { return QKeySequence(Qt::CTRL | Qt::Key_Return); }
    static QKeySequence quickNoteKeys() { return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N); }
    static QKeySequence drawKeys() { return QKeySequence(Qt::CTRL | Qt::Key_D); }
    static QKeySequence showOnDesktopKeys() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D); }
    static QKeySequence twoOfYouKeys() { return QKeySequence(Qt::CTRL | Qt::Key_Comma); }

    // What Paste does: the editor's paste while the window shows the editor; empty (the item
    // disabled) otherwise.
    void setPaste(std::function<void()> paste);

    // Reads the model again for every enabled and checked state.
    void refresh();

private:
    AppModel &m_model;
    Quit m_quitFunction;
    QMenu *m_plinketMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QMenu *m_boardMenu = nullptr;
    QAction *m_quit = nullptr;
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    QAction *m_paste = nullptr;
    std::function<void()> m_pasteFunction;
    QAction *m_send = nullptr;
    QAction *m_quickNote = nullptr;
    QAction *m_draw = nullptr;
    QAction *m_showOnDesktop = nullptr;
    QAction *m_twoOfYou = nullptr;
};

} // namespace plinket
