#include "widgets/support/TextSprites.h"

#include "design/DesignFonts.h"

#include <QHash>
#include <QPainter>

#include <cmath>
#include <unordered_map>
#include <vector>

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

struct KeyHash {
    size_t operator()(const Key &k) const noexcept { return qHash(k); }
};
using Generation = std::unordered_map<Key, TextSprite, KeyHash>;

// Enough for every view on a board and a minute's worth of changing digits. Two generations: a
// full one is retired (kept, its nodes unmoved) and dropped only when the next one fills, so a
// reference handed out stays valid for at least `capacity` more new sprites.
constexpr std::size_t capacity = 768;
int made = 0;

struct Cache {
    Generation current;
    Generation retired;
};

Cache &cache()
{
    static Cache c;
    return c;
}

// A font's key is written out anew at each call, which costs a tick's roll more than the rest of
// its lookup: the few fonts the views use keep theirs.
QString fontKey(const QFont &font)
{
    static std::vector<std::pair<QFont, QString>> keys;
    for (const auto &[known, key] : keys)
        if (known == font)
            return key;
    if (keys.size() >= 32)
        keys.erase(keys.begin());
    return keys.emplace_back(font, font.key()).second;
}

} // namespace

const TextSprite &sprite(const QString &text, const DS::TextStyle &style, qreal pixelScale, qreal width)
{
    const Key key{text, fontKey(style.font), style.color.rgba(), style.tracking, style.lineSpacing,
                  style.maxLines, int(style.alignment), std::isfinite(width) ? width : -1.0, pixelScale};
    Cache &c = cache();
    if (const auto found = c.current.find(key); found != c.current.end())
        return found->second;
    if (const auto found = c.retired.find(key); found != c.retired.end())
        return found->second;
    if (c.current.size() >= capacity) {
        c.retired = std::move(c.current);
        c.current = Generation();
    }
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
    return c.current.emplace(key, std::move(sprite)).first->second;
}

void draw(QPainter &painter, const TextSprite &sprite, QPointF topLeft)
{
    painter.drawImage(topLeft - sprite.margin, sprite.image);
}

int madeCount() { return made; }

} // namespace plinket::TextSprites
