// The live line as the screen shows it: the drawing layer keeps the settled part of a long line
// drawn and repaints only what each move dirtied, and what ends up on screen is the line a stroke
// of the whole path would draw, with nothing left behind where the line's end used to be.

#include "app/editor/BoardEditorView.h"
#include "app/editor/DrawingLayer.h"
#include "app/editor/PenHands.h"
#include "app/model/BoardFeed.h"
#include "design/DesignInk.h"
#include "fakes/app/EditorHarness.h"
#include "widgets/items/InkPath.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QTest>

#include <cmath>
#include <functional>

using namespace plinket;
using namespace plinket::test;

namespace {

// The editor on a screen (offscreen), so that updates come back as paint events.
struct ShownEditor {
    EditorHarness e;
    BoardFeed feed{e.s.m, BoardSurfaceContext{}};
    BoardEditorView view;

    explicit ShownEditor(QSize size) : view(*e.s.m, feed, e.seams())
    {
        view.resize(size);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
};

// What the layer shows, kept the way a screen keeps it: each paint event of the layer repaints
// its region (cleared first) and nothing else.
class Screen final : public QObject {
public:
    explicit Screen(DrawingLayer *layer) : m_layer(layer)
    {
        image = QImage(layer->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        layer->installEventFilter(this);
    }
    // Delivers what is pending and copies the painted regions.
    void flush()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        const QRegion region = m_painted;
        m_painted = QRegion();
        if (region.isEmpty())
            return;
        {
            QPainter p(&image);
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            for (const QRect &r : region)
                p.fillRect(r, Qt::transparent);
        }
        m_rendering = true;
        m_layer->render(&image, region.boundingRect().topLeft(), region, QWidget::RenderFlags());
        m_rendering = false;
        paintedArea += double(region.boundingRect().width()) * region.boundingRect().height();
    }

    QImage image;
    double paintedArea = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_rendering)
            m_painted |= static_cast<QPaintEvent *>(event)->region();
        return false;
    }

private:
    DrawingLayer *m_layer;
    QRegion m_painted;
    bool m_rendering = false;
};

