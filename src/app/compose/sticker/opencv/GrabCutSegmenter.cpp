#include "app/compose/sticker/opencv/GrabCutSegmenter.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace plinket {

namespace {

// The picture as 8-bit RGB in an OpenCV matrix of its own (GrabCut does not care which way round
// the channels are).
cv::Mat rgbOf(const QImage &picture, cv::Size size)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()), std::size_t(rgb.bytesPerLine()));
    cv::Mat out;
    if (size == view.size())
        out = view.clone();
    else
        cv::resize(view, out, size, 0, 0, cv::INTER_AREA);
    return out;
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

std::optional<GrabCutSegmenter::Reading> GrabCutSegmenter::read(const QImage &picture)
{
    if (picture.isNull())
        return std::nullopt;
    const int width = picture.width();
    const int height = picture.height();
    const double scale = std::min(1.0, double(workingSide) / std::max(width, height));
    const cv::Size small(std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale))));
    const int insetX = std::max(2, int(std::lround(rectInset * small.width)));
    const int insetY = std::max(2, int(std::lround(rectInset * small.height)));
    const cv::Rect rect(insetX, insetY, small.width - 2 * insetX, small.height - 2 * insetY);
    if (rect.width < 2 || rect.height < 2)
        return std::nullopt;

    const cv::Mat image = rgbOf(picture, small);
    cv::Mat labels(small, CV_8UC1, cv::Scalar(cv::GC_BGD));
    // GrabCut seeds its colour models with k-means on the thread's generator; a fixed seed makes
    // the same picture cut the same way on any thread, whatever ran there before.
    cv::theRNG() = cv::RNG(0x5EEDu);
    try {
        cv::Mat background, foreground;
        cv::grabCut(image, labels, rect, background, foreground, iterations, cv::GC_INIT_WITH_RECT);
    } catch (const cv::Exception &) {
        return std::nullopt;
    }

    cv::Mat subject = (labels == cv::GC_FGD) | (labels == cv::GC_PR_FGD);
    Reading reading;
    const int inSubject = cv::countNonZero(subject);
    reading.pictureShare = double(inSubject) / double(small.area());
    reading.rectShare = double(cv::countNonZero(subject(rect))) / double(rect.area());
    if (inSubject > 0 && inSubject < small.area()) {
        const cv::Mat rest = ~subject;
        reading.distance = cv::compareHist(colourHistogram(image, subject), colourHistogram(image, rest), cv::HISTCMP_BHATTACHARYYA);
    }

    // Up to the picture's size linearly, then softened a little more than one working pixel.
    cv::Mat soft;
    subject.convertTo(soft, CV_32F, 1.0 / 255.0);
    if (small != cv::Size(width, height))
        cv::resize(soft, soft, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    const double sigma = std::max(1.0, 0.5 / scale);
    cv::GaussianBlur(soft, soft, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);

    reading.mask.width = width;
    reading.mask.height = height;
    reading.mask.values.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const float *row = soft.ptr<float>(y);
        std::copy(row, row + width, reading.mask.values.begin() + std::ptrdiff_t(y) * width);
    }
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

} // namespace plinket
