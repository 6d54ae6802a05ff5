#pragma once

// A finished city view: the painted colour picture, its depth picture, the attribution lines that
// came with it, when it was stored and whether the page called it complete. Immutable and shared:
// held as std::shared_ptr<const CityPhoto>, whose pointer is the photo's identity (a newly stored
// photo is a new identity even when its pictures are the same). Usable from any thread.
//
// A photo is held for hours and its pictures are read only when a pane composites anew, so it keeps
// them packed without loss (PNG) and unpacks them on each read: reads are for worker threads.

#include "core/board/Wire.h" // Date

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QStringList>

#include <cstddef>
#include <memory>

namespace plinket {

class CityPhoto {
public:
    // How long a photo stays valid after it was stored.
    static constexpr double keepFor = 13500;

    // One picture as a photo holds it: PNG that gives back the same pixels in the same format, or
    // the picture itself where PNG can't.
    class Packed {
    public:
        Packed() = default;
        // Slow for a full-size photo (a tenth of a second and more): never on the main thread.
        explicit Packed(const QImage &picture);

        // A null picture for a null one.
        QImage unpack() const;
        size_t bytes() const;

    private:
        QByteArray m_png;
        QImage m_raw;
        QImage::Format m_format = QImage::Format_Invalid;
        QImage::Format m_carrier = QImage::Format_Invalid; // the format m_png was written in
        QColorSpace m_colorSpace;
    };

    // A photo's two pictures, packed by pack on a worker; the photo is then made from them on any
    // thread at no cost.
    struct Pictures {
        Packed color;
        Packed depth; // Format_Grayscale16: metres
    };
    static Pictures pack(const QImage &color, const QImage &depth);

    CityPhoto(Pictures pictures, QStringList credits, Date takenAt, bool complete)
        : m_pictures(std::move(pictures)), m_credits(std::move(credits)), m_takenAt(takenAt), m_complete(complete)
    {
    }

    static std::shared_ptr<const CityPhoto> make(Pictures pictures, QStringList credits, Date takenAt, bool complete)
    {
        return std::make_shared<const CityPhoto>(std::move(pictures), std::move(credits), takenAt, complete);
    }
    // Packs on the calling thread.
    static std::shared_ptr<const CityPhoto> make(const QImage &color, const QImage &depth, QStringList credits,
                                                 Date takenAt, bool complete)
    {
        return make(pack(color, depth), std::move(credits), takenAt, complete);
    }

    // Each call unpacks anew: call once and keep the picture for as long as it is used.
    QImage color() const { return m_pictures.color.unpack(); }
    // Distance per pixel, see WindowShaders::encodeDepth; made anew from the 16 bits a pixel keeps.
    QImage depth() const;
    const QStringList &credits() const { return m_credits; }
    Date takenAt() const { return m_takenAt; }
    bool complete() const { return m_complete; }
    Date expiresAt() const { return m_takenAt + keepFor; }
    // What the photo holds in memory: its packed pictures and its credits.
    size_t bytes() const;

private:
    // The metres of each pixel of an encoded depth picture, 16 bits a pixel.
    static QImage compact(const QImage &depth);

    const Pictures m_pictures;
    const QStringList m_credits;
    const Date m_takenAt;
    const bool m_complete;
};

using CityPhotoRef = std::shared_ptr<const CityPhoto>;

} // namespace plinket
