#include "app/compose/sticker/opencv/GrabCutSegmenter.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace plinket {

namespace {

cv::Size sizeWithin(int width, int height, int side)
{
    const double scale = std::min(1.0, double(side) / std::max(width, height));
    return cv::Size(std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale))));
}

// Where GrabCut starts from: the picture inset from each edge by rectInset of the side, at least
// 2 px.
cv::Rect insetRect(cv::Size size)
{
    const int insetX = std::max(2, int(std::lround(GrabCutSegmenter::rectInset * size.width)));
    const int insetY = std::max(2, int(std::lround(GrabCutSegmenter::rectInset * size.height)));
    return cv::Rect(insetX, insetY, size.width - 2 * insetX, size.height - 2 * insetY);
}

// The picture as 8-bit RGB at `size` (GrabCut does not care which way round the channels are),
// shrunk straight from its RGBA pixels.
cv::Mat rgbOf(const QImage &picture, cv::Size size)
{
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const cv::Mat view(rgba.height(), rgba.width(), CV_8UC4, const_cast<uchar *>(rgba.constBits()), std::size_t(rgba.bytesPerLine()));
    cv::Mat small = view;
    if (size != view.size())
        cv::resize(view, small, size, 0, 0, cv::INTER_AREA);
    cv::Mat out;
    cv::cvtColor(small, out, cv::COLOR_RGBA2RGB);
    return out;
}

// The copy GrabCut reads: the picture with faint noise, the same for the same picture.
cv::Mat withColourSpread(const cv::Mat &image)
{
    cv::Mat noise(image.size(), CV_16SC3);
    cv::RNG(0x5EEDu).fill(noise, cv::RNG::NORMAL, 0, GrabCutSegmenter::colourSpread);
    cv::Mat out;
    cv::add(image, noise, out, cv::noArray(), CV_8UC3);
    return out;
}

cv::Mat subjectOf(const cv::Mat &labels)
{
    return (labels == cv::GC_FGD) | (labels == cv::GC_PR_FGD);
}

// The labels at the working size from the rough cut: sure subject and sure background away from
// its edge, still open within edgeBand rough pixels of it (leaning the way the rough cut went),
// and background outside the rectangle.
cv::Mat edgeLabels(const cv::Mat &roughLabels, cv::Size working, const cv::Rect &rect)
{
    cv::Mat subject;
    cv::resize(subjectOf(roughLabels), subject, working, 0, 0, cv::INTER_NEAREST);
    const int reach = std::max(1, int(std::lround(GrabCutSegmenter::edgeBand * double(working.width) / roughLabels.cols)));
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * reach + 1, 2 * reach + 1));
    cv::Mat inside, near;
    cv::erode(subject, inside, disc);
    cv::dilate(subject, near, disc);
    cv::Mat labels(working, CV_8UC1, cv::Scalar(cv::GC_PR_BGD));
    labels.setTo(cv::GC_PR_FGD, subject);
    labels.setTo(cv::GC_FGD, inside);
    labels.setTo(cv::GC_BGD, near == 0);
    cv::Mat outside(working, CV_8UC1, cv::Scalar(255));
    outside(rect).setTo(0);
    labels.setTo(cv::GC_BGD, outside);
    return labels;
}

cv::Mat colourHistogram(const cv::Mat &image, const cv::Mat &mask)
{
    const int channels[] = {0, 1, 2};
    const int bins[] = {8, 8, 8};
    const float range[] = {0, 256};
    const float *ranges[] = {range, range, range};
    cv::Mat histogram;
    cv::calcHist(&image, 1, channels, mask, histogram, 3, bins, ranges);
    return histogram;
}

} // namespace

