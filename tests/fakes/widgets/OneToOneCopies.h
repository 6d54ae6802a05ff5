#pragma once

// For tests of pictures copied one to one: the raster engine's generic path (taken when smooth
// transforms are asked for) hands tall pictures to its thread pool, whose threads then show in
// this process.

#include <QDir>
#include <QImage>
#include <QPainter>

namespace plinket::test {

// A white picture of `pixels` at `ratio`, in the backing store's format.
inline QImage whiteStore(QSize pixels, qreal ratio)
{
    QImage store(pixels, QImage::Format_RGB32);
    store.setDevicePixelRatio(ratio);
    store.fill(Qt::white);
    return store;
}

// Whether `draw`, given a painter over `device` that asks for smooth transforms, kept that hint
// and started no thread.
template <typename Draw>
bool paintsOnThisThread(QImage &device, Draw &&draw)
{
    const auto threads = [] { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    const qsizetype before = threads();
    QPainter painter(&device);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    draw(painter);
    const bool hinted = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.end();
    return hinted && threads() == before;
}

} // namespace plinket::test
