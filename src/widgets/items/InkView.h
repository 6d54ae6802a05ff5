#pragma once

// Drawing a doodle: its strokes scaled to the view's frame, optionally revealed stroke by stroke
// as if being drawn, with a soft shade under ink on the glass. InkLines is the plain drawing;
// DrawnInk is the board's view of one doodle, which replays newly arrived strokes and caches
// what does not change.
//
// Coordinates: the doodle's frame is (0, 0, size); ink may reach beyond it by half a line width
// and the shade, and boundingRect() holds that.

#include "core/board/Ink.h"
#include "widgets/items/InkPath.h"
#include "widgets/items/KeepsPictures.h"
#include "widgets/support/BoardEnvironment.h"

#include <QGraphicsObject>
#include <QImage>
#include <QPen>
#include <QSet>
#include <QSizeF>
#include <QVariantAnimation>

#include <memory>
#include <optional>
#include <vector>

namespace plinket {

// The smoothed, scaled paths of a doodle's strokes, their flattened polylines and lengths: built
// once per strokes and size, then every frame of a reveal only cuts the polylines.
class PreparedInk {
public:
    PreparedInk(const std::vector<InkStroke> &strokes, QSizeF canvas, QSizeF size);
    // The same, taking over from `earlier` (built from `earlierStrokes` with the same canvas and
    // size) every stroke that did not change.
    PreparedInk(const std::vector<InkStroke> &strokes, QSizeF canvas, QSizeF size, PreparedInk &&earlier,
                const std::vector<InkStroke> &earlierStrokes);

    // size / max(canvas, 1) on each axis.
    static QPointF scale(QSizeF canvas, QSizeF size);

    int count() const { return int(m_strokes.size()); }
    // InkPath::length of each stroke's points, in canvas units (what the reveal spends).
    const std::vector<double> &lengths() const { return m_lengths; }
    // How far beyond the frame ink is drawn at most.
    static constexpr qreal reach = 64;

    // What the ink covers with its full line widths, in view points, within the frame and reach.
    QRectF inkBounds() const { return m_inkBounds; }
    // The ink and its shade.
    QRectF bounds(bool onGlass) const;
    // Where a piece's ink (and quick shade) may fall, whatever its fraction.
    QRectF pieceBounds(const InkReveal::Piece &piece, bool onGlass) const;
    // Where stroke k's ink may fall (empty for a stroke that does not exist).
    QRectF strokeBounds(int k) const;

    // The ink of the given pieces.
    void paintInk(QPainter &painter, const std::vector<InkReveal::Piece> &pieces) const;
    // The pieces' ink as a picture at `pixelScale`, on the glass over its shade: a blurred copy of
    // the ink in the shade colour, 0.4 down. `origin` receives where its top-left corner lies.
    QImage picture(const std::vector<InkReveal::Piece> &pieces, bool onGlass, qreal pixelScale,
                   QPointF *origin) const;
    // Draws `picture` (made by picture() with `origin`) anew within `changed` (view points), where
    // the ink changed: the same pixels as a new picture, at the cost of the part that changed.
    void repaint(QImage &picture, QPointF origin, QRectF changed, const std::vector<InkReveal::Piece> &pieces,
                 bool onGlass) const;
    // A cheaper shade for the frames of a replay: the same strokes, unblurred, a little wider.
    void paintQuickShade(QPainter &painter, const std::vector<InkReveal::Piece> &pieces) const;

private:
    struct Stroke {
        QPainterPath path; // scaled to the view
        // The path as chords, for drawing part of it; made at the first such drawing, since a
        // board at rest never needs it (it is many times the path's size).
        mutable std::optional<InkPolyline> flat;
        QPen pen;
        QRectF bounds; // of its ink
    };
    void paintPieces(QPainter &painter, const std::vector<InkReveal::Piece> &pieces, const QPen *override,
                     qreal widen) const;
    static Stroke prepare(const InkStroke &stroke, QPointF scale);
    // The pieces' picture drawn into `ink` (blank), whose pixel (0, 0) is pixel `offset` of a
    // picture with its top-left corner at `origin`.
    QImage compose(QImage ink, QPoint offset, QPointF origin, const std::vector<InkReveal::Piece> &pieces,
                   bool onGlass) const;
    void finish(QSizeF size);

    std::vector<Stroke> m_strokes;
    std::vector<double> m_lengths;
    QRectF m_inkBounds;
};

// The plain drawing of a doodle's strokes: nothing cached.
struct InkLines {
    std::vector<InkStroke> strokes;
    QSizeF canvas; // the doodle's own coordinate space
    QSizeF size;   // the view's frame
    bool onGlass = false;
    QSet<int> hidden;
    int revealFrom = 0;
    double progress = 1;

    void paint(QPainter &painter) const;
};

// One doodle on the board. Main thread.
class DrawnInk : public QGraphicsObject, public KeepsPictures {
    Q_OBJECT
public:
    DrawnInk(const DoodlePayload &doodle, QSizeF size, bool onGlass, bool isArriving, const QSet<int> &hidden,
             QGraphicsItem *parent = nullptr);
    ~DrawnInk() override;

    // More strokes arriving while the doodle is marked as arriving replay only the new ones.
    void setDoodle(const DoodlePayload &doodle);
    void setSize(QSizeF size);
    void setOnGlass(bool onGlass);
    void setArriving(bool arriving);
    // The strokes under the eraser, drawn as gone.
    void setHidden(const QSet<int> &hidden);
    // Reduce Motion comes from here.
    void setEnvironment(const BoardEnvironment &environment);

    const DoodlePayload &doodle() const { return m_doodle; }
    int revealFrom() const { return m_revealFrom; }
    double progress() const { return m_progress; }
    // The replay running now, for tests and the bench to set its current time.
    QVariantAnimation &replay() { return m_replay; }

    // Replays the strokes from `start` on (at once to the end under Reduce Motion).
    void draw(int start);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void releasePictures() override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    const PreparedInk &prepared() const;
    void invalidate(bool geometry);

    DoodlePayload m_doodle;
    QSizeF m_size;
    bool m_onGlass;
    bool m_arriving;
    QSet<int> m_hidden;
    BoardEnvironment m_environment;
    int m_revealFrom = 0;
    double m_progress;
    bool m_appeared = false;
    QVariantAnimation m_replay;

    mutable std::unique_ptr<PreparedInk> m_prepared;
    mutable std::optional<QRectF> m_bounds; // boundingRect(), kept while the paths are let go
    struct Finished {
        QImage image;
        QPointF origin;
        qreal pixelScale = 0;
    };
    mutable Finished m_finished;
    // Where the finished picture no longer shows the inputs (view points): drawn anew there at the
    // next paint, rather than the whole picture.
    mutable QRectF m_stale;
    // During a replay: one picture of the strokes already whole, ink over their shades, grown as
    // more strokes complete (a later stroke's shade goes in under what is there, so that it never
    // falls over earlier ink). The stroke being drawn is drawn into it too, and what lay under it
    // is kept to take it out again before the next frame.
    struct Settled {
        QImage picture;
        QPointF origin;
        qreal pixelScale = 0;
        int revealFrom = 0;
        std::size_t count = 0; // whole pieces drawn so far
        QImage under;          // the picture's pixels under the live stroke
        QPoint underAt;        // where they were, in the picture's pixels
    };
    mutable Settled m_settled;
    void paintReplayFrame(QPainter &painter, const std::vector<InkReveal::Piece> &pieces) const;
};

} // namespace plinket
