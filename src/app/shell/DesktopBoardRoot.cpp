#include "app/shell/DesktopBoardRoot.h"

#include <QEvent>
#include <QPalette>

namespace plinket {

std::optional<DesktopBoardInputs> DesktopBoardRoot::inputs(const std::optional<BoardFeedState> &state)
{
    if (!state)
        return std::nullopt;
    return state->viewInputs(BoardMode::desktop, state->coupleId.value_or(unpairedCoupleId), state->showsBoardOnDesktop);
}

DesktopRootBuilder DesktopBoardRoot::builder(QPointer<BoardFeed> feed, QPointer<OwnWindowCover> cover)
{
    return [feed, cover](const ScreenInfo &) {
        DesktopRootRecipe recipe;
        recipe.kind = kind;
        recipe.make = [feed, cover] {
            auto *root = new DesktopBoardRoot;
            root->m_feed = feed;
            if (feed) {
                root->m_makeBackdrop = feed->context().makeBackdrop;
                connect(feed.data(), &BoardFeed::changed, root, &DesktopBoardRoot::pull);
            }
            root->m_cover = cover;
            if (cover)
                connect(cover.data(), &OwnWindowCover::changed, root, &DesktopBoardRoot::applyCover);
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
        if (m_view)
            m_view->hide();
        return;
    }
    if (!m_view) {
        m_view = new BoardView(m_makeBackdrop ? m_makeBackdrop() : nullptr, this);
        m_view->setGeometry(rect());
    }
    m_view->setInputs(*inputs);
    m_view->show();
    applyCover();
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
    applyCover();
}

bool DesktopBoardRoot::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_top && (event->type() == QEvent::Move || event->type() == QEvent::Show))
        QMetaObject::invokeMethod(this, &DesktopBoardRoot::applyCover, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void DesktopBoardRoot::applyCover()
{
    if (!m_view || !m_cover)
        return;
    if (window() != m_top) {
        if (m_top)
            m_top->removeEventFilter(this);
        m_top = window();
        m_top->installEventFilter(this);
    }
    const QRect hidden = m_cover->onScreen();
    QWidget *viewport = m_view->viewport();
    m_view->setCover(hidden.isEmpty()
                         ? QRegion()
                         : QRegion(QRect(viewport->mapFromGlobal(hidden.topLeft()), hidden.size())) & viewport->rect());
}

} // namespace plinket
