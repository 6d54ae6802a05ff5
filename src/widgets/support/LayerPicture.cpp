#include "widgets/support/LayerPicture.h"

#include "widgets/support/PaperEffectItems.h"
#include "widgets/support/ShaderLibrary.h"

#include <QPaintEngine>
#include <QPainter>

#include <cmath>
#include <utility>
#include <vector>

namespace plinket {

namespace {

// One pass of a box blur of the given half width along rows (or columns), on 8-bit values.
void boxPass(std::vector<int> &data, int width, int height, int half, bool rows)
{
    if (half <= 0)
        return;
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    std::vector<int> line(length);
    const int window = 2 * half + 1;
    for (int l = 0; l < lines; ++l) {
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

// Fingerprints of a picture (FNV-1a): of its shape (size, pixel ratio and alpha), and of the whole
// drawing (every byte besides).
struct Prints {
    quint64 shape = 0;
    quint64 drawing = 0;
};

Prints printsOf(const QImage &picture)
{
    if (picture.format() != QImage::Format_ARGB32_Premultiplied && picture.format() != QImage::Format_ARGB32)
        return printsOf(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    quint64 shape = 0xcbf29ce484222325ull, drawing = shape;
    constexpr quint64 prime = 0x100000001b3ull;
    for (const quint64 v : {quint64(picture.width()), quint64(picture.height()),
                            quint64(std::llround(picture.devicePixelRatio() * 1024))})
        shape = (shape ^ v) * prime;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            shape = (shape ^ qAlpha(row[x])) * prime;
            drawing = (drawing ^ row[x]) * prime;
        }
    }
    return {shape, drawing ^ shape};
}

} // namespace

LayerPictureEffect::LayerPictureEffect(QObject *parent) : QGraphicsEffect(parent)
{
    m_rest.setSingleShot(true);
    m_rest.setInterval(leanRestMilliseconds);
    connect(&m_rest, &QTimer::timeout, this, &LayerPictureEffect::rest);
}

void LayerPictureEffect::setLook(const Look &wanted, bool redraw)
{
    // The picture takes the tint in 8-bit channels: a finer change (the room light moving by a
    // fraction of a level between two builds) changes no pixel, and must not draw it again.
    Look look = wanted;
    look.tint = QColor::fromRgba(wanted.tint.rgba());
    if (look == m_look)
        return;
    Look sameTint = look;
    sameTint.tint = m_look.tint;
    const bool tintAlone = sameTint == m_look;
    const bool grows = bounds(look) != bounds(m_look);
    m_look = look;
    ++m_revision;
    if (grows)
        updateBoundingRect();
    if (redraw || !tintAlone)
        update();
}

void LayerPictureEffect::setLean(bool lean)
{
    if (lean == m_lean)
        return;
    m_lean = lean;
    m_rest.stop();
    m_paintsSinceRest = 0;
    // Everything is made afresh at the next paint, in the new way of keeping it.
    m_pictureMade = m_shadowsMade = m_dropped = m_steadyShape = false;
    m_picture = QImage();
    m_contact = m_state = {};
    m_flat = QImage();
    m_device = QImage();
    m_deviceFlat = m_lastFlat = -1;
    update();
}

qint64 LayerPictureEffect::keptBytes() const
{
    qint64 bytes = 0;
    for (const QImage *image : {&m_picture, &m_contact.image, &m_state.image, &m_flat, &m_device})
        bytes += image->sizeInBytes();
    return bytes;
}

void LayerPictureEffect::rest()
{
    m_rest.stop();
    m_paintsSinceRest = 0;
    letGo();
}

LayerPictureEffect::OnePaint::~OnePaint()
{
    s_open = false;
    letGoHeld();
}

void LayerPictureEffect::OnePaint::letGoHeld()
{
    s_heldBytes = 0;
    for (const QPointer<LayerPictureEffect> &effect : std::exchange(s_held, {}))
        if (effect)
            effect->letGo();
}

void LayerPictureEffect::letGo()
{
    m_heldFrame = 0;
    if (!m_lean)
        return;
    m_device = QImage();
    m_deviceFlat = -1;
    m_flat = QImage();
    emit rested();
}

void LayerPictureEffect::dropIntermediates()
{
    m_dropped = true;
    m_picture = QImage();
    // A layer drawn anew in the same shape (a ticking card) keeps its shadows, small and blurred
    // at a low resolution, for its next drawing.
    if (!m_steadyShape && !m_ticking) {
        m_contact.image = QImage();
        m_state.image = QImage();
    }
}

void LayerPictureEffect::sourceChanged(ChangeFlags)
{
    ++m_revision;
}

QImage LayerPictureEffect::tinted(QImage picture, const QColor &tint)
{
    if (tint.rgba() == QColor(Qt::white).rgba())
        return picture;
    picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int r = tint.red(), g = tint.green(), b = tint.blue();
    const int width = picture.width(), height = picture.height();
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb c = row[x];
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
    const int half = int(std::lround((std::sqrt(12 * sigma * sigma / 3 + 1) - 1) / 2));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(data, w, h, half, true);
        boxPass(data, w, h, half, false);
    }
    const int a0 = color.alpha();
    // A black shadow is all alpha: one byte a pixel instead of four, drawn as the same black.
    const bool black = color.red() == 0 && color.green() == 0 && color.blue() == 0;
    QImage out(w, h, black ? QImage::Format_Alpha8 : QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        uchar *line = out.scanLine(y);
        auto *row = reinterpret_cast<QRgb *>(line);
        for (int x = 0; x < w; ++x) {
            const int a = data[size_t(y) * w + x] * a0 / 255;
            if (black)
                line[x] = uchar(a);
            else
                row[x] = qRgba(color.red() * a / 255, color.green() * a / 255, color.blue() * a / 255, a);
        }
    }
    out.setDevicePixelRatio(k);
    out.setText(QStringLiteral("pad"), QString::number(pad / k));
    return out;
}

QRectF LayerPictureEffect::reach(const Look &look)
{
    // Each shadow reaches 3σ past the picture (its image's padding) beyond its offset; the whole
    // drawing goes the lift and rise higher.
    qreal left = 0, top = 0, right = 0, bottom = 0;
    for (const DS::Shadow &s : {look.elevation.contact, look.elevation.state})
        if (s.color.alpha() != 0) {
            const qreal pad = 3 * s.radius + 1;
            left = std::min(left, s.offset.x() - pad);
            right = std::max(right, s.offset.x() + pad);
            top = std::min(top, s.offset.y() - pad);
            bottom = std::max(bottom, s.offset.y() + pad);
        }
    const qreal up = look.elevation.lift + look.rise;
    return QRectF(QPointF(left, top - up), QPointF(right, bottom - std::min<qreal>(up, 0)));
}

QRectF LayerPictureEffect::bounds(const Look &look)
{
    // Qt draws the item's picture afresh whenever this rectangle changes, so it changes only when an
    // item is picked up or put down: room for every resting look (plain, hovered, unsent), and for
    // the held look while held.
    static const QRectF resting = [] {
        QRectF out;
        for (bool hovering : {false, true})
            for (bool staged : {false, true})
                out |= reach(Look{0, 0, Qt::white, DS::boardElevation(hovering, staged, false), 1});
        return out;
    }();
    return resting | reach(look);
}

QRectF LayerPictureEffect::boundingRectFor(const QRectF &rect) const
{
    // A resting layer claims only what its shadows cover, so that a frame repaints (and draws
    // under a moving item) no more than that.
    const QRectF r = bounds(m_look);
    return rect.adjusted(r.left(), r.top(), r.right(), r.bottom());
}

QImage LayerPictureEffect::renderSource(const QPainter &onto, qreal dpr, QPoint *offset)
{
    // What Qt's own logical rendering of the source gives, without a copy in Qt's pixmap cache.
    const QRect rect = sourceBoundingRect(Qt::LogicalCoordinates).toAlignedRect();
    const QSize pixels = (QSizeF(rect.size()) * dpr).toSize();
    if (pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // As Qt renders its copy: a part taken later must match the whole it goes into.
    painter.setRenderHints(onto.renderHints());
    painter.setWorldTransform(QTransform::fromTranslate(-rect.x(), -rect.y()));
    drawSource(&painter);
    painter.end();
    *offset = rect.topLeft();
    return image;
}

void LayerPictureEffect::draw(QPainter *painter)
{
    QPoint offset;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    // A lean layer not drawn lately renders its source itself and keeps nothing: a desktop board
    // draws each item once into its picture, and Qt would keep every source in its cache.
    if (m_lean && !(s_open && s_frame == m_countedFrame)) {
        ++m_paintsSinceRest;
        m_countedFrame = s_open ? s_frame : 0;
    }
    // Drawn by Qt while its copy is behind the parts taken, the source would come from that copy.
    const bool once = m_lean && m_paintsSinceRest <= leanColdPaints && painter->opacity() == 1.0 && m_behindKey < 0;
    if (once && s_open && m_heldFrame == s_frame && !m_flat.isNull()) {
        // Another part of the same paint: nothing can have changed since.
        drawFlat(painter, m_heldAt);
        m_rest.start();
        return;
    }
    QPixmap source;
    QImage rendered;
    qint64 key = -1; // never one of Qt's: a later paint through Qt starts afresh
    if (once) {
        rendered = renderSource(*painter, dpr, &offset);
        if (rendered.isNull())
            return;
        m_parts = QRectF(); // drawn whole anyway
    } else {
        source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (!source.isNull() && source.devicePixelRatio() != dpr && m_renderedFor != dpr) {
            // Qt keeps the source's last rendering whatever the pixel ratio of the device it was
            // made for; asking for another padding once makes it render afresh for this device.
            m_renderedFor = dpr;
            sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToTransparentBorder);
            source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        }
        if (source.isNull())
            return;
        key = source.cacheKey();
        m_qtKey = key;
    }
    // Qt's copy made before the parts taken since stands for the source as it was then, parts
    // aside: the source did not change otherwise. Any other copy is Qt's drawing of all of it.
    const bool behind = key != -1 && key == m_behindKey;
    if (key != -1 && !behind)
        m_behindKey = -1;
    const bool sourceChanged = key == -1 || (!behind && key != m_sourceKey);
    bool partsFailed = false;
    if (sourceChanged)
        m_parts = QRectF();
    else
        partsFailed = !takeParts(painter, dpr, offset);
    const bool colourChanged = m_look.tint != m_pictureLook.tint || m_look.toothSeed != m_pictureLook.toothSeed
        || m_look.toothAmount != m_pictureLook.toothAmount;
    const bool shadowsStale = sourceChanged || partsFailed || !m_shadowsMade || m_look.elevation.contact != m_shadowLook.contact
        || m_look.elevation.state != m_shadowLook.state;
    const bool pictureStale = sourceChanged || colourChanged || !m_pictureMade || partsFailed;
    // A lean layer let its picture and shadows go once flattened: a new flat picture needs both.
    const bool remake = m_dropped && (pictureStale || shadowsStale || m_flat.isNull());
    if (pictureStale || remake) {
        // Qt's copy is behind the parts taken: it is drawn anew.
        if (!once && (behind || partsFailed)) {
            source = freshSource(&offset);
            key = source.cacheKey();
            if (source.isNull())
                return;
        }
        QImage picture = once ? std::move(rendered) : source.toImage();
        const qreal pictureDpr = once ? dpr : source.devicePixelRatio();
        if (ShaderLibrary::hasShaders() && m_look.toothAmount > 0)
            picture = PaperToothEffect::toothed(std::move(picture), QPointF(offset), m_look.toothSeed, m_look.toothAmount);
        m_picture = tinted(std::move(picture), m_look.tint);
        m_picture.setDevicePixelRatio(pictureDpr);
        m_pictureDpr = pictureDpr;
        m_pictureOffset = offset;
        m_picturePixels = m_picture.size();
        const QRect opaque = opaqueInside(m_picture);
        m_opaque = opaque.isEmpty() ? QRectF()
                                    : QRectF(QPointF(opaque.topLeft()) / pictureDpr, QSizeF(opaque.size()) / pictureDpr);
        m_pictureLook = m_look;
        m_pictureMade = true;
        ++m_pictureBuilds;
    }
    if (shadowsStale || remake) {
        // A new drawing of the same shape (a clock card at its next minute) casts the same shadows.
        const Prints prints = printsOf(m_picture);
        const quint64 shape = prints.shape;
        const bool sameLook =
            m_shadowsMade && m_look.elevation.contact == m_shadowLook.contact && m_look.elevation.state == m_shadowLook.state;
        const auto held = [](const DS::Shadow &s, const Made &made) { return s.color.alpha() == 0 || !made.image.isNull(); };
        // Only a layer drawn anew in its shape keeps shadows between paints: one merely drawn
        // again (the desktop's items, twice as the board settles) or tinted anew keeps nothing.
        if (sameLook && !colourChanged && shape == m_shadowShape && prints.drawing != m_drawing)
            m_steadyShape = true;
        m_drawing = prints.drawing;
        if (!(sameLook && shape == m_shadowShape && held(m_look.elevation.contact, m_contact)
              && held(m_look.elevation.state, m_state))) {
            const auto make = [&](const DS::Shadow &s) -> Made {
                if (s.color.alpha() == 0)
                    return {};
                QImage image = shadowOf(m_picture, s.color, s.radius);
                const qreal pad = image.text(QStringLiteral("pad")).toDouble();
                return {image, s.offset - QPointF(pad, pad)};
            };
            m_contact = make(m_look.elevation.contact);
            m_state = make(m_look.elevation.state);
            if (!(sameLook && shape == m_shadowShape))
                ++m_shadowChanges;
            m_shadowLook = m_look.elevation;
            m_shadowShape = shape;
            ++m_shadowBuilds;
        }
        m_shadowsMade = true;
    }
    if (remake)
        m_dropped = false;
    m_sourceKey = key;
    const QPointF at = QPointF(offset) + QPointF(0, -(m_look.elevation.lift + m_look.rise));
    m_drawnAt = at;
    drawFlat(painter, at);
    if (once && s_open && s_heldBytes + keptBytes() <= heldBytesCap) {
        m_heldFrame = s_frame;
        m_heldAt = at;
        s_heldBytes += keptBytes();
        s_held.emplace_back(this);
    } else if (once) {
        letGo();
    }
    if (m_lean)
        m_rest.start();
}

QRect LayerPictureEffect::opaqueInside(const QImage &picture)
{
    if (picture.isNull())
        return {};
    if (!picture.hasAlphaChannel())
        return picture.rect();
    const QImage image = picture.format() == QImage::Format_ARGB32_Premultiplied || picture.format() == QImage::Format_ARGB32
        ? picture
        : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto solid = [&image](int x, int y) {
        return qAlpha(reinterpret_cast<const QRgb *>(image.constScanLine(y))[x]) == 255;
    };
    const int cx = image.width() / 2, cy = image.height() / 2;
    if (!solid(cx, cy))
        return {};
    // The opaque run through the centre both ways, then shrunk until every pixel in it is opaque
    // (rounded or torn corners, a sticker's outline).
    int x0 = cx, x1 = cx, y0 = cy, y1 = cy;
    while (x0 > 0 && solid(x0 - 1, cy))
        --x0;
    while (x1 + 1 < image.width() && solid(x1 + 1, cy))
        ++x1;
    while (y0 > 0 && solid(cx, y0 - 1))
        --y0;
    while (y1 + 1 < image.height() && solid(cx, y1 + 1))
        ++y1;
    const QRect run(QPoint(x0, y0), QPoint(x1, y1));
    const auto allSolid = [&](const QRect &r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (!solid(x, y))
                    return false;
        return true;
    };
    for (int inset = 0;; inset = inset == 0 ? 1 : inset * 2) {
        const QRect in = run.adjusted(inset, inset, -inset, -inset);
        if (in.width() < 1 || in.height() < 1)
            return {};
        if (allSolid(in))
            return in;
    }
}

void LayerPictureEffect::flatten()
{
    if (!m_flat.isNull() && m_flatBuilds == m_pictureBuilds + m_shadowBuilds)
        return;
    // Shadows and picture flattened into one image: a frame then costs a single transformed copy.
    QRectF bounds(QPointF(0, 0), QSizeF(m_picture.size()) / m_picture.devicePixelRatio());
    for (const Made *made : {&m_contact, &m_state})
        if (!made->image.isNull())
            bounds |= QRectF(made->at, QSizeF(made->image.size()) / made->image.devicePixelRatio());
    const qreal dpr = m_picture.devicePixelRatio();
    QImage flat((bounds.size() * dpr).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    flat.setDevicePixelRatio(dpr);
    flat.fill(Qt::transparent);
    QPainter p(&flat);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(-bounds.topLeft());
    for (const Made *made : {&m_contact, &m_state})
        if (!made->image.isNull())
            p.drawImage(QRectF(made->at, QSizeF(made->image.size()) / made->image.devicePixelRatio()), made->image);
    p.drawImage(QPointF(0, 0), m_picture);
    p.end();
    m_flat = flat;
    m_flatAt = bounds.topLeft();
    m_flatBuilds = m_pictureBuilds + m_shadowBuilds;
    if (m_lean)
        dropIntermediates();
}

namespace {

// Whether `b` places an image as `a` does but for a whole number of device pixels, and by how many.
bool shiftedByPixels(const QTransform &a, const QTransform &b, QPoint *by)
{
    constexpr qreal linear = 1e-9;
    constexpr qreal subpixel = 1e-3;
    if (std::abs(a.m11() - b.m11()) > linear || std::abs(a.m12() - b.m12()) > linear
        || std::abs(a.m21() - b.m21()) > linear || std::abs(a.m22() - b.m22()) > linear
        || a.type() == QTransform::TxProject || b.type() == QTransform::TxProject)
        return false;
    const qreal dx = b.dx() - a.dx(), dy = b.dy() - a.dy();
    if (std::abs(dx - std::round(dx)) > subpixel || std::abs(dy - std::round(dy)) > subpixel)
        return false;
    *by = QPoint(int(std::lround(dx)), int(std::lround(dy)));
    return true;
}

} // namespace

void LayerPictureEffect::drawFlat(QPainter *painter, QPointF at)
{
    // The flat picture's offset is that of its build, so it holds for the kept copy's too.
    const int flat = m_pictureBuilds + m_shadowBuilds;
    if (m_deviceFlat != flat)
        flatten();
    at += m_flatAt;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const QTransform placement =
        QTransform::fromTranslate(at.x(), at.y()) * painter->worldTransform() * QTransform::fromScale(dpr, dpr);
    const bool raster = painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster;
    const auto blit = [&](QPoint pixel) {
        // Device pixels one to one: the raster engine copies the rows without filtering them. It
        // hands an image of more than 95 rows to its thread pool in pieces and waits for them; on
        // a busy machine that wait costs more than the copy, so the rows go in bands it keeps.
        constexpr int band = 64;
        painter->save();
        // Asked for smooth transforms, the raster engine takes its generic path even one to one.
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
        // Bands outside the clip (a frame repaints little of a layer under a moving item) are skipped.
        const QRectF clip = painter->hasClipping() ? painter->clipBoundingRect() : QRectF();
        for (int y = 0; y < m_device.height(); y += band) {
            const QRect rows(pixel + QPoint(0, y), QSize(m_device.width(), std::min(band, m_device.height() - y)));
            if (!clip.isNull() && !clip.intersects(rows))
                continue;
            painter->drawImage(QPointF(rows.topLeft()), m_device, QRectF(rows.translated(-pixel)));
        }
        painter->restore();
    };
    QPoint shift;
    if (raster && m_deviceFlat == flat && !m_device.isNull() && shiftedByPixels(m_devicePlacement, placement, &shift)) {
        m_lastPlacement = placement;
        m_lastFlat = flat;
        blit(m_deviceAt + shift);
        return;
    }
    flatten();
    const QRectF logical(QPointF(0, 0), QSizeF(m_flat.size()) / m_flat.devicePixelRatio());
    const QRect onDevice = placement.mapRect(logical).toAlignedRect();
    // A close look at a large item would keep a copy many times the picture's size: drawn directly.
    const qint64 area = qint64(onDevice.width()) * onDevice.height();
    const bool fits = area <= 2048 * 2048 || area <= 4 * qint64(m_flat.width()) * m_flat.height();
    const bool repeated = m_lastFlat == flat && shiftedByPixels(m_lastPlacement, placement, &shift);
    // Parts of one paint (a picture kept in columns, each drawn in turn) are one frame, not frames
    // running.
    if (!(s_open && m_repeatFrame == s_frame))
        m_repeats = repeated ? m_repeats + 1 : 0;
    m_repeatFrame = s_open ? s_frame : 0;
    // A lean layer waits for motion around it (a few frames running) before it spends the memory.
    if (raster && fits && repeated && m_repeats >= (m_lean ? leanRepeats : 1)) {
        // The same turn and scale a second frame running: keep the picture as the device shows it.
        QImage device(onDevice.size(), QImage::Format_ARGB32_Premultiplied);
        device.fill(Qt::transparent);
        QPainter p(&device);
        p.setRenderHints(painter->renderHints() | QPainter::SmoothPixmapTransform);
        p.setWorldTransform(placement * QTransform::fromTranslate(-onDevice.x(), -onDevice.y()));
        p.drawImage(QPointF(0, 0), m_flat);
        p.end();
        m_device = device;
        m_devicePlacement = placement;
        m_deviceAt = onDevice.topLeft();
        m_deviceFlat = flat;
        ++m_deviceBuilds;
        // A lean layer keeps its flat picture while it is drawn, since it keeps no other; one that
        // takes parts keeps it to take the next. Otherwise it is made again from the picture and
        // shadows when the placement changes.
        if (!m_lean && !m_takesParts)
            m_flat = QImage();
        m_lastPlacement = placement;
        blit(m_deviceAt);
        return;
    }
    m_lastPlacement = placement;
    m_lastFlat = flat;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(at);
    painter->drawImage(QPointF(0, 0), m_flat);
    painter->restore();
}

} // namespace plinket
