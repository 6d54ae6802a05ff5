#include "app/compose/sticker/StickerCutter.h"

#include "app/compose/sticker/StickerSteps.h"
#include "app/compose/sticker/SubjectSegmenter.h"
#include "app/compose/sticker/opencv/GrabCutSegmenter.h"
#include "app/services/PictureDecoding.h"

#include <QBuffer>
#include <QColorSpace>
#include <QElapsedTimer>
#include <QFuture>
#include <QImageWriter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <opencv2/core.hpp>

#include <new>

namespace plinket {

namespace {

std::optional<QByteArray> writtenPNG(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return std::nullopt;
    return png;
}

std::shared_ptr<const StickerCutter::Parts> completed(StickerCutter::Parts parts)
{
    if (!parts.segmenter)
        parts.segmenter = std::make_shared<GrabCutSegmenter>();
    if (!parts.encodePNG)
        parts.encodePNG = writtenPNG;
    return std::make_shared<const StickerCutter::Parts>(std::move(parts));
}

// The working picture: within 1600 px, upright, sRGB, premultiplied RGBA8888; and whether the
// decoded picture had an alpha channel.
std::pair<QImage, bool> workingPicture(const QByteArray &bytes)
{
    std::optional<QImage> decoded = decodedPictureWithin(bytes, stickersteps::workingSide);
    if (!decoded)
        throw StickerCutter::Failure{StickerCutter::Failure::unreadable};
    const bool hasAlpha = decoded->hasAlphaChannel();
    QImage picture = decoded->convertToFormat(hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    if (picture.colorSpace().isValid() && picture.colorSpace() != QColorSpace::SRgb)
        picture.convertToColorSpace(QColorSpace::SRgb);
    // Opaque RGBX is premultiplied RGBA already (its alpha is 255): no second pass over it.
    if (hasAlpha)
        picture = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    else
        picture.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
    if (picture.isNull())
        throw StickerCutter::Failure{StickerCutter::Failure::unreadable};
    picture.setColorSpace(QColorSpace::SRgb);
    return {std::move(picture), hasAlpha};
}

Sticker cutWith(const StickerCutter::Parts &parts, const QByteArray &bytes, StickerCutter::Timings *timings)
{
    QElapsedTimer phase;
    phase.start();
    const auto lap = [&phase](double StickerCutter::Timings::*field, StickerCutter::Timings *into) {
        if (into)
            into->*field = double(phase.nsecsElapsed()) / 1e6;
        phase.restart();
    };

    const auto [picture, hasAlpha] = workingPicture(bytes);
    lap(&StickerCutter::Timings::decode, timings);

    std::optional<stickersteps::Cut> cut = stickersteps::ownCut(picture, hasAlpha);
    if (!cut) {
        std::optional<SoftMask> mask = parts.segmenter->subjectMask(picture);
        if (!mask || mask->width != picture.width() || mask->height != picture.height())
            throw StickerCutter::Failure{StickerCutter::Failure::noSubject};
        cut = stickersteps::segmentedCut(std::move(*mask), parts.segmenter->groundReach(picture.size()));
    }
    lap(&StickerCutter::Timings::segment, timings);

    const QImage cropped = stickersteps::cutOut(picture, *cut, stickersteps::rimWidth(*cut));
    lap(&StickerCutter::Timings::rim, timings);

    Sticker sticker = stickersteps::sized(cropped, parts.encodePNG);
    lap(&StickerCutter::Timings::encode, timings);
    return sticker;
}

// What the pool thread hands back: exceptions do not cross a QFuture unless they are QExceptions.
struct Outcome {
    std::optional<Sticker> sticker;
    StickerCutter::Failure::Kind failure = StickerCutter::Failure::unreadable;
};

Outcome outcomeOf(const StickerCutter::Parts &parts, const QByteArray &bytes)
{
    try {
        return Outcome{cutWith(parts, bytes, nullptr)};
    } catch (const StickerCutter::Failure &failure) {
        return Outcome{std::nullopt, failure.kind};
    } catch (const cv::Exception &) {
        // A picture OpenCV cannot work on (out of memory, mostly) is one we cannot render.
        return Outcome{};
    } catch (const std::bad_alloc &) {
        return Outcome{};
    }
}

// Cuts run on a pool of their own: Qt spreads a large image's conversion and smooth scaling over
// its global pool, but only for a caller outside that pool, so a cut there would do them alone.
Q_GLOBAL_STATIC(QThreadPool, cuttingPool)

} // namespace

StickerCutter::StickerCutter() : StickerCutter(Parts{}) {}

StickerCutter::StickerCutter(Parts parts) : m_parts(completed(std::move(parts))) {}

StickerCutter::~StickerCutter() = default;

QCoro::Task<Sticker> StickerCutter::cut(QByteArray bytes)
{
    // The job keeps the parts alive itself; nothing after the await touches this cutter.
    std::shared_ptr<const Parts> parts = m_parts;
    QFuture<Outcome> job = QtConcurrent::run(cuttingPool(),
                                             [parts = std::move(parts), bytes = std::move(bytes)] { return outcomeOf(*parts, bytes); });
    Outcome outcome = co_await job;
    if (!outcome.sticker)
        throw Failure{outcome.failure};
    co_return std::move(*outcome.sticker);
}

Sticker StickerCutter::cutNow(const QByteArray &bytes, Timings *timings) const
{
    return cutWith(*m_parts, bytes, timings);
}

} // namespace plinket
