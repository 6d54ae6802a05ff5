// The gallery's pictures of the design system's own drawings: tape strips, tray icons and window
// swatches.

#include "Gallery.h"

#include "DesignTape.h"
#include "DesignTokens.h"
#include "DesignTrayIcons.h"
#include "DesignWindowStyles.h"

#include <QPainter>

namespace plinket::gallery {
namespace {

const QColor ground(0xEF, 0xE6, 0xD6);

const bool tape = add("tape", [](Sink &sink) {
    for (const char *style : {"masking", "pin1", "pin2", "pin3"}) {
        QImage image = canvas(QSizeF(110, 50), ground);
        QPainter p(&image);
        TapeDrawing::paint(p, Tape{QString::fromLatin1(style), -6, 71507, 74}, QPointF(55, 25));
        sink.write(QString::fromLatin1(style), image);
    }
});

const bool tray = add("tray", [](Sink &sink) {
    for (const auto &[icon, name] : EnumText<WidgetIcon>::cases) {
        QImage image = canvas(QSizeF(DS::TrayIcon::cell, DS::TrayIcon::cell), ground);
        QPainter p(&image);
        paintTrayIcon(p, icon, QPointF(DS::TrayIcon::cell / 2, DS::TrayIcon::cell / 2));
        sink.write(QString::fromLatin1(name), image);
    }
});

const bool swatch = add("swatch", [](Sink &sink) {
    for (const DS::Window::Style &style : DS::Window::Style::all()) {
        QImage image = canvas(DS::Shell::swatchSize + QSizeF(20, 20), ground);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paintWindowSwatch(p, style, QPointF(10, 10));
        sink.write(style.id, image);
    }
});

} // namespace
} // namespace plinket::gallery
