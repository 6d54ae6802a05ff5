// Photo prints and stickers put on the board by this computer: prepared, cached, shown at once,
// staged and selected, and uploaded while paired. A picture whose upload fails stays listed and
// goes up after the next welcome or sent draft, so the partner never keeps an item without its
// picture.

#include "app/model/AppModel.h"

#include "app/model/PendingUploads.h"
#include "app/services/MediaStore.h"
#include "core/board/BoardSpec.h"
#include "core/board/Placement.h"
#include "core/sync/PlinketCoreError.h"

#include <QFile>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace plinket {

namespace {

constexpr double minAspect = 0.25;
constexpr double maxAspect = 4;

// A plain cache write: a failure leaves the picture shown from the image store, and uploaded.
void writeMedia(const AppPaths &paths, const QUuid &id, const QByteArray &bytes)
{
    paths.ensureDirectories();
    QSaveFile file(paths.media(id, MediaStore::isPNG(bytes)));
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        file.commit();
}

std::optional<QByteArray> cachedBytes(const AppPaths &paths, const QUuid &id)
{
    const std::optional<QString> path = MediaStore::cachedFile(paths, id);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// What the pool hands back for a photo.
struct PreparedPhoto {
    QUuid mediaId;
    QByteArray jpeg;
    QImage image;
    std::optional<Date> takenAt;
};

std::optional<PreparedPhoto> preparePhoto(const QByteArray &bytes, const AppPaths &paths)
{
    const std::optional<QByteArray> jpeg = MediaStore::downscaledJPEG(bytes, MediaStore::jpegQuality);
    if (!jpeg)
        return std::nullopt;
    QImage image;
    if (!image.loadFromData(*jpeg))
        return std::nullopt;
    PreparedPhoto photo{QUuid::createUuid(), *jpeg, image, MediaStore::captureDate(bytes)};
    writeMedia(paths, photo.mediaId, photo.jpeg);
    return photo;
}

// Whether an upload that failed with this status can never succeed as it is.
bool isRefusedForGood(int status)
{
    return status >= 400 && status < 500 && status != 408 && status != 429;
}

} // namespace

QCoro::Task<std::optional<QUuid>> AppModel::addPhoto(QByteArray bytes, QPointF at)
{
    QPointer<AppModel> self(this);
    // Shrinking and re-encoding a large photo takes a tenth of a second or more: off the GUI thread.
    QFuture<std::optional<PreparedPhoto>> preparing = QtConcurrent::run(&preparePhoto, std::move(bytes), m_paths);
    const std::optional<PreparedPhoto> photo = co_await preparing;
    if (!self || !photo)
        co_return std::nullopt;

    if (self->m_mediaSetter)
        self->m_mediaSetter(photo->image, photo->mediaId);
    PhotoPayload payload;
    payload.mediaId = photo->mediaId;
    payload.takenAt = photo->takenAt;
    if (photo->image.height() > 0)
        payload.aspect = std::clamp(double(photo->image.width()) / photo->image.height(), minAspect, maxAspect);
    const QUuid id = self->stagePicture(Payload(payload), at);
    self->uploadNew(photo->mediaId, photo->jpeg);
    co_return id;
}

QUuid AppModel::addSticker(const Sticker &sticker, QPointF at)
{
    const QUuid mediaId = QUuid::createUuid();
    (void)QtConcurrent::run(&writeMedia, m_paths, mediaId, sticker.png);
    if (m_mediaSetter)
        m_mediaSetter(sticker.image, mediaId);
    StickerPayload payload;
    payload.mediaId = mediaId;
    payload.aspect = std::clamp(sticker.aspect(), minAspect, maxAspect);
    const QUuid id = stagePicture(Payload(payload), at);
    uploadNew(mediaId, sticker.png);
    return id;
}

QUuid AppModel::stagePicture(Payload payload, QPointF at)
{
    BoardItem item;
    item.id = QUuid::createUuid();
    item.center = at;
    item.rotationDegrees = BoardLogic::seededTilt(item.id);
    item.scale = 1;
    // Above every item the editor shows, staged ones included: read only now, after any wait.
    item.z = BoardLogic::nextZ(m_editor->projected(m_board));
    item.author = mySlot();
    item.createdAt = item.updatedAt = Wire::date(Wire::milliseconds(now()));
    item.payload = std::move(payload);
    m_editor->stageUpsert(item, UndoBarrier::push);
    m_editor->setSelection(item.id);
    return item.id;
}

void AppModel::uploadNew(const QUuid &mediaId, const QByteArray &bytes)
{
    if (!m_token)
        return;
    const QString couple = m_token->coupleId();
    // Listed before the upload starts: should the program end meanwhile, it goes up next time.
    m_uploads->add(couple, mediaId);
    if (!m_uploads->isLoaded(couple))
        loadUploads(QPointer(this), couple);
    startUpload(mediaId, bytes);
}

QList<QUuid> AppModel::pendingUploads() const
{
    return m_token ? m_uploads->ids(m_token->coupleId()) : QList<QUuid>();
}

void AppModel::welcomed()
{
    retryUploads();
}

void AppModel::retryUploads()
{
    if (m_token)
        retryUploadsOf(QPointer(this), m_token->coupleId());
}

QCoro::Task<void> AppModel::retryUploadsOf(QPointer<AppModel> model, QString coupleId)
{
    if (!co_await loadUploads(model, coupleId))
        co_return;
    if (!model->m_token || model->m_token->coupleId() != coupleId)
        co_return;
    for (const QUuid &id : model->m_uploads->ids(coupleId))
        model->startUpload(id, std::nullopt);
}

QCoro::Task<bool> AppModel::loadUploads(QPointer<AppModel> model, QString coupleId)
{
    if (!model)
        co_return false;
    if (model->m_uploads->isLoaded(coupleId))
        co_return true;
    QFuture<QList<QUuid>> reading = QtConcurrent::run(&PendingUploads::read, model->m_uploads->file(coupleId));
    const QList<QUuid> listed = co_await reading;
    if (!model)
        co_return false;
    if (!model->m_uploads->isLoaded(coupleId))
        model->m_uploads->merge(coupleId, listed);
    co_return true;
}

void AppModel::startUpload(const QUuid &mediaId, std::optional<QByteArray> bytes)
{
    if (!m_token || m_uploads->isUploading(mediaId))
        return;
    m_uploads->setUploading(mediaId, true);
    upload(QPointer(this), *m_token, mediaId, std::move(bytes));
}

QCoro::Task<void> AppModel::upload(QPointer<AppModel> model, CoupleToken token, QUuid mediaId,
                                   std::optional<QByteArray> bytes)
{
    const QString couple = token.coupleId();
    const QString shortId = mediaId.toString(QUuid::WithoutBraces).toLower();
    if (!bytes) {
        QFuture<std::optional<QByteArray>> reading = QtConcurrent::run(&cachedBytes, model->m_paths, mediaId);
        bytes = co_await reading;
        if (!model)
            co_return;
        if (!bytes) {
            qCInfo(lcAppModel).noquote() << QStringLiteral("upload of picture %1 dropped: its cached file is gone").arg(shortId);
            model->m_uploads->remove(couple, mediaId);
            model->m_uploads->setUploading(mediaId, false);
            co_return;
        }
    }
    // The room refuses a larger picture for good (a very large one before it has read it, which
    // looks like a broken connection): not sent at all.
    if (bytes->size() > BoardSpec::maxMediaBytes) {
        qCWarning(lcAppModel).noquote() << QStringLiteral("upload of picture %1 dropped: %2 bytes is more than the room keeps")
                                               .arg(shortId)
                                               .arg(bytes->size());
        model->m_uploads->remove(couple, mediaId);
        model->m_uploads->setUploading(mediaId, false);
        co_return;
    }
    // Only with the couple's own token: after leaving, or on another board, it waits.
    if (!model->m_token || model->m_token->coupleId() != couple) {
        model->m_uploads->setUploading(mediaId, false);
        co_return;
    }
    const MediaStore store(CoupleEndpoints{model->serverURL(), couple}, token.authorizationHeaderValue(),
                           QPointer<QNetworkAccessManager>(model->m_env.network), model->m_paths);
    bool uploaded = false;
    int status = 0;
    try {
        co_await store.upload(*bytes, mediaId);
        uploaded = true;
    } catch (const PlinketCoreError &error) {
        status = error.status();
    } catch (...) {
        // Offline, refused or insecure: tried again later.
    }
    if (!model)
        co_return;
    model->m_uploads->setUploading(mediaId, false);
    if (uploaded) {
        model->m_uploads->remove(couple, mediaId);
    } else if (isRefusedForGood(status)) {
        qCWarning(lcAppModel).noquote()
            << QStringLiteral("upload of picture %1 refused with status %2, not tried again").arg(shortId).arg(status);
        model->m_uploads->remove(couple, mediaId);
    }
}

} // namespace plinket
