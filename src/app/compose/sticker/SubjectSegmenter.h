#pragma once

// Finds the subject of a picture: a soft mask at the picture's size, or nothing when the picture
// has no subject that stands apart from the rest.

#include <QImage>

#include <optional>
#include <vector>

namespace plinket {

// One value a pixel, row by row from the top: 0 background … 1 subject.
struct SoftMask {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    float at(int x, int y) const { return values[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

class SubjectSegmenter {
public:
    virtual ~SubjectSegmenter() = default;
    // Called on a worker thread, possibly on several at once: keeps no state between calls.
    virtual std::optional<SoftMask> subjectMask(const QImage &picture) const = 0;
    // How far inside the whole part of its mask of a picture of `size` the picture's ground may
    // still lie, in the picture's pixels: what the segmenter's edge may miss by.
    virtual double groundReach(QSize size) const
    {
        Q_UNUSED(size);
        return 0;
    }
};

} // namespace plinket
