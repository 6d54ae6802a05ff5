#pragma once

// One cached picture of a part of a view: rendered at the painter's pixel scale when its key or
// that scale changes, and otherwise only copied. The key names everything the picture shows.

#include "DesignElevation.h" // pixelScale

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
            m_image = QImage(QSize(int(std::ceil(rect.width() * scale)), int(std::ceil(rect.height() * scale)))
                                 .expandedTo(QSize(1, 1)),
                             QImage::Format_ARGB32_Premultiplied);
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
};

} // namespace plinket
