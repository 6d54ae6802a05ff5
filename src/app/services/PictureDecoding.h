#pragma once

// Decoding picture bytes from outside (dropped, pasted, picked, downloaded): the first image,
// turned upright by its EXIF orientation, under QImageReader's allocation limit, which is never
// lifted: a picture that would need more memory than it allows does not decode.

#include <QByteArray>
#include <QImage>

#include <qcoro/qcorotask.h>

#include <optional>

namespace plinket {

// Nothing when the bytes hold no image Qt can read. Any thread.
std::optional<QImage> decodedPicture(const QByteArray &bytes);
// decodedPicture on the global thread pool; resumes on the awaiting thread.
QCoro::Task<std::optional<QImage>> decodedPictureOffThread(QByteArray bytes);

// The picture with its longer side at most maxSide, never enlarged: decoded straight at that
// size where the format can (JPEG, and PNG a row at a time: a big picture then stays under
// the allocation limit and decodes faster), else decoded whole and shrunk smoothly. Nothing when
// the bytes hold no image Qt can read or the limit refuses it. Any thread.
std::optional<QImage> decodedPictureWithin(const QByteArray &bytes, int maxSide);

// Whether a picture, by its header alone, is too large to decode here: its format cannot be
// decoded at a smaller size, and decoding it whole needs more than the allocation limit. False for
// what is no picture. Any thread; cheap enough for the GUI thread.
bool isTooLargeToDecode(const QByteArray &bytes);

} // namespace plinket
