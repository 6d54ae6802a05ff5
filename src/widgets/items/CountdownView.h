#pragma once

// The countdown chip: a small paper card counting down to one moment in days, hours, minutes and
// seconds, warming in the last 48 hours, swelling in the last ten seconds and, when the moment
// comes, saying so and spraying hearts once.

#include "core/board/Payloads.h"
#include "design/DesignText.h"
#include "widgets/items/TimedItem.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/PictureCache.h"

#include <QDebug>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>

namespace plinket {

class HeartSpray;

struct CountdownParts {
    std::int64_t days = 0;
    std::int64_t hours = 0;   // 0…23
    std::int64_t minutes = 0; // 0…59
    std::int64_t seconds = 0; // 0…59
    std::int64_t totalSeconds = 0;
    bool hasArrived = false; // the target is not in the future; the numbers are then all 0

    bool operator==(const CountdownParts &) const = default;
};

size_t qHash(const CountdownParts &parts, size_t seed = 0) noexcept;
QDebug operator<<(QDebug d, const CountdownParts &parts);

namespace CountdownFormatter {

inline constexpr std::int64_t warmThresholdSeconds = 172800;
inline constexpr std::int64_t finalPulseSeconds = 10;
// "she's here ♥", translated
QString arrivedText();

// The whole seconds from `now` to `target`, split; a target not after `now` has arrived. A gap too
// large for 64-bit seconds (or infinite) counts as the largest one; one that is not a number has
// arrived.
CountdownParts parts(Date target, Date now);
// "3d 04h 05m 06s" (days unpadded and always written), or arrivedText.
QString text(const CountdownParts &parts);
QString text(Date target, Date now);
// The last 48 hours, not arrived.
bool isWarm(const CountdownParts &parts);
// The last ten seconds (10 included), not arrived.
bool isFinalStretch(const CountdownParts &parts);

} // namespace CountdownFormatter

class CountdownView : public TimedItem {
    Q_OBJECT
public:
    static constexpr QSizeF size{300, 88};
    static constexpr double tickInterval = 1;
    static constexpr qreal finalScale = 1.04;
    // Where the hearts burst from, as a share of the chip's width and height.
    static constexpr QPointF sprayOrigin{0.5, 0.35};

    // Everything one moment shows.
    struct Look {
        bool hot = false;   // warm or arrived: the blushing card
        bool warm = false;  // thread-coloured digits
        bool final = false; // swollen
        bool arrived = false;
        QString label;                 // as given, or the default words when empty
        std::array<QString, 4> digits; // days unpadded, then hours, minutes, seconds with two digits

        bool operator==(const Look &) const = default;
    };
    static Look look(const CountdownPayload &countdown, Date moment);
    static QString defaultLabel() { return tr("until we meet again"); }
    // Translated where drawn.
    static constexpr std::array<const char *, 4> units{QT_TR_NOOP("d"), QT_TR_NOOP("h"), QT_TR_NOOP("m"),
                                                       QT_TR_NOOP("s")};

    // Where one moment's parts lie on the chip (logical pixels, unscaled).
    struct Layout {
        QRectF label;
        QRectF readout;                  // the arrival text or the row of fields
        std::array<QRectF, 4> digitBoxes; // trailing-aligned boxes of 18 per character
        std::array<QRectF, 4> unitBoxes;
        qreal baseline = 0;              // the row's (or the arrival text's) first baseline
    };
    static Layout layoutFor(const Look &look);

    // The card for (hot): cream, or cream mixed 0.75 toward threadSoft; and its edge colour.
    static QColor cardFill(bool hot);
    static QColor cardEdge(bool hot);

    CountdownView(const CountdownPayload &countdown, const QUuid &id, const BoardEnvironment &environment = {},
                  QGraphicsItem *parent = nullptr);
    ~CountdownView() override;

    void setCountdown(const CountdownPayload &countdown);
    const CountdownPayload &countdown() const { return m_countdown; }
    QUuid id() const { return m_id; }

    // The moment drawn: the environment's window clock when set, else the timeline's date while it
    // ticks, else the clock's time (a chip that arrived has nothing left to count and stops ticking).
    Date moment() const;
    const Look &currentLook() const { return m_look; }
    // Hearts sprayed by this view (never more than one).
    int burstCount() const { return m_burstTrigger; }
    HeartSpray &spray() const { return *m_spray; }
    AnimatedValue &scaleValue() { return m_scale; }
    AnimatedValue &hotMix() { return m_hotMix; }
    // Repaints the digits' roll asked for since the view was made.
    int rollRepaints() const { return m_rollRepaints; }
    AnimatedValue &rollProgress(int field) { return m_rolls[size_t(field)].progress; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void tick(Date date) override;
    void clockSetWhileStill() override;
    void environmentChanged(const BoardEnvironment &previous) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    struct Roll {
        QString from;
        AnimatedValue progress{1};
        int shown = 1024; // the step of the roll last repainted, in 1/1024
    };
    // The roll of `field` as the picture draws it, in 1/1024.
    int rollStep(int field) const;
    // The rolls move at the environment's frame rate for cards, on its clock.
    void followFrameRate();
    // Where a rectangle of the chip shows while it swells.
    QRectF swollen(const QRectF &rect) const;
    // `jump`: no motion, the new look at once.
    void refresh(bool inputsChanged, bool jump);
    void showLook(const Look &next, bool inputsChanged, bool jump);
    // The chip's words drawn swollen by `k` about `centre` (1: as laid out), at `pixelScale`.
    struct Swell {
        qreal k = 1;
        QPointF centre;
        qreal pixelScale = 1;
        QPointF map(QPointF p) const { return centre + (p - centre) * k; }
        QRectF map(const QRectF &r) const { return QRectF(map(r.topLeft()), map(r.bottomRight())); }
        DS::TextStyle style(DS::TextStyle style) const;
    };
    void paintChip(QPainter &painter);
    void paintCard(QPainter &painter, bool hot, qreal opacity);
    void paintDigits(QPainter &painter, int field, const Swell &swell);

    CountdownPayload m_countdown;
    QUuid m_id;
    Look m_look;
    Layout m_layout;
    std::optional<bool> m_lastArrived; // none until the first look while shown
    bool m_hasBurst = false;
    int m_burstTrigger = 0;
    int m_rollRepaints = 0;
    AnimatedValue m_scale{1};
    AnimatedValue m_hotMix{0};
    std::array<Roll, 4> m_rolls;
    HeartSpray *m_spray;
    // The card per (hot, pixel scale).
    struct CardCache {
        qreal scale = 0;
        QImage image;
    };
    std::array<CardCache, 2> m_cards;
    struct FrameKey {
        Look look;
        int hot = 0;   // the card's cross-fade, in 1/1024
        int scale = 0; // the swell, in 1/100000
        bool settled = true; // the swell at rest: its words set at its size
        std::array<int, 4> rolls{}; // each field's roll, in 1/1024
        bool operator==(const FrameKey &) const = default;
    };
    PictureCache<FrameKey> m_frame;
};

} // namespace plinket
