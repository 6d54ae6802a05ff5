#include "app/compose/note/ComposerWindow.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

namespace plinket {

// What the anchor draws over the page, taking no clicks.
class ComposerWindow::Over final : public QWidget {
public:
    Over(ComposerWindow *window, Paint paint) : QWidget(window), m_window(window), m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_paint)
            return;
        QPainter painter(this);
        painter.translate(-m_window->area().topLeft());
        m_paint(painter);
    }

private:
    ComposerWindow *m_window;
    Paint m_paint;
};

ComposerWindow::ComposerWindow(QWidget *anchor, Paint under, Paint over)
    : QWidget(anchor, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_anchor(anchor),
      m_under(std::move(under)), m_stage(new QWidget(this))
{
    setObjectName(QStringLiteral("composerWindow"));
    setWindowTitle(anchor && anchor->window() ? anchor->window()->windowTitle() : QString());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stage);
    auto *stageLayout = new QVBoxLayout(m_stage);
    stageLayout->setContentsMargins(0, 0, 0, 0);
    m_over = new Over(this, std::move(over));
    m_retry.setSingleShot(true);
    m_retry.setInterval(askAgainAfter);
    connect(&m_retry, &QTimer::timeout, this, &ComposerWindow::retryKeys);
    // The board window took the keyboard (a click on the format bar or its title bar, a return
    // from another program or from the taskbar): the page takes it back once that is through.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        if (focused && m_window && focused == m_window->windowHandle())
            QMetaObject::invokeMethod(this, &ComposerWindow::takeKeys, Qt::QueuedConnection);
    });
    if (anchor) {
        anchor->installEventFilter(this);
        m_window = anchor->window();
        if (m_window && m_window != anchor)
            m_window->installEventFilter(this);
    }
}

ComposerWindow::~ComposerWindow()
{
    if (m_menu)
        m_menu->removeEventFilter(this);
    if (m_anchor)
        m_anchor->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
}

void ComposerWindow::setArea(const QRect &area, qreal radius)
{
    if (area == m_area && radius == m_radius)
        return;
    m_area = area;
    m_radius = radius;
    follow();
    cutCorners();
}

void ComposerWindow::setWanted(bool wanted)
{
    if (wanted == m_wanted)
        return;
    m_wanted = wanted;
    follow();
}

void ComposerWindow::updateOver()
{
    m_over->update();
}

bool ComposerWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Mapped at last (a restore through, a move to this desktop): the window manager takes the
    // request now, where it may have dropped the ones before.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()
        && boardWindowHasKeys() && !QApplication::activePopupWidget())
        activateWindow();
    if (watched == m_menu && event->type() == QEvent::Hide) {
        // The menu had the keys while it was open; the page has them again.
        m_menu->removeEventFilter(this);
        m_menu = nullptr;
        QMetaObject::invokeMethod(this, &ComposerWindow::takeKeys, Qt::QueuedConnection);
    }
    if (watched == m_anchor || watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            follow();
            break;
        case QEvent::ParentChange:
            // The anchor moved to another window: that one is followed now.
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = m_anchor ? m_anchor->window() : nullptr;
            if (m_window && m_window != m_anchor)
                m_window->installEventFilter(this);
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ComposerWindow::follow()
{
    const bool shown = m_wanted && m_anchor && m_anchor->isVisible() && !m_area.isEmpty() && m_window
                       && !(m_window->windowState() & Qt::WindowMinimized);
    if (!shown) {
        hide();
        return;
    }
    setGeometry(QRect(m_anchor->mapToGlobal(m_area.topLeft()), m_area.size()));
    if (!isVisible()) {
        // The window manager minimises this window with the board window; shown again still
        // minimised, it would be mapped iconic, and the window manager would minimise the board
        // window again with it.
        if (windowState() & Qt::WindowMinimized)
            setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        if (QWindow *own = windowHandle(); own && !m_watchesOwnWindow) {
            m_watchesOwnWindow = true;
            own->installEventFilter(this);
        }
        // Typing goes to the page (the board window's menu shortcuts still work over a tool
        // window): at once when it first shows, and when the board window has the keys.
        if (!m_shownOnce || boardWindowHasKeys()) {
            m_shownOnce = true;
            activate();
        }
    }
}

void ComposerWindow::takeKeys()
{
    // Asked of the window system's focus, not of the active window: a menu that was open when the
    // board window took the keyboard leaves the latter behind.
    if (!isVisible() || QGuiApplication::focusWindow() == windowHandle())
        return;
    if (QWidget *menu = QApplication::activePopupWidget()) {
        if (menu != m_menu) {
            if (m_menu)
                m_menu->removeEventFilter(this);
            m_menu = menu;
            menu->installEventFilter(this);
        }
        return;
    }
    activate();
}

void ComposerWindow::activate()
{
    activateWindow();
    // A window the window manager has not mapped again yet (a restore under way) is not made
    // active: asked again, a few times, while the board window keeps the keys.
    m_tries = 0;
    m_retry.start();
}

bool ComposerWindow::boardWindowHasKeys() const
{
    return m_window && m_window->windowHandle() && QGuiApplication::focusWindow() == m_window->windowHandle();
}

void ComposerWindow::retryKeys()
{
    if (!isVisible() || !boardWindowHasKeys() || QApplication::activePopupWidget() || ++m_tries > maxAsks)
        return;
    activateWindow();
    m_retry.start();
}

void ComposerWindow::paintEvent(QPaintEvent *)
{
    if (!m_under)
        return;
    QPainter painter(this);
    painter.translate(-m_area.topLeft());
    m_under(painter);
}

void ComposerWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_over->setGeometry(rect());
    m_over->raise();
    cutCorners();
}

void ComposerWindow::cutCorners()
{
    if (m_radius <= 0 || size().isEmpty()) {
        clearMask();
        return;
    }
    QPainterPath round;
    round.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    setMask(QRegion(round.toFillPolygon().toPolygon()));
}

} // namespace plinket
