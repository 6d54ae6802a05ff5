#include "widgets/board/HeldUnderlay.h"

#include "widgets/board/ItemLayer.h"
#include "widgets/support/LayerPicture.h"
#include "widgets/items/ItemChrome.h"

#include <QGraphicsEffect>
#include <QGraphicsItem>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace plinket {

namespace {

// FNV-1a over raw bytes: a cheap fingerprint, compared only with itself.
struct Fingerprint {
    quint64 value = 1469598103934665603ull;
    template <typename T> void add(const T &v)
    {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        for (unsigned char b : bytes) {
            value ^= b;
            value *= 1099511628211ull;
        }
    }
    void add(const QTransform &t)
    {
        for (qreal v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()})
            add(v);
    }
};

// Where an item is and how it shows, without its drawing.
void addPlacement(Fingerprint &f, const QGraphicsItem *item)
{
    f.add(item);
    f.add(item->isVisible());
    f.add(item->effectiveOpacity());
    f.add(item->zValue());
    f.add(item->sceneTransform());
}

// An item and its children, down to those whose drawing an effect keeps (its revision tells).
void addSubtree(Fingerprint &f, const QGraphicsItem *item)
{
    addPlacement(f, item);
    for (const QGraphicsItem *child : item->childItems())
        if (child->graphicsEffect())
            addPlacement(f, child);
        else
            addSubtree(f, child);
}

// How far past the held item's area a fill reaches, in view pixels.
constexpr int ahead = 64;

} // namespace

void HeldUnderlay::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

void HeldUnderlay::invalidate()
{
    m_valid = QRegion();
}

void HeldUnderlay::invalidate(const QRect &viewArea)
{
    m_valid -= viewArea;
}

void HeldUnderlay::invalidateBackdrop(const QRect &viewArea)
{
    if (viewArea.isNull()) {
        m_backdropValid = QRegion();
        m_valid = QRegion();
    } else {
        m_backdropValid -= viewArea;
        m_valid -= viewArea;
    }
}

void HeldUnderlay::drop()
{
    m_serving = false;
    m_image = QImage();
    m_valid = QRegion();
    m_backdrop = QImage();
    m_backdropValid = QRegion();
    m_covered.clear();
    m_heldArea = QRect();
    m_heldLook = 0;
}

QRectF HeldUnderlay::painted(const QGraphicsItem *item)
{
    if (!item->isVisible())
        return {};
    const QGraphicsEffect *effect = item->graphicsEffect();
    QRectF rect = item->mapRectToScene(effect && effect->isEnabled() ? effect->boundingRect() : item->boundingRect());
    for (const QGraphicsItem *child : item->childItems())
        rect |= painted(child);
    return rect;
}

quint64 HeldUnderlay::signature(const QGraphicsItem *held, const std::vector<QGraphicsItem *> &below)
{
    Fingerprint f;
    f.add(held);
    f.add(held->zValue());
    for (QGraphicsItem *item : below) {
        addSubtree(f, item);
        if (auto *layer = dynamic_cast<ItemLayer *>(item)) {
            // What its picture draws, and the chrome that fades and lands by repainting itself.
            f.add(layer->picture()->revision());
            ItemChrome &chrome = layer->chrome();
            for (AnimatedValue *v : {&chrome.halo().visibility(), &chrome.wax().presence(), &chrome.wax().label(),
                     &chrome.arrival().landing(), &chrome.arrival().developing()})
                f.add(v->value());
        }
    }
    return f.value;
}

