#pragma once

// Joining the partner's board from this computer: a caption, the six code boxes, and one status
// line under them — the paste button, a spinner while a join runs, or why the last one failed.
// Every join is the model's; the panel draws the model's pairing phase and keeps no outcome.

#include <QPointer>
#include <QWidget>

class QLabel;

namespace plinket {

class AppModel;
class CodeBoxes;
class GlassButton;
class Spinner;

class JoinPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 14;
    static constexpr int statusMinHeight = 26;
    static constexpr int messageWidth = 280;
    static QString notALinkOrCode() { return tr("that doesn't look like their link or code."); }

    // The model outlives the panel.
    JoinPanel(AppModel &model, const QString &caption, QWidget *parent = nullptr);

    CodeBoxes *boxes() const { return m_boxes; }
    QLabel *caption() const { return m_caption; }
    Spinner *spinner() const { return m_spinner; }
    QLabel *message() const { return m_message; }
    GlassButton *pasteButton() const { return m_paste; }
    // What the status line shows now.
    QWidget *statusLine() const;

    // Pasted text from the paste button: a link first, a code second, else the sentence at once.
    void take(const QString &text);

private:
    void refresh();
    void pasteFromClipboard();

    QPointer<AppModel> m_model;
    QLabel *m_caption;
    CodeBoxes *m_boxes;
    Spinner *m_spinner;
    QLabel *m_message;
    GlassButton *m_paste;
};

} // namespace plinket
