#pragma once

// A small library of named effects, standing where a compiled shader library would. Two kinds:
// paint functions change the colours a painter has already drawn in an area, from float
// arguments ("paperGrain", "paperTooth"); image functions make a picture from typed arguments,
// either of a given size from the arguments alone (colour effects) or from a layer's picture
// (layer effects). The application's own library holds "paperGrain"; the widgets resources name
// the board's library in their file "default.shaders", one function name a line.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace plinket {

struct ShaderFloat2 {
    float x = 0;
    float y = 0;
    bool operator==(const ShaderFloat2 &) const = default;
};

// One argument of an image function, in the order the function lists them.
using ShaderArgument = std::variant<float, ShaderFloat2, std::vector<float>, QImage, std::vector<QColor>>;

// One call of an image function. Pictures are premultiplied ARGB32 in sRGB.
struct ShaderCall {
    // The area the effect fills, in points; the picture made has size × scale pixels.
    QSizeF size;
    // Pixels per point.
    qreal scale = 1;
    // Layer effects: the layer's picture (size × scale pixels). Colour effects: a null image.
    QImage layer;
    std::vector<ShaderArgument> arguments;

    QSize pixelSize() const;
    // Typed readers; a missing argument or one of another type reads as zero, empty or null.
    float number(size_t i) const;
    ShaderFloat2 float2(size_t i) const;
    const std::vector<float> &floats(size_t i) const;
    const QImage &image(size_t i) const;
    const std::vector<QColor> &colors(size_t i) const;
};

class ShaderLibrary {
public:
    using Function = std::function<void(QPainter &painter, const QRectF &area, std::span<const float> args)>;

    ShaderLibrary() = default;

    // Makes the picture of one call, at call.pixelSize() pixels; may be called from any thread.
    using ImageFunction = std::function<QImage(const ShaderCall &call)>;
    // A layer effect drawn straight onto a painter into a target rectangle (layer included).
    using LayerPainter = std::function<void(QPainter &painter, const QRectF &target, const ShaderCall &call)>;

    ShaderLibrary &add(const QString &name, Function function);
    ShaderLibrary &add(const QString &name, ImageFunction function);
    // A faster form of the image function of the same name, for frames drawn straight to screen.
    ShaderLibrary &addPainter(const QString &name, LayerPainter painter);
    bool contains(const QString &name) const { return m_functions.contains(name) || m_images.contains(name); }
    bool isEmpty() const { return m_functions.isEmpty() && m_images.isEmpty(); }
    QStringList names() const;
    // Whether the image function of that name is this program's own (not one a test put in).
    bool carriesBuiltIn(const QString &name) const;

    // Runs the named function over `area` of the painter; false, and nothing drawn, when the
    // library has no function of that name.
    bool apply(const QString &name, QPainter &painter, const QRectF &area, std::initializer_list<float> args) const;
    // Runs the named image function; none when the library has no image function of that name.
    std::optional<QImage> render(const QString &name, const ShaderCall &call) const;
    // Draws the named layer effect into `target`: with its painter form when the library has one,
    // else its picture stretched. False, and nothing drawn, when the library has neither.
    bool paintLayer(const QString &name, QPainter &painter, const QRectF &target, const ShaderCall &call) const;

    // Every effect this program carries, by name: "paperGrain" (intensity, seed) and "paperTooth"
    // (seed, amount); the window's image functions "windowFrame", "windowCurtain", "cityPaint",
    // "cityWindow", "windowLens" and "windowGlass" (support/shaders/WindowShaders.h).
    static const ShaderLibrary &builtIn();
    // The built-in effects that a list file names; names this program does not carry are skipped.
    // None when the file cannot be read.
    static std::optional<ShaderLibrary> fromListFile(const QString &path);
    // The application's library: "paperGrain".
    static const ShaderLibrary &application();

    // Where the board takes its shaders from. An override, when set (even an empty library),
    // replaces the library of the widgets resources. Main thread.
    static const std::optional<ShaderLibrary> &shaderOverride();
    static void setShaderOverride(std::optional<ShaderLibrary> library);
    // True when an override is set, else whether the widgets resources hold the shader library
    // (true in a built program).
    static bool hasShaders();
    // The override when set, else the widgets resources' library (empty when they hold none).
    static const ShaderLibrary &board();

    // For tests: what "the widgets resources hold the shader library" answers (none: look).
    static void setBundleHoldsLibraryForTesting(std::optional<bool> holds);

private:
    QHash<QString, Function> m_functions;
    QHash<QString, ImageFunction> m_images;
    QHash<QString, LayerPainter> m_painters;
};

} // namespace plinket
