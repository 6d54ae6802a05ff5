/*
 * Keeps effects by name in three tables, for paint functions, image functions and direct layer
 * painters, and looks them up when one is to be run. builtIn() fills the full set once, and
 * fromListFile() and application() copy entries out of it, so a list can name only what is
 * registered there. board() answers with the override if one is set, else with the library read
 * once from the bundle's list. ShaderCall's readers let an effect take arguments by index without
 * first checking their count or type.
 */
#include "widgets/support/ShaderLibrary.h"

#include "widgets/support/PaperEffects.h"
#include "widgets/support/WidgetsBundle.h"
#include "widgets/support/shaders/WindowShaders.h"

#include <QFile>

#include <cmath>

namespace plinket {

namespace {

// A paint function given too few arguments sees zeros for the rest instead of reading past the
// span.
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
    // Read once for the life of the program: a list file that changes later has no effect, and one
    // that cannot be opened leaves this library empty for good.
    static const ShaderLibrary library = ShaderLibrary::fromListFile(bundleListFile()).value_or(ShaderLibrary());
    return library;
}

} // namespace

QSize ShaderCall::pixelSize() const
{
    const auto pixels = [this](qreal points) {
        const qreal p = points * scale;
        // The cap keeps the conversion to int in range, and a NaN, infinite or non-positive side
        // becomes 0. For example, 100.4 points at scale 2 give 200.8, so 201 pixels.
        return std::isfinite(p) && p > 0 ? int(std::min<qreal>(std::round(p), 1 << 15)) : 0;
    };
    return QSize(pixels(size.width()), pixels(size.height()));
}

float ShaderCall::number(size_t i) const
{
    const float *v = i < arguments.size() ? std::get_if<float>(&arguments[i]) : nullptr;
    return v ? *v : 0.0f;
}

ShaderFloat2 ShaderCall::float2(size_t i) const
{
    const ShaderFloat2 *v = i < arguments.size() ? std::get_if<ShaderFloat2>(&arguments[i]) : nullptr;
    return v ? *v : ShaderFloat2{};
}

const std::vector<float> &ShaderCall::floats(size_t i) const
{
    // A reference is returned, so a miss needs an object that outlives the call. A hit refers into
    // `arguments` and lasts only as long as that does.
    static const std::vector<float> none;
    const auto *v = i < arguments.size() ? std::get_if<std::vector<float>>(&arguments[i]) : nullptr;
    return v ? *v : none;
}

const QImage &ShaderCall::image(size_t i) const
{
    static const QImage none;
    const QImage *v = i < arguments.size() ? std::get_if<QImage>(&arguments[i]) : nullptr;
    return v ? *v : none;
}

const std::vector<QColor> &ShaderCall::colors(size_t i) const
{
    static const std::vector<QColor> none;
    const auto *v = i < arguments.size() ? std::get_if<std::vector<QColor>>(&arguments[i]) : nullptr;
    return v ? *v : none;
}

ShaderLibrary &ShaderLibrary::add(const QString &name, ImageFunction function)
{
    m_images.insert(name, std::move(function));
    return *this;
}

ShaderLibrary &ShaderLibrary::addPainter(const QString &name, LayerPainter painter)
{
    m_painters.insert(name, std::move(painter));
    return *this;
}

bool ShaderLibrary::paintLayer(const QString &name, QPainter &painter, const QRectF &target, const ShaderCall &call) const
{
    // The painter form is tried first, so for "windowGlass", registered in both forms, the image
    // function is not run here.
    if (const auto it = m_painters.constFind(name); it != m_painters.constEnd()) {
        (*it)(painter, target, call);
        return true;
    }
    const std::optional<QImage> image = render(name, call);
    if (!image)
        return false;
    // A null picture draws nothing but still counts as found: true means the name was known.
    if (!image->isNull())
        painter.drawImage(target, *image);
    return true;
}

std::optional<QImage> ShaderLibrary::render(const QString &name, const ShaderCall &call) const
{
    const auto it = m_images.constFind(name);
    if (it == m_images.constEnd())
        return std::nullopt;
    return (*it)(call);
}

ShaderLibrary &ShaderLibrary::add(const QString &name, Function function)
{
    m_functions.insert(name, std::move(function));
    return *this;
}

QStringList ShaderLibrary::names() const
{
    QStringList names = m_functions.keys() + m_images.keys();
    // QHash gives its keys in no fixed order. A name held in both tables is listed twice, and one
    // with only a painter is not listed.
    names.sort();
    return names;
}

bool ShaderLibrary::carriesBuiltIn(const QString &name) const
{
    using Pointer = QImage (*)(const ShaderCall &);
    const auto mine = m_images.constFind(name);
    const auto own = builtIn().m_images.constFind(name);
    if (mine == m_images.constEnd() || own == builtIn().m_images.constEnd())
        return false;
    // target() gives null unless the stored callable has exactly this pointer type, so a lambda
    // put in under a built-in name does not match. Copying keeps the pointer, so entries from
    // fromListFile() still do.
    const Pointer *a = mine->target<Pointer>();
    const Pointer *b = own->target<Pointer>();
    return a && b && *a == *b;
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
        // Stored as plain function pointers, which carriesBuiltIn() needs in order to compare
        // them.
        l.add(QStringLiteral("windowFrame"), ImageFunction(&WindowShaders::windowFrame));
        l.add(QStringLiteral("windowCurtain"), ImageFunction(&WindowShaders::windowCurtain));
        l.add(QStringLiteral("cityPaint"), ImageFunction(&WindowShaders::cityPaint));
        l.add(QStringLiteral("cityWindow"), ImageFunction(&WindowShaders::cityWindow));
        l.add(QStringLiteral("windowLens"), ImageFunction(&WindowShaders::windowLens));
        l.add(QStringLiteral("windowGlass"), ImageFunction(&WindowShaders::windowGlass));
        l.addPainter(QStringLiteral("windowGlass"), LayerPainter(&WindowShaders::paintGlass));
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
        else if (const auto im = builtIn().m_images.constFind(name); im != builtIn().m_images.constEnd())
            library.add(name, *im);
        // Kept out of the else chain above because "windowGlass" has to bring both its image
        // function and its painter. Blank lines match no table and add nothing.
        if (const auto pa = builtIn().m_painters.constFind(name); pa != builtIn().m_painters.constEnd())
            library.addPainter(name, *pa);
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
    // board() hands out a reference to this very object, so a reference taken earlier must not be
    // kept across this call: its library is replaced or destroyed.
    boardSource().override = std::move(library);
}

bool ShaderLibrary::hasShaders()
{
    if (boardSource().override)
        return true;
    if (boardSource().holdsForTesting)
        return *boardSource().holdsForTesting;
    // Looked up only when neither an override nor a test answer is set, then remembered, so a file
    // that appears later goes unnoticed.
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
