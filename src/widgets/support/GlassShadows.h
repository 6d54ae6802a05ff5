#pragma once

// The shadows of glass that sits deep inside a screen's layout. A piece of glass casts a soft
// shadow well past its widget, and every widget between it and the screen cuts what it paints at
// its own edges: a button's shadow would end on the straight edge of the row that holds it. So a
// host (a card, a page's column) lays one layer over all its children; a piece of glass under it
// draws only the part of its shadow that lies under its own shape, and the layer draws the rest,
// round every piece it knows and uncut up to the host's edges.
//
// A piece under a widget that wears a graphics effect (a fade, a slide) is drawn into that
// widget's picture, which the layer cannot reach: it draws its whole shadow itself, as before, until
// the effect goes. The layer takes no input and stays above the host's other children. Main thread.

#include "widgets/support/HostLayer.h"

#include <QHash>
#include <QPainterPath>
#include <QPointer>

#include <functional>

namespace plinket {

class GlassShadows final : public HostLayer {
    Q_OBJECT
public:
    // A piece's glass now: its shape in the piece's own coordinates and how opaque it is drawn.
    struct Glass {
        QPainterPath shape;
        qreal opacity = 1;
    };
    using Caster = std::function<Glass()>;

    // Lies over the whole of `host`, which owns it.
    explicit GlassShadows(QWidget *host);

    // The layer that draws the shadow of `piece`: the nearest host's above it, unless a widget on
    // the way wears a graphics effect; null when none.
    static GlassShadows *of(const QWidget *piece);

    // Called by a piece of glass each time it paints: the layer learns how to ask for its glass
    // and, when its shadow moved, changed or came, repaints where it was and where it is.
    void cast(QWidget *piece, Caster glass);

    // Where the shadow of `piece` is drawn now, in the layer's coordinates (empty when not).
    QRectF footprint(const QWidget *piece) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        QPointer<QWidget> piece;
        Caster glass;
        QRectF painted;
    };
    // The piece's glass in the layer's coordinates; an empty shape when it casts nothing here.
    Glass placed(const Entry &entry) const;
    QRectF reachOf(const Glass &glass) const;
    void repaintAround(Entry &entry);

    QHash<const QWidget *, Entry> m_entries;
};

} // namespace plinket
