#include "support/TextSprites.h"

#include "DesignFonts.h"

#include <QHash>
#include <QPainter>

#include <cmath>

namespace plinket::TextSprites {

namespace {

struct Key {
    QString text;
    QString font;
    QRgb color;
    qreal tracking;
    qreal lineSpacing;
    int maxLines;
    int alignment;
    qreal width;
    qreal scale;

    bool operator==(const Key &) const = default;
};

size_t qHash(const Key &k, size_t seed = 0) noexcept
{
    return qHashMulti(seed, k.text, k.font, k.color, k.tracking, k.lineSpacing, k.maxLines, k.alignment,
                      std::isfinite(k.width) ? k.width : -1.0, k.scale);
}

// Enough for every view on a board and a minute's worth of changing digits; cleared when full.
constexpr int capacity = 768;
int made = 0;

QHash<Key, TextSprite> &cache()
{
    static QHash<Key, TextSprite> sprites;
    return sprites;
}

} // namespace

const TextSprite &sprite(const QString &text, const DS::TextStyle &style, qreal pixelScale, qreal width)
{
    const Key key{text,           style.font.key(),   style.color.rgba(),        style.tracking, style.lineSpacing,
                  style.maxLines, int(style.alignment), std::isfinite(width) ? width : -1.0, pixelScale};
    auto &sprites = cache();
    if (const auto found = sprites.constFind(key); found != sprites.constEnd())
        return *found;
    if (sprites.size() >= capacity)
        sprites.clear();
    ++made;

    TextSprite sprite;
    sprite.layout = DS::layoutText(text, style, width);
    // Room for swashes and accents that reach past the advance box.
    const qreal pad = std::ceil(DS::logicalSize(style.font) * 0.3) + 1;
    sprite.margin = QPointF(pad, pad);
    // Within the width asked for (where the style's alignment places the lines), else within the
    // widest line, which lays the text out again exactly as measured.
    sprite.boxWidth = std::isfinite(width) ? width : sprite.layout.size.width() + 0.01;
    const QSizeF logical = QSizeF(sprite.boxWidth, sprite.layout.size.height()) + QSizeF(2 * pad, 2 * pad);
    const QSize pixels(int(std::ceil(logical.width() * pixelScale)), int(std::ceil(logical.height() * pixelScale)));
    sprite.image = QImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    sprite.image.setDevicePixelRatio(pixelScale);
    sprite.image.fill(Qt::transparent);
    if (!text.isEmpty()) {
        QPainter p(&sprite.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        DS::drawText(p, QRectF(sprite.margin, QSizeF(sprite.boxWidth, sprite.layout.size.height())), text, style);
    }
    return *sprites.insert(key, std::move(sprite));
}

void draw(QPainter &painter, const TextSprite &sprite, QPointF topLeft)
{
    painter.drawImage(topLeft - sprite.margin, sprite.image);
}

int madeCount() { return made; }

} // namespace plinket::TextSprites
