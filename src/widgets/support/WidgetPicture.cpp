#include "widgets/support/WidgetPicture.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace plinket::WidgetPicture {

QImage of(const QList<QWidget *> &layers, QSize size, qreal ratio)
{
    // Whole pixels that cover every point: a blur of it, enlarged again, reaches the edges.
    const QSize pixels(int(std::ceil(size.width() * ratio - 1e-9)), int(std::ceil(size.height() * ratio - 1e-9)));
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    // A painter scales by a device's ratio only from 1 up: a smaller one is scaled here.
    if (ratio < 1)
        painter.scale(ratio, ratio);
    for (QWidget *layer : layers)
        if (layer && !layer->isHidden())
            layer->render(&painter, layer->pos(), QRegion(), QWidget::DrawChildren);
    return out;
}

QList<QWidget *> beneath(const QWidget &layer)
{
    QList<QWidget *> below;
    const QWidget *parent = layer.parentWidget();
    if (!parent)
        return below;
    for (QObject *child : parent->children()) {
        if (child == &layer)
            break;
        if (child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow())
            below << static_cast<QWidget *>(child);
    }
    return below;
}

} // namespace plinket::WidgetPicture
