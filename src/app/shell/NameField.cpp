/*
 * Builds a question label over a centred, frameless line edit and ties the edit to the model's
 * display name. Typing goes to the model through textEdited, and myDisplayNameChanged brings the
 * model's name back. The event filter on the edit drives m_focus, whose value sets both the height
 * and the colour of the line this widget paints below the field. The same filter draws the
 * placeholder while the empty field has the focus.
 */
#include "app/shell/NameField.h"

#include "app/model/AppModel.h"
#include "design/DesignFonts.h"
#include "design/DesignTokens.h"
#include "design/Glass.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace plinket {

// Mixes the two colours channel by channel, opacity included: alpha runs from 0.15 to 0.55, so a
// focus of 0.5 gives 0.35. Clamping keeps a focus outside 0 to 1 from giving channels out of
// range.
QColor NameField::underlineColor(qreal focus)
{
    QColor away = DS::Glass::ink;
    away.setAlphaF(0.15);
    QColor focused = DS::thread;
    focused.setAlphaF(0.55);
    const qreal t = std::clamp(focus, 0.0, 1.0);
    return QColor::fromRgbF(away.redF() + (focused.redF() - away.redF()) * t,
                            away.greenF() + (focused.greenF() - away.greenF()) * t,
                            away.blueF() + (focused.blueF() - away.blueF()) * t,
                            away.alphaF() + (focused.alphaF() - away.alphaF()) * t);
}

NameField::NameField(AppModel &model, QWidget *parent)
    : QWidget(parent), m_model(&model), m_question(new QLabel(question(), this)), m_edit(new QLineEdit(this))
{
    m_question->setTextFormat(Qt::PlainText);
    m_question->setFont(DS::body(12.5));
    m_question->setAlignment(Qt::AlignCenter);
    QPalette qp = m_question->palette();
    qp.setColor(QPalette::WindowText, DS::Glass::inkMuted);
    m_question->setPalette(qp);

    m_edit->setObjectName(QStringLiteral("nameField"));
    m_edit->setPlaceholderText(placeholder());
    m_edit->setFrame(false);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setFont(DS::display(22, DS::Weight::bold));
    m_edit->setFixedWidth(fieldWidth);
    m_edit->setTextMargins(0, fieldPadding, 0, fieldPadding);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette ep = m_edit->palette();
    ep.setColor(QPalette::Base, Qt::transparent);
    ep.setColor(QPalette::Text, DS::Glass::ink);
    QColor hint = DS::Glass::inkMuted;
    hint.setAlphaF(0.6);
    ep.setColor(QPalette::PlaceholderText, hint);
    m_edit->setPalette(ep);
    m_edit->setText(model.myDisplayName());
    m_edit->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    // The 2 pixels at the bottom are the room the underline needs at its full height.
    layout->setContentsMargins(0, 0, 0, 2);
    layout->setSpacing(6);
    layout->addWidget(m_question, 0, Qt::AlignHCenter);
    layout->addWidget(m_edit, 0, Qt::AlignHCenter);

    // textEdited comes from the person's edits and not from setText(), so a name set from the
    // model is not written back to it.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_model)
            m_model->setMyDisplayName(text);
    });
    connect(&model, &AppModel::myDisplayNameChanged, this, [this] {
        // While typing, the model's answer equals the text already there; setting it again would
        // move the cursor to the end.
        if (m_model && m_edit->text() != m_model->myDisplayName())
            m_edit->setText(m_model->myDisplayName());
    });
    connect(m_edit, &QLineEdit::returnPressed, this, &NameField::submitted);
    // The underline is painted by this widget, not by the edit, so this widget must repaint.
    connect(&m_focus, &AnimatedValue::valueChanged, this, [this] { update(); });
}

QRectF NameField::underline() const
{
    const QRect field = m_edit->geometry();
    const qreal h = underlineHeight(m_focus.value());
    // QRect::bottom() is one less than the true edge, hence the first + 1. The line is centred one
    // pixel below that edge: for a field from 0 to 40, the rest line spans 40.5 to 41.5 and the
    // focused one 40 to 42.
    return QRectF(field.left(), field.bottom() + 1 - h / 2 + 1, field.width(), h);
}

bool NameField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_focus.animateTo(event->type() == QEvent::FocusIn ? 1 : 0, DS::Motion::tick);
    // Qt leaves a centred field's placeholder out while it has the focus, and the field opens
    // focused: the person would meet a bare line. The field paints, then the placeholder over it.
    if (watched == m_edit && event->type() == QEvent::InputMethod)
        m_composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
    // text() leaves out what an input method is still composing, so m_composing is needed to keep
    // the placeholder from being drawn over it.
    if (watched == m_edit && event->type() == QEvent::Paint && m_edit->hasFocus() && m_edit->text().isEmpty()
        && !m_composing) {
        // Calling event() directly goes round the event filters, so this does not come back here.
        // The cast is there because event() is public in QObject. Returning true below stops Qt
        // from painting the field a second time over the placeholder.
        static_cast<QObject *>(m_edit)->event(event);
        QPainter painter(m_edit);
        painter.setFont(m_edit->font());
        painter.setPen(m_edit->palette().color(QPalette::PlaceholderText));
        const QMargins margins = m_edit->textMargins();
        painter.drawText(m_edit->contentsRect().marginsRemoved(margins), Qt::AlignCenter, m_edit->placeholderText());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void NameField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF line = underline();
    QPainterPath capsule;
    capsule.addRoundedRect(line, line.height() / 2, line.height() / 2);
    painter.fillPath(capsule, underlineColor(m_focus.value()));
}

} // namespace plinket
