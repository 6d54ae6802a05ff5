#pragma once

// While an item is held, the board beneath it (the backdrop and every layer below the held one) kept
// as one picture in the view's device pixels. A drag frame then copies that picture over the damaged
// area and draws only the held item and whatever lies above it, instead of the backdrop and every
// overlapping layer (and their wide shadows) again.
//
// The picture is filled lazily, only where a paint needs it, so picking an item up costs no more
// than a normal frame. It goes stale, and is filled again where needed, when:
// - the view says so (invalidate(): new inputs, a new transform, a backdrop change);
// - anything beneath the held item moves, turns, fades, shows or hides a mark, or its layer's
//   picture asks to be drawn again (a ticking countdown, a changed look): a signature of those
//   states is compared on every paint;
// - a paint asks for an area the held item's own motion does not explain, or comes while the held
//   item stands still: that area is drawn anew;
// - and, for what changes beneath without telling (a view that redraws itself under the moving
//   item), one band of the held item's area is drawn afresh per frame, so that it shows within
//   a few frames.
// It is dropped as soon as no item is held. Main thread.

#include <QImage>
#include <QRegion>
#include <QSet>
#include <QTransform>

#include <functional>
#include <vector>

class QGraphicsItem;
class QPainter;

namespace plinket {

class HeldUnderlay {
public:
    // Draws onto `painter` (no world transform) the view's backdrop.
    using Backdrop = std::function<void(QPainter &painter)>;
    // Draws onto `painter` (clipped to the area being filled, no world transform) `items`
    // (top-level items, bottom first) under the view's transform.
    using Layers = std::function<void(QPainter &painter, const std::vector<QGraphicsItem *> &items)>;

    // The height of the band of the held item's area drawn afresh per frame while it moves, in
    // view pixels (each band reaches a quarter of that further up and down).
    static constexpr int refreshBand = 16;

    // Off: every paint draws the whole board, and leaves the picture as it is (tests compare the
    // two in the middle of a drag).
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    // The layers beneath, everywhere or in an area in view pixels, must be drawn afresh.
    void invalidate();
    void invalidate(const QRect &viewArea);
    // The backdrop changed (a null area: everywhere); the layers over it are drawn afresh there too.
    void invalidateBackdrop(const QRect &viewArea = {});

    // Before painting `exposed` (view pixels) of a view of `size` at pixel ratio `dpr`, whose
    // transform maps the scene to view pixels: `held` is the held top-level item (null: none) and
    // `below` the top-level items beneath it, bottom first. Fills the picture where this paint needs
    // it and answers whether the paint uses it; when it does not, the picture is dropped. The
    // backdrop is kept whole apart from the layers: painting it costs nearly as much for a strip as
    // for the whole view.
    bool prepare(QGraphicsItem *held, const std::vector<QGraphicsItem *> &below, const QRegion &exposed, QSize size,
        qreal dpr, const QTransform &viewTransform, const Backdrop &backdrop, const Layers &layers);
    // Whether the last prepare() answered yes.
    bool isServing() const { return m_serving; }
    // Copies the picture over `exposed` (view pixels) onto a painter; `base` maps view pixels to
    // its device's logical pixels (a whole-pixel move keeps the copy unfiltered).
    void draw(QPainter &painter, const QRegion &exposed, const QTransform &base = {}) const;
    // Whether a top-level item is part of the picture, so is not drawn again over it.
    bool covers(const QGraphicsItem *topLevel) const { return m_serving && m_covered.contains(topLevel); }

    // The area (view pixels) filled so far since the picture was last made whole anew.
    const QRegion &valid() const { return m_valid; }
    // How many fills the picture took (each one draws the layers in some area), and how many times
    // the backdrop was painted for it.
    int fills() const { return m_fills; }
    int backdropFills() const { return m_backdropFills; }

    // What an item and its children paint, effects included, in scene coordinates.
    static QRectF painted(const QGraphicsItem *item);
    // Copies `area` (view pixels) of a picture in device pixels, in the painter's composition mode;
    // `base` maps view pixels to the painter's device's logical pixels.
    static void copy(QPainter &painter, const QImage &image, const QRegion &area, const QTransform &base = {});

private:
    void drop();
    static quint64 signature(const QGraphicsItem *held, const std::vector<QGraphicsItem *> &below);

    bool m_enabled = true;
    bool m_serving = false;
    QImage m_image;
    QRegion m_valid;
    QImage m_backdrop;
    QRegion m_backdropValid;
    quint64 m_signature = 0;
    QSet<const QGraphicsItem *> m_covered;
    QRect m_heldArea; // the held item's painted area at the last paint, in view pixels
    quint64 m_heldLook = 0; // and a fingerprint of its placement and picture
    int m_refresh = 0; // the band of it drawn afresh last
    int m_fills = 0;
    int m_backdropFills = 0;
};

} // namespace plinket
