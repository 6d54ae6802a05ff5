/*
 * Turns a tray icon into its words and its picture. The texts are looked up in the current
 * translation at each call, while the file name comes from the untranslated raw value.
 * paintTrayIcon() derives a pixel size from the painter's scale and asks image() for it; image()
 * tries a mutex-guarded cache first and falls back to imageFrom(). A null image signals failure
 * along that path and ends in nothing being drawn.
 */
#include "design/DesignTrayIcons.h"

#include "design/DesignBundle.h"
#include "design/DesignElevation.h"

#include <QCache>
#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QMutex>
#include <QPainter>

#include <cmath>

namespace plinket {

namespace WidgetIcons {

// Filters the full case list rather than naming icons, so a case added there joins the row unless
// it is excluded here.
QList<WidgetIcon> strip()
{
    QList<WidgetIcon> icons;
    for (WidgetIcon icon : allCases<WidgetIcon>()) {
        if (icon != WidgetIcon::eraser)
            icons << icon;
    }
    return icons;
}

// Each text is a literal in its own call because Qt's translation extractor collects literals
// only.
QString title(WidgetIcon icon)
{
    switch (icon) {
    case WidgetIcon::photo:
        return QCoreApplication::translate("WidgetIcon", "photo");
    case WidgetIcon::note:
        return QCoreApplication::translate("WidgetIcon", "note");
    case WidgetIcon::music:
        return QCoreApplication::translate("WidgetIcon", "music");
    case WidgetIcon::countdown:
        return QCoreApplication::translate("WidgetIcon", "countdown");
    case WidgetIcon::calendar:
        return QCoreApplication::translate("WidgetIcon", "calendar");
    case WidgetIcon::timezones:
        return QCoreApplication::translate("WidgetIcon", "timezones");
    case WidgetIcon::pomodoro:
        return QCoreApplication::translate("WidgetIcon", "pomodoro");
    case WidgetIcon::draw:
        return QCoreApplication::translate("WidgetIcon", "draw");
    case WidgetIcon::eraser:
        return QCoreApplication::translate("WidgetIcon", "eraser");
    }
    return {};
}

QString assetName(WidgetIcon icon)
{
    return QStringLiteral("tray-") + toString(icon);
}

QString drawing(WidgetIcon icon)
{
    switch (icon) {
    case WidgetIcon::photo:
        return QCoreApplication::translate("WidgetIcon", "a camera seen from the back");
    case WidgetIcon::note:
        return QCoreApplication::translate("WidgetIcon", "a torn scrap taped up");
    case WidgetIcon::music:
        return QCoreApplication::translate("WidgetIcon", "a cassette");
    case WidgetIcon::countdown:
        return QCoreApplication::translate("WidgetIcon", "two cats on a string");
    case WidgetIcon::calendar:
        return QCoreApplication::translate("WidgetIcon", "a tear-off day page");
    case WidgetIcon::timezones:
        return QCoreApplication::translate("WidgetIcon", "a cat asleep on a cloud");
    case WidgetIcon::pomodoro:
        return QCoreApplication::translate("WidgetIcon", "an hourglass");
    case WidgetIcon::draw:
        return QCoreApplication::translate("WidgetIcon", "a chalk marker and the heart it drew");
    case WidgetIcon::eraser:
        return QCoreApplication::translate("WidgetIcon", "a pink-and-blue eraser");
    }
    return {};
}

// One arg() call fills both places at once, so a "%2" inside a translated title would not be taken
// for a placeholder.
QString accessibleLabel(WidgetIcon icon)
{
    //: A tray icon's spoken label: the icon's title, then what its drawing shows.
    return QCoreApplication::translate("WidgetIcon", "%1 \u2014 %2").arg(title(icon), drawing(icon));
}

QImage imageFrom(const QString &bundleFolder, WidgetIcon icon, int pixelSize)
{
    if (pixelSize <= 0)
        return {};
    QImageReader reader(QDir(bundleFolder).filePath(assetName(icon) + QStringLiteral(".svg")));
    // Must precede read(): the SVG is then rasterised at the target size instead of being scaled
    // as pixels.
    reader.setScaledSize(QSize(pixelSize, pixelSize));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage image(WidgetIcon icon, int pixelSize)
{
    static QMutex mutex;
    static QCache<QPair<int, int>, QImage> cache(64);
    const QPair<int, int> key(int(icon), pixelSize);
    {
        QMutexLocker lock(&mutex);
        // Copied while the lock is held, since the cache owns the object and another thread's
        // insert may delete it.
        if (const QImage *hit = cache.object(key))
            return *hit;
    }
    // Rendered unlocked, so a slow read does not block other threads; two that miss on the same
    // key both render, and the later insert replaces the earlier.
    const QImage rendered = imageFrom(DesignSystemBundle::current(), icon, pixelSize);
    QMutexLocker lock(&mutex);
    cache.insert(key, new QImage(rendered));
    return rendered;
}

} // namespace WidgetIcons

void paintTrayIcon(QPainter &painter, WidgetIcon icon, const QPointF &center)
{
    const qreal scale = DS::pixelScale(painter);
    // Rounded up so the image has no fewer pixels than it covers: at scale 2, 39.1 × 2 = 78.2
    // gives 79 pixels.
    QImage image = WidgetIcons::image(icon, int(std::ceil(DS::TrayIcon::rendered * scale)));
    if (image.isNull())
        return;
    const qreal side = DS::TrayIcon::rendered;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(center.x() - side / 2, center.y() - side / 2, side, side), image);
    painter.restore();
}

} // namespace plinket
