#pragma once

// Turns the bytes of a picture into a die-cut sticker: the picture's subject alone on
// transparency, with a smooth white rim unless its own edge is already white, as a bitmap and as
// PNG bytes. A picture with transparency is cut along its own alpha; any other picture has its
// subject lifted out by a SubjectSegmenter.

#include "app/compose/sticker/Sticker.h"

#include <QByteArray>
#include <QImage>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace plinket {

class SubjectSegmenter;

class StickerCutter {
public:
    using Sticker = plinket::Sticker;

    // Thrown by cut and cutNow. No message texts: the caller words what a person sees.
    struct Failure {
        enum Kind { unreadable, noSubject } kind;
    };

    // PNG bytes of a premultiplied RGBA image, or nothing when it cannot be written.
    using PngEncoder = std::function<std::optional<QByteArray>(const QImage &)>;

    // What a cut is made with. An empty field takes the default: the GrabCut segmenter and
    // QImageWriter's PNG.
    struct Parts {
        std::shared_ptr<const SubjectSegmenter> segmenter;
        PngEncoder encodePNG;
    };

    // How long each phase of one cutNow took, in milliseconds.
    struct Timings {
        double decode = 0;
        double segment = 0;
        double rim = 0;
        double encode = 0;
    };

    StickerCutter();
    explicit StickerCutter(Parts parts);
    virtual ~StickerCutter();

    StickerCutter(const StickerCutter &) = delete;
    StickerCutter &operator=(const StickerCutter &) = delete;

    // The whole pipeline on a QThreadPool thread; resumes on the calling thread with the sticker
    // or throws Failure. The job holds its own copy of the parts, so the cutter may go away while
    // it runs; a caller whose task is destroyed meanwhile never sees the result.
    virtual QCoro::Task<Sticker> cut(QByteArray bytes);

    // The same pipeline, synchronous, on the calling thread. Throws Failure.
    Sticker cutNow(const QByteArray &bytes, Timings *timings = nullptr) const;

private:
    std::shared_ptr<const Parts> m_parts;
};

} // namespace plinket
