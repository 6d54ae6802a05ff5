#pragma once

// The calendar item as a tear-off day page: a tab with the weekday and date, a perforation, and a
// row for each person (this computer's first) with what that person has next today, a word on why
// there is nothing to show, or, on one's own row in the editor, a button that asks to connect the
// calendar. When the local day changes the old page rises and fades while the new one fades in.

#include "core/sync/BoardPresence.h"
#include "widgets/items/TimedItem.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/PictureCache.h"
#include "widgets/support/TimezonesFormatting.h"

#include <functional>

namespace plinket {

class ItemControl;

class DayPageView : public TimedItem {
    Q_OBJECT
public:
    static constexpr QSizeF size{236, 216};
    static constexpr double tickInterval = 60;
    static constexpr qreal staleOpacity = 0.72;
    static constexpr qreal tearRise = 28;

    // One person's row at one moment.
    struct RowLook {
        enum class Kind { event, nothingElse, empty };
        QString name;
        qreal opacity = 1;
        Kind kind = Kind::empty;
        // An event: "all day", or its two clocks in the day's own zone, and "now" while it runs.
        bool allDay = false;
        TimezonesFormatting::Clock start;
        TimezonesFormatting::Clock end;
        bool now = false;
        QString title;
        // An empty row: its message, or the connect button's title.
        QString message;
        QString button;

        bool operator==(const RowLook &) const = default;
    };
    struct Look {
        QString key;      // the local date, unpadded: "2027-1-5"
        QString weekday;  // "sunday"
        QString dayMonth; // "December 13", "13 December"
        RowLook mine;
        RowLook theirs;

        bool operator==(const Look &) const = default;
    };

    static QString dateKey(Date t, const QTimeZone &zone);
    // The wide weekday in lower case, and the day with the wide month in the locale's own order.
    static QString weekday(Date t, const QTimeZone &zone, const QLocale &locale);
    static QString dayAndMonth(Date t, const QTimeZone &zone, const QLocale &locale);
    static RowLook row(const BoardPresence &presence, PartnerID slot, Date t, bool isMine, bool isEditable,
                       const QLocale &locale);
    static Look look(const BoardPresence &presence, bool isEditable, Date t, const QTimeZone &zone, const QLocale &locale);
    // Where the page's lines (and the connect button) fall for a look, in the page's coordinates.
    static QList<QRectF> contentBoxes(const Look &look);

    DayPageView(const BoardPresence &presence, bool isEditable, const BoardEnvironment &environment = {},
                QGraphicsItem *parent = nullptr);
    ~DayPageView() override;

    void setInputs(const BoardPresence &presence, bool isEditable);

    std::function<void()> onConnect;

    const Look &currentLook() const { return m_look; }
    // The connect button while a row offers it, else null.
    ItemControl *connectButton() const { return m_button; }
    AnimatedValue &tear() { return m_tear; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void tick(Date date) override;
    void environmentChanged(const BoardEnvironment &previous) override;

private:
    struct Placed {
        QPointF button; // the button's top-left, when a row offers it
        qreal buttonOpacity = 1;
        QList<QRectF> boxes;
    };
    void refresh(bool jump);
    static Placed paintContent(QPainter &painter, const Look &look);
    void paintPage(QPainter &painter);

    BoardPresence m_presence;
    bool m_editable;
    Look m_look;
    Look m_previousLook;
    AnimatedValue m_tear{1};
    ItemControl *m_button = nullptr;
    PictureCache<Look> m_content;
    PictureCache<Look> m_previousContent;
    struct FrameKey {
        Look look;
        Look previous;
        int tear = 0; // in 1/1024
        bool operator==(const FrameKey &) const = default;
    };
    PictureCache<FrameKey> m_frame;
};

} // namespace plinket
