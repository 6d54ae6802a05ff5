// bench-needs: plinket_app
// Drawing must keep up with a 120 Hz pointer: the real editor (1240 × 775) over the maximal board,
// with the drawing layer on top. One 2000-point marker stroke and the same 2000 events with the
// eraser, each event followed by the paint of what it dirtied, as the screen would; then staging a
// finished stroke; staging a long stroke over the largest sticker (its mask the largest, 256 ×
// 1024, asked for at every 2-point step); and, as the floor, a plain QPainterPath grown by one
// point per event and stroked whole into an image of the layer's size.
//
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bench/bench_pen

#include "BenchAppModel.h"

#include "app/editor/BoardEditorView.h"
#include "app/editor/DrawingLayer.h"
#include "app/model/AppModel.h"
#include "app/model/BoardFeed.h"
#include "app/model/EditorModel.h"
#include "core/board/Placement.h"
#include "core/board/BoardSpec.h"
#include "design/DesignInk.h"
#include "widgets/board/BoardView.h"
#include "widgets/items/InkPath.h"
#include "widgets/support/BoardImageStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

using namespace plinket;

namespace {

// Sums the area every paint of the board's viewport covers.
class PaintedArea final : public QObject {
public:
    double pixels = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                pixels += double(r.width()) * r.height();
        return false;
    }
};

struct Times {
    std::vector<double> ms;
    double quantile(double q, std::size_t from = 0) const
    {
        std::vector<double> s(ms.begin() + std::ptrdiff_t(from), ms.end());
        if (s.empty())
            return 0;
        std::sort(s.begin(), s.end());
        return s[std::min(s.size() - 1, std::size_t(q * double(s.size())))];
    }
    void print(const char *name) const
    {
        const std::string n(name);
        bench::figure((n + "_p50").c_str(), quantile(0.5), "ms");
        bench::figure((n + "_p99").c_str(), quantile(0.99), "ms");
        bench::figure((n + "_max").c_str(), *std::max_element(ms.begin(), ms.end()), "ms");
        bench::figure((n + "_last500_p99").c_str(), quantile(0.99, ms.size() - 500), "ms");
    }
};

constexpr int events = 2000;

// A wavy stroke across the canvas, in layer points.
QPointF strokePoint(int i, const CanvasTransform &t)
{
    const double x = 60 + 1480.0 * i / (events - 1);
    const double y = 500 + 300 * std::sin(i / 90.0);
    return t.viewPoint(QPointF(x, y));
}

void send(QWidget *target, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

Times gesture(DrawingLayer *layer, const CanvasTransform &t)
{
    Times times;
    for (int i = 0; i < events; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QEvent::Type type = i == 0 ? QEvent::MouseButtonPress
                                  : i == events - 1 ? QEvent::MouseButtonRelease
                                                    : QEvent::MouseMove;
        if (type != QEvent::MouseButtonRelease)
            send(layer, type, strokePoint(i, t));
        // What the event dirtied is painted, as the screen would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        times.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (type == QEvent::MouseButtonRelease)
            break;
    }
    return times;
}

// The largest sticker on top of the board: the tallest picture a mask is made of (a quarter as
// wide as it is tall), at the largest scale, opaque inside an ellipse and clear around it.
BoardItem largestSticker(const QUuid &media, const Board &board)
{
    BoardItem sticker;
    sticker.id = QUuid::fromString(QStringLiteral("{5e1c4e2a-0000-4000-8000-000000000001}"));
    sticker.center = QPointF(800, 500);
    sticker.scale = BoardSpec::maxItemScale;
    sticker.z = BoardLogic::nextZ(board);
    sticker.payload = StickerPayload{media, 0.25};
    return sticker;
}

QImage stickerPicture()
{
    QImage picture(800, 3200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(230, 120, 50));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(20, 40, 760, 3120));
    return picture;
}

