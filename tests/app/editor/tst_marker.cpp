// The marker and the eraser: taking the marker up and down with its hint, the smoothed line under
// the pointer, staging a stroke (and refusing one that would overfill the board), rubbing strokes
// out, where ink may land on a die-cut sticker, and the one glass capsule under the tray and the
// pen case with its shadow whole.

#include "app/editor/InkSurfaces.h"
#include "app/editor/LiveLine.h"
#include "widgets/support/BoardImageStore.h"
#include "app/editor/DrawingLayer.h"
#include "app/editor/TrayPlace.h"
#include "design/Glass.h"
#include "design/ImageProbe.h"
#include "fakes/app/EditorWindow.h"
#include "fakes/widgets/RecordingHaptics.h"

#include "core/board/BoardSpec.h"

#include <QImage>
#include <QPainter>
#include <QVariantAnimation>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

using Event = RecordingHaptics::Event;
const Event tap{Haptics::Pattern::generic, Haptics::Time::now};

Board boardOf(int count)
{
    std::vector<BoardItem> items;
    for (int i = 0; i < count; ++i) {
        BoardItem item = sampleItem(sampleNote(std::nullopt), uuidNumber(1000 + i), i);
        item.center = QPointF(150 + (i % 10) * 140, 120 + (i / 10) * 140);
        items.push_back(item);
    }
    return ShellModel::boardWith(items);
}

BoardItem stickerOf(QUuid media, QPointF centre)
{
    BoardItem sticker = sampleItem(StickerPayload{media, 2.0}, uuidNumber(77), 5);
    sticker.center = centre;
    return sticker;
}

} // namespace

class TestMarker : public QObject {
    Q_OBJECT
private slots:
    void pickingUpAndPuttingDown();
    void nothingWhileANoteIsOpenOrAPictureWaits();
    void theHintTimesOut();
    void theLineFollowsThePointer();
    void aClickIsAOnePointStroke();
    void slowMovesAreDropped();
    void aStrokeIsOneUndoStep();
    void aStrokeThatWouldOverfillTheBoardIsRefused();
    void aRubErasesAndTaps();
    void anEmptyRubDoesNothing();
    void stickerMasks_data();
    void stickerMasks();
    void aMaskIsAtMost256Wide();
    void aMaskIsMadeOnceAndLent();
    void thePointersCircle_data();
    void thePointersCircle();
    void drawingAndRubbingOnTheLayer();
    void swapSides_data();
    void swapSides();
    void theTrayAndThePenCaseSwap();
    void theCapsuleCastsOneShadowUncut_data();
    void theCapsuleCastsOneShadowUncut();
};

void TestMarker::pickingUpAndPuttingDown()
{
    EditorHarness e;
    RecordingHaptics haptics;
    e.draft().setSelection(EditorHarness::photoId());
    e.editor->beginCaption(EditorHarness::photoId());
    e.editor->setDatePopover(EditorHarness::countdownId());
    e.editor->pickUpMarker();
    QVERIFY(e.editor->pen().tool() == PenHands::Tool::marker);
    QCOMPARE(e.draft().selection(), std::nullopt);
    QCOMPARE(e.editor->captionEditing(), std::nullopt);
    QCOMPARE(e.editor->datePopover(), std::nullopt);
    QCOMPARE(e.hands.label(), BoardEditor::markerHint());
    QVERIFY((haptics.events() == std::vector<Event>{tap}));

    e.editor->pen().setErasing({InkRef{uuidNumber(1), 0}});
    e.editor->putDownMarker();
    QVERIFY(!e.editor->pen().tool());
    QVERIFY(e.editor->pen().erasing().isEmpty());
    QCOMPARE(e.hands.label(), std::nullopt);
    QCOMPARE(haptics.events().size(), std::size_t(2));
    // Down again with nothing in hand: no tap, the hint as it was.
    e.hands.setLabel(QStringLiteral("already pinned"));
    e.editor->putDownMarker();
    QCOMPARE(haptics.events().size(), std::size_t(2));
    QCOMPARE(e.hands.label(), QStringLiteral("already pinned"));
    // Ink and nib stay for the next pick-up.
    e.editor->pen().setNib(11);
    e.editor->pickUpMarker();
    QCOMPARE(e.editor->pen().nib(), 11.0);
}

