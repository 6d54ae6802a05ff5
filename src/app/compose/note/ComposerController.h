#pragma once

// The editor's one link to the note composer page: the format bar sends commands through it
// and learns the marks at the selection from it. It talks to the composer view shown last; a
// command while that page is not loaded is lost, yet the view still takes the keyboard focus.

#include "app/compose/note/ActiveMarks.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace plinket {

class ComposerController : public QObject {
    Q_OBJECT
public:
    explicit ComposerController(QObject *parent = nullptr);

    const ActiveMarks &marks() const { return m_marks; }
    // Stores always; reports only a real change.
    void setMarks(const ActiveMarks &marks);

    // Toggles a mark ("bold", "italic", "underline", "strike") at the selection.
    void command(const QString &name);
    // Sets the selection's text colour, or clears it with none.
    void setTextColor(const std::optional<QString> &hex);
    // Gives the page's editor the keyboard focus.
    void focus();

    // A new composer view: `run` evaluates a script in its page. The page is not ready until
    // setReady(true); the view is held weakly.
    void attach(QWidget *view, std::function<void(const QString &)> run);
    QWidget *webView() const { return m_view; }
    bool isReady() const { return m_ready; }
    void setReady(bool ready) { m_ready = ready; }

signals:
    void marksChanged();

private:
    void send(const QString &call);

    ActiveMarks m_marks;
    QPointer<QWidget> m_view;
    std::function<void(const QString &)> m_run;
    bool m_ready = false;
};

} // namespace plinket
