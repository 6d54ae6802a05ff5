#pragma once

// Reads what a drop or a paste carries: a picture's bytes, or text. Each reader copies what it
// needs out of the QMimeData at once (a drop's data dies with its event), returns, and calls the
// callback exactly once, later, on the main thread, also when the answer is known at once.
// Callers guard their own lifetime in the callback. Nothing is logged or thrown: every failure
// is an answer of nothing.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QMimeData;

namespace plinket::ProvidedItems {

// A file larger than this is refused unread.
inline constexpr qint64 maxFileBytes = 64LL * 1024 * 1024;

// The raw bytes of the first "image/*" format (never re-encoded); else the content of the first
// URL when it is a local regular file (links followed; a folder, FIFO or device gives nothing),
// read off the GUI thread; else nothing. A remote URL is never fetched. The bytes are not checked
// to be a picture: the caller decides. Main thread.
void image(const QMimeData &data, std::function<void(std::optional<QByteArray>)> then);

// The text, unchanged; nothing when there is none. Main thread.
void text(const QMimeData &data, std::function<void(std::optional<QString>)> then);

// The content of a local regular file of at most maxFileBytes; nothing otherwise. Blocks.
std::optional<QByteArray> readLocalFile(const QString &path);

} // namespace plinket::ProvidedItems
