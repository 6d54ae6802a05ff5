#pragma once

// The widget tray's hand-drawn icons: their names, labels, images in the bundle ("tray-<raw value>.svg")
// and spoken descriptions, the tray's measures, and the drawing of one icon in its box.

#include "core/board/EnumText.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace plinket {

enum class WidgetIcon { photo, note, music, countdown, calendar, timezones, pomodoro, draw, eraser };

template <> struct EnumText<WidgetIcon> {
    static constexpr std::array<std::pair<WidgetIcon, const char *>, 9> cases{{
        {WidgetIcon::photo, "photo"}, {WidgetIcon::note, "note"}, {WidgetIcon::music, "music"},
        {WidgetIcon::countdown, "countdown"}, {WidgetIcon::calendar, "calendar"},
        {WidgetIcon::timezones, "timezones"}, {WidgetIcon::pomodoro, "pomodoro"}, {WidgetIcon::draw, "draw"},
        {WidgetIcon::eraser, "eraser"}}};
};

namespace WidgetIcons {

// The tray's row: every icon but the eraser, which the editor's drawing tools show instead.
QList<WidgetIcon> strip();
// The label under the icon: its raw value, translated.
QString title(WidgetIcon icon);
// "tray-" and the raw value: the image's name in the bundle (the file adds ".svg").
QString assetName(WidgetIcon icon);
// Words for what the drawing shows.
QString drawing(WidgetIcon icon);
// "title — drawing" (U+2014 between spaces), translatable as one text.
QString accessibleLabel(WidgetIcon icon);

// The icon's image at `pixelSize` × `pixelSize`, rendered from its SVG through Qt's image plugin and
// cached per size; a null image when the file (or the plugin) is missing.
QImage image(WidgetIcon icon, int pixelSize);
// The same from a given bundle folder, uncached.
QImage imageFrom(const QString &bundleFolder, WidgetIcon icon, int pixelSize);

} // namespace WidgetIcons

namespace DS::TrayIcon {
inline constexpr qreal size = 34;     // nominal size of a drawing
inline constexpr qreal box = 40;      // the square box an icon occupies
inline constexpr qreal bleed = 3;     // how far a drawing may reach beyond its nominal size
inline constexpr qreal rendered = 39.1; // the size an icon image is drawn at (1.15 × size)
inline constexpr qreal spacing = 18;
inline constexpr qreal cell = 58;
inline constexpr qreal labelSize = 13;
inline constexpr qreal labelGap = 5;
inline constexpr qreal hoverScale = 1.1;
inline constexpr qreal pressScale = 0.9;
inline constexpr qreal outOpacity = 0.35;
inline constexpr qreal unbuiltOpacity = 0.38;
} // namespace DS::TrayIcon

// Draws the icon's image at 39.1 × 39.1, centred on `center`, whatever the image's own size; a missing
// image draws nothing.
void paintTrayIcon(QPainter &painter, WidgetIcon icon, const QPointF &center);

} // namespace plinket