void TestMarker::nothingWhileANoteIsOpenOrAPictureWaits()
{
    EditorHarness e;
    RecordingHaptics haptics;
    e.editor->setOpenNote(EditorHarness::noteId());
    e.editor->pickUpMarker();
    QVERIFY(!e.editor->pen().tool());
    e.editor->setOpenNote(std::nullopt);
    e.model().setPendingPicture(PendingPicture{uuidNumber(900), QByteArray("x"), QPointF(1, 1)});
    e.editor->pickUpMarker();
    QVERIFY(!e.editor->pen().tool());
    QVERIFY(haptics.events().empty());
    QCOMPARE(e.hands.label(), std::nullopt);
}

void TestMarker::theHintTimesOut()
{
    EditorHarness e;
    e.editor->pickUpMarker();
    e.clock.advance(2.3);
    QCOMPARE(e.hands.label(), BoardEditor::markerHint());
    e.clock.advance(0.2);
    QCOMPARE(e.hands.label(), std::nullopt);
    // A hint that replaced it meanwhile stays.
    e.editor->putDownMarker();
    e.editor->pickUpMarker();
    e.hands.setLabel(QStringLiteral("thin"));
    e.clock.advance(3);
    QCOMPARE(e.hands.label(), QStringLiteral("thin"));
}

