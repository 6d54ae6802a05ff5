#include "app/shell/BoardWindow.h"

#include "app/editor/BoardEditorView.h"
#include "app/editor/WindowChrome.h"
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
    // Keeps the title on whatever window the content ends up in.
    m_chrome = new WindowChrome(title, m_stack);

    connect(&m_model, &AppModel::tokenChanged, this, &BoardWindow::showContent);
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
    return m_model.token() && m_editor ? m_editor->boardView() : nullptr;
}

BoardEditorView *BoardWindow::editor() const
{
    return m_editor.data();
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
    if (!m_editor) {
        m_editor = new BoardEditorView(m_model, *m_feed, {}, m_stack);
        m_stack->addWidget(m_editor);
    }
    m_stack->setMinimumSize(boardMinimumSize);
    m_stack->setCurrentWidget(m_editor);
    m_editor->setFocus();
}

} // namespace plinket
