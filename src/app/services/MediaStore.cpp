/*
 * Fetches pictures by identifier, from the disk cache first and then from the couple's server, and
 * uploads new ones. File access and decoding run on worker threads, while the coroutines await
 * them and the network. A download is cached only once it has decoded, under a name chosen from
 * its first bytes, and the cache lookup tries both possible names. An upload does not touch the
 * cache. The remaining functions prepare a picture: they read its capture date, flatten
 * transparency and re-encode it as a smaller JPEG.
 */
#include "app/services/MediaStore.h"

#include "core/presence/HttpFetch.h"
#include "app/services/PictureDecoding.h"
#include "core/sync/HttpExchange.h"
#include "core/sync/PlinketCoreError.h"
#include "core/sync/SyncClient.h"
#include "core/sync/TokenSafety.h"
#include "core/sync/WebSocketTransport.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <libexif/exif-data.h>

#include <memory>

namespace plinket {

namespace {
// Lets a unique_ptr give back the reference that exif_data_new() hands out, on every return path.
struct ExifDataUnref {
    void operator()(ExifData *data) const { exif_data_unref(data); }
};

// A plain write; a failure leaves whatever the write left and is not reported.
void writeCacheFile(const AppPaths &paths, const QUuid &id, const QByteArray &bytes)
{
    paths.ensureDirectories();
    QFile file(paths.media(id, MediaStore::isPNG(bytes)));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}
} // namespace

MediaStore::MediaStore(CoupleEndpoints endpoints, QString authorization, QPointer<QNetworkAccessManager> session, AppPaths paths)
    : m_endpoints(std::move(endpoints))
    , m_authorization(std::move(authorization))
    , m_session(std::move(session))
    , m_paths(std::move(paths))
{
}

// Not a coroutine itself: it passes a copy of the store into fetch(), whose frame owns it, so this
// MediaStore may be gone before the download ends.
QCoro::Task<MediaStore::Download> MediaStore::download(QUuid id) const
{
    return fetch(*this, id);
}

QCoro::Task<std::optional<QImage>> MediaStore::image(QUuid id) const
{
    return pictureOf(fetch(*this, id));
}

// Keeps only the picture, so a 404 and a network failure both come out as none.
QCoro::Task<std::optional<QImage>> MediaStore::pictureOf(QCoro::Task<Download> download)
{
    Download found = co_await download;
    co_return found.image;
}

QCoro::Task<void> MediaStore::upload(QByteArray bytes, QUuid id) const
{
    return put(*this, std::move(bytes), id);
}

QCoro::Task<MediaStore::Download> MediaStore::fetch(MediaStore store, QUuid id)
{
    const AppPaths paths = store.m_paths;
    // The worker gets copies of the paths and the identifier and so does not depend on this frame.
    QFuture<std::optional<QImage>> reading = QtConcurrent::run([paths, id] { return cachedImage(paths, id); });
    // A cached file that cannot be read as a picture also gives none, and the download then goes
    // ahead as if nothing were cached.
    if (std::optional<QImage> cached = co_await reading)
        co_return Download{cached};

    const QUrl url = store.m_endpoints.media(id);
    // Checked before the request is built, so the authorization is never attached to a URL that
    // may not carry it. Here a refusal is an empty result; put() throws instead.
    if (!mayCarryToken(url))
        co_return Download{};
    // Named first (core/support/Coroutines.h).
    const QNetworkRequest request = authorizedRequest(url, store.m_authorization);
    HttpCall get;
    HttpAnswer answer;
    try {
        answer = co_await httpSend(store.m_session, request, get);
    } catch (const NetworkError &) {
        co_return Download{};
    }
    // Only 404 sets the second field; a 500 leaves it false. Status 0 counts as a failure here,
    // unlike in put().
    if (answer.status < 200 || answer.status > 299)
        co_return Download{std::nullopt, answer.status == 404};
    const QByteArray body = answer.body;
    QFuture<std::optional<QImage>> decoding = QtConcurrent::run([paths, id, body]() -> std::optional<QImage> {
        // Decoding comes before caching, so a body that is not a picture, such as an error page
        // sent with status 200, does not reach the cache.
        std::optional<QImage> image = decodedPicture(body);
        if (image)
            writeCacheFile(paths, id, body);
        return image;
    });
    std::optional<QImage> image = co_await decoding;
    co_return Download{image};
}

// Throws when the URL may not carry the token or the server refuses; a NetworkError from the
// exchange passes through to the caller.
QCoro::Task<void> MediaStore::put(MediaStore store, QByteArray bytes, QUuid id)
{
    const QUrl url = store.m_endpoints.media(id);
    if (!mayCarryToken(url))
        throw InsecureServerError(store.m_endpoints.serverURL);
    QNetworkRequest request = authorizedRequest(url, store.m_authorization);
    request.setRawHeader("Content-Type", contentType(bytes));
    HttpCall put;
    put.method = "PUT";
    put.body = bytes;
    const HttpAnswer answer = co_await httpSend(store.m_session, request, put);
    // An answer that did not come over HTTP (status 0) counts as accepted.
    if (answer.status != 0 && (answer.status < 200 || answer.status > 299))
        throw PlinketCoreError::badServerResponse(answer.status);
}

std::optional<QString> MediaStore::cachedFile(const AppPaths &paths, const QUuid &id)
{
    // The non-PNG name is tried first and wins if both files exist.
    for (const bool png : {false, true}) {
        const QString path = paths.media(id, png);
        if (QFileInfo::exists(path))
            return path;
    }
    return std::nullopt;
}

std::optional<QImage> MediaStore::cachedImage(const AppPaths &paths, const QUuid &id)
{
    const auto path = cachedFile(paths, id);
    if (!path)
        return std::nullopt;
    QImageReader reader(*path);
    // Applies the orientation stored in the file; without it, photos taken with a turned camera
    // would show sideways.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

bool MediaStore::isPNG(const QByteArray &bytes)
{
    // The length is given explicitly, and only these four bytes are compared, so a truncated PNG
    // still counts as one.
    return bytes.startsWith(QByteArrayView("\x89PNG", 4));
}

QByteArray MediaStore::contentType(const QByteArray &bytes)
{
    // Everything that is not PNG is labelled JPEG, without a check that it is one.
    return isPNG(bytes) ? QByteArrayLiteral("image/png") : QByteArrayLiteral("image/jpeg");
}

std::optional<Date> MediaStore::captureDate(const QByteArray &bytes)
{
    std::unique_ptr<ExifData, ExifDataUnref> exif(exif_data_new());
    if (!exif)
        return std::nullopt;
    // Read the entries as they are written: no repairs that could turn another type into text.
    exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif.get(), reinterpret_cast<const unsigned char *>(bytes.constData()), unsigned(bytes.size()));
    // The entry belongs to the EXIF data and must not be freed or used after it.
    ExifEntry *entry = exif_content_get_entry(exif->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL);
    if (!entry || entry->format != EXIF_FORMAT_ASCII || !entry->data)
        return std::nullopt;
    QByteArray text(reinterpret_cast<const char *>(entry->data), qsizetype(entry->size));
    // EXIF text normally counts its closing NUL: 20 bytes for the 19 characters of a date. Left
    // in, it would make the exact pattern below fail.
    if (const qsizetype end = text.indexOf('\0'); end >= 0)
        text.truncate(end);
    // The pattern has no zone, so the time is read in this computer's time zone, not the camera's.
    const QDateTime local = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!local.isValid())
        return std::nullopt;
    return Date(double(local.toMSecsSinceEpoch()) / 1000.0);
}

