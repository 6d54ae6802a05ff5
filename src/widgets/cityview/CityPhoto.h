#pragma once

// A finished city view: the painted colour picture, its depth picture, the attribution lines that
// came with it, when it was stored and whether the page called it complete. Immutable and shared:
// held as std::shared_ptr<const CityPhoto>, whose pointer is the photo's identity (a newly stored
// photo is a new identity even when its pictures are the same). Usable from any thread.

#include "core/board/Wire.h" // Date

#include <QImage>
#include <QStringList>

#include <memory>

namespace plinket {

class CityPhoto {
public:
    // How long a photo stays valid after it was stored.
    static constexpr double keepFor = 13500;

    CityPhoto(QImage color, const QImage &depth, QStringList credits, Date takenAt, bool complete)
        : m_color(std::move(color)), m_depth(compact(depth)), m_credits(std::move(credits)), m_takenAt(takenAt),
          m_complete(complete)
    {
    }

    static std::shared_ptr<const CityPhoto> make(QImage color, QImage depth, QStringList credits, Date takenAt,
                                                 bool complete)
    {
        return std::make_shared<const CityPhoto>(std::move(color), std::move(depth), std::move(credits), takenAt, complete);
    }

    const QImage &color() const { return m_color; }
    // Distance per pixel, see WindowShaders::encodeDepth; made anew from the 16 bits a pixel keeps
    // (a composite asks for it once, and the photo is held for hours).
    QImage depth() const;
    const QStringList &credits() const { return m_credits; }
    Date takenAt() const { return m_takenAt; }
    bool complete() const { return m_complete; }
    Date expiresAt() const { return m_takenAt + keepFor; }

private:
    // The metres of each pixel of an encoded depth picture, 16 bits a pixel.
    static QImage compact(const QImage &depth);

    const QImage m_color;
    const QImage m_depth; // Format_Grayscale16: metres
    const QStringList m_credits;
    const Date m_takenAt;
    const bool m_complete;
};

using CityPhotoRef = std::shared_ptr<const CityPhoto>;

} // namespace plinket
