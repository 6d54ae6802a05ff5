/*
 * Joins the model and the image store by functions handed in both directions. The store gets the
 * model's loaders, and the model gets setters that check whether the store still exists.
 */
#include "app/shell/ImageWiring.h"

#include "widgets/support/BoardImageStore.h"
#include "app/model/AppModel.h"

#include <QPointer>

namespace plinket {

namespace {

// The arguments are taken by value because the caller's url may be gone by the time the load
// resumes. `done` is called after success and failure alike, with no image after a failure.
QCoro::Task<void> loadArtwork(AppModel::ArtworkLoaderFunction load, QUrl url, std::function<void(std::optional<QImage>)> done)
{
    std::optional<QImage> image;
    try {
        image = co_await load(url);
    } catch (...) {
        // A failed fetch is no picture; the store asks again next time.
    }
    done(image);
}

} // namespace

void ImageWiring::connect(AppModel &model, BoardImageStore &images)
{
    images.setMediaLoader(model.imageStoreMediaLoader());
    images.setArtworkLoader([load = model.artworkLoader()](const QUrl &url, std::function<void(std::optional<QImage>)> done) {
        loadArtwork(load, url, std::move(done));
    });
    model.setFaceSetter([store = QPointer<BoardImageStore>(&images)](const std::optional<QImage> &face, PartnerID who) {
        if (store)
            store->setFace(face, who);
    });
    model.setMediaSetter([store = QPointer<BoardImageStore>(&images)](const QImage &image, const QUuid &id) {
        if (store)
            store->setMedia(image, id);
    });
}

} // namespace plinket
