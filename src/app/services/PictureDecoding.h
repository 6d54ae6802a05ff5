#pragma once

// Decoding picture bytes for the media store and the artwork loader: the first image, turned
// upright by its EXIF orientation, under Qt's allocation limit.

#include <QByteArray>
#include <QImage>

#include <qcoro/qcorotask.h>

#include <optional>

namespace plinket {

// Nothing when the bytes hold no image Qt can read. Any thread.
std::optional<QImage> decodedPicture(const QByteArray &bytes);
// decodedPicture on the global thread pool; resumes on the awaiting thread.
QCoro::Task<std::optional<QImage>> decodedPictureOffThread(QByteArray bytes);

} // namespace plinket
