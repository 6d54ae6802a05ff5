#pragma once

// The gallery's registry. Each gallery_<area>.cpp adds its views from a static initialiser:
//
//     static const bool registered = plinket::gallery::add("tape", [](plinket::gallery::Sink &sink) {
//         sink.write("pin2", image);   // writes tape-pin2.png
//     });
//
// Renderers run after the QApplication exists, with identifiers and a clock fixed so that every run
// writes the same files. Images are made at device pixel ratio 2 (gallery::kScale).

#include "widgets/support/ViewClock.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace plinket::gallery {

inline constexpr qreal kScale = 2.0;

class Sink {
public:
    virtual ~Sink() = default;
    // Writes "<view>-<state>.png" into the gallery's folder.
    virtual void write(const QString &state, const QImage &image) = 0;
};

using Renderer = std::function<void(Sink &)>;

bool add(const QString &view, Renderer renderer);

// A view clock that stands still at one moment and never wakes anyone: a gallery draws one
// fixed moment.
class StillClock final : public ViewClock {
public:
    explicit StillClock(Date moment) : m_moment(moment) {}
    Date now() const override { return m_moment; }
    std::unique_ptr<ClockWakeup> wakeAt(Date, std::function<void()>) override { return std::make_unique<ClockWakeup>(); }

private:
    Date m_moment;
};

// A transparent ARGB32 premultiplied image of `size` logical pixels at kScale.
QImage canvas(QSizeF size, const QColor &fill = Qt::transparent);

} // namespace plinket::gallery
