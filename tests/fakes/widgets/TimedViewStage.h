#pragma once

// A stage for the views that show time: a fake view clock, an environment on it (UTC, a fixed
// locale, full motion) and a scene that renders an item onto an image for pixel probes.

#include "FakeAmbientMotionMonitor.h"
#include "FakeViewClock.h"
#include "widgets/support/BoardEnvironment.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

namespace plinket::test {

struct TimedViewStage {
    FakeViewClock clock;
    FakeAmbientMotionMonitor monitor;
    QGraphicsScene scene;

    explicit TimedViewStage(Date start = Date(1'700'000'000)) : clock(start) {}

    BoardEnvironment environment(const QString &locale = QStringLiteral("en_US"),
                                 const QByteArray &zone = QByteArrayLiteral("UTC")) 
    {
        BoardEnvironment env;
        env.clock = &clock;
        env.ambientMonitor = &monitor;
        env.timeZone = QTimeZone(zone);
        env.locale = QLocale(locale);
        return env;
    }

    // The item painted alone (no scene) at `dpr` on `fill`, its boundingRect() mapped onto the
    // image with a margin, so that anything drawn outside the bounds shows in the margin.
    static QImage paintAlone(QGraphicsItem &item, qreal dpr = 2, QColor fill = Qt::transparent, qreal margin = 12)
    {
        const QRectF bounds = item.boundingRect().adjusted(-margin, -margin, margin, margin);
        QImage image((bounds.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(fill);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(-bounds.topLeft());
        item.paint(&p, nullptr, nullptr);
        return image;
    }

    // Item coordinates to the device pixel of an image from paintAlone().
    static QPoint pixel(const QGraphicsItem &item, QPointF at, qreal dpr = 2, qreal margin = 12)
    {
        const QPointF origin = item.boundingRect().topLeft() - QPointF(margin, margin);
        return ((at - origin) * dpr).toPoint();
    }
};

} // namespace plinket::test
