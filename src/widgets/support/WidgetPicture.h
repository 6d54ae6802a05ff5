#pragma once

// A picture of widgets drawn one over another, as what lies under a layer of a window: glass laid
// over that layer frosts it. Main thread.

#include <QImage>
#include <QList>
#include <QSize>

class QWidget;

namespace plinket::WidgetPicture {

// `layers` (children of one parent, in its coordinates) drawn from the first to the last into a
// transparent picture of `size` points at `ratio` device pixels a point, hidden ones left out.
QImage of(const QList<QWidget *> &layers, QSize size, qreal ratio);

// The widgets that lie under `layer` in its parent, the lowest first: the siblings before it.
QList<QWidget *> beneath(const QWidget &layer);

} // namespace plinket::WidgetPicture
