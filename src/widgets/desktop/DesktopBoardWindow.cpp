/*
 * Builds a screen's window and keeps its root current. The constructor fills the window with its
 * root and geometry and lets the platform prepare it before show(), then reasserts the shown
 * window. Later roots arrive through setRoot(), which feeds or replaces the present one.
 */
#include "widgets/desktop/DesktopBoardWindow.h"

#include "platform/desktopwindows/DesktopWindowPlatform.h"

#include <QVBoxLayout>

namespace plinket {

DesktopBoardWindow::DesktopBoardWindow(const ScreenInfo &screen, const DesktopRootRecipe &root, DesktopWindowPlatform &platform)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
    , m_platform(platform)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setRoot(root);
    setGeometry(screen.geometry);
    m_platform.prepare(this);
    show();
    m_platform.reassert(this, screen.geometry);
}

DesktopBoardWindow::~DesktopBoardWindow() = default;

void DesktopBoardWindow::reassert(const ScreenInfo &screen)
{
    m_platform.reassert(this, screen.geometry);
}

void DesktopBoardWindow::setRoot(const DesktopRootRecipe &root)
{
    // m_root is a QPointer: a root deleted elsewhere reads as null, so one is made again even for
    // the same kind.
    if (m_root && root.kind == m_kind) {
        root.apply(m_root);
        return;
    }
    QWidget *next = root.make();
    next->setAttribute(Qt::WA_TransparentForMouseEvents);
    root.apply(next);
    if (m_root) {
        layout()->removeWidget(m_root);
        delete m_root;
    }
    m_root = next;
    m_kind = root.kind;
    layout()->addWidget(next);
    // A root that arrives during sleep must start with updates off, because setAsleep() returns
    // early while the state is unchanged.
    next->setUpdatesEnabled(!m_asleep);
}

void DesktopBoardWindow::setAsleep(bool asleep)
{
    if (asleep == m_asleep)
        return;
    m_asleep = asleep;
    if (!m_root)
        return;
    m_root->setUpdatesEnabled(!asleep);
    // One repaint on waking; Qt drops it while the window is not exposed.
    if (!asleep)
        m_root->update();
}

} // namespace plinket
