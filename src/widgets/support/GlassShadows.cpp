/*
 * Paints, on one layer over a host, the part of each registered piece's shadow that lies outside
 * the glass. A piece calls cast() with a callback; the layer files it under the piece's pointer,
 * filters the piece's events and asks the callback for the current shape when it needs it. Both
 * invalidation and painting go through placed(), which decides whether a piece counts and moves
 * its shape into layer coordinates.
 */
#include "widgets/support/GlassShadows.h"

#include "design/Glass.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace plinket {

GlassShadows::GlassShadows(QWidget *host) : HostLayer(host)
{
    setObjectName(QStringLiteral("glassShadows"));
}

GlassShadows *GlassShadows::of(const QWidget *piece)
{
    // Starts at the parent, so an effect on the piece itself does not count.
    for (const QWidget *w = piece ? piece->parentWidget() : nullptr; w; w = w->parentWidget()) {
        // Looked for before the effect is tested: a host that wears an effect still offers its
        // layer, which is painted into the same picture.
        if (auto *layer = w->findChild<GlassShadows *>(QString(), Qt::FindDirectChildrenOnly))
            return layer;
        // The piece is painted into a picture of this widget: the layer's drawing would not follow it.
        if (w->graphicsEffect() || w->isWindow())
            return nullptr;
    }
    return nullptr;
}

GlassShadows::Glass GlassShadows::placed(const Entry &entry) const
{
    QWidget *piece = entry.piece.data();
    // The layer is looked up again each time, since a new parent or an effect on a widget between
    // can take the piece away after it was cast.
    if (!piece || !entry.glass || !piece->isVisibleTo(host()) || of(piece) != this)
        return {};
    Glass glass = entry.glass();
    if (glass.shape.isEmpty() || glass.opacity <= 0)
        return {};
    glass.shape.translate(QPointF(piece->mapTo(host(), QPoint(0, 0)) - pos()));
    return glass;
}

QRectF GlassShadows::reachOf(const Glass &glass) const
{
    if (glass.shape.isEmpty())
        return {};
    const qreal reach = std::ceil(DS::Glass::shadowReach) + 1;
    return glass.shape.boundingRect().adjusted(-reach, -reach, reach, reach);
}

void GlassShadows::repaintAround(Entry &entry)
{
    const QRectF now = reachOf(placed(entry));
    if (now == entry.painted)
        return;
    // When one rectangle is empty the union is the other, so a shadow that comes or goes is
    // repainted too.
    update((now | entry.painted).toAlignedRect());
    entry.painted = now;
}

void GlassShadows::cast(QWidget *piece, Caster glass)
{
    Entry &entry = m_entries[piece];
    // A new entry has a null piece, so the filter and the connection are made once, though cast()
    // runs at every paint.
    if (!entry.piece) {
        entry.piece = piece;
        piece->installEventFilter(this);
        // Gone with its shadow; the repaint waits for the next turn, as the piece may be going
        // with the whole host.
        connect(piece, &QObject::destroyed, this, [this, piece] {
            // The pointer serves only as a key here, as the widget is already being destroyed.
            const auto found = m_entries.find(piece);
            if (found == m_entries.end())
                return;
            const QRect was = found->painted.toAlignedRect();
            m_entries.erase(found);
            QMetaObject::invokeMethod(this, [this, was] { update(was); }, Qt::QueuedConnection);
        });
    }
    entry.glass = std::move(glass);
    repaintAround(entry);
}

QRectF GlassShadows::footprint(const QWidget *piece) const
{
    const auto found = m_entries.find(piece);
    return found == m_entries.end() ? QRectF() : reachOf(placed(*found));
}

bool GlassShadows::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == host())
        return HostLayer::eventFilter(watched, event);
    if (movesWidget(event))
        if (const auto found = m_entries.find(static_cast<QWidget *>(watched)); found != m_entries.end())
            repaintAround(*found);
    return false;
}

void GlassShadows::paintEvent(QPaintEvent *event)
{
    QList<Glass> shown;
    QPainterPath glass;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->piece) {
            it = m_entries.erase(it);
            continue;
        }
        Glass g = placed(*it);
        it->painted = reachOf(g);
        if (!g.shape.isEmpty()) {
            glass = glass.united(g.shape);
            if (it->painted.intersects(QRectF(event->rect())))
                shown << g;
        }
        ++it;
    }
    if (shown.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Under the glass each piece draws its own; round it, the layer draws every shadow.
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    // All the shapes are cut out together, so one piece's shadow does not fall on a neighbour's
    // glass.
    painter.setClipPath(outside.subtracted(glass));
    for (const Glass &g : shown) {
        // Set afresh for each piece, so one piece's fade does not carry over to the next.
        painter.setOpacity(g.opacity);
        DS::paintGlassShadow(painter, g.shape);
    }
}

} // namespace plinket
