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
#include <vector>

class QPainter;

namespace plinket {

class StillItems {
public:
    // A painter open on a part of the picture, clipped to `area` (view pixels), which it maps to
    // the picture.
    struct Opened {
        QPainter *painter = nullptr;
        QRegion area;
    };
    // Draws the items over each part's area onto its painter: the parts of one fill, which an item
    // is best drawn into in one go.
    using Layers = std::function<void(const std::vector<Opened> &parts)>;

    void invalidate();
    void invalidate(const QRect &viewArea);
    // A change inside an item's outline (a card's digits) leaves opaque() as it was.
    void invalidateKeepingOpaque(const QRect &viewArea);
    // Before painting `exposed` (view pixels): fills the picture of `area` (view pixels) at pixel
    // ratio `dpr` where it is stale there. Another area or ratio starts the picture afresh.
    void prepare(const QRegion &exposed, const QRect &area, qreal dpr, const Layers &layers);
    // The same fill left to the caller: opens `painter` on the picture, clipped to what it must
    // draw there (returned, cleared and counted valid); nothing is opened when that is empty. Lets
    // one pass over the items fill several pictures. Only for a picture that does not give back,
    // which is one column.
    QRegion begin(QPainter &painter, const QRegion &exposed, const QRect &area, qreal dpr);
    // Draws the picture over `exposed` onto a painter; `base` maps view pixels to its device's
    // logical pixels.
    void draw(QPainter &painter, const QRegion &exposed, const QTransform &base = {}) const;
    // Lets the picture go (the view left the desktop).
    void drop();
    // Gives the system back the memory of what was filled since the last call and lies wholly
    // within opaque(): there the screen already shows the items, and a change of the window behind
    // repaints nothing. The picture is kept in columns whose rows are a whole fraction of a page,
    // so that a page holds a few rows of one column (where the pixel ratio lets a column's edge
    // fall on a view pixel; else its rows start on pages, and a page holds a stretch of one row);
    // a paint that needs such a part again draws the items there anew, as for any stale part.
    // What lies in `keep` (view pixels) stays: it is drawn again soon anyway.
    void letGoHidden(const QRegion &keep = {});
    // Whether the picture is laid out for that: the view's picture of all its items, not the small
    // ones around its ticking cards.
    void setGivesBack(bool givesBack) { m_givesBack = givesBack; }
    bool filledSinceLetGo() const { return !m_filledSince.isEmpty(); }
    // What was given back and is still right on the screen that showed it (view pixels): nothing
    // changed there since. A paint of that screen leaves it as it is.
    const QRegion &givenBack() const { return m_givenBack; }
    // The screen holds nothing of it any more (a new backing store, a paint elsewhere).
    void forgetGivenBack() { m_givenBack = QRegion(); }
    // The items drawn with the room light's tint `from` turned into the same drawn with `to`: every
    // colour in the picture is an item's colour times the tint or black (the shadows), so each
    // channel is scaled by to / from. Only where it is filled; what was given back stays given
    // back. False, and nothing changed, when a channel of `from` is 0.
    bool retint(const QColor &from, const QColor &to);
    // The same scaling over `pixels` of `image` (premultiplied 32-bit), for pixels kept elsewhere
    // (the screen). False, and nothing changed, when a channel of `from` is 0 or the image is of
    // another format.
    static bool retint(QImage &image, const QRect &pixels, const QColor &from, const QColor &to);
    // The bytes of the picture the system holds (all of them where it cannot tell).
    qint64 residentBytes() const;

    const QRegion &valid() const { return m_valid; }
    // Where the picture is filled and wholly opaque (view pixels), in cells of `opaqueCell` view
    // pixels: what the items hide of the window behind them. Known where prepare() filled it.
    const QRegion &opaque() const { return m_opaque; }
    static constexpr int opaqueCell = 8;
    // How many fills the picture took (each draws the items over some area).
    int fills() const { return m_fills; }
    qint64 bytes() const;
    // The width of the columns (device pixels) a picture that gives back is kept in.
    static constexpr int stripPixels = 256;

private:
    // A column of the picture, from device column `x`.
    struct Strip {
        QImage image;
        int x = 0;
    };
    // Where the picture is stale within `exposed`: made valid, cleared from opaque() and counted;
    // lays the picture out afresh for another size or ratio.
    QRegion stale(const QRegion &exposed, const QRect &area, qreal dpr);
    // Opens `painter` on `strip` in view pixels, clipped to `part`, which it clears.
    void open(QPainter &painter, Strip &strip, const QRegion &part) const;
    // The view pixels `strip` covers.
    QRect stripView(const Strip &strip) const;
    void findOpaque(const QRegion &filled);

    std::vector<Strip> m_strips;
    QSize m_pixels; // of the whole picture
    qreal m_dpr = 1;

    QPoint m_origin; // of the picture, in view pixels
    QRegion m_valid;
    QRegion m_opaque;
    QRegion m_filledSince; // view pixels filled since the last letGoHidden()
    bool m_givesBack = false;
    QRegion m_givenBack;
    int m_fills = 0;
};

} // namespace plinket
