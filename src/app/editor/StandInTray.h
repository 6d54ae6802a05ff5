#pragma once

// The strip of things to put up, in plain text buttons, until the widget tray with its icons
// exists: one button per kind (and each person's record), one that picks up the marker. It speaks
// the tray's contract: a press that moves 3 points lifts the icon, carries it and drops it; a
// shorter press places it; a card already up answers with its reason and reports nothing. Points
// and frames are reported in screen coordinates.

#include "app/compose/tray/TrayPayload.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace plinket {

class StandInTray : public QWidget {
    Q_OBJECT
public:
    // What the tray reports, in screen coordinates.
    struct Reports {
        std::function<void(const TrayPayload &, const QRectF &frame, QPointF pointer)> lift;
        std::function<void(const TrayPayload &, QPointF pointer)> move;
        std::function<void(const TrayPayload &, QPointF pointer)> drop;
        std::function<void(const TrayPayload &, const QRectF &frame)> place;
        std::function<void()> pickUpMarker;
        std::function<void(std::optional<QString>)> hint;
    };
    static inline const QString placeableHint = QStringLiteral("click, or drag it onto the window");
    static inline const QString alreadyPinned = QStringLiteral("already pinned");
    static inline const QString bothRecords = QStringLiteral("both records are on the board");
    static inline const QString markerHint = QStringLiteral("draw on anything, or on the glass");
    // How far a press moves before it is a drag.
    static constexpr qreal dragThreshold = 3;

    explicit StandInTray(Reports reports, QWidget *parent = nullptr);

    void setInputs(const TrayInputs &inputs);
    const TrayInputs &inputs() const { return m_inputs; }
    // The button of an icon ("photo", "note", "music", "countdown", "calendar", "timezones",
    // "pomodoro", "draw").
    QPushButton *button(const QString &icon) const;
    // What an icon's button stands for now: its payload, or the reason it is refused.
    std::optional<TrayPayload> payload(const QString &icon) const;
    std::optional<QString> refusal(const QString &icon) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Reports m_reports;
    TrayInputs m_inputs;
    QList<QPushButton *> m_buttons;
    // The press in progress: the icon, where it began, whether it lifted.
    QPushButton *m_pressed = nullptr;
    QPointF m_pressedAt;
    bool m_lifted = false;
};

} // namespace plinket
