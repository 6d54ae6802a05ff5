#include "widgets/support/Symbols.h"

#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

namespace plinket::Symbols {

namespace {

// Rendered once at four times the 24-unit grid, enough for the largest control at ratio 2.
constexpr int renderSide = 96;

QIcon rendered(const QString &name)
{
    QImageReader reader(QStringLiteral(":/Symbols/%1.svg").arg(name), "svg");
    reader.setScaledSize(QSize(renderSide, renderSide));
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

QIcon icon(const QString &name)
{
    static QHash<QString, QIcon> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.insert(name, rendered(name));
    return *it;
}

} // namespace plinket::Symbols
