/*
 * Builds the design system's fonts and a CSS rule that embeds one of them in a page. Sizes arrive
 * in logical pixels and are stored as points, which logicalSize turns back. The bundled families
 * all pass through one builder that calls the registry first, so callers need not; the date stamp
 * bypasses it because it uses a system font.
 */
#include "design/DesignFonts.h"

#include "design/DesignBundle.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>

namespace plinket::DS {

namespace {

// Qt 6 draws a point at 96 / 72 logical pixels on screens and images alike.
constexpr qreal pointsPerPixel = 72.0 / 96.0;

// Points keep fractional sizes, which Qt's integer pixel sizes would lose: 13.5 pixels become
// 10.125 points. A size of zero or less leaves Qt's default.
QFont make(const char *family, QFont::Weight weight, qreal size)
{
    FontRegistry::ensureRegistered();
    QFont font(QString::fromLatin1(family));
    font.setWeight(weight);
    font.setStyle(QFont::StyleNormal);
    if (size > 0)
        font.setPointSizeF(size * pointsPerPixel);
    return font;
}

} // namespace

QFont display(qreal size, Weight)
{
    return make(displayFamily, QFont::Bold, size);
}

QFont digits(qreal size)
{
    return make(displayFamily, QFont::Bold, size);
}

QFont note(qreal size, Weight)
{
    return make(displayFamily, QFont::Bold, size);
}

QFont::Weight bodyWeight(Weight weight)
{
    switch (weight) {
    case Weight::bold:
    case Weight::heavy:
    case Weight::black:
        return QFont::Bold;
    case Weight::semibold:
    case Weight::medium:
        return QFont::DemiBold;
    default:
        return QFont::Normal;
    }
}

QFont body(qreal size, Weight weight)
{
    return make(bodyFamily, bodyWeight(weight), size);
}

QFont label(qreal size)
{
    return make(bodyFamily, QFont::Bold, size);
}

QFont dateStamp(qreal size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setWeight(QFont::DemiBold);
    if (size > 0)
        font.setPointSizeF(size * pointsPerPixel);
    return font;
}

qreal logicalSize(const QFont &font)
{
    // Qt reports −1 here for a font sized in points, so the fonts made above take the second path:
    // 10.125 / 0.75 = 13.5.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() / pointsPerPixel;
}

namespace NoteFace {

QString webFontFaceCSS(const QString &bundleFolder)
{
    const QDir bundle(bundleFolder);
    QString path = bundle.filePath(QStringLiteral("Fonts/Gaegu-Bold.ttf"));
    if (!QFile::exists(path))
        path = bundle.filePath(QStringLiteral("Gaegu-Bold.ttf"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A failed read can still return some bytes; the error check keeps a cut-off font out of the
    // page.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    return QStringLiteral("@font-face{font-family:'Gaegu';font-style:normal;font-weight:700;font-display:block;"
                          "src:url(data:font/ttf;base64,")
        + QString::fromLatin1(bytes.toBase64()) + QStringLiteral(")format('truetype')}");
}

const QString &webFontFaceCSS()
{
    // Built on the first call and kept for the life of the process, an empty result included;
    // later changes to the bundle are not picked up.
    static const QString css = [] {
        FontRegistry::ensureRegistered();
        return webFontFaceCSS(DesignSystemBundle::current());
    }();
    return css;
}

} // namespace NoteFace

} // namespace plinket::DS
