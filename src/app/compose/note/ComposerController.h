#pragma once

// The editor's one link to the note composer page: the format bar sends commands through it
// and learns the marks at the selection from it.

#include "app/compose/note/ActiveMarks.h"

#include <QObject>

namespace plinket {

class ComposerController : public QObject {
    Q_OBJECT
public:
    explicit ComposerController(QObject *parent = nullptr);

    const ActiveMarks &marks() const { return m_marks; }
    // Stores always; reports only a real change.
    void setMarks(const ActiveMarks &marks);

signals:
    void marksChanged();

private:
    ActiveMarks m_marks;
};

} // namespace plinket
