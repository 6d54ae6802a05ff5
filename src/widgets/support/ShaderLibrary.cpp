#include "support/ShaderLibrary.h"

#include "support/PaperEffects.h"
#include "support/WidgetsBundle.h"

#include <QFile>

namespace plinket {

namespace {

float arg(std::span<const float> args, size_t i)
{
    return i < args.size() ? args[i] : 0.0f;
}

struct BoardSource {
    std::optional<ShaderLibrary> override;
    std::optional<bool> holdsForTesting;
};

BoardSource &boardSource()
{
    static BoardSource source;
    return source;
}

QString bundleListFile()
{
    return WidgetsBundle::path() + QStringLiteral("/default.shaders");
}

const ShaderLibrary &bundleLibrary()
{
    static const ShaderLibrary library = ShaderLibrary::fromListFile(bundleListFile()).value_or(ShaderLibrary());
    return library;
}

} // namespace

ShaderLibrary &ShaderLibrary::add(const QString &name, Function function)
{
    m_functions.insert(name, std::move(function));
    return *this;
}

QStringList ShaderLibrary::names() const
{
    QStringList names = m_functions.keys();
    names.sort();
    return names;
}

bool ShaderLibrary::apply(const QString &name, QPainter &painter, const QRectF &area,
                          std::initializer_list<float> args) const
{
    const auto it = m_functions.constFind(name);
    if (it == m_functions.constEnd())
        return false;
    (*it)(painter, area, std::span<const float>(args.begin(), args.size()));
    return true;
}

const ShaderLibrary &ShaderLibrary::builtIn()
{
    static const ShaderLibrary library = [] {
        ShaderLibrary l;
        l.add(QStringLiteral("paperGrain"), [](QPainter &p, const QRectF &area, std::span<const float> a) {
            PaperEffects::grain(p, area, arg(a, 0), arg(a, 1));
        });
        l.add(QStringLiteral("paperTooth"), [](QPainter &p, const QRectF &area, std::span<const float> a) {
            PaperEffects::tooth(p, area, arg(a, 0), arg(a, 1));
        });
        return l;
    }();
    return library;
}

std::optional<ShaderLibrary> ShaderLibrary::fromListFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    ShaderLibrary library;
    // A list of names, never longer than a few lines: read no more than a small file's worth.
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    for (const QByteArray &line : lines) {
        const QString name = QString::fromUtf8(line.trimmed());
        if (const auto it = builtIn().m_functions.constFind(name); it != builtIn().m_functions.constEnd())
            library.add(name, *it);
    }
    return library;
}

const ShaderLibrary &ShaderLibrary::application()
{
    static const ShaderLibrary library = [] {
        ShaderLibrary l;
        l.add(QStringLiteral("paperGrain"), builtIn().m_functions.value(QStringLiteral("paperGrain")));
        return l;
    }();
    return library;
}

const std::optional<ShaderLibrary> &ShaderLibrary::shaderOverride()
{
    return boardSource().override;
}

void ShaderLibrary::setShaderOverride(std::optional<ShaderLibrary> library)
{
    boardSource().override = std::move(library);
}

bool ShaderLibrary::hasShaders()
{
    if (boardSource().override)
        return true;
    if (boardSource().holdsForTesting)
        return *boardSource().holdsForTesting;
    static const bool holds = QFile::exists(bundleListFile());
    return holds;
}

const ShaderLibrary &ShaderLibrary::board()
{
    if (boardSource().override)
        return *boardSource().override;
    return bundleLibrary();
}

void ShaderLibrary::setBundleHoldsLibraryForTesting(std::optional<bool> holds)
{
    boardSource().holdsForTesting = holds;
}

} // namespace plinket
