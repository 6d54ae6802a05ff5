#pragma once

// The small paper popover in which a countdown's label and day are edited. It is seeded once with
// the countdown's values and keeps them as its base; a commit (Return in the label field, and every
// hide however it came) hands back only what differs from the base and makes the current values
// the new base. So a close after Return, or an untouched close, hands back nothing, and a field the
// person left alone never writes over a partner's change. There is no cancel: undo takes it back.

#include "core/board/Wire.h"

#include <QFrame>
#include <QString>

#include <optional>

class QCalendarWidget;
class QLineEdit;

namespace plinket {

class CountdownPopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int padding = 18;
    static constexpr int columnWidth = 250;
    static constexpr int spacing = 12;
    // Below the label's text, before its rule.
    static constexpr int ruleGap = 4;
    // Between the popover and the rectangle it points at.
    static constexpr int anchorGap = 6;
    // The calendar's header: a rounded band; the month's name, then its chevron.
    static constexpr qreal headerRadius = 9;
    static constexpr qreal monthChevronGap = 5;
    static constexpr QSizeF monthChevronSize{7, 4};
    static constexpr qreal monthPadding = 6;
    // The picked day's mark, rounded to a pill within its cell.
    static constexpr qreal dayMarkRadius = 9;

    // Where the month's button draws its name and chevron in `button`: the two together centred,
    // the chevron level with the middle of the small letters, `monthChevronGap` after the name.
    struct MonthLook {
        QRectF text;
        QRectF chevron;
    };
    static MonthLook monthLook(const QRectF &button, const QString &month, const QFont &font);
    // The picked day's mark in its cell.
    static QRectF dayMark(const QRect &cell);

    // Where a countdown sits in a board view of `boardViewSize`: its base size (300 × 88 canvas
    // points) about its centre, through the canvas's aspect fit; its own scale and turn are left out.
    static QRectF anchor(QSizeF boardViewSize, QPointF itemCenterCanvas);
    // The top-left corner for a popover of `size` pointing at `anchor`: above it, or below it when
    // there is no room above within `available`; centred on it across, and kept within `available`.
    static QPoint placement(QSize size, const QRect &anchor, const QRect &available);

    CountdownPopover(const QString &label, Date date, QWidget *parent = nullptr);

    // Shows the popover next to `anchorGlobal` (screen coordinates) with the label field focused.
    void popUp(const QRect &anchorGlobal);

    // The values as edited now.
    QString label() const;
    Date date() const;

    QLineEdit *labelField() const { return m_field; }
    QCalendarWidget *calendar() const { return m_calendar; }

signals:
    // What a commit changed: each field that differs from the base, none for one that does not.
    // Not emitted when nothing differs.
    void committed(std::optional<QString> label, std::optional<Date> date);
    // After the commit of a hide.
    void closed();

protected:
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void commit();
    void dayPicked();

    QLineEdit *m_field = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    QString m_baseLabel;
    Date m_baseDate;
    // The day picked, at the base's time of day; none while the base's own day is shown.
    std::optional<Date> m_picked;
};

} // namespace plinket
