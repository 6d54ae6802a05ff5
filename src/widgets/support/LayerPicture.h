#pragma once

// The composed picture of an item in its layer: the item's view, its tapes and the ink on it,
// rendered together once, then the paper tooth, the room light's tint (a multiply of the colour,
// alpha kept), the shadows of its elevation and its lift. The picture and each shadow are kept
// until the item's drawing or the look changes: moving, turning, scaling or fading the layer only
// transforms them. A layer that keeps its turn and scale on screen for a second frame also keeps
// that transformed copy in device pixels, so that while it rests or is only moved (a drag) a frame
// costs one untransformed copy of it instead of a filtered one.
//
// A lean layer (a board nobody handles: the desktop's, which keeps its items' picture whole) keeps
// nothing after its first paints since it last rested: it renders its source itself for them, so
// that Qt keeps no copy either. Drawn more before it rests (something moves around it), it keeps
// the flattened picture until two seconds after its last paint, from Qt's rendering of the
// source, and a copy in device pixels after a few frames running at one placement.

#include "design/DesignElevation.h"

#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <vector>

class QGraphicsItem;

namespace plinket {

// update(rect) of `item` (its own coordinates) for a change that keeps its outline, taken by the
// composed picture it is drawn in where there is one (an item layer's): Qt would mark that whole
// picture stale for an update of anything inside it, and have it made and painted again whole.
void repaintPart(QGraphicsItem &item, const QRectF &rect);

class LayerPictureEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    struct Look {
        double toothSeed = 0;
        double toothAmount = 0;
        QColor tint = Qt::white;
        DS::ElevationStyle elevation; // shadows of an empty colour draw nothing
        qreal rise = 0;               // drawn this much higher besides the lift
        bool operator==(const Look &) const = default;
    };

    explicit LayerPictureEffect(QObject *parent = nullptr);

    // `redraw` false: a change of the tint alone is not drawn now; whoever keeps a copy of the
    // layer's drawing tints it anew itself, and the layer takes the new tint at its next paint.
    void setLook(const Look &look, bool redraw = true);
    const Look &look() const { return m_look; }

    static constexpr int leanRestMilliseconds = 2000;
    // The paints between rests that a lean layer renders from its source and keeps nothing of: a
    // desktop board draws an item once, or twice as it settles; more mean motion around it.
    static constexpr int leanColdPaints = 2;
    // While one lives, the paints of a layer count as one: a view that draws a layer in several
    // parts of one paint (around a clock card, say) holds one over that paint. A lean layer then
    // makes its picture once for all the parts, and lets it go when the paint ends.
    class OnePaint {
    public:
        OnePaint() { ++s_frame, s_open = true; }
        ~OnePaint();
        OnePaint(const OnePaint &) = delete;
        OnePaint &operator=(const OnePaint &) = delete;
        // Lets go now of what the paint holds so far: a pass that draws each layer into all its
        // pictures at once is done with one before it draws the next.
        static void letGoHeld();
    };
    // The frames running at one placement after which a lean layer copies itself in device pixels.
    static constexpr int leanRepeats = 3;

    void setLean(bool lean);
    bool isLean() const { return m_lean; }
    // A layer that draws itself anew on a clock (a clock card each minute) keeps its shadows from
    // its first paint, as it would once it had been seen drawn anew in its shape.
    void setTicking(bool ticking) { m_ticking = ticking; }
    bool isTicking() const { return m_ticking; }
    // How long a lean layer's pictures outlive its last paint.
    void setRestInterval(int milliseconds) { m_rest.setInterval(milliseconds); }
    // A lean layer lets its pictures go now (what the end of that time does).
    void rest();
    // The bytes of the pictures it keeps between paints.
    qint64 keptBytes() const;

    // How often the picture and the shadows were made: each should happen once per change.
    int pictureBuilds() const { return m_pictureBuilds; }
    int shadowBuilds() const { return m_shadowBuilds; }
    // How often the shadows were made for another shape or look than the last ones: those of a
    // drawing anew in the same shape, made again after they were let go, fall where they fell.
    int shadowChanges() const { return m_shadowChanges; }
    // How often the copy in device pixels was made: once per turn, scale or sub-pixel offset that
    // stays on screen for more than one frame.
    int deviceBuilds() const { return m_deviceBuilds; }
    // Counts every change of its look and every change Qt reports of its source, whether or not it
    // has been drawn since: a copy of the board kept elsewhere compares it to know when it went
    // stale. (Qt does not report a child's repaint here.)
    quint64 revision() const { return m_revision; }
    // A rectangle the last paint drew the picture wholly opaque over (its shadows left out), in
    // the source's logical coordinates; empty when it found none. What lies under it never shows.
    QRectF opaqueRect() const { return m_opaque.isEmpty() ? QRectF() : m_opaque.translated(m_drawnAt); }
    // A rectangle of `picture`'s pixels, about its centre, whose every pixel is opaque; empty when
    // the centre is not.
    static QRect opaqueInside(const QImage &picture);

    // Part of what the source draws changed, `rect` in the source's own coordinates, its outline
    // kept (a clock's digits): the picture takes that part anew at its next paint instead of the
    // whole source, and the view need repaint only partChanged()'s rectangle. False when there is
    // no picture yet to take it (never drawn): the caller updates as usual.
    bool repaintPart(const QRectF &rect);
    // The item the effect is set on: a part is drawn from it and its children directly, since
    // Qt's own drawing of the source would give its copy from before the part changed.
    void setSourceItem(QGraphicsItem *item) { m_sourceItem = item; }
    // Pictures made again in part, counted as pictureBuilds() counts whole ones.
    int partBuilds() const { return m_partBuilds; }

