#pragma once

// The board window: title "plinket", object name "board", 1240 × 820 the first time it shows,
// with the main menus. Closing it only hides it; the program goes on (desktop board, tray).
// With a couple token it shows the model's board in editor mode, read-only, until the board
// editor exists; without one, a placeholder that says the first-run window is not built yet.
// Its board follows the board feed, as every desktop window's does. Main thread.

#include "app/shell/BoardCommands.h"
#include "app/shell/BoardFeed.h"

#include <QMainWindow>
#include <QPointer>

class QLabel;
class QStackedWidget;

namespace plinket {

class AppModel;
class BoardView;
struct BoardViewInputs;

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
    // The board while a token is held; null otherwise.
    BoardView *boardView() const;
    // The stand-in shown without a token.
    QLabel *placeholder() const { return m_placeholder; }
    // The window's inputs from the feed's value: editor mode, read-only until the board editor
    // takes the window over; none without a couple.
    static std::optional<BoardViewInputs> inputs(const std::optional<BoardFeedState> &state);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showContent();
    void updateBoard();

    AppModel &m_model;
    BoardFeed *m_feed = nullptr;
    BoardCommands *m_commands = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_placeholder = nullptr;
    QPointer<BoardView> m_board;
};

} // namespace plinket
