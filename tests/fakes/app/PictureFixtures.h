#pragma once

// Pictures made by the tests: encoded QImages and JPEGs carrying an EXIF segment written with
// libexif (orientation, DateTimeOriginal as text or as another type).

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <optional>

namespace plinket::test {

// An image of the size, its left half `left` and its right half `right`.
QImage twoHalves(QSize size, QColor left, QColor right, QImage::Format format = QImage::Format_RGB32);

// The image encoded in the format ("png", "jpeg").
QByteArray encoded(const QImage &image, const char *format, int quality = 90);

// The image as an interlaced (Adam7) 8-bit RGBA PNG, which QImageWriter does not write.
QByteArray interlacedPng(const QImage &image);

struct ExifFields {
    std::optional<int> orientation; // 1–8
    std::optional<QByteArray> dateTimeOriginal;
    bool dateAsText = true; // false: the date's bytes stored as UNDEFINED, not ASCII
};

// The JPEG with an APP1 "Exif" segment holding the fields, right after its start marker.
QByteArray withExif(const QByteArray &jpeg, const ExifFields &fields);

} // namespace plinket::test
