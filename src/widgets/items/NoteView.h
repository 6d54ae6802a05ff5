#pragma once

// The note: a 280 × 280 square of paper with the partner's rich text, held to the glass by tape.
// An expiring note hangs from one strip across its top edge and tilts loose over its last two
// hours; a kept note has a strip over each top corner. Every drawing here is a plain function of
// its inputs; NoteView only caches their result.
//
// Coordinates: the paper's top-left corner is (0, 0); tapes and the shadow reach beyond it, and
// boundingRect() holds them and the tilt.

#include "core/board/Payloads.h"
#include "widgets/items/KeepsPictures.h"
#include "widgets/items/NoteText.h"
#include "widgets/support/BoardEnvironment.h"

#include <QGraphicsObject>
#include <QImage>
#include <QPointer>
#include <QUuid>
#include <QVariantAnimation>

#include <memory>
#include <optional>
#include <vector>

namespace plinket {

class ClockWakeup;
class AmbientGate;

// A change of a note's tapes between kept and expiring in flight: the old tapes shrink toward 0.8
// and fade while the new ones grow from 0.8 and fade in, on the chrome-pop spring. Main thread.
class NoteTapeSwap : public QObject {
    Q_OBJECT
public:
    explicit NoteTapeSwap(bool kept, QObject *parent = nullptr);

    bool kept() const { return m_kept; }
    // Starts a swap toward `kept` (nothing when it is already there); jumps when not animated.
    void setKept(bool kept, bool animated);
    bool isSwapping() const { return m_animation.state() == QAbstractAnimation::Running; }
    // The spring's value, 0 → 1 (it may overshoot); 1 at rest.
    qreal progress() const { return m_progress; }
    // Draws the tapes as they stand now.
    void paint(QPainter &painter, const QString &style, const QUuid &id) const;

    // For tests: the animation, whose current time they set.
    QVariantAnimation &animation() { return m_animation; }

signals:
    void changed();

private:
    bool m_kept;
    qreal m_progress = 1;
    QVariantAnimation m_animation;
};

// The tape or tapes over a note, 280 × 280 with the note's frame, taking no clicks; the note
// editor shows it alone, NoteView draws the same.
class NoteTape : public QGraphicsObject {
    Q_OBJECT
public:
    static constexpr qreal side = 280;
    static constexpr qreal inset = 16;
    static constexpr qreal length = 74;
    static constexpr qreal swapFrom = 0.8; // the scale a tape enters from and leaves toward

    struct Placement {
        QPointF center;   // in the note's frame
        double angle = 0; // degrees, clockwise

        bool operator==(const Placement &) const = default;
    };

    // The single tape's offset from the note's centre line: (2 pin − 1) × 30.
    static double tapeOffset(const QUuid &id);
    // The single tape's angle: (2 tape − 1) × 7.
    static double tapeAngle(const QUuid &id);
    // One tape across the top edge, or two over the top corners of a kept note.
    static std::vector<Placement> placements(const QUuid &id, bool kept);
    // Everything the tapes of either kind may cover, their shadows included.
    static QRectF bounds();
    // Draws the tapes of `style`, each scaled by `scale` about its centre and at `opacity`.
    static void paint(QPainter &painter, const QString &style, const std::vector<Placement> &placements,
                      qreal scale = 1, qreal opacity = 1);

    NoteTape(const QString &style, const QUuid &id, bool kept, QGraphicsItem *parent = nullptr);
    // A change of kept animates.
    void setKept(bool kept);
    void setStyle(const QString &style);
    NoteTapeSwap &swap() { return *m_swap; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QString m_style;
    QUuid m_id;
    NoteTapeSwap *m_swap;
};

namespace NoteDrawing {

inline constexpr QSizeF size{280, 280};
inline constexpr qreal cornerRadius = 3;
inline constexpr qreal edgeWidth = 0.75;

// The paper and its shading: shadow capsule, paper, sheen, curl and edge line.
void paintPaper(QPainter &painter, const QString &paper);
// The edge line alone: the paper mixed 0.1 toward black, perceptually.
void paintEdge(QPainter &painter, const QString &paper);
QColor edgeColor(const QString &paper);
// The paper with its shadow.
QRectF paperBounds();

// The text renderer's style for notes: the note face at 21 and ink.
StyledText render(const PMNode &document);
// The note's text laid out with the note face's line spacing.
std::unique_ptr<NoteText> layout(const PMNode &document);

// Paper, text and tapes, untilted.
void paint(QPainter &painter, const NotePayload &note, const QUuid &id, const NoteText &text);

} // namespace NoteDrawing

class NoteView : public QGraphicsObject, public KeepsPictures {
    Q_OBJECT
public:
    NoteView(const NotePayload &note, const QUuid &id, QGraphicsItem *parent = nullptr);
    ~NoteView() override;

    const NotePayload &note() const { return m_note; }
    const QUuid &id() const { return m_id; }
    // A change of kept ↔ expiring swaps the tapes, animated.
    void setNote(const NotePayload &note);
    void setId(const QUuid &id);
    void setEnvironment(const BoardEnvironment &environment);

    // The tilt drawn now, in degrees.
    double tilt() const { return m_tilt; }
    const NoteText &text() const;
    NoteTapeSwap &tapeSwap() { return *m_swap; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void releasePictures() override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    void refreshTilt();
    void arm();
    const QImage &composed(qreal pixelScale, bool withTapes) const;

    NotePayload m_note;
    QUuid m_id;
    BoardEnvironment m_environment;
    AmbientGate *m_gate;
    NoteTapeSwap *m_swap;
    double m_tilt = 0;
    std::optional<Date> m_timelineStart; // when the letting-go timeline began
    std::unique_ptr<ClockWakeup> m_wakeup;

    mutable std::unique_ptr<NoteText> m_text;
    struct Composed {
        QImage image;
        QPointF origin; // of the image's top-left corner, in note coordinates
        qreal pixelScale = 0;
        bool withTapes = false;
    };
    mutable Composed m_composed;
    // A tilted note's picture already drawn through its tilt, so that painting it again is a
    // plain copy; made again once a minute at most, when the tilt moves.
    struct Tilted {
        QImage image;
        QPointF origin;
        qreal pixelScale = 0;
        double tilt = 0;
    };
    mutable Tilted m_tilted;
};

// The edge line of a note's paper alone, 280 × 280, for the note editor.
class NotePaperMarks : public QGraphicsObject {
    Q_OBJECT
public:
    explicit NotePaperMarks(const QString &paper, QGraphicsItem *parent = nullptr);
    void setPaper(const QString &paper);
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QString m_paper;
};

} // namespace plinket
