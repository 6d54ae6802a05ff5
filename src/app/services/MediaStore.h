#pragma once

// The couple's pictures (photo prints and die-cut stickers) between this computer, its media
// cache and the room: download with the cache first, upload, find a cached picture, and prepare
// picture bytes (capture date, shrink, JPEG on white) before they go up.
//
// A MediaStore is a small value the caller builds for each use, only while it holds a couple
// token; it keeps nothing between calls. Its coroutines run on the network manager's thread (the
// main thread in the app) and hand decoding, disk reads and writes to the global thread pool, so
// that thread never waits on a decode or the disk. The static helpers are plain functions for any
// thread (they block: call them off the GUI thread, or through the coroutines).
//
// The cache is root/media of the AppPaths given: one file per media identifier, named
// <lower-case uuid>.png when the bytes begin with the PNG signature, else .jpg; the extension
// follows the bytes, never the room's content type.

#include "app/services/AppPaths.h"
#include "core/sync/CoupleEndpoints.h"

#include "core/board/Wire.h"

#include <QByteArray>
#include <QImage>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace plinket {

class MediaStore {
public:
    static constexpr std::chrono::milliseconds timeout{60000};
    static constexpr int maxPixelSize = 1600; // the longer side of a prepared picture
    static constexpr double jpegQuality = 0.82; // what every caller passes

    // `authorization` is the whole "Authorization" header value (the couple token's).
    MediaStore(CoupleEndpoints endpoints, QString authorization, QPointer<QNetworkAccessManager> session, AppPaths paths);

    // What a download found: the picture, or nothing and whether the room said it has none.
    struct Download {
        std::optional<QImage> image;
        // The room answered 404: the picture is not there (yet). False for every other failure.
        bool notFound = false;
    };

    // The cached picture, else a GET of the couple's media URL with the token. Any failure
    // (refused server URL, transport, a status outside 2xx, a body that is no image) gives
    // nothing and writes nothing; a picture that arrived is written to the cache unchanged (a
    // plain write whose failure is ignored) and returned. Never throws.
    QCoro::Task<Download> download(QUuid id) const;
    // download's picture alone.
    QCoro::Task<std::optional<QImage>> image(QUuid id) const;

    // PUTs the bytes with their sniffed content type. Throws InsecureServerError before anything
    // is sent when the server URL may not carry the token, NetworkError when the exchange breaks,
    // and PlinketCoreError::badServerResponse for a status outside 2xx. The body of the answer is
    // not read and the cache is not written.
    QCoro::Task<void> upload(QByteArray bytes, QUuid id) const;

    // The jpg file, else the png file, when it exists.
    static std::optional<QString> cachedFile(const AppPaths &paths, const QUuid &id);
    // The image of the first existing file, jpg before png; a jpg that does not load gives
    // nothing (the png is not tried).
    static std::optional<QImage> cachedImage(const AppPaths &paths, const QUuid &id);

    // Whether the bytes begin with 89 50 4E 47.
    static bool isPNG(const QByteArray &bytes);
    // "image/png" for PNG bytes, "image/jpeg" for every other (also fewer than four bytes).
    static QByteArray contentType(const QByteArray &bytes);

    // EXIF DateTimeOriginal read as "yyyy:MM:dd HH:mm:ss" in local time; nothing for any other
    // shape, a value that is not text, or no EXIF.
    static std::optional<Date> captureDate(const QByteArray &bytes);
    // An image without alpha unchanged; else the image drawn over opaque white (transparent areas
    // become white, never black). Nothing for a null image.
    static std::optional<QImage> onWhite(const QImage &image);
    // The first image of the bytes turned upright by its EXIF orientation, its longer side at
    // most maxPixelSize (never enlarged, decoded at that size), on white, as JPEG at `quality`
    // (0 to 1). Nothing on any failure.
    static std::optional<QByteArray> downscaledJPEG(const QByteArray &bytes, double quality);
    // downscaledJPEG on the thread pool.
    static QCoro::Task<std::optional<QByteArray>> preparedJPEG(QByteArray bytes, double quality = jpegQuality);

private:
    // The operations work on copies, so the store may go away while they run.
    static QCoro::Task<Download> fetch(MediaStore store, QUuid id);
    static QCoro::Task<std::optional<QImage>> pictureOf(QCoro::Task<Download> download);
    static QCoro::Task<void> put(MediaStore store, QByteArray bytes, QUuid id);

    CoupleEndpoints m_endpoints;
    QString m_authorization;
    QPointer<QNetworkAccessManager> m_session;
    AppPaths m_paths;
};

} // namespace plinket