void TestMarker::theLineFollowsThePointer()
{
    LiveLine line;
    const QPointF p0(100, 100), p1(110, 100), p2(110, 120);
    line.follow(p0);
    line.follow(p1);
    line.follow(p2);
    line.follow(p2); // the end repeats the last position
    const std::vector<QPointF> expected{p0, p0, p0 + (p1 - p0) * 0.68, p2};
    const std::vector<QPointF> got = line.finishStroke();
    QCOMPARE(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        QVERIFY2(qAbs(got[i].x() - expected[i].x()) < 1e-9 && qAbs(got[i].y() - expected[i].y()) < 1e-9,
                 qPrintable(QString::number(i)));
    QVERIFY(line.drawn().empty());
}

void TestMarker::aClickIsAOnePointStroke()
{
    LiveLine line;
    line.follow(QPointF(40, 50));
    line.follow(QPointF(40, 50));
    QCOMPARE(line.finishStroke(), std::vector<QPointF>{QPointF(40, 50)});
}

void TestMarker::slowMovesAreDropped()
{
    LiveLine line;
    for (int i = 0; i <= 10; ++i)
        line.follow(QPointF(100 + 0.3 * i, 100));
    // Accepted: 100, 100.6, 101.2, 101.8, 102.4, 103.0 — one in two.
    const std::vector<QPointF> points = line.finishStroke();
    QCOMPARE(points.size(), std::size_t(7));
    QCOMPARE(points.back(), QPointF(103, 100));
}

void TestMarker::aStrokeIsOneUndoStep()
{
    EditorHarness e;
    RecordingHaptics haptics;
    e.editor->pickUpMarker();
    haptics.clear();
    // Across the glass, far from every item.
    e.editor->draw({QPointF(1450, 950), QPointF(1500, 960), QPointF(1550, 955)});
    QVERIFY(!e.draft().draftOps().empty());
    QCOMPARE(e.draft().undoStack().size(), std::size_t(1));
    QVERIFY(haptics.events().empty());
    const BoardItem &ink = e.draft().draftOps().back().asUpsert()->item;
    QVERIFY(ink.payload.doodle());
    QCOMPARE(ink.payload.doodle()->strokes.front().ink, QStringLiteral("thread"));
    QVERIFY(ink.author == PartnerID::a);
    // No points: nothing.
    e.editor->draw({});
    QCOMPARE(e.draft().undoStack().size(), std::size_t(1));
}

void TestMarker::aStrokeThatWouldOverfillTheBoardIsRefused()
{
    // 59 items and a stroke that makes two new ink items (one on a note, one on the glass).
    EditorHarness e(true, boardOf(59));
    RecordingHaptics haptics;
    e.editor->pickUpMarker();
    haptics.clear();
    e.editor->draw({QPointF(150, 120), QPointF(160, 125), QPointF(1500, 900), QPointF(1550, 950)});
    QVERIFY(e.draft().draftOps().empty());
    QVERIFY(e.draft().undoStack().empty());
    QCOMPARE(e.hands.label(), BoardEditor::fullHint());
    QVERIFY((haptics.events() == std::vector<Event>{tap}));
}

void TestMarker::aRubErasesAndTaps()
{
    Board board = EditorHarness::smallBoard();
    EditorHarness e(true, board);
    RecordingHaptics haptics;
    e.editor->pickUpMarker();
    e.editor->pen().setTool(PenHands::Tool::eraser);
    haptics.clear();
    // The glass ink's only stroke, rubbed out: the ink item goes.
    LiveLine line;
    const BoardItem *glass = board.item(EditorHarness::inkOnGlassId());
    const QRectF frame = glass->frame();
    const QPointF onStroke = frame.topLeft() + QPointF(20, 15);
    const QSet<InkRef> touched = line.rub(onStroke, e.projected());
    line.finishRub();
    QVERIFY(!touched.isEmpty());
    e.editor->pen().setErasing(touched);
    e.editor->rub(touched);
    QVERIFY(e.editor->pen().erasing().isEmpty());
    QVERIFY(!e.item(EditorHarness::inkOnGlassId()));
    QCOMPARE(e.draft().undoStack().size(), std::size_t(1));
    QVERIFY((haptics.events() == std::vector<Event>{tap}));
}

void TestMarker::anEmptyRubDoesNothing()
{
    EditorHarness e;
    RecordingHaptics haptics;
    e.editor->rub({});
    QVERIFY(e.draft().draftOps().empty());
    QVERIFY(e.draft().undoStack().empty());
    QVERIFY(haptics.events().empty());
}

void TestMarker::stickerMasks_data()
{
    QTest::addColumn<QPointF>("at"); // fractions of the sticker's own frame
    QTest::addColumn<bool>("on");
    QTest::newRow("opaque middle") << QPointF(0.75, 0.5) << true;
    QTest::newRow("transparent left half") << QPointF(0.2, 0.5) << false;
    QTest::newRow("right edge is off") << QPointF(1.0, 0.5) << false;
    QTest::newRow("just inside the right edge") << QPointF(0.999, 0.5) << true;
    QTest::newRow("a fraction left of the edge is column 0") << QPointF(-0.001, 0.5) << false;
}

void TestMarker::stickerMasks()
{
    QFETCH(QPointF, at);
    QFETCH(bool, on);
    // A picture transparent on its left half and opaque on its right half.
    QImage picture(200, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            picture.setPixelColor(x, y, Qt::red);
    BoardImageStore store;
    const QUuid media = uuidNumber(55);
    store.setMedia(picture, media);
    InkSurfaces surfaces(&store);
    const BoardItem sticker = stickerOf(media, QPointF(800, 500));
    const QPointF local(at.x() * sticker.size().width(), at.y() * sticker.size().height());
    QCOMPARE(surfaces.isOn(sticker, local), on);
    // Not a sticker: anywhere.
    QVERIFY(surfaces.isOn(sampleItem(sampleNote()), local));
    // A picture not loaded: anywhere, and tried again next time.
    InkSurfaces empty(&store);
    QVERIFY(empty.isOn(stickerOf(uuidNumber(56), QPointF(800, 500)), QPointF(40, 50)));
}

void TestMarker::aMaskIsAtMost256Wide()
{
    QImage picture(1000, 500, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    const InkSurfaces::Silhouette mask = InkSurfaces::maskOf(picture);
    QCOMPARE(mask.width, 256);
    QCOMPARE(mask.height, 128);
    QCOMPARE(mask.alpha.size(), std::size_t(256 * 128));
    QCOMPARE(int(mask.alpha[0]), 255);
}

void TestMarker::aMaskIsMadeOnceAndLent()
{
    // A long stroke asks for the mask at every step: each ask must hand out the one kept mask,
    // not a copy of its 256 × N bytes, and a mask handed out stays whole while others are made.
    BoardImageStore store;
    QImage tall(800, 3200, QImage::Format_ARGB32_Premultiplied);
    tall.fill(Qt::red);
    const QUuid media = uuidNumber(57);
    store.setMedia(tall, media);
    InkSurfaces surfaces(&store);
    const auto first = surfaces.silhouette(media);
    const auto again = surfaces.silhouette(media);
    QVERIFY(first && again);
    QCOMPARE(first->width, 256);
    QCOMPARE(first->height, 1024);
    QCOMPARE(again->alpha.data(), first->alpha.data());
    for (int i = 0; i < 40; ++i) {
        store.setMedia(tall, uuidNumber(100 + i));
        QVERIFY(surfaces.silhouette(uuidNumber(100 + i)));
    }
    QCOMPARE(surfaces.silhouette(media)->alpha.data(), first->alpha.data());
    QCOMPARE(first->alpha.size(), std::size_t(256 * 1024));
    QCOMPARE(int(first->alpha.back()), 255);
}

void TestMarker::thePointersCircle_data()
{
    QTest::addColumn<double>("nib");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("eraser");
    QTest::addColumn<double>("diameter");
    QTest::newRow("thin nib, small board: at least 5") << 6.0 << 0.5 << false << 5.0;
    QTest::newRow("wide nib, large board: at most 44") << 11.0 << 5.0 << false << 44.0;
    QTest::newRow("in between") << 6.0 << 2.0 << false << 12.0;
    QTest::newRow("the eraser, unclamped") << 6.0 << 0.8 << true << 19.2;
}

void TestMarker::thePointersCircle()
{
    QFETCH(double, nib);
    QFETCH(double, scale);
    QFETCH(bool, eraser);
    QFETCH(double, diameter);
    QVERIFY(qAbs(DrawingLayer::cursorDiameter(nib, scale, eraser) - diameter) < 1e-9);
    const QPixmap image = DrawingLayer::cursorImage(nib, Qt::red, scale, eraser);
    QCOMPARE(image.deviceIndependentSize(), QSizeF(std::ceil(diameter + 6), std::ceil(diameter + 6)));
}

void TestMarker::drawingAndRubbingOnTheLayer()
{
    EditorWindow w(QSize(1600, 1000)); // scale 1: layer points are board points
    DrawingLayer *layer = w.view.drawingLayer();
    QVERIFY(!layer->isVisible());
    w.view.editor().pickUpMarker();
    QVERIFY(layer->isVisible());
    // The pen case stands in the tray's place meanwhile.
    QVERIFY(w.view.trayPlace()->showsPenCase());
    QVERIFY(w.view.trayPlace()->penCase()->isVisible());
    QVERIFY(!w.view.trayPlace()->tray()->isVisible());
    QCOMPARE(layer->accessibleName(), DrawingLayer::drawLabel());
    // A stroke across the glass, far from every item.
    QTest::mousePress(layer, Qt::LeftButton, Qt::NoModifier, QPoint(1400, 920));
    QTest::mouseMove(layer, QPoint(1450, 930));
    QTest::mouseMove(layer, QPoint(1500, 925));
    QTest::mouseRelease(layer, Qt::LeftButton, Qt::NoModifier, QPoint(1500, 925));
    QCOMPARE(w.e.draft().undoStack().size(), std::size_t(1));
    const BoardItem ink = w.e.draft().draftOps().back().asUpsert()->item;
    QVERIFY(ink.payload.doodle());

    // The eraser along the same path rubs it out.
    w.view.editor().pen().setTool(PenHands::Tool::eraser);
    QCOMPARE(layer->accessibleName(), DrawingLayer::rubLabel());
    QTest::mousePress(layer, Qt::LeftButton, Qt::NoModifier, QPoint(1400, 920));
    QTest::mouseMove(layer, QPoint(1450, 930));
    QVERIFY(!w.view.editor().pen().erasing().isEmpty());
    QVERIFY(w.view.editor().decoration().erasing == w.view.editor().pen().erasing());
    QTest::mouseRelease(layer, Qt::LeftButton, Qt::NoModifier, QPoint(1500, 925));
    QVERIFY(w.view.editor().pen().erasing().isEmpty());
    QVERIFY(!w.e.item(ink.id));

    w.view.editor().putDownMarker();
    QVERIFY(!layer->isVisible());
    QVERIFY(!w.view.trayPlace()->showsPenCase());
}

namespace {

// The place as the window shows it: without the window's background, which it never fills.
QImage renderedPlace(TrayPlace *place, qreal dpr = 1)
{
    QImage image(place->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    place->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// What the place adds to the window where it stands, drawn through its parent as the window draws
// it: a widget rendered alone leaves out an effect of its own, such as the fade's.
qint64 inkInTheWindow(TrayPlace *place, qreal dpr)
{
    const auto picture = [&] {
        QImage image(place->size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        place->parentWidget()->render(&image, QPoint(), QRegion(place->geometry()));
        return image;
    };
    const QImage with = picture();
    place->hide();
    const QImage without = picture();
    place->show();
    return differingPixels(with, without, 8);
}

// The mean difference of two equal-sized pictures, over all four channels.
double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                   std::abs(qAlpha(p) - qAlpha(q));
        }
    return sum / (4.0 * a.width() * a.height());
}

int inkedPixels(const QImage &image)
{
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 128;
    return inked;
}

} // namespace

void TestMarker::swapSides_data()
{
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("leavingOpacity");
    QTest::addColumn<double>("leavingScale");
    QTest::addColumn<double>("comingOpacity");
    QTest::addColumn<double>("comingScale");
    QTest::newRow("start") << 0.0 << 1.0 << 1.0 << 0.0 << 0.96;
    QTest::newRow("half") << 0.5 << 0.5 << 0.98 << 0.5 << 0.98;
    QTest::newRow("end") << 1.0 << 0.0 << 0.96 << 1.0 << 1.0;
}

void TestMarker::swapSides()
{
    QFETCH(double, p);
    QFETCH(double, leavingOpacity);
    QFETCH(double, leavingScale);
    QFETCH(double, comingOpacity);
    QFETCH(double, comingScale);
    const TrayPlace::Side out = TrayPlace::leaving(p), in = TrayPlace::coming(p);
    QVERIFY(qAbs(out.opacity - leavingOpacity) < 1e-9 && qAbs(out.scale - leavingScale) < 1e-9);
    QVERIFY(qAbs(in.opacity - comingOpacity) < 1e-9 && qAbs(in.scale - comingScale) < 1e-9);
    // Sharp while it shows fully, blurred as it is gone.
    QVERIFY(qAbs(out.blur - p) < 1e-9 && qAbs(in.blur - (1 - p)) < 1e-9);
}

void TestMarker::theTrayAndThePenCaseSwap()
{
    EditorWindow w(QSize(1600, 1000));
    TrayPlace *place = w.view.trayPlace();
    const QImage tray = renderedPlace(place);
    w.view.editor().pickUpMarker();
    QCoreApplication::sendPostedEvents(); // the shell lays the wider place out
    QVERIFY(place->isSwapping());
    // The controls are live at once, whatever shows.
    QVERIFY(place->penCase()->isVisible());
    QVERIFY(!place->tray()->isVisible());
    QVariantAnimation &spring = place->swap().animation();
    QCOMPARE(spring.state(), QAbstractAnimation::Running);
    // While it runs the place holds both, centred on the same line as the tray was.
    QVERIFY(place->width() >= std::min(tray.width(), place->penCase()->sizeHint().width()));

    spring.setCurrentTime(spring.duration() / 5);
    for (qreal dpr : {1.0, 2.0}) {
        const QImage early = renderedPlace(place, dpr);
        QVERIFY2(inkedPixels(early) > early.width() * 10, qPrintable(QString::number(inkedPixels(early))));
    }
    spring.setCurrentTime(0);
    const QImage start = renderedPlace(place);
    spring.setCurrentTime(spring.duration());
    QTRY_VERIFY(!place->isSwapping());
    QCOMPARE(place->sizeHint(), place->penCase()->sizeHint());
    QCoreApplication::sendPostedEvents();
    const QImage penCase = renderedPlace(place);
    // At its start the swap shows the tray as it was; at its end the pen case alone.
    const QImage startCentre = start.copy(QRect(QPoint((start.width() - tray.width()) / 2, 0), tray.size()));
    QVERIFY2(meanDifference(startCentre, tray) < 2, qPrintable(QString::number(meanDifference(startCentre, tray))));
    QVERIFY2(inkedPixels(penCase) > penCase.width() * 10, qPrintable(QString::number(inkedPixels(penCase))));

    // A swap while the tray still fades back from a note's edit shows too.
    w.view.editor().putDownMarker();
    spring.setCurrentTime(spring.duration());
    QTRY_VERIFY(!place->isSwapping());
    w.view.editor().setOpenNote(QUuid::createUuid());
    w.view.controlsOpacity().setValue(0.7);
    w.view.editor().setOpenNote(std::nullopt);
    QVERIFY(place->graphicsEffect());
    w.view.editor().pickUpMarker();
    QVERIFY(place->isSwapping());
    spring.setCurrentTime(spring.duration() / 5);
    for (qreal dpr : {1.0, 2.0}) {
        const qint64 ink = inkInTheWindow(place, dpr);
        QVERIFY2(ink > place->width() * dpr * 10, qPrintable(QString::number(ink)));
        QVERIFY(place->isSwapping());
    }
    spring.setCurrentTime(spring.duration());
    QTRY_VERIFY(!place->isSwapping());

    // Putting the marker down swaps back; a hidden place swaps at once.
    w.view.editor().putDownMarker();
    QVERIFY(place->isSwapping());
    w.view.hide();
    w.view.editor().pickUpMarker();
    QVERIFY(!place->isSwapping());
    QVERIFY(place->showsPenCase());
}

// The widget tray and the pen case stand on one glass capsule and cast one shadow alike, whole:
// under the capsule and beside its round end, past the place that holds them.
void TestMarker::theCapsuleCastsOneShadowUncut_data()
{
    QTest::addColumn<bool>("penCase");
    QTest::newRow("widget tray") << false;
    QTest::newRow("pen case") << true;
}

void TestMarker::theCapsuleCastsOneShadowUncut()
{
    QFETCH(bool, penCase);
    EditorWindow w(QSize(1600, 1000));
    TrayPlace *place = w.view.trayPlace();
    if (penCase) {
        w.view.editor().pickUpMarker();
        QVariantAnimation &spring = place->swap().animation();
        spring.setCurrentTime(spring.duration());
        QTRY_VERIFY(!place->isSwapping());
    }
    QCoreApplication::sendPostedEvents();
    QWidget *shown = penCase ? place->penCase() : place->tray();
    QVERIFY(shown->isVisible());
    const auto picture = [&] {
        QImage image(w.view.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        w.view.render(&image);
        return image;
    };
    const QImage with = picture();
    place->setVisible(false);
    const QImage without = picture();
    place->setVisible(true);
    const QRectF area(place->mapTo(&w.view, QPoint(0, 0)), place->size());
    const qreal across = std::min<qreal>(shown->sizeHint().width(), area.width());
    const QRectF capsule(area.center().x() - across / 2, area.top(), across, area.height());
    // The glass capsule's own shadow, as the glass draws it round any capsule of that size.
    QImage expected = without.copy();
    {
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing);
        DS::paintGlassShadow(p, DS::glassCapsule(capsule));
    }
    for (const QPointF at : {QPointF(capsule.center().x(), capsule.bottom() + 4), QPointF(capsule.center().x(), capsule.bottom() + 12),
                             QPointF(capsule.left() - 6, capsule.center().y()), QPointF(capsule.right() + 6, capsule.center().y() + 6)}) {
        const int darker = colorAt(without, at).lightness() - colorAt(with, at).lightness();
        const int off = colorAt(with, at).lightness() - colorAt(expected, at).lightness();
        QVERIFY2(darker >= 3 && qAbs(off) <= 3,
                 qPrintable(QStringLiteral("at %1,%2: darker by %3, %4 from the capsule's shadow").arg(at.x()).arg(at.y()).arg(darker).arg(off)));
    }
}

QTEST_MAIN(TestMarker)
#include "tst_marker.moc"
