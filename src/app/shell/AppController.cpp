#include "app/shell/AppController.h"

#include "app/model/AppModel.h"
#include "app/shell/BoardCommands.h"
#include "app/shell/LinkRouting.h"
#include "app/shell/ShellLog.h"

#include <QApplication>
#include <QWidget>

namespace plinket {

GlobalShortcut::Definition AppController::quickNoteShortcut()
{
    return {QStringLiteral("quickNote"), tr("Quick Note"), QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_N)};
}

AppController::AppController(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    Q_ASSERT(m_parts.model);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // A second shut-down after the tray's Quit changes nothing (the model sees to that).
    connect(qApp, &QCoreApplication::aboutToQuit, m_parts.model, &AppModel::shutdown);
    if (m_parts.shortcut) {
        connect(m_parts.shortcut, &GlobalShortcut::released, this, [this](const QString &id) {
            if (id == quickNoteShortcut().id)
                quickNote();
        });
    }
}

AppController::~AppController() = default;

void AppController::finishLaunching(const QStringList &links)
{
    if (m_launched)
        return;
    m_launched = true;
    auto quiet = [self = QPointer<AppController>(this)] { return self && self->isQuiet(); };
    if (m_parts.startUpdater)
        m_parts.startUpdater(quiet);
    m_parts.model->start();
    if (m_parts.shortcut)
        m_parts.shortcut->add(quickNoteShortcut());
    open(links);
    Q_EMIT launched();
}

void AppController::open(const QStringList &links)
{
    // A link can carry a token: only the count is logged (the routing logs each link's action).
    if (!links.isEmpty())
        qCInfo(lcShell, "opening %lld link(s)", static_cast<long long>(links.size()));
    LinkRouting::open(*m_parts.model, links);
}

void AppController::openForwarded(const QStringList &links)
{
    qCInfo(lcShell, "forwarded %lld link(s)", static_cast<long long>(links.size()));
    open(links);
    showWindow();
}

bool AppController::isQuiet() const
{
    const bool active = m_parts.isApplicationActive ? m_parts.isApplicationActive()
                                                    : QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (active)
        return false;
    return m_parts.model->editor()->draftOps().empty();
}

void AppController::showWindow()
{
    QWidget *window = m_parts.window;
    if (!window)
        return;
    qCInfo(lcShell) << "showing the board window";
    // Out of the taskbar too: showing alone leaves a minimised window where it is.
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void AppController::quickNote()
{
    // The note opens in the board window's editor, so a closed window comes back first.
    showWindow();
    m_parts.model->setQuickNoteText(std::nullopt);
    m_parts.model->setQuickNoteRequest(m_parts.model->quickNoteRequest() + 1);
}

void AppController::quit()
{
    BoardCommands::shutDownAndQuit(*m_parts.model)();
}

} // namespace plinket