std::optional<QImage> MediaStore::onWhite(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    // An opaque picture is returned as it is, in its own colour space.
    if (!image.hasAlphaChannel())
        return image;
    // Converting to RGB32 would keep the colour under a transparent pixel, which is mostly black.
    QImage source = image;
    // The colours are converted before painting because the target is labelled sRGB; a picture
    // without a valid colour space is painted unconverted.
    if (source.colorSpace().isValid() && source.colorSpace() != QColorSpace::SRgb)
        source.convertToColorSpace(QColorSpace::SRgb);
    QImage flat(source.size(), QImage::Format_RGB32);
    // A null image here means that its memory could not be allocated.
    if (flat.isNull())
        return std::nullopt;
    flat.setColorSpace(QColorSpace::SRgb);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(QPoint(0, 0), source);
    // The painter has to let go of the image before it is returned.
    painter.end();
    return flat;
}

std::optional<QByteArray> MediaStore::downscaledJPEG(const QByteArray &bytes, double quality)
{
    const std::optional<QImage> image = decodedPictureWithin(bytes, maxPixelSize);
    if (!image)
        return std::nullopt;

    // JPEG has no alpha channel, so transparency must be flattened before writing.
    const auto flat = onWhite(*image);
    if (!flat)
        return std::nullopt;
    QByteArray jpeg;
    QBuffer output(&jpeg);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    // Maps a fraction to Qt's 0 to 100 scale: 0.8 gives 80, and 1.2 is held at 100.
    writer.setQuality(std::clamp(qRound(quality * 100), 0, 100));
    if (!writer.write(*flat))
        return std::nullopt;
    return jpeg;
}

QCoro::Task<std::optional<QByteArray>> MediaStore::preparedJPEG(QByteArray bytes, double quality)
{
    // The bytes move into the worker's closure, so decoding and encoding do not block the awaiting
    // thread.
    QFuture<std::optional<QByteArray>> preparing = QtConcurrent::run([bytes = std::move(bytes), quality] { return downscaledJPEG(bytes, quality); });
    co_return co_await preparing;
}

} // namespace plinket
