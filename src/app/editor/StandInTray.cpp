/*
 * Turns mouse events on a row of text buttons into reports of what to put up. A button's object
 * name is its icon key, and refusal() and payload() answer for that key from the inputs last
 * stored by setInputs(). The event filter sees a button's events before the button does: a left
 * press notes the button and its screen position, later moves lift and then carry, and the release
 * drops or places. The marker's button goes by its ordinary clicked signal instead.
 */
#include "app/editor/StandInTray.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>

#include <cmath>

namespace plinket {

namespace {

// Left to right on screen in this order. A key also needs a branch in payload(): without one its
// button would show the placeable hint, yet a press on it would report nothing.
const QStringList icons = {QStringLiteral("photo"), QStringLiteral("note"), QStringLiteral("music"),
                           QStringLiteral("countdown"), QStringLiteral("calendar"), QStringLiteral("timezones"),
                           QStringLiteral("pomodoro"), QStringLiteral("draw")};

} // namespace

StandInTray::StandInTray(Reports reports, QWidget *parent) : QWidget(parent), m_reports(std::move(reports))
{
    setObjectName(QStringLiteral("trayPlace"));
    setAccessibleDescription(QStringLiteral("plain buttons standing in for the widget tray"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 7, 18, 7);
    row->setSpacing(8);
    for (const QString &icon : icons) {
        auto *button = new QPushButton(icon, this);
        button->setObjectName(icon);
        button->setFocusPolicy(Qt::NoFocus);
        button->installEventFilter(this);
        row->addWidget(button);
        m_buttons << button;
        if (icon == u"draw")
            connect(button, &QPushButton::clicked, this, [this] {
                // Calling an empty std::function throws, so a report nobody set is skipped.
                if (m_reports.pickUpMarker)
                    m_reports.pickUpMarker();
            });
    }
}

QPushButton *StandInTray::button(const QString &icon) const
{
    for (QPushButton *b : m_buttons)
        if (b->objectName() == icon)
            return b;
    return nullptr;
}

void StandInTray::setInputs(const TrayInputs &inputs)
{
    m_inputs = inputs;
}

std::optional<QString> StandInTray::refusal(const QString &icon) const
{
    if (icon == u"music" && !m_inputs.missingRecord)
        return bothRecords;
    if ((icon == u"countdown" && m_inputs.countdownPlaced) || (icon == u"calendar" && m_inputs.calendarPlaced)
        || (icon == u"timezones" && m_inputs.timezonesPlaced) || (icon == u"pomodoro" && m_inputs.pomodoroPlaced))
        return alreadyPinned;
    return std::nullopt;
}

std::optional<TrayPayload> StandInTray::payload(const QString &icon) const
{
    using Kind = TrayPayload::Kind;
    // The refusal comes first because it proves the music case: past it missingRecord holds a
    // value, and the dereference below is valid.
    if (refusal(icon))
        return std::nullopt;
    if (icon == u"photo")
        return TrayPayload::of(Kind::photo);
    if (icon == u"note")
        return TrayPayload::of(Kind::note);
    if (icon == u"music")
        return TrayPayload::record(*m_inputs.missingRecord);
    if (icon == u"countdown")
        return TrayPayload::of(Kind::countdown);
    if (icon == u"calendar")
        return TrayPayload::of(Kind::calendar);
    if (icon == u"timezones")
        return TrayPayload::of(Kind::timezones);
    if (icon == u"pomodoro")
        return TrayPayload::of(Kind::pomodoro);
    // Reached by the marker's key, which has no payload, and by unknown keys.
    return std::nullopt;
}

bool StandInTray::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QPushButton *>(watched);
    if (!button || !m_buttons.contains(button))
        return QWidget::eventFilter(watched, event);
    const QString icon = button->objectName();
    auto hint = [this](std::optional<QString> text) {
        if (m_reports.hint)
            m_reports.hint(std::move(text));
    };
    switch (event->type()) {
    case QEvent::Enter:
        // Read when the pointer comes.
        if (icon == u"draw")
            hint(markerHint);
        else
            hint(refusal(icon).value_or(placeableHint));
        break;
    case QEvent::Leave:
        hint(std::nullopt);
        break;
    case QEvent::MouseButtonPress:
        // The marker's button is left out, so m_pressed never names it and its moves and releases
        // report nothing here. Resetting m_lifted matters: a drag whose payload was gone at the
        // release leaves it set.
        if (icon != u"draw" && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_pressed = button;
            m_pressedAt = static_cast<QMouseEvent *>(event)->globalPosition();
            m_lifted = false;
        }
        break;
    case QEvent::MouseMove: {
        // With no press in progress m_pressed is null, which matches no button, so plain hovering
        // stops here.
        if (button != m_pressed)
            break;
        const QPointF at = static_cast<QMouseEvent *>(event)->globalPosition();
        const std::optional<TrayPayload> what = payload(icon);
        if (!what)
            break; // a card already up reports nothing
        const QRectF frame(QPointF(button->mapToGlobal(QPoint(0, 0))), QSizeF(button->size()));
        // The distance is straight-line from the press: from (100, 100), a move to (102, 102) is
        // about 2.8 away and does nothing, while (103, 100) is 3 away and lifts. The event that
        // lifts is not also reported as a move. Once lifted, coming back near the start does not
        // undo it.
        if (!m_lifted && std::hypot(at.x() - m_pressedAt.x(), at.y() - m_pressedAt.y()) >= dragThreshold) {
            m_lifted = true;
            if (m_reports.lift)
                m_reports.lift(*what, frame, at);
        } else if (m_lifted && m_reports.move) {
            m_reports.move(*what, at);
        }
        // Consumed, so the button does not track the pointer during a press that has a payload.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (button != m_pressed)
            break;
        // Cleared before the payload is asked for, so a refused press ends here too.
        m_pressed = nullptr;
        const std::optional<TrayPayload> what = payload(icon);
        if (!what)
            break;
        const QPointF at = static_cast<QMouseEvent *>(event)->globalPosition();
        const QRectF frame(QPointF(button->mapToGlobal(QPoint(0, 0))), QSizeF(button->size()));
        if (m_lifted) {
            if (m_reports.drop)
                m_reports.drop(*what, at);
        } else if (m_reports.place) {
            m_reports.place(*what, frame);
        }
        m_lifted = false;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace plinket
