#pragma once

// The note composer's page in a picture. A widget's render leaves the web engine's surface out, so
// the page goes in from a grab of its own, at the gallery's scale: the view is grown by that
// factor and zoomed by it for the grab, which keeps the page's layout and sharpens its text. It
// goes where its window stands over the overlay, with what that window paints beneath and over it.

#include "Gallery.h"

#include "app/compose/note/ComposerController.h"
#include "app/compose/note/NoteComposerWebView.h"
#include "app/compose/note/NoteEditingOverlay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTextStream>
#include <QWebEnginePage>

#include <functional>

namespace plinket::gallery {

inline void waitFor(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Waits until the overlay shows its composer with the page loaded and drawn, its motions at rest.
inline void waitForComposer(NoteEditingOverlay &overlay, const ComposerController &controller)
{
    waitFor([&] { return overlay.isShowingComposer() && controller.isReady(); }, 30000);
    if (!controller.isReady())
        QTextStream(stderr) << "gallery: the composer page did not load; the overlay is drawn without it\n";
    // The page's fade and the motions come to rest, and the page has drawn its text: a script's
    // answer comes after the frames before it.
    waitFor([] { return false; }, 1200);
    if (NoteComposerWebView *page = overlay.composer()) {
        bool answered = false;
        page->page()->runJavaScript(QStringLiteral("document.fonts.ready.then(function () {}); 0"),
                                    [&answered](const QVariant &) { answered = true; });
        waitFor([&answered] { return answered; }, 5000);
        waitFor([] { return false; }, 500);
    }
}

// The page at kScale: its view grown and zoomed by it for the grab, then put back.
inline QPixmap composerPicture(NoteComposerWebView &page)
{
    const QRect shown = page.geometry();
    const qreal zoom = page.zoomFactor();
    page.setZoomFactor(zoom * kScale);
    page.resize(shown.size() * kScale);
    waitFor([] { return false; }, 1500);
    QPixmap picture = page.grab();
    page.setZoomFactor(zoom);
    page.setGeometry(shown);
    waitFor([] { return false; }, 300);
    picture.setDevicePixelRatio(kScale);
    return picture;
}

// Over a picture of the overlay's parent drawn by `painter` with the overlay at `origin`: the page's
// window where it stands and as it paints, cut to its shape: its background, what the overlay
// shows there, the page, and the companions over the page.
inline void drawComposer(QPainter &painter, NoteEditingOverlay &overlay, QPointF origin)
{
    NoteComposerWebView *page = overlay.composer();
    if (!page || !page->isVisible())
        return;
    QWidget *window = page->window();
    const QPoint at = overlay.mapFromGlobal(window->mapToGlobal(QPoint()));
    const QRegion shape = window->mask().isEmpty() ? QRegion(window->rect()) : window->mask();
    painter.save();
    painter.translate(origin);
    painter.setClipRegion(shape.translated(at), Qt::IntersectClip);
    if (window != overlay.window()) {
        painter.fillRect(QRect(at, window->size()), window->palette().brush(window->backgroundRole()));
        overlay.paintOverlay(painter);
    }
    painter.drawPixmap(at + page->mapTo(window, QPoint()), composerPicture(*page));
    overlay.paintCompanions(painter);
    painter.restore();
}

} // namespace plinket::gallery
