#pragma once

// "cityWindow" then "windowLens" as OpenGL 3.3 core fragment programs: the same maths as the CPU
// functions, on the context current on the calling thread, read back as the CPU path gives it (a
// premultiplied ARGB32 picture of the call's pixel size). Where the CPU works a value out with
// 64-bit integers (the cloud noise's grid), over the whole photo (its windows) or with a painter
// (the moon and the stars), those few values are made on the CPU and handed over as textures; every
// per-pixel pass runs on the GPU. Made, used and destroyed on one thread with its context current.

#include "widgets/support/ShaderLibrary.h"
#include "widgets/support/shaders/CityTerms.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace plinket::WindowShaders {

// The "windowLens" call over `layer` for a "cityWindow" call and its lens look.
ShaderCall lensCall(const ShaderCall &city, const QImage &layer, const LensLook &look);
// The CPU's composite of the same: "cityWindow", then "windowLens" unless `lens` is none.
QImage cpuComposite(const ShaderCall &city, std::optional<LensLook> lens);

// How far two pictures lie apart, in 8-bit steps of their premultiplied ARGB32 channels: the
// largest at any channel of any pixel, and the mean over all of them (alpha included). Pictures of
// different sizes lie 255 apart.
struct Apart {
    int most = 0;
    double mean = 0;
};
Apart apart(const QImage &a, const QImage &b);

class GlCityWindow {
public:
    GlCityWindow();
    ~GlCityWindow();
    GlCityWindow(const GlCityWindow &) = delete;
    GlCityWindow &operator=(const GlCityWindow &) = delete;

    // Compiles and links the programs in the current context: empty when they are ready, else why
    // not, in a few words.
    QString prepare();
    // The composite; null when the call makes no picture or GL fails (then error() says what).
    QImage render(const ShaderCall &city, std::optional<LensLook> lens);
    const QString &error() const { return m_error; }

private:
    struct Gl;
    std::unique_ptr<Gl> d;
    QString m_error;
};

} // namespace plinket::WindowShaders
