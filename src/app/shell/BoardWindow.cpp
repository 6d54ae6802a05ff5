#include "app/shell/BoardWindow.h"

#include "widgets/board/BoardView.h"
#include "app/model/AppModel.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStackedWidget>

namespace plinket {

BoardWindow::BoardWindow(AppModel &model, BoardSurfaceContext context, BoardCommands::Quit quit, QWidget *parent)
    : QMainWindow(parent), m_model(model), m_context(std::move(context))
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
    for (auto changed : {&AppModel::boardChanged, &AppModel::presenceChanged, &AppModel::arrivingChanged,
                         &AppModel::fallingChanged})
        connect(&m_model, changed, this, &BoardWindow::updateBoard);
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
        m_board = new BoardView(m_context.makeBackdrop ? m_context.makeBackdrop() : nullptr, m_stack);
        m_stack->addWidget(m_board);
    }
    m_stack->setMinimumSize(boardMinimumSize);
    m_stack->setCurrentWidget(m_board);
    updateBoard();
}

void BoardWindow::updateBoard()
{
    if (!m_board || !m_model.token())
        return;
    // Read-only until the board editor takes the window over: no callback reaches the model.
    BoardDecoration decoration;
    decoration.arriving = m_model.arriving();
    decoration.falling = m_model.falling();
    m_board->setEnvironment(m_context.environmentFor(true));
    m_board->setInputs(m_model.board(), m_model.presence(), BoardMode::editor, decoration, BoardCallbacks::inert(),
                       m_model.token()->coupleId());
}

} // namespace plinket