std::optional<GrabCutSegmenter::Reading> GrabCutSegmenter::read(const QImage &picture, int rough)
{
    if (picture.isNull())
        return std::nullopt;
    const int width = picture.width();
    const int height = picture.height();
    const double scale = std::min(1.0, double(workingSide) / std::max(width, height));
    const cv::Size small = sizeWithin(width, height, workingSide);
    const cv::Size roughSize = sizeWithin(width, height, std::min(rough, workingSide));
    const cv::Rect rect = insetRect(small);
    const cv::Rect roughRect = insetRect(roughSize);
    if (rect.width < 2 || rect.height < 2 || roughRect.width < 2 || roughRect.height < 2)
        return std::nullopt;

    const cv::Mat image = rgbOf(picture, small);
    // GrabCut seeds its colour models with k-means on the thread's generator; a fixed seed makes
    // the same picture cut the same way on any thread, whatever ran there before.
    cv::theRNG() = cv::RNG(0x5EEDu);
    cv::Mat labels;
    try {
        cv::Mat background, foreground;
        const cv::Mat spread = withColourSpread(image);
        if (roughSize == small) {
            labels = cv::Mat(small, CV_8UC1, cv::Scalar(cv::GC_BGD));
            cv::grabCut(spread, labels, rect, background, foreground, iterations, cv::GC_INIT_WITH_RECT);
        } else {
            cv::Mat roughImage;
            cv::resize(image, roughImage, roughSize, 0, 0, cv::INTER_AREA);
            cv::Mat roughLabels(roughSize, CV_8UC1, cv::Scalar(cv::GC_BGD));
            cv::grabCut(withColourSpread(roughImage), roughLabels, roughRect, background, foreground, iterations, cv::GC_INIT_WITH_RECT);
            labels = edgeLabels(roughLabels, small, rect);
            // The last round learns its colours from both sides: with either side empty there is
            // no edge to settle.
            const int inSubject = cv::countNonZero(subjectOf(labels));
            if (inSubject > 0 && inSubject < small.area())
                cv::grabCut(spread, labels, rect, background, foreground, edgeIterations, cv::GC_EVAL);
        }
    } catch (const cv::Exception &) {
        return std::nullopt;
    }

    // The figures are read from the picture itself: on a plain one the noise alone would part.
    cv::Mat subject = subjectOf(labels);
    Reading reading;
    const int inSubject = cv::countNonZero(subject);
    reading.pictureShare = double(inSubject) / double(small.area());
    reading.rectShare = double(cv::countNonZero(subject(rect))) / double(rect.area());
    if (inSubject > 0 && inSubject < small.area()) {
        const cv::Mat rest = ~subject;
        reading.distance = cv::compareHist(colourHistogram(image, subject), colourHistogram(image, rest), cv::HISTCMP_BHATTACHARYYA);
    }

    // Up to the picture's size linearly, then softened a little more than one working pixel,
    // straight into the mask's values.
    cv::Mat soft;
    subject.convertTo(soft, CV_32F, 1.0 / 255.0);
    if (small != cv::Size(width, height))
        cv::resize(soft, soft, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    const double sigma = std::max(1.0, 0.5 / scale);
    reading.mask.width = width;
    reading.mask.height = height;
    reading.mask.values.resize(std::size_t(width) * std::size_t(height));
    cv::Mat values(height, width, CV_32F, reading.mask.values.data());
    cv::GaussianBlur(soft, values, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
    return reading;
}

bool GrabCutSegmenter::hasSubject(const Reading &reading)
{
    return reading.pictureShare >= leastPictureShare && reading.rectShare <= mostRectShare && reading.distance >= leastDistance;
}

std::optional<SoftMask> GrabCutSegmenter::subjectMask(const QImage &picture) const
{
    std::optional<Reading> reading = read(picture);
    if (!reading || !hasSubject(*reading))
        return std::nullopt;
    return std::move(reading->mask);
}

double GrabCutSegmenter::groundReach(QSize size) const
{
    return std::max(1.0, double(std::max(size.width(), size.height())) / workingSide) + colourBleed;
}

} // namespace plinket