bool HeldUnderlay::prepare(QGraphicsItem *held, const std::vector<QGraphicsItem *> &below, const QRegion &exposed,
    QSize size, qreal dpr, const QTransform &viewTransform, const Backdrop &backdrop, const Layers &layers)
{
    if (!m_enabled) {
        m_serving = false;
        return false;
    }
    if (!held || size.isEmpty() || dpr <= 0) {
        drop();
        return false;
    }
    const QSize pixels = (QSizeF(size) * dpr).toSize();
    if (m_image.size() != pixels || m_image.devicePixelRatio() != dpr) {
        m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(dpr);
        m_valid = QRegion();
        m_backdrop = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_backdrop.setDevicePixelRatio(dpr);
        m_backdropValid = QRegion();
    }
    const quint64 sign = signature(held, below);
    if (sign != m_signature) {
        m_signature = sign;
        m_valid = QRegion();
        m_covered.clear();
        for (const QGraphicsItem *item : below)
            m_covered.insert(item);
    }

    // A drag frame repaints where the held item was and is (Qt grows each rectangle by two pixels
    // for antialiasing). A paint of anything else, or any paint while the held item stands still,
    // means something changed beneath it: that area is drawn afresh.
    const QRect heldNow = viewTransform.mapRect(painted(held)).toAlignedRect().adjusted(-3, -3, 3, 3);
    Fingerprint heldLook;
    addSubtree(heldLook, held);
    if (const auto *layer = dynamic_cast<const ItemLayer *>(held))
        heldLook.add(layer->picture()->revision());
    const bool moved = heldLook.value != m_heldLook;
    if (!moved || !m_heldArea.united(heldNow).contains(exposed.boundingRect()))
        m_valid -= exposed;
    m_heldArea = heldNow;
    m_heldLook = heldLook.value;
    if (moved && !m_valid.isEmpty()) {
        // What changes beneath the moving item without telling (a view that redraws itself under
        // it) is caught within a few frames: one band of its area is drawn afresh per frame.
        const int bands = std::max(1, (heldNow.height() + refreshBand - 1) / refreshBand);
        m_refresh = (m_refresh + 1) % bands;
        // Bands overlap, so that vertical motion leaves no row out of the round.
        m_valid -= QRect(heldNow.left(), heldNow.top() + m_refresh * refreshBand - refreshBand / 4, heldNow.width(),
            refreshBand + refreshBand / 2);
    }

    // Each fill draws every layer it touches however thin the area: one that is needed reaches
    // ahead of the held item, so that the next frames of a drag find it done.
    const QRect view(QPoint(0, 0), size);
    QRegion need = (exposed & view) - m_valid;
    if (moved && !need.isEmpty())
        need = ((exposed | heldNow.adjusted(-ahead, -ahead, ahead, ahead)) & view) - m_valid;
    if (!need.isEmpty()) {
        const QRectF needed = viewTransform.inverted().mapRect(QRectF(need.boundingRect()));
        std::vector<QGraphicsItem *> items;
        for (QGraphicsItem *item : below)
            if (painted(item).intersects(needed))
                items.push_back(item);
        const QRegion stale = need - m_backdropValid;
        if (!stale.isEmpty()) {
            // Whole the first time (its cost hardly depends on the area), then only where it
            // changed (a curtain breathing).
            const QRect area = m_backdropValid.isEmpty() ? view : stale.boundingRect();
            QPainter painter(&m_backdrop);
            painter.setClipRect(area);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(area, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            backdrop(painter);
            m_backdropValid += area;
            ++m_backdropFills;
        }
        QPainter painter(&m_image);
        painter.setClipRegion(need);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        copy(painter, m_backdrop, need);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        layers(painter, items);
        painter.end();
        m_valid += need;
        ++m_fills;
    }
    m_serving = true;
    return true;
}

void HeldUnderlay::copy(QPainter &painter, const QImage &image, const QRegion &area, const QTransform &base)
{
    const qreal dpr = image.devicePixelRatio();
    painter.save();
    // Pixels one to one: the raster engine copies them unfiltered, on this thread. With smooth
    // transforms asked for it takes its generic path even then, span by span and through its
    // thread pool, at half as much again of the CPU.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr) * base);
    for (const QRect &r : area) {
        const QRect source(r.topLeft() * dpr, r.size() * dpr);
        // Clipped to this rectangle alone, the engine blits it in one piece, not span by span
        // against the paint's whole region.
        painter.save();
        painter.setClipRect(source, Qt::IntersectClip);
        // Both rectangles in device pixels: drawn one to one whatever the image's pixel ratio.
        painter.drawImage(QRectF(source), image, QRectF(source));
        painter.restore();
    }
    painter.restore();
}

void HeldUnderlay::draw(QPainter &painter, const QRegion &exposed, const QTransform &base) const
{
    if (m_serving)
        copy(painter, m_image, exposed, base);
}

} // namespace plinket