// A long stroke back and forth across the sticker from its top to its bottom, in board points.
std::vector<QPointF> strokeOver(const BoardItem &sticker)
{
    const QSizeF size = sticker.size() * sticker.scale;
    std::vector<QPointF> stroke;
    for (int i = 0; i < events; ++i) {
        const double x = sticker.center.x() + 0.45 * size.width() * std::sin(i / 12.0);
        const double y = sticker.center.y() - 0.45 * size.height() + 0.9 * size.height() * i / (events - 1);
        stroke.push_back(QPointF(x, y));
    }
    return stroke;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    bench::BenchAppModel setup;
    AppModel &model = *setup.model;

    BoardFeed feed(&model, BoardSurfaceContext{});
    BoardEditorView view(model, feed);
    view.resize(1240, 775);
    view.show();
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    view.editor().pickUpMarker();
    QCoreApplication::processEvents();
    DrawingLayer *layer = view.drawingLayer();
    const CanvasTransform t = view.editor().boardTransform();
    PaintedArea painted;
    view.boardView()->viewport()->installEventFilter(&painted);

    // The marker: the stroke is staged at its end (refused on the full board, which costs the same
    // placement), so only the events are timed here.
    const Times marker = gesture(layer, t);
    const double markerPixels = painted.pixels / events;
    view.editor().pen().setTool(PenHands::Tool::eraser);
    const Times eraser = gesture(layer, t);

    // Staging a finished stroke, on the board less ten items so that it goes up.
    for (int i = 0; i < 10; ++i)
        model.editor()->stageDelete(model.board().items[std::size_t(i)].id, UndoBarrier::none);
    std::vector<QPointF> stroke;
    for (int i = 0; i < events; ++i)
        stroke.push_back(QPointF(60 + 1480.0 * i / (events - 1), 500 + 300 * std::sin(i / 90.0)));
    QElapsedTimer drawing;
    drawing.start();
    view.editor().draw(stroke);
    const double drawMs = double(drawing.nsecsElapsed()) / 1e6;

    // A long stroke over the largest sticker, its mask made by a first stroke and kept; each
    // stroke is undone again, so every one lands on the same board.
    BoardImageStore stickerImages;
    const QUuid stickerMedia = QUuid::fromString(QStringLiteral("{5e1c4e2a-0000-4000-8000-0000000000aa}"));
    stickerImages.setMedia(stickerPicture(), stickerMedia);
    view.editor().setImages(&stickerImages);
    const BoardItem sticker = largestSticker(stickerMedia, model.editor()->projected(model.board()));
    model.editor()->stageUpsert(sticker, UndoBarrier::none);
    const std::vector<QPointF> overSticker = strokeOver(sticker);
    view.editor().draw({sticker.center});
    model.editor()->undo();
    std::vector<double> overStickerMs;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer timer;
        timer.start();
        view.editor().draw(overSticker);
        overStickerMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        model.editor()->undo();
    }

    // The floor: a path grown by a point per event and stroked whole.
    Times floor;
    QImage image(layer->size(), QImage::Format_ARGB32_Premultiplied);
    QPainterPath path;
    const QPen pen = InkPath::style(DS::Ink::firstNib * t.scale, DS::Ink::color(QString::fromLatin1(DS::Ink::first)));
    for (int i = 0; i < events; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QPointF p = strokePoint(i, t);
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        painter.drawPath(path);
        painter.end();
        floor.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    marker.print("marker");
    eraser.print("eraser");
    floor.print("floor");
    bench::figure("marker_painted_px", markerPixels, "px");
    bench::figure("draw", drawMs, "ms");
    bench::figure("draw_over_largest_sticker", medianOf(overStickerMs), "ms");
    const double ratio = marker.quantile(0.99, marker.ms.size() - 500) / std::max(floor.quantile(0.99, floor.ms.size() - 500), 1e-9);
    std::printf("ratio: %.2f\n", ratio);
    return 0;
}
