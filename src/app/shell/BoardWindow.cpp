#include "app/shell/BoardWindow.h"

#include "widgets/board/BoardView.h"
#include "app/model/AppModel.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStackedWidget>

namespace plinket {

BoardWindow::BoardWindow(AppModel &model, BoardSurfaceContext context, BoardCommands::Quit quit, QWidget *parent)
    : BoardWindow(model, *new BoardFeed(&model, std::move(context)), std::move(quit), parent)
{
    m_feed->setParent(this);
}

BoardWindow::BoardWindow(AppModel &model, BoardFeed &feed, BoardCommands::Quit quit, QWidget *parent)
    : QMainWindow(parent), m_model(model), m_feed(&feed)
{
    setObjectName(objectId);
    setWindowTitle(title);
    resize(firstSize);
    m_commands = new BoardCommands(model, menuBar(), std::move(quit));

    m_stack = new QStackedWidget(this);
    // Until the first-run screens exist, a window without a token says so plainly.
    m_placeholder = new QLabel(QStringLiteral("the first-run window is not built yet"), m_stack);
    m_placeholder->setTextFormat(Qt::PlainText);
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_placeholder);
    setCentralWidget(m_stack);

    connect(&m_model, &AppModel::tokenChanged, this, &BoardWindow::showContent);
    connect(m_feed, &BoardFeed::changed, this, &BoardWindow::updateBoard);
    showContent();
}

BoardWindow::~BoardWindow() = default;

void BoardWindow::present()
{
    show();
    raise();
    activateWindow();
}

BoardView *BoardWindow::boardView() const
{
    return m_model.token() ? m_board.data() : nullptr;
}

void BoardWindow::closeEvent(QCloseEvent *event)
{
    // The program lives on behind the desktop icons and in the tray. Hidden, the window no longer
    // holds up a quit that asks the visible windows to close first.
    event->ignore();
    hide();
}

void BoardWindow::showContent()
{
    if (!m_model.token()) {
        m_stack->setCurrentWidget(m_placeholder);
        m_stack->setMinimumSize(0, 0);
        return;
    }
    if (!m_board) {
        m_board = new BoardView(m_feed->context().makeBackdrop ? m_feed->context().makeBackdrop() : nullptr, m_stack);
        m_stack->addWidget(m_board);
        // A change still waiting reaches the new board with the rest of its turn.
        if (!m_feed->isPending())
            updateBoard();
    }
    m_stack->setMinimumSize(boardMinimumSize);
    m_stack->setCurrentWidget(m_board);
}

std::optional<BoardViewInputs> BoardWindow::inputs(const std::optional<BoardFeedState> &state)
{
    if (!state || !state->coupleId)
        return std::nullopt;
    return state->viewInputs(BoardMode::editor, *state->coupleId, true);
}

void BoardWindow::updateBoard()
{
    if (!m_board)
        return;
    if (const std::optional<BoardViewInputs> in = inputs(m_feed->state()))
        m_board->setInputs(*in);
}

} // namespace plinket
