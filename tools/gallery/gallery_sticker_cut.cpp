// Stickers cut by the real cutter: the shape on its textured background (the segmenter's quality
// picture) and an orange disc on a plain sky as a JPEG (where no sky may show between the disc and
// its rim), each lifted by GrabCut and given a rim, and a transparent sun cut along its own alpha.
// The source on the left, the sticker over the board's colour on the right, and the sticker as the
// board draws it.

#include "Gallery.h"

#include "fakes/app/SubjectPictures.h"

#include "app/compose/sticker/StickerCutter.h"
#include "widgets/items/StickerView.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>

using namespace plinket;

namespace {

const QColor kBoard(0xEE, 0xE7, 0xDA);

QByteArray encodedAs(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(85);
    writer.write(image);
    return bytes;
}

QImage sideBySide(const QImage &source, const Sticker &sticker)
{
    constexpr qreal side = 420;
    QImage image = gallery::canvas(QSizeF(3 * side + 80, side + 40), kBoard);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto fit = [](QSizeF picture, QRectF frame) { return StickerView::fitted(picture, frame.size()).translated(frame.topLeft()); };
    p.drawImage(fit(source.size(), QRectF(20, 20, side, side)), source);
    p.fillRect(QRectF(side + 40, 20, side, side), QColor(0x7A, 0x86, 0x8C));
    p.drawImage(fit(sticker.image.size(), QRectF(side + 40, 20, side, side)), sticker.image);
    p.translate(2 * side + 60, 20);
    const QSizeF onBoard = sticker.aspect() >= 1 ? QSizeF(side, side / sticker.aspect()) : QSizeF(side * sticker.aspect(), side);
    StickerView::paint(p, onBoard, sticker.image);
    return image;
}

const bool registered = gallery::add("sticker-cut", [](gallery::Sink &sink) {
    StickerCutter cutter;
    const QImage shape = test::shapeOnTexture({1600, 1200}).picture;
    try {
        sink.write("shape-on-texture", sideBySide(shape, cutter.cutNow(encodedAs(shape, "png"))));
    } catch (const StickerCutter::Failure &) {
        qWarning("gallery: the shape on its texture was not cut");
    }
    const QByteArray disc = encodedAs(test::discOnGround({1200, 900}, 300, QColor(0xf0, 0x8a, 0x24), QColor(0x8e, 0xc9, 0xf0)), "jpeg");
    try {
        sink.write("disc-on-sky-jpeg", sideBySide(QImage::fromData(disc), cutter.cutNow(disc)));
    } catch (const StickerCutter::Failure &) {
        qWarning("gallery: the disc on its sky was not cut");
    }
    QFile sun(QDir(QStringLiteral(PLINKET_GALLERY_FIXTURES)).filePath(QStringLiteral("sticker-sun.png")));
    if (sun.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = sun.readAll();
        try {
            sink.write("own-alpha", sideBySide(QImage::fromData(bytes), cutter.cutNow(bytes)));
        } catch (const StickerCutter::Failure &) {
            qWarning("gallery: the sun was not cut");
        }
    }
});

} // namespace
