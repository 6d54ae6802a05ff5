#include "app/compose/note/ComposerController.h"

namespace plinket {

ComposerController::ComposerController(QObject *parent) : QObject(parent) { }

void ComposerController::setMarks(const ActiveMarks &marks)
{
    const bool changed = !(marks == m_marks);
    m_marks = marks;
    if (changed)
        emit marksChanged();
}

} // namespace plinket
