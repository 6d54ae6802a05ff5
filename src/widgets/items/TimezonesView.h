#pragma once

// The clocks-and-weather card: a 380 × 180 paper card with the person at this computer on the
// left and the partner on the right, each with name, local time and zone, place, sky glyph and
// temperatures, the weather in words and the day's high and low, or what is missing. It reads the
// clock once a minute from when it was built, and at once when the system clock is set or the
// system zone changes (the schedule then starts again from that moment).
//
// It paints the value TimezonesContent builds; the picture is kept per content and pixel scale,
// so a tick that changes no text repaints nothing and a new minute redraws only the clocks.

#include "core/board/Payloads.h"
#include "widgets/items/TimezonesContent.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/BoardEnvironment.h"

#include <QGraphicsObject>
#include <QImage>
#include <QLocale>
#include <QPointer>
#include <QTimeZone>

#include <functional>
#include <memory>

namespace plinket {

class SystemClockEvents;
class Timeline;

class TimezonesView : public QGraphicsObject {
    Q_OBJECT
public:
    struct Inputs {
        TimezonesPayload payload;
        BoardPresence presence;
        bool isEditable = false;
        std::function<void()> onConnect;     // turns location sharing on; may be empty
        std::function<void()> onOpenPrivacy; // opens the location settings; may be empty
    };

    // `clockEvents` null: the process's shared system events. The events object must outlive
    // the view.
    explicit TimezonesView(Inputs inputs, const BoardEnvironment &environment = {}, SystemClockEvents *clockEvents = nullptr,
                           QGraphicsItem *parent = nullptr);
    ~TimezonesView() override;

    void setInputs(Inputs inputs);
    void setEnvironment(const BoardEnvironment &environment);
    // This computer's zone, read at every rebuild; the default asks the system.
    void setLocalZone(std::function<QTimeZone()> zone);
    // The locale whose hour habit the clocks follow; the default is QLocale().
    void setLocale(const QLocale &locale);

    const TimezonesContent &content() const { return m_content; }
    // The moment drawn: the timeline's latest entry.
    Date date() const;
    // How many system clock sets and zone changes the card has seen.
    int clockGeneration() const { return m_clockGeneration; }
    bool isHovering() const { return m_hovering; }
    qreal buttonScale() const { return m_buttonScale.value(); }
    AnimatedValue &buttonScaleValue() { return m_buttonScale; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The shared system clock events (made on first use, with a QCoreApplication; main thread).
    static SystemClockEvents &systemClockEvents();

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void restartSchedule();
    void clockChanged();
    void rebuild();
    void setHovering(bool hovering);
    const TimezonesContent::Button *buttonAt(QPointF point) const;
    void fire(TimezonesContent::Action action) const;
    const QImage &picture(qreal scale);

    Inputs m_inputs;
    BoardEnvironment m_environment;
    QPointer<SystemClockEvents> m_clockEvents;
    std::unique_ptr<Timeline> m_timeline;
    std::function<QTimeZone()> m_localZone;
    QLocale m_locale;
    TimezonesContent m_content;
    int m_clockGeneration = 0;
    bool m_hovering = false;
    AnimatedValue m_buttonScale{1};
    bool m_pressed = false;

    // The card without its clocks, and the whole card, each for the content and scale drawn.
    struct Picture {
        QImage image;
        TimezonesContent content;
        qreal scale = 0;
    };
    Picture m_base;
    Picture m_card;
};

} // namespace plinket