    // The premultiplied colour multiplied by the tint, alpha kept.
    static QImage tinted(QImage picture, const QColor &tint);
    // A soft shadow of the picture's alpha in `color`, blurred with σ = radius (logical pixels)
    // and padded by 3σ on every side; `dpr` is the picture's pixel ratio.
    static QImage shadowOf(const QImage &picture, const QColor &color, qreal radius);

    // How far the look draws past the picture on each side (left and top negative).
    static QRectF reach(const Look &look);
    // What the effect claims past the picture for a look: reach() of every resting look, and of
    // this one.
    static QRectF bounds(const Look &look);
    QRectF boundingRectFor(const QRectF &sourceRect) const override;

signals:
    // A lean layer let its pictures go: its source's own pictures may go too.
    void rested();
    // Where a part repainted through repaintPart() shows, in the source's coordinates: what the
    // view must paint again.
    void partChanged(const QRectF &shown);

protected:
    void draw(QPainter *painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    void flatten();
    void drawFlat(QPainter *painter, QPointF at);

    struct Made {
        QImage image;
        QPointF at; // logical offset of its top-left corner from the source's
    };

    void dropIntermediates();
    // Drops what a lean layer keeps, without counting as a rest.
    void letGo();
    QImage renderSource(const QPainter &painter, qreal dpr, QPoint *offset);
    // Takes the parts repainted since the last paint into the picture, the flat picture and the
    // device copy, from a rendering of those parts alone; false when what is kept cannot take
    // them (another look, ratio or place, a shape that changed): the picture is made whole anew.
    bool takeParts(QPainter *painter, qreal dpr, QPoint offset);
    // Qt's copy of the source drawn afresh (it keeps one until a child of the source updates, and
    // gives it for drawSource() too).
    QPixmap freshSource(QPoint *offset);

    Look m_look;
    bool m_lean = false;
    qint64 m_sourceKey = 0;
    QGraphicsItem *m_sourceItem = nullptr;
    // Parts repainted since the last paint (source coordinates; null: none).
    QRectF m_parts;
    // Qt's copy of the source that predates the parts taken since (its cacheKey; -1: none): while
    // Qt hands it out, the source has not changed otherwise.
    qint64 m_behindKey = -1;
    qint64 m_qtKey = -1; // the last copy Qt handed out
    bool m_takesParts = false; // has taken parts: keeps its flat picture for the next
    QPoint m_pictureOffset;    // where the picture's top-left corner lies in the source (logical)
    qreal m_pictureDpr = 0;
    QSize m_picturePixels;
    int m_partBuilds = 0;
    qreal m_renderedFor = 0; // the pixel ratio the source was last made to render afresh for
    // Whether the picture and the shadows were made for the source and look they record; a lean
    // layer keeps that knowledge after it lets their images go.
    bool m_pictureMade = false;
    bool m_shadowsMade = false;
    bool m_dropped = false; // a lean layer let the picture and shadows go
    QImage m_picture;
    QRectF m_opaque;   // of the picture, from its top-left corner (logical)
    QPointF m_drawnAt; // where the last paint put that corner
    Look m_pictureLook;
    Made m_contact;
    Made m_state;
    DS::ElevationStyle m_shadowLook;
    quint64 m_shadowShape = 0; // the shape of the picture the shadows were made from
    quint64 m_drawing = 0;     // and the last picture's whole drawing
    bool m_steadyShape = false; // drawn anew at least once in the same shape: keeps its shadows
    bool m_ticking = false;
    QImage m_flat; // shadows and picture in one
    QPointF m_flatAt;
    int m_flatBuilds = -1;
    int m_pictureBuilds = 0;
    int m_shadowBuilds = 0;
    int m_shadowChanges = 0;
    quint64 m_revision = 0;

    // The flat picture as the last frame placed it on the device, and that placement (flat
    // logical coordinates → device pixels); m_device is made once a placement repeats.
    QTransform m_lastPlacement;
    int m_lastFlat = -1;
    int m_repeats = 0; // frames running drawn where the one before them was
    quint64 m_repeatFrame = 0; // the paint last counted in m_repeats, if one was open
    QImage m_device;
    QTransform m_devicePlacement;
    QPoint m_deviceAt;
    int m_deviceFlat = -1;
    int m_deviceBuilds = 0;
    QTimer m_rest; // a lean layer's pictures go when it fires
    int m_paintsSinceRest = 0;
    quint64 m_countedFrame = 0;
    static inline quint64 s_frame = 0; // main thread
    static inline bool s_open = false;
    static inline std::vector<QPointer<LayerPictureEffect>> s_held; // to let go after the paint
    static inline qint64 s_heldBytes = 0;
    // What the pictures a paint holds for its parts may take: a first paint of a whole board would
    // otherwise hold every item's at once.
    static constexpr qint64 heldBytesCap = 16 << 20;
    quint64 m_heldFrame = 0; // the paint its picture was made in, while it keeps it for that paint
    QPointF m_heldAt;
};

} // namespace plinket
