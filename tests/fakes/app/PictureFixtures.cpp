/*
 * Draws and encodes test pictures in memory. Plain encoding goes through QImageWriter, the
 * interlaced PNG directly through libpng with a callback that appends to a byte array. For EXIF,
 * libexif builds the data block, which is then wrapped in a JPEG segment and spliced into an
 * already encoded picture. Both C libraries need their objects released by hand.
 */
#include "fakes/app/PictureFixtures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <libexif/exif-data.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace plinket::test {

QImage twoHalves(QSize size, QColor left, QColor right, QImage::Format format)
{
    QImage image(size, format);
    image.fill(right);
    QPainter painter(&image);
    // Source mode replaces pixels instead of blending, so a translucent left colour keeps its
    // alpha. With an odd width the right half is larger: 5 pixels split into 2 and 3.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), left);
    return image;
}

QByteArray encoded(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

// There is nothing to flush, but a null callback would make libpng fall back to one that expects a
// FILE.
void flushNothing(png_structp) {}

} // namespace

QByteArray interlacedPng(const QImage &image)
{
    // This format stores bytes as R, G, B, A on every platform, with alpha not premultiplied, as
    // PNG wants.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The row pointers refer to the pixels of rgba, which must stay alive and unchanged until the
    // write is done.
    std::vector<png_bytep> rows(std::size_t(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y)
        rows[std::size_t(y)] = const_cast<png_bytep>(rgba.constScanLine(y));
    // libpng reports an error by jumping back here, and the result is then an empty array.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &bytes, appendBytes, flushNothing);
    png_set_IHDR(png, info, png_uint_32(rgba.width()), png_uint_32(rgba.height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

namespace {
// The size counts bytes and the components count values: an orientation has size 2 and one
// component. The content takes its own reference to the entry, so the local one is dropped at the
// end.
void addEntry(ExifContent *content, ExifTag tag, ExifFormat format, const QByteArray &data, unsigned long components)
{
    ExifEntry *entry = exif_entry_new();
    entry->tag = tag;
    entry->format = format;
    entry->components = components;
    entry->size = unsigned(data.size());
    // libexif frees entry data with its default allocator, which is the C library's.
    entry->data = static_cast<unsigned char *>(std::malloc(size_t(data.size())));
    std::memcpy(entry->data, data.constData(), size_t(data.size()));
    exif_content_add_entry(content, entry);
    exif_entry_unref(entry);
}
} // namespace

QByteArray withExif(const QByteArray &jpeg, const ExifFields &fields)
{
    ExifData *exif = exif_data_new();
    // A date may be stored as UNDEFINED, which the specification does not allow, so libexif is not
    // asked to enforce it.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
    if (fields.orientation) {
        QByteArray value(2, '\0');
        exif_set_short(reinterpret_cast<unsigned char *>(value.data()), EXIF_BYTE_ORDER_INTEL, ExifShort(*fields.orientation));
        addEntry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION, EXIF_FORMAT_SHORT, value, 1);
    }
    if (fields.dateTimeOriginal) {
        // The ASCII count includes the closing null: a date of 19 characters has 20 components.
        const QByteArray text = *fields.dateTimeOriginal + '\0';
        addEntry(exif->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL, fields.dateAsText ? EXIF_FORMAT_ASCII : EXIF_FORMAT_UNDEFINED,
                 text, unsigned(text.size()));
    }
    unsigned char *data = nullptr;
    unsigned int size = 0;
    exif_data_save_data(exif, &data, &size);
    exif_data_unref(exif);

    // The segment length is big-endian whatever the EXIF byte order, and counts its own two bytes
    // but not the marker. A block of 300 bytes gives 302, written as 01 2E. The block must not
    // exceed 65533 bytes.
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((size + 2) >> 8));
    segment.append(char((size + 2) & 0xFF));
    segment.append(reinterpret_cast<const char *>(data), qsizetype(size));
    std::free(data);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace plinket::test
