#pragma once

// Where ink may land on an item: anywhere on most kinds, and only on the opaque part of a
// die-cut sticker, read from a small alpha mask of its picture (at most 256 columns), made once
// per picture and kept. A picture not loaded yet takes ink anywhere; its mask is tried again on
// the next stroke. Main thread.

#include "core/board/BoardItem.h"

#include <QHash>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <vector>

namespace plinket {

class BoardImageStore;

class InkSurfaces {
public:
    struct Silhouette {
        int width = 0;  // at most 256
        int height = 0; // at least 1
        std::vector<std::uint8_t> alpha; // width × height, top row first
    };

    // `images` may be null: no sticker then has a mask.
    explicit InkSurfaces(const BoardImageStore *images) : m_images(images) {}

    // Whether ink may land on `item` at `local`, a point of the item's own unrotated, unscaled
    // frame with its origin at the top-left corner.
    bool isOn(const BoardItem &item, QPointF local);
    // The mask of a picture, made now when it can be; null while the picture is not loaded. The
    // kept mask itself is lent, never copied: a long stroke asks for it at every step.
    std::shared_ptr<const Silhouette> silhouette(const QUuid &mediaId);
    // A picture's mask, as silhouette() makes it.
    static Silhouette maskOf(const QImage &picture);

private:
    const BoardImageStore *m_images;
    QHash<QUuid, std::shared_ptr<const Silhouette>> m_silhouettes;
};

} // namespace plinket
