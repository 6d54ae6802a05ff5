#include "app/shell/DesktopBoardRoot.h"

#include "widgets/board/BoardView.h"
#include "app/model/AppModel.h"

#include <QPalette>

namespace plinket {

std::optional<DesktopBoardInputs> DesktopBoardRoot::inputs(const AppModel *model, const Context &context)
{
    if (!model)
        return std::nullopt;
    DesktopBoardInputs out;
    // The board as applied: the editor's unsent draft never reaches the desktop.
    out.board = model->board();
    out.presence = model->presence();
    out.mode = BoardMode::desktop;
    out.decoration = BoardDecoration::none();
    out.decoration.arriving = model->arriving();
    out.decoration.falling = model->falling();
    out.callbacks = BoardCallbacks::inert();
    out.coupleId = model->token() ? model->token()->coupleId() : unpairedCoupleId;
    out.environment = context.environmentFor(model->showsBoardOnDesktop());
    return out;
}

DesktopRootBuilder DesktopBoardRoot::builder(QPointer<AppModel> model, Context context)
{
    return [model, context](const ScreenInfo &) {
        DesktopRootRecipe recipe;
        recipe.kind = kind;
        recipe.make = [context] {
            auto *root = new DesktopBoardRoot;
            root->m_makeBackdrop = context.makeBackdrop;
            return root;
        };
        recipe.apply = [model, context](QWidget *widget) {
            if (auto *root = qobject_cast<DesktopBoardRoot *>(widget))
                root->setInputs(inputs(model.data(), context));
        };
        return recipe;
    };
}

DesktopBoardRoot::DesktopBoardRoot(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
}

DesktopBoardRoot::~DesktopBoardRoot() = default;

void DesktopBoardRoot::setInputs(const std::optional<DesktopBoardInputs> &inputs)
{
    m_black = !inputs;
    if (!inputs) {
        if (m_view)
            m_view->hide();
        return;
    }
    if (!m_view) {
        m_view = new BoardView(m_makeBackdrop ? m_makeBackdrop() : nullptr, this);
        m_view->setGeometry(rect());
    }
    m_view->setEnvironment(inputs->environment);
    m_view->setInputs(inputs->board, inputs->presence, inputs->mode, inputs->decoration, inputs->callbacks,
                      inputs->coupleId);
    m_view->show();
}

BoardView *DesktopBoardRoot::boardView() const
{
    return m_black ? nullptr : m_view.data();
}

void DesktopBoardRoot::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(rect());
}

} // namespace plinket
