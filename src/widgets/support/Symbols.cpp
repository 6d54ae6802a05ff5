#include "widgets/support/Symbols.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace plinket::Symbols {

namespace {

// Rendered once at four times the 24-unit grid, enough for the largest control at ratio 2.
constexpr int renderSide = 96;

QIcon rendered(const QString &name)
{
    QSvgRenderer renderer(QStringLiteral(":/Symbols/%1.svg").arg(name));
    if (!renderer.isValid())
        return {};
    QPixmap pixmap(renderSide, renderSide);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, renderSide, renderSide));
    p.end();
    return QIcon(pixmap);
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
