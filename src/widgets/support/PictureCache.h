#pragma once

// One cached picture of a part of a view: rendered at the painter's pixel scale when its key or
// that scale changes, and otherwise only copied. The key names everything the picture shows.

#include "design/DesignElevation.h" // pixelScale

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <cmath>
#include <optional>

namespace plinket {

template <class Key>
class PictureCache {
public:
    // The picture of `key` covering `rect` (logical pixels of the painter's coordinates); `render`
    // paints it in those same coordinates when it must be made again.
    template <class Render>
    const QImage &picture(const Key &key, const QRectF &rect, qreal scale, Render &&render)
    {
        if (!(m_key && *m_key == key && m_scale == scale && m_rect == rect)) {
            // The buffer is kept when its size fits: a new large image costs fresh pages every time.
            const QSize pixels = QSize(int(std::ceil(rect.width() * scale)), int(std::ceil(rect.height() * scale)))
                                     .expandedTo(QSize(1, 1));
            if (m_image.size() != pixels)
                m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_image.setDevicePixelRatio(scale);
            m_image.fill(Qt::transparent);
            QPainter p(&m_image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.translate(-rect.topLeft());
            render(p);
            p.end();
            m_key = key;
            m_scale = scale;
            m_rect = rect;
            ++m_renders;
        }
        return m_image;
    }

    // Draws the picture of `key`, making it first when needed, at the painter's pixel scale.
    template <class Render>
    void draw(QPainter &painter, const Key &key, const QRectF &rect, Render &&render)
    {
        const QImage &image = picture(key, rect, DS::pixelScale(painter), std::forward<Render>(render));
        painter.drawImage(rect.topLeft(), image);
    }

    // The key of the picture held, if any.
    const std::optional<Key> &key() const { return m_key; }

    // Makes the held picture that of `key` by painting only `region` again (clipped; the region
    // is cleared first). For a change known to stay inside the region; the picture must be held
    // at `rect` and `scale`.
    template <class Render>
    void patch(const Key &key, const QRectF &region, const QRectF &rect, qreal scale, Render &&render)
    {
        if (!(m_key && m_scale == scale && m_rect == rect) || m_image.isNull()) {
            picture(key, rect, scale, std::forward<Render>(render));
            return;
        }
        QPainter p(&m_image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(-rect.topLeft());
        // Whole device pixels, so that no edge pixel is blended twice.
        const QRectF local = region.translated(-rect.topLeft());
        const QRectF device = QRectF(local.topLeft() * scale, local.size() * scale).toAlignedRect();
        const QRectF clip = QRectF(device.topLeft() / scale, device.size() / scale).translated(rect.topLeft());
        p.setClipRect(clip);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(clip, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        render(p);
        p.end();
        m_key = key;
        ++m_patches;
    }
    // Patches made so far.
    int patches() const { return m_patches; }

    // Whether the picture of `key` at that rectangle and scale is already made.
    bool holds(const Key &key, const QRectF &rect, qreal scale) const
    {
        return m_key && *m_key == key && m_scale == scale && m_rect == rect;
    }

    void clear()
    {
        m_key.reset();
        m_image = QImage();
    }
    // Pictures made so far.
    int renders() const { return m_renders; }

private:
    std::optional<Key> m_key;
    qreal m_scale = 0;
    QRectF m_rect;
    QImage m_image;
    int m_renders = 0;
    int m_patches = 0;
};

} // namespace plinket
