#pragma once

// "what should we call you?" and the field that answers it, bound both ways to the model's
// display name: every keystroke is written as typed (no trimming, no limit), and a name changed
// elsewhere shows here. Under the field a line that thickens and turns the thread colour while the
// field has the focus. Return is reported, not acted on. Main thread.

#include "widgets/support/AnimatedValue.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace plinket {

class AppModel;

class NameField : public QWidget {
    Q_OBJECT
public:
    static QString question() { return tr("what should we call you?"); }
    static QString placeholder() { return tr("your name"); }
    static constexpr int fieldWidth = 230;
    static constexpr int fieldPadding = 8;

    // Whether `name`, trimmed of white space and line ends, is not empty.
    static bool hasName(const QString &name) { return !name.trimmed().isEmpty(); }

    // The underline at `focus` (0 away, 1 focused): its height and its colour.
    static qreal underlineHeight(qreal focus) { return 1 + focus; }
    static QColor underlineColor(qreal focus);

    // The model outlives the field.
    explicit NameField(AppModel &model, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QLabel *questionLabel() const { return m_question; }
    // 0 → 1 as the field takes the focus.
    AnimatedValue &focus() { return m_focus; }
    // The underline's rectangle in the widget.
    QRectF underline() const;

signals:
    void submitted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<AppModel> m_model;
    QLabel *m_question;
    QLineEdit *m_edit;
    AnimatedValue m_focus{0};
    bool m_composing = false; // an input method's text not yet committed
};

} // namespace plinket
