/*
 * Builds the root widgets through a recipe and keeps them in step with the feed. The feed's signal
 * and the recipe's apply both end in pull(), which turns the feed's state into inputs; setInputs()
 * then shows the board view or hides it to leave the black fill.
 */
#include "app/shell/DesktopBoardRoot.h"

#include <QPalette>

namespace plinket {

std::optional<DesktopBoardInputs> DesktopBoardRoot::inputs(const std::optional<BoardFeedState> &state)
{
    if (!state)
        return std::nullopt;
    return state->viewInputs(BoardMode::desktop, state->coupleId.value_or(unpairedCoupleId), state->showsBoardOnDesktop);
}

DesktopRootBuilder DesktopBoardRoot::builder(QPointer<BoardFeed> feed)
{
    // Holds the feed weakly, since a recipe may be made or run after the feed is gone.
    return [feed](const ScreenInfo &) {
        DesktopRootRecipe recipe;
        recipe.kind = kind;
        // Does not pull: a new root stays black until the first apply or the feed's next change.
        recipe.make = [feed] {
            auto *root = new DesktopBoardRoot;
            root->m_feed = feed;
            if (feed) {
                root->m_makeBackdrop = feed->context().makeBackdrop;
                connect(feed.data(), &BoardFeed::changed, root, &DesktopBoardRoot::pull);
            }
            return root;
        };
        recipe.apply = [](QWidget *widget) {
            if (auto *root = qobject_cast<DesktopBoardRoot *>(widget))
                root->pull();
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

void DesktopBoardRoot::pull()
{
    setInputs(m_feed ? inputs(m_feed->state()) : std::nullopt);
}

void DesktopBoardRoot::setInputs(const std::optional<DesktopBoardInputs> &inputs)
{
    m_black = !inputs;
    if (!inputs) {
        // Hidden rather than deleted, so the same view serves again when inputs return.
        if (m_view)
            m_view->hide();
        return;
    }
    if (!m_view) {
        // The backdrop is asked for just this once, so m_makeBackdrop must be set before the first
        // inputs.
        m_view = new BoardView(m_makeBackdrop ? m_makeBackdrop() : nullptr, this);
        m_view->setGeometry(rect());
    }
    m_view->setInputs(*inputs);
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
