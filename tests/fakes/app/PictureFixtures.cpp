#include "fakes/app/PictureFixtures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <libexif/exif-data.h>

#include <cstdlib>
#include <cstring>

namespace plinket::test {

QImage twoHalves(QSize size, QColor left, QColor right, QImage::Format format)
{
    QImage image(size, format);
    image.fill(right);
    QPainter painter(&image);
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
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
    if (fields.orientation) {
        QByteArray value(2, '\0');
        exif_set_short(reinterpret_cast<unsigned char *>(value.data()), EXIF_BYTE_ORDER_INTEL, ExifShort(*fields.orientation));
        addEntry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION, EXIF_FORMAT_SHORT, value, 1);
    }
    if (fields.dateTimeOriginal) {
        const QByteArray text = *fields.dateTimeOriginal + '\0';
        addEntry(exif->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL, fields.dateAsText ? EXIF_FORMAT_ASCII : EXIF_FORMAT_UNDEFINED,
                 text, unsigned(text.size()));
    }
    unsigned char *data = nullptr;
    unsigned int size = 0;
    exif_data_save_data(exif, &data, &size);
    exif_data_unref(exif);

    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((size + 2) >> 8));
    segment.append(char((size + 2) & 0xFF));
    segment.append(reinterpret_cast<const char *>(data), qsizetype(size));
    std::free(data);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace plinket::test
