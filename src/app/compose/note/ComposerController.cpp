#include "app/compose/note/ComposerController.h"

#include "app/compose/note/ComposerScripts.h"

namespace plinket {

ComposerController::ComposerController(QObject *parent) : QObject(parent) { }

void ComposerController::setMarks(const ActiveMarks &marks)
{
    const bool changed = !(marks == m_marks);
    m_marks = marks;
    if (changed)
        emit marksChanged();
}

void ComposerController::command(const QString &name)
{
    send(QStringLiteral("command(") + ComposerScripts::quoted(name) + QLatin1Char(')'));
}

void ComposerController::setTextColor(const std::optional<QString> &hex)
{
    send(QStringLiteral("setTextColor(") + (hex ? ComposerScripts::quoted(*hex) : QStringLiteral("null"))
         + QLatin1Char(')'));
}

void ComposerController::focus()
{
    send(QStringLiteral("focus()"));
}

void ComposerController::attach(QWidget *view, std::function<void(const QString &)> run)
{
    m_view = view;
    m_run = std::move(run);
    m_ready = false;
}

void ComposerController::send(const QString &call)
{
    if (m_ready && m_view && m_run)
        m_run(ComposerScripts::call(call));
    // Typing goes on in the page after a click on the format bar (its window takes the keyboard
    // back from the board window itself).
    if (m_view)
        m_view->setFocus(Qt::OtherFocusReason);
}

} // namespace plinket
