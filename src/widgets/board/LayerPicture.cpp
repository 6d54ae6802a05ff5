/*
 * Draws an item's picture with a tint, a paper tooth and two shadows, keeping the results between
 * frames. draw() works in stages: the source pixmap becomes the coloured picture, the picture
 * gives the shadows, and all three are flattened into one image. Each stage is made again only
 * when what it depends on has changed, and build counters tell the last stage that an earlier one
 * ran. Lift and rise only move the finished image, so animating them rebuilds nothing.
 */
#include "board/LayerPicture.h"

#include "items/PaperEffectItems.h"
#include "support/ShaderLibrary.h"

#include <QPainter>

#include <cmath>
#include <vector>

namespace plinket {

namespace {

// One pass of a box blur of the given half width along rows (or columns), on 8-bit values.
void boxPass(std::vector<int> &data, int width, int height, int half, bool rows)
{
    // A half width of 0 is a window of one value, which would leave the data as it is.
    if (half <= 0)
        return;
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    std::vector<int> line(length);
    const int window = 2 * half + 1;
    for (int l = 0; l < lines; ++l) {
        // Sums are taken from a copy of the line, since the results overwrite the data while later
        // windows still need the old values.
        auto at = [&](int i) -> int & { return rows ? data[l * width + i] : data[i * width + l]; };
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        int sum = 0;
        for (int i = -half; i <= half; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = sum / window;
            const int out = i - half;
            const int in = i + half + 1;
            sum += (in < length ? line[in] : 0) - (out >= 0 ? line[out] : 0);
        }
    }
}

} // namespace

LayerPictureEffect::LayerPictureEffect(QObject *parent) : QGraphicsEffect(parent) {}

void LayerPictureEffect::setLook(const Look &look)
{
    if (look == m_look)
        return;
    m_look = look;
    update();
}

QImage LayerPictureEffect::tinted(QImage picture, const QColor &tint)
{
    // Opaque white would multiply each channel by 1, so the picture is handed back without a pass
    // over it.
    if (tint.rgba() == QColor(Qt::white).rgba())
        return picture;
    picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int r = tint.red(), g = tint.green(), b = tint.blue();
    for (int y = 0; y < picture.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = row[x];
            // Scaling down keeps each colour channel at or below the untouched alpha, as
            // premultiplied pixels require: red 200 under a tint of 128 gives 200 * 128 / 255 =
            // 100.
            row[x] = qRgba(qRed(c) * r / 255, qGreen(c) * g / 255, qBlue(c) * b / 255, qAlpha(c));
        }
    }
    return picture;
}

QImage LayerPictureEffect::shadowOf(const QImage &picture, const QColor &color, qreal radius)
{
    const qreal dpr = picture.devicePixelRatio();
    // Wide shadows are blurred at a lower resolution: the blur hides it, and it keeps them cheap.
    const qreal k = std::min<qreal>(dpr, radius > 0 ? 4.0 / radius : dpr);
    // Margin for the blur to spread into, in reduced pixels. Radius 16 at ratio 2 gives k = 0.25
    // and a pad of ceil(12) + 1 = 13, or 52 logical units.
    const int pad = int(std::ceil(3 * radius * k)) + 1;
    const QSize small((QSizeF(picture.size()) / dpr * k).toSize());
    if (small.isEmpty())
        return {};
    const QImage alpha = picture.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = small.width() + 2 * pad, h = small.height() + 2 * pad;
    std::vector<int> data(size_t(w) * h, 0);
    for (int y = 0; y < small.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(alpha.constScanLine(y));
        for (int x = 0; x < small.width(); ++x)
            data[size_t(y + pad) * w + x + pad] = qAlpha(row[x]);
    }
    // Three box passes each way come close to a Gaussian of σ = radius.
    const qreal sigma = radius * k;
    // Solves for the box width whose three passes add up to the wanted variance. For sigma 4 it is
    // (sqrt(65) - 1) / 2 = 3.53, rounded to 4: three passes then reach 12 pixels, inside the pad
    // of 13.
    const int half = int(std::lround((std::sqrt(12 * sigma * sigma / 3 + 1) - 1) / 2));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(data, w, h, half, true);
        boxPass(data, w, h, half, false);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const int a0 = color.alpha();
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The blurred coverage is weighted by the shadow's own alpha, and the colour is then
            // multiplied by the result because the format is premultiplied.
            const int a = data[size_t(y) * w + x] * a0 / 255;
            row[x] = qRgba(color.red() * a / 255, color.green() * a / 255, color.blue() * a / 255, a);
        }
    }
    // With k as the ratio, size divided by ratio is in logical units again. The pad travels with
    // the image as text, in the same units, for draw() to place it.
    out.setDevicePixelRatio(k);
    out.setText(QStringLiteral("pad"), QString::number(pad / k));
    return out;
}

