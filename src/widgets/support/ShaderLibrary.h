#pragma once

// A small library of named colour effects, standing where a compiled shader library would: each
// function changes the colours a painter has already drawn in an area, from two float arguments.
// The application's own library holds "paperGrain"; the widgets resources name the board's library
// (with "paperTooth") in their file "default.shaders", one function name a line.

#include <QHash>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <span>

namespace plinket {

class ShaderLibrary {
public:
    using Function = std::function<void(QPainter &painter, const QRectF &area, std::span<const float> args)>;

    ShaderLibrary() = default;

    ShaderLibrary &add(const QString &name, Function function);
    bool contains(const QString &name) const { return m_functions.contains(name); }
    bool isEmpty() const { return m_functions.isEmpty(); }
    QStringList names() const;

    // Runs the named function over `area` of the painter; false, and nothing drawn, when the
    // library has no function of that name.
    bool apply(const QString &name, QPainter &painter, const QRectF &area, std::initializer_list<float> args) const;

    // Every effect this program carries, by name: "paperGrain" (intensity, seed) and "paperTooth"
    // (seed, amount).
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
};

} // namespace plinket
