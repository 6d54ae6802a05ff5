#include "widgets/board/BoardView.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

// A new tint of the room light taken by the desktop's pictures, and by the screen, in place.

namespace plinket {

bool BoardView::retintInPlace(const QColor &from, const QColor &to)
{
    if (m_thread || !m_still.retint(from, to))
        return false;
    m_cards.retint(from, to);
    // What the picture gave back is on screen only: tinted there by the next paint over it.
    QRegion owed = m_still.givenBack();
    for (const auto &[part, tint] : m_screenTints)
        owed -= part;
    if (!owed.isEmpty())
        m_screenTints.emplace_back(owed, from);
    viewport()->update();
    return true;
}

void BoardView::paintScreenTints(const QRegion &hidden)
{
    const QColor to = QColor::fromRgba(m_tint.rgba());
    QPainter painter(viewport());
    // The backing store's own pixels, where it is a picture in memory: scaled as the items' picture
    // was, to the same values.
    QPaintDevice *device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    QImage *store = device && device->devType() == QInternal::Image ? static_cast<QImage *>(device) : nullptr;
    const QTransform toDevice = painter.deviceTransform();
    // Only where view pixels fall on whole device pixels.
    const auto whole = [](qreal v) { return v == std::floor(v); };
    const bool inPlace = store && toDevice.type() <= QTransform::TxScale && whole(toDevice.m11()) && whole(toDevice.m22())
        && whole(toDevice.dx()) && whole(toDevice.dy());
    for (auto &[part, from] : m_screenTints) {
        const QRegion now = part & hidden;
        if (now.isEmpty())
            continue;
        part -= now;
        bool done = inPlace;
        for (const QRect &r : now) {
            if (!done)
                break;
            done = StillItems::retint(*store, toDevice.mapRect(QRectF(r)).toRect(), from, to);
        }
        if (done)
            continue;
        // Elsewhere through the painter: a multiply where it darkens, a colour dodge where it
        // brightens (d / (1 − s) with s = 1 − from / to), each the identity on the other channels.
        const auto scaled = [](int f, int t) { return std::clamp(int(std::lround(255.0 * t / std::max(f, 1))), 0, 255); };
        const auto dodged = [](int f, int t) {
            return t > f ? std::clamp(int(std::lround(255.0 * (1.0 - double(f) / t))), 0, 255) : 0;
        };
        const QColor multiply(scaled(from.red(), to.red()), scaled(from.green(), to.green()), scaled(from.blue(), to.blue()));
        const QColor dodge(dodged(from.red(), to.red()), dodged(from.green(), to.green()), dodged(from.blue(), to.blue()));
        painter.setClipRegion(now);
        const QRect bounds = now.boundingRect();
        if (multiply != QColor(255, 255, 255)) {
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            painter.fillRect(bounds, multiply);
        }
        if (dodge != QColor(0, 0, 0)) {
            painter.setCompositionMode(QPainter::CompositionMode_ColorDodge);
            painter.fillRect(bounds, dodge);
        }
    }
    std::erase_if(m_screenTints, [](const auto &entry) { return entry.first.isEmpty(); });
}

} // namespace plinket
