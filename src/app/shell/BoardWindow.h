#pragma once

// The board window: title "plinket", object name "board", 1240 × 820 the first time it shows,
// with the main menus. Closing it only hides it; the program goes on (desktop board, tray).
// With a couple token it shows the board editor over the model's board; without one, a placeholder
// that says the first-run window is not built yet. Its board follows the board feed, as every
// desktop window's does. The window manager's title bar stays. Main thread.

#include "app/shell/BoardCommands.h"
#include "app/model/BoardFeed.h"

#include <QMainWindow>
#include <QPointer>

class QLabel;
class QStackedWidget;

namespace plinket {

class AppModel;
class BoardEditorView;
class BoardView;
class WindowChrome;

class BoardWindow final : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("plinket");
    static inline const QString objectId = QStringLiteral("board");
    static constexpr QSize firstSize{1240, 820};
    // What the board asks of the window while it shows.
    static constexpr QSize boardMinimumSize{980, 640};

    // The model and the feed must outlive the window. `quit` as for BoardCommands (empty: the
    // default).
    BoardWindow(AppModel &model, BoardFeed &feed, BoardCommands::Quit quit = {}, QWidget *parent = nullptr);
    // With a feed of its own over the model and `context`.
    BoardWindow(AppModel &model, BoardSurfaceContext context, BoardCommands::Quit quit = {}, QWidget *parent = nullptr);
    ~BoardWindow() override;

    // Brings the window to the person: shown, raised and activated, in that order.
    void present();

    BoardCommands *commands() const { return m_commands; }
    // The editor's board while a token is held; null otherwise.
    BoardView *boardView() const;
    // The board editor, made when a token is first held; null before.
    BoardEditorView *editor() const;
    // The stand-in shown without a token.
    QLabel *placeholder() const { return m_placeholder; }
    WindowChrome *chrome() const { return m_chrome; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showContent();

    AppModel &m_model;
    BoardFeed *m_feed = nullptr;
    BoardCommands *m_commands = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_placeholder = nullptr;
    QPointer<BoardEditorView> m_editor;
    WindowChrome *m_chrome = nullptr;
};

} // namespace plinket