QRectF LayerPictureEffect::boundingRectFor(const QRectF &rect) const
{
    // Room for the largest look (held), whatever the look now: a bounding rectangle that changed
    // with the state would make Qt draw the item's picture afresh.
    const DS::ElevationStyle held = DS::boardElevation(false, false, true);
    // Three radii cover the blur, the offset is added on all sides, and the top gets the lift as
    // well because draw() moves the image up.
    const qreal g = 3 * held.state.radius + std::abs(held.state.offset.y()) + 1;
    const qreal up = held.lift + 1;
    return rect.adjusted(-g, -g - up, g, g);
}

void LayerPictureEffect::draw(QPainter *painter)
{
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    // The key changes when Qt has made the source anew, which calls for both a new picture and new
    // shadows.
    const bool sourceChanged = source.cacheKey() != m_sourceKey;
    const bool colourChanged = m_look.tint != m_pictureLook.tint || m_look.toothSeed != m_pictureLook.toothSeed
        || m_look.toothAmount != m_pictureLook.toothAmount;
    if (sourceChanged || colourChanged || m_picture.isNull()) {
        QImage picture = source.toImage();
        if (ShaderLibrary::hasShaders() && m_look.toothAmount > 0)
            picture = PaperToothEffect::toothed(picture, QPointF(offset), m_look.toothSeed, m_look.toothAmount);
        m_picture = tinted(std::move(picture), m_look.tint);
        // The sizes below divide by this ratio, so it is set from the source whatever the steps
        // above did to it.
        m_picture.setDevicePixelRatio(source.devicePixelRatio());
        m_pictureLook = m_look;
        ++m_pictureBuilds;
    }
    if (sourceChanged || m_look.elevation.contact != m_shadowLook.contact || m_look.elevation.state != m_shadowLook.state
        || m_contact.image.isNull() && m_state.image.isNull()) {
        const auto make = [&](const DS::Shadow &s) -> Made {
            // A fully transparent shadow stays a null image, which the flattening below passes
            // over.
            if (s.color.alpha() == 0)
                return {};
            QImage image = shadowOf(m_picture, s.color, s.radius);
            const qreal pad = image.text(QStringLiteral("pad")).toDouble();
            // The image starts a pad's width before the shape it shadows, so its corner is the
            // offset less the pad.
            return {image, s.offset - QPointF(pad, pad)};
        };
        m_contact = make(m_look.elevation.contact);
        m_state = make(m_look.elevation.state);
        m_shadowLook = m_look.elevation;
        ++m_shadowBuilds;
    }
    m_sourceKey = source.cacheKey();
    // Both counters only grow, so their sum differs from the kept one as soon as either stage has
    // run again.
    if (m_flat.isNull() || m_flatBuilds != m_pictureBuilds + m_shadowBuilds) {
        // Shadows and picture flattened into one image: a frame then costs a single transformed copy.
        QRectF bounds(QPointF(0, 0), QSizeF(m_picture.size()) / m_picture.devicePixelRatio());
        for (const Made *made : {&m_contact, &m_state})
            if (!made->image.isNull())
                bounds |= QRectF(made->at, QSizeF(made->image.size()) / made->image.devicePixelRatio());
        const qreal dpr = m_picture.devicePixelRatio();
        // One pixel more each way, because toSize() rounds to the nearest and could otherwise cut
        // off the last row or column.
        QImage flat((bounds.size() * dpr).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        flat.setDevicePixelRatio(dpr);
        flat.fill(Qt::transparent);
        QPainter p(&flat);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Shadows can reach left of or above the picture, giving `bounds` a negative corner; this
        // moves it to the image's origin and m_flatAt puts it back when drawing.
        p.translate(-bounds.topLeft());
        for (const Made *made : {&m_contact, &m_state})
            if (!made->image.isNull())
                p.drawImage(QRectF(made->at, QSizeF(made->image.size()) / made->image.devicePixelRatio()), made->image);
        p.drawImage(QPointF(0, 0), m_picture);
        p.end();
        m_flat = flat;
        m_flatAt = bounds.topLeft();
        m_flatBuilds = m_pictureBuilds + m_shadowBuilds;
    }

    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(QPointF(offset) + QPointF(0, -(m_look.elevation.lift + m_look.rise)));
    painter->drawImage(m_flatAt, m_flat);
    painter->restore();
}

} // namespace plinket
