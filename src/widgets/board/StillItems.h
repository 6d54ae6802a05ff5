#pragma once

// On the desktop nobody handles the items while the window behind them moves (a breathing
// curtain, a pane's new photograph, the frame's light through the day): the items are kept as one
// picture in the view's device pixels, clear between them, so that a frame of the window copies
// that picture over it instead of drawing every item again. Each item is composed over what lies
// beneath it (source-over), so the items drawn onto clear pixels first and then over the window
// give the picture they give drawn straight onto it, within a level of rounding.
//
// The picture is filled lazily, where a paint needs it, and goes stale where the view says the
// items changed (the scene reports every item's update) or everywhere (a new size or transform).
// It covers the whole view, or a part of it (what lies below or above a ticking card).
// Main thread.

#include <QImage>
#include <QRegion>
#include <QTransform>

#include <functional>

class QPainter;

namespace plinket {

class StillItems {
public:
    // Draws the items over `area` (view pixels) onto `painter`, which is clipped to it and maps
    // view pixels to the picture.
    using Layers = std::function<void(QPainter &painter, const QRegion &area)>;

    void invalidate();
    void invalidate(const QRect &viewArea);
    // Before painting `exposed` (view pixels): fills the picture of `area` (view pixels) at pixel
    // ratio `dpr` where it is stale there. Another area or ratio starts the picture afresh.
    void prepare(const QRegion &exposed, const QRect &area, qreal dpr, const Layers &layers);
    // The same fill left to the caller: opens `painter` on the picture, clipped to what it must
    // draw there (returned, cleared and counted valid); nothing is opened when that is empty. Lets
    // one pass over the items fill several pictures.
    QRegion begin(QPainter &painter, const QRegion &exposed, const QRect &area, qreal dpr);
    // Draws the picture over `exposed` onto a painter; `base` maps view pixels to its device's
    // logical pixels.
    void draw(QPainter &painter, const QRegion &exposed, const QTransform &base = {}) const;
    // Lets the picture go (the view left the desktop).
    void drop();
    // Gives the system back the memory of what was filled since the last call and lies wholly
    // within opaque(): there the screen already shows the items, and a change of the window behind
    // repaints nothing. The picture's rows start on pages, so that a page holds a stretch of one
    // row; a paint that needs such a stretch again draws the items there anew, as for any stale
    // part. What lies in `keep` (view pixels) stays: it is drawn again soon anyway.
    void letGoHidden(const QRegion &keep = {});
    // Whether the picture is laid out for that (rows padded to whole pages): the view's picture of
    // all its items, not the small ones around its ticking cards.
    void setGivesBack(bool givesBack) { m_givesBack = givesBack; }
    bool filledSinceLetGo() const { return !m_filledSince.isEmpty(); }
    // What was given back and is still right on the screen that showed it (view pixels): nothing
    // changed there since. A paint of that screen leaves it as it is.
    const QRegion &givenBack() const { return m_givenBack; }
    // The screen holds nothing of it any more (a new backing store, a paint elsewhere).
    void forgetGivenBack() { m_givenBack = QRegion(); }
    // The bytes of the picture the system holds (all of them where it cannot tell).
    qint64 residentBytes() const;

    const QRegion &valid() const { return m_valid; }
    // Where the picture is filled and wholly opaque (view pixels), in cells of `opaqueCell` view
    // pixels: what the items hide of the window behind them. Known where prepare() filled it.
    const QRegion &opaque() const { return m_opaque; }
    static constexpr int opaqueCell = 8;
    // How many fills the picture took (each draws the items over some area).
    int fills() const { return m_fills; }
    qint64 bytes() const { return m_image.sizeInBytes(); }

private:
    QImage m_image;
    void findOpaque(const QRegion &filled);

    QPoint m_origin; // of the picture, in view pixels
    QRegion m_valid;
    QRegion m_opaque;
    QRegion m_filledSince; // view pixels filled since the last letGoHidden()
    bool m_givesBack = false;
    QRegion m_givenBack;
    int m_fills = 0;
};

} // namespace plinket