void send(QWidget *target, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// The line so far stroked whole, as one path, onto a clear picture of the layer's size.
QImage wholeStroke(const DrawingLayer &layer, const BoardEditor &editor)
{
    QImage image(layer.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    std::vector<QPointF> points = layer.line().drawn();
    const CanvasTransform t = editor.boardTransform();
    for (QPointF &p : points)
        p = t.viewPoint(p);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    InkPath::stroke(painter, InkPath::path(points),
                    InkPath::style(editor.pen().nib() * t.scale, DS::Ink::color(editor.pen().ink())));
    return image;
}

struct Difference {
    int largest = 0;    // of any channel, away from the line's start
    double mean = 0;    // of the largest channel difference, over the pixels either picture inks
    int colourOff = 0;  // pixels whose colour, under its alpha, is not the ink's
};

// `start` is the line's first point: there Qt's stroker shapes the cap from the segments that
// follow, and a line that begins with segments under a pixel long starts a few pixels differently
// when its first piece is stroked alone. Within `startReach` of it only the mean counts.
Difference compare(const QImage &shown, const QImage &whole, QColor ink, QPointF start = {-1000, -1000},
                   qreal startReach = 0)
{
    Difference d;
    double sum = 0;
    int inked = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            const QColor a = shown.pixelColor(x, y), b = whole.pixelColor(x, y);
            const QRgb p = shown.pixel(x, y), q = whole.pixel(x, y); // premultiplied
            const int off = std::max({std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                                      std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            if (std::hypot(x + 0.5 - start.x(), y + 0.5 - start.y()) > startReach)
                d.largest = std::max(d.largest, off);
            if (a.alpha() > 0 || b.alpha() > 0) {
                sum += off;
                ++inked;
            }
            if (a.alpha() >= 64)
                d.colourOff += std::abs(a.red() - ink.red()) > 8 || std::abs(a.green() - ink.green()) > 8 ||
                               std::abs(a.blue() - ink.blue()) > 8;
        }
    d.mean = inked ? sum / inked : 0;
    return d;
}

using Path = std::function<QPointF(int i)>;

} // namespace

class TestLiveLineDrawing : public QObject {
    Q_OBJECT
private slots:
    void theScreenShowsTheWholeStroke_data();
    void theScreenShowsTheWholeStroke();
    void aNewNibDrawsTheSettledPartAgain();
    void theEndClearsTheLine();
};

void TestLiveLineDrawing::theScreenShowsTheWholeStroke_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<double>("nib");
    QTest::addColumn<int>("events");
    QTest::addColumn<Path>("path"); // board points

    QTest::newRow("a long wave, the marker nib, scale 1")
        << QSize(1600, 1000) << 6.0 << 600
        << Path([](int i) { return QPointF(60 + 2.4 * i, 500 + 300 * std::sin(i / 40.0)); });
    // Long jumps that turn back: the line's end moves far between two paints, so what it covered
    // before must be repainted too.
    QTest::newRow("fast turns, the bold nib")
        << QSize(1600, 1000) << 11.0 << 80
        << Path([](int i) { return QPointF(200 + 12 * i + (i % 2 ? 160 : -160), 400 + 90 * std::sin(i / 3.0)); });
    QTest::newRow("a tight loop over itself, fine nib, scale 0.6")
        << QSize(960, 600) << 3.0 << 400
        << Path([](int i) { return QPointF(800 + (120 + i / 4.0) * std::cos(i / 9.0), 500 + 140 * std::sin(i / 7.0)); });
    QTest::newRow("slow steps, many dropped") << QSize(1600, 1000) << 6.0 << 300
                                              << Path([](int i) { return QPointF(400 + 0.3 * i, 300 + 0.25 * i); });
}

void TestLiveLineDrawing::theScreenShowsTheWholeStroke()
{
    QFETCH(QSize, window);
    QFETCH(double, nib);
    QFETCH(int, events);
    QFETCH(Path, path);

    ShownEditor w(window);
    BoardEditor &editor = w.view.editor();
    editor.pickUpMarker();
    editor.pen().setNib(nib);
    QCoreApplication::processEvents();
    DrawingLayer *layer = w.view.drawingLayer();
    QVERIFY(layer->isVisible());
    Screen screen(layer);
    screen.flush();
    const CanvasTransform t = editor.boardTransform();

    for (int i = 0; i < events; ++i) {
        send(layer, i == 0 ? QEvent::MouseButtonPress : QEvent::MouseMove, t.viewPoint(path(i)));
        screen.flush();
        // Checked along the way too: a stale piece left by one move could be covered by a later one.
        if (i == events / 2 || i == events - 1) {
            const QImage whole = wholeStroke(*layer, editor);
            const qreal width = editor.pen().nib() * t.scale;
            const Difference d = compare(screen.image, whole, DS::Ink::color(editor.pen().ink()),
                                         t.viewPoint(path(0)), width + 2);
            // Pieces stroked one after another overlap their antialiased edges where they meet, a
            // little more opaque there than one stroke; where many short pieces meet on one edge
            // pixel it compounds, up to half of full alpha; under 24 of 255 on average over the
            // line (a slow line of many short pieces comes nearest). A piece left behind or missing has a fully opaque core against clear (255),
            // and many of them move the mean.
            QVERIFY2(d.largest <= 128, qPrintable(QStringLiteral("event %1: largest difference %2").arg(i).arg(d.largest)));
            QVERIFY2(d.mean < 24, qPrintable(QStringLiteral("event %1: mean difference %2").arg(i).arg(d.mean)));
            QCOMPARE(d.colourOff, 0);
        }
    }
    // Most of a long line was drawn once and kept, not stroked again on every move.
    QVERIFY(layer->settledSegments() + 3 >= layer->line().drawn().size());
    // Each move repainted about its own end, not the window.
    QVERIFY2(screen.paintedArea / events < 0.05 * window.width() * window.height(),
             qPrintable(QString::number(screen.paintedArea / events)));
}

void TestLiveLineDrawing::aNewNibDrawsTheSettledPartAgain()
{
    ShownEditor w(QSize(1600, 1000));
    BoardEditor &editor = w.view.editor();
    editor.pickUpMarker();
    QCoreApplication::processEvents();
    DrawingLayer *layer = w.view.drawingLayer();
    Screen screen(layer);
    screen.flush();
    for (int i = 0; i < 60; ++i) {
        send(layer, i == 0 ? QEvent::MouseButtonPress : QEvent::MouseMove, QPointF(100 + 10 * i, 300 + 3 * i));
        screen.flush();
    }
    QVERIFY(layer->settledSegments() > 0);
    // The ink and the nib change under the line (the pen case is out of reach mid-stroke, but the
    // pen is the editor's): the whole line shows in the new pen, the settled part included.
    editor.pen().setInk(QStringLiteral("sky"));
    editor.pen().setNib(11);
    screen.flush();
    const Difference d = compare(screen.image, wholeStroke(*layer, editor), DS::Ink::color(QStringLiteral("sky")),
                                 QPointF(100, 300), 11 + 2);
    QVERIFY2(d.largest <= 128, qPrintable(QString::number(d.largest)));
    QVERIFY2(d.mean < 24, qPrintable(QString::number(d.mean)));
    QCOMPARE(d.colourOff, 0);
}

void TestLiveLineDrawing::theEndClearsTheLine()
{
    ShownEditor w(QSize(1600, 1000));
    BoardEditor &editor = w.view.editor();
    editor.pickUpMarker();
    QCoreApplication::processEvents();
    DrawingLayer *layer = w.view.drawingLayer();
    Screen screen(layer);
    screen.flush();
    // On the glass, far from the board's items.
    for (int i = 0; i < 40; ++i) {
        send(layer, i == 0 ? QEvent::MouseButtonPress : QEvent::MouseMove, QPointF(900 + 8 * i, 880 + 2 * i));
        screen.flush();
    }
    send(layer, QEvent::MouseButtonRelease, QPointF(900 + 8 * 39, 880 + 2 * 39));
    screen.flush();
    // The board shows the stroke now; the layer holds nothing of it.
    QVERIFY(layer->line().drawn().empty());
    QVERIFY(layer->settledPicture().isNull());
    QCOMPARE(compare(screen.image, wholeStroke(*layer, editor), Qt::black).largest, 0);
    QCOMPARE(w.e.draft().undoStack().size(), std::size_t(1));
}

QTEST_MAIN(TestLiveLineDrawing)
#include "tst_live_line_drawing.moc"
