// The editor window's layout and controls: the board edge to edge, the column's margins, the tray
// inset, the corner and the footer, the hint line's height, the dimming while a note is open and
// its end drawing the whole, the corner's switch and badge, the keys the board takes, and
// Escape's ladder through the board.

#include "app/compose/tray/WidgetTray.h"
#include "app/compose/tray/TrayControl.h"
#include "app/compose/tray/WindowChoice.h"
#include "app/editor/BoardEditorView.h"
#include "app/editor/EditorCorner.h"
#include "app/editor/EditorFooter.h"
#include "app/editor/EditorShell.h"
#include "app/editor/PaintOutside.h"
#include "app/editor/TrashWell.h"
#include "app/editor/TrayCaption.h"
#include "app/editor/TrayHands.h"
#include "app/editor/TrayPlace.h"
#include "app/model/BoardFeed.h"
#include "app/together/TogetherBadge.h"
#include "fakes/app/EditorWindow.h"
#include "widgets/board/BoardView.h"
#include "widgets/support/AnimatedValue.h"
#include "design/ImageProbe.h"
#include "widgets/support/BoardImageStore.h"

#include <QClipboard>
#include <QEnterEvent>
#include <QGraphicsEffect>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <tuple>

using namespace plinket;
using namespace plinket::test;


class TestEditorShell : public QObject {
    Q_OBJECT
private slots:
    void geometry_data();
    void geometry();
    void theTrayReachesEveryControl_data();
    void theTrayReachesEveryControl();
    void captionKeepsItsHeight();
    void aNoteOpenDimsTheControls();
    void theTrayAtFullOpacityDrawsWhole();
    void cornerControls();
    void clicksBetweenTheControlsReachTheBoard();
    void clicksPastTheTraysRoundEndsReachTheBoard_data();
    void clicksPastTheTraysRoundEndsReachTheBoard();
    void theBoardTakesTheKeys();
    void escapeThroughTheBoard_data();
    void escapeThroughTheBoard();
    void aFieldOnTheBoardKeepsItsKeys();
    void cannotShrinkBelowTheMinimum();
};

void TestEditorShell::geometry_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("980 x 640") << QSize(980, 640);
    QTest::newRow("1600 x 1000") << QSize(1600, 1000);
}

void TestEditorShell::geometry()
{
    QFETCH(QSize, size);
    EditorWindow w(size);
    const int W = size.width(), H = size.height();
    QCOMPARE(w.view.size(), size);
    // The board edge to edge, under everything.
    QCOMPARE(w.view.boardView()->geometry(), QRect(0, 0, W, H));
    QCOMPARE(w.view.editor().boardFrame(), QRectF(0, 0, W, H));
    QCOMPARE(w.view.shell()->column(), QRect(14, 10, W - 28, H - 24));

    // The tray's area: inset from each side of the column (92, or more to keep clear of the corner,
    // which is wider), at its top; the tray centred in it.
    const QRect area = w.view.shell()->trayArea();
    const int inset = std::max(92, w.view.corner()->sizeHint().width() + 8);
    QCOMPARE(area.left(), 14 + inset);
    QCOMPARE(area.right(), W - 14 - inset - 1);
    QCOMPARE(area.top(), 10);
    const QRect tray = w.view.trayPlace()->geometry();
    QVERIFY(area.contains(tray));
    QVERIFY(qAbs(tray.center().x() - area.center().x()) <= 1);
    QCOMPARE(tray.top(), 10);

    // The corner at the column's top right, over the right-hand inset.
    const QRect corner = w.view.corner()->geometry();
    QCOMPARE(corner.right(), W - 14 - 1);
    QCOMPARE(corner.top(), 10);
    // The badge: two faces of 28, the second over the first by 28 %.
    const int badge = int(std::ceil(28 * (2 - 0.28)));
    QCOMPARE(corner.size(), QSize(12 + 32 + 10 + badge + 6, 6 + 28 + 6));
    QVERIFY(corner.left() > area.right());
    QVERIFY(!corner.intersects(tray));

    // The footer at the bottom of the column; the well's 56 × 56 at its leading end.
    const int bleed = EditorFooter::bleed;
    QCOMPARE(w.view.footer()->geometry().adjusted(bleed, bleed, -bleed, -bleed).bottom(), H - 14 - 1);
    QCOMPARE(w.view.footer()->row().height(), w.view.footer()->sizeHint().height());
    QCOMPARE(w.view.editor().wellFrame(), QRectF(14, H - 14 - 56, 56, 56));
    const TrashWell *well = w.view.footer()->well();
    const QPointF wellCentre = QRectF(well->geometry()).translated(w.view.footer()->pos()).center();
    QCOMPARE(wellCentre, w.view.editor().wellFrame().center());

    // The hint line 8 under the top row, centred.
    const QRect caption = w.view.shell()->caption()->geometry();
    QCOMPARE(caption.top(), 10 + std::max(tray.height(), corner.height()) + 8);
    QVERIFY(qAbs(caption.center().x() - W / 2) <= 1);
}

void TestEditorShell::theTrayReachesEveryControl_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("980, the least") << 980;
    QTest::newRow("1100") << 1100;
    QTest::newRow("1240") << 1240;
    QTest::newRow("1600: the whole strip") << 1600;
}

void TestEditorShell::theTrayReachesEveryControl()
{
    // However narrow the window, the tray keeps clear of the corner, and a strip wider than its
    // room scrolls: every handle and swatch the pointer comes to shows whole.
    QFETCH(int, width);
    EditorWindow w(QSize(width, 640));
    QCoreApplication::processEvents();
    const QRect tray = w.view.trayPlace()->geometry();
    QVERIFY(w.view.shell()->trayArea().contains(tray));
    QVERIFY(!tray.intersects(w.view.corner()->geometry()));
    WidgetTray *strip = w.view.widgetTray();
    QCOMPARE(strip->isScrolling(), tray.width() < WidgetTray::stripSize().width());
    const QRect shown = strip->rect();
    for (TrayControl *control : strip->strip()->findChildren<TrayControl *>(Qt::FindDirectChildrenOnly)) {
        const QPoint at(control->width() / 2, control->height() / 2);
        // The pointer comes and rests on it (a swatch answers where its rounded square is).
        QEnterEvent enter(at, control->mapTo(control->window(), at), control->mapToGlobal(at));
        QCoreApplication::sendEvent(control, &enter);
        QMouseEvent move(QEvent::MouseMove, at, control->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(control, &move);
        QVERIFY(control->isHovering());
        const QRect onTray(control->mapTo(strip, QPoint(0, 0)), control->size());
        QVERIFY2(shown.contains(onTray), qPrintable(control->objectName()));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(control, &leave);
    }
}

void TestEditorShell::captionKeepsItsHeight()
{
    EditorWindow w;
    TrayCaption *caption = w.view.shell()->caption();
    const QRect empty = caption->geometry();
    w.view.hands().setLabel(QStringLiteral("click, or drag it onto the window"));
    QCoreApplication::sendPostedEvents();
    QTRY_VERIFY(caption->geometry().width() > empty.width());
    QCOMPARE(caption->geometry().height(), empty.height());
    QCOMPARE(caption->geometry().top(), empty.top());
    QVERIFY(qAbs(caption->geometry().center().x() - 980 / 2) <= 1);
}

namespace {

// The opacity each of the footer's views (the well, the pill, the seal) is drawn at.
QList<qreal> footerOpacities(EditorWindow &w)
{
    QList<qreal> out;
    for (QWidget *view : {static_cast<QWidget *>(w.view.footer()->well()), w.view.footer()->pill(), w.view.footer()->seal()}) {
        auto *outside = view ? dynamic_cast<PaintOutsideEffect *>(view->graphicsEffect()) : nullptr;
        out << (outside ? outside->opacity() : -1);
    }
    return out;
}

} // namespace

void TestEditorShell::aNoteOpenDimsTheControls()
{
    EditorWindow w;
    QCOMPARE(w.view.boardView()->saturation(), 1.0);
    w.view.editor().setOpenNote(EditorHarness::noteId());
    QVERIFY(w.view.corner()->isDimmed());
    QVERIFY(w.view.corner()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(w.view.footer()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(w.view.saturation().target(), 0.82);
    QCOMPARE(w.view.controlsOpacity().target(), 0.55);
    w.settle();
    // The board grades what it paints; no effect draws it through a picture of the whole.
    QCOMPARE(w.view.boardView()->saturation(), 0.82);
    QCOMPARE(w.view.boardView()->graphicsEffect(), nullptr);
    // The footer's views fade through their own effects: no effect over theirs.
    QCOMPARE(w.view.footer()->graphicsEffect(), nullptr);
    QCOMPARE(footerOpacities(w), (QList<qreal>{0.55, 0.55, 0.55}));
    QVERIFY(w.view.trayPlace()->graphicsEffect());
    QVERIFY(w.view.trayPlace()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The open note is drawn hidden: the overlay shows it.
    QCOMPARE(w.view.editor().decoration().hidden, QSet<QUuid>{EditorHarness::noteId()});

    w.view.editor().setOpenNote(std::nullopt);
    QVERIFY(!w.view.corner()->isDimmed());
    QVERIFY(!w.view.corner()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The effects go once the spring has settled, so nothing is drawn through them at rest.
    QVERIFY(w.view.boardView()->saturation() < 1);
    w.settle();
    QCOMPARE(w.view.boardView()->saturation(), 1.0);
    QCOMPARE(w.view.footer()->graphicsEffect(), nullptr);
    QCOMPARE(footerOpacities(w), (QList<qreal>{1, 1, 1}));
    QCOMPARE(w.view.trayPlace()->graphicsEffect(), nullptr);
}

// As the dimming's spring reaches its end, the tray is drawn whole with no effect of its own:
// through an opacity effect at 1, its children's own effects would find the device taken.
void TestEditorShell::theTrayAtFullOpacityDrawsWhole()
{
    EditorWindow w;
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QPainter|Painter not active")));
    TrayPlace *tray = w.view.trayPlace();
    const QImage plain = tray->grab().toImage();
    tray->setOpacity(0.5);
    QVERIFY(tray->graphicsEffect());
    tray->setOpacity(1.0);
    QCOMPARE(tray->graphicsEffect(), nullptr);
    QCOMPARE(differingPixels(tray->grab().toImage(), plain, 1), 0);
}

void TestEditorShell::cornerControls()
{
    EditorWindow w;
    EditorCorner *corner = w.view.corner();
    const bool wasOn = w.e.model().showsBoardOnDesktop();

    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(corner->desktopSwitch(), &enter);
    QCOMPARE(w.view.hands().label(), wasOn ? EditorCorner::onHint() : EditorCorner::offHint());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(corner->desktopSwitch(), &leave);
    QCOMPARE(w.view.hands().label(), std::nullopt);

    QTest::mouseClick(corner->desktopSwitch(), Qt::LeftButton);
    QCOMPARE(w.e.model().showsBoardOnDesktop(), !wasOn);
    QCOMPARE(corner->desktopSwitch()->isOn(), !wasOn);
    // Read when the pointer comes: the other hint now.
    QCoreApplication::sendEvent(corner->desktopSwitch(), &enter);
    QCOMPARE(w.view.hands().label(), !wasOn ? EditorCorner::onHint() : EditorCorner::offHint());

    QCoreApplication::sendEvent(corner->badge(), &enter);
    QCOMPARE(w.view.hands().label(), EditorCorner::badgeHint());
    QCOMPARE(corner->badge()->toolTip(), QStringLiteral("the two of you — your link, this computer"));
    QTest::mouseClick(corner->badge(), Qt::LeftButton);
    QVERIFY(w.e.model().isPresentingBoardPage());
    // The badge's faces at 28 fill the button (its outset aside) and take no input themselves.
    TogetherBadge *faces = corner->badge()->faces();
    QCOMPARE(faces->faceSize(), 28.0);
    QCOMPARE(faces->geometry(), corner->badge()->rect());
    QVERIFY(faces->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Pictures given later reach the badge.
    BoardImageStore images;
    QImage photo(4, 4, QImage::Format_ARGB32);
    photo.fill(Qt::blue);
    images.setFace(photo, w.e.model().mySlot());
    corner->setFaces(&images);
    QVERIFY(faces->look().mine.image.has_value());
    corner->setFaces(nullptr);
    QVERIFY(!faces->look().mine.image.has_value());

    // A press on the capsule between the controls stays with the corner.
    QSignalSpy selection(w.e.s.m->editor(), &EditorModel::selectionChanged);
    const QPoint between(EditorCorner::leading + 32 + EditorCorner::spacing / 2, corner->height() / 2);
    QCOMPARE(w.view.childAt(corner->mapTo(&w.view, between)), corner);
}

void TestEditorShell::clicksBetweenTheControlsReachTheBoard()
{
    EditorWindow w;
    // The footer's empty row and the hint line let the board answer.
    const QRect footer = w.view.footer()->geometry();
    const QPoint inFooter(footer.center().x(), footer.center().y());
    QWidget *hit = w.view.childAt(inFooter);
    QVERIFY(hit);
    QVERIFY2(hit == w.view.boardView()->viewport() || w.view.boardView()->isAncestorOf(hit), qPrintable(hit->objectName()));
    QWidget *overCaption = w.view.childAt(w.view.shell()->caption()->geometry().center());
    QVERIFY(overCaption && w.view.boardView()->isAncestorOf(overCaption));
    // What the pill and the seal draw past themselves (their glass's shadow) is board too: a press
    // there deselects, and one on the pill itself does not.
    w.e.draft().stageBackground(BackgroundID::blush); // the seal shows
    QCoreApplication::processEvents();
    for (QWidget *control : {w.view.footer()->pill(), w.view.footer()->seal()}) {
        w.e.draft().setSelection(EditorHarness::stickerId());
        const QRect own = QRect(control->mapTo(&w.view, QPoint(0, 0)), control->size());
        const QPoint shadow(own.center().x(), own.bottom() + 6);
        QWidget *under = w.view.childAt(shadow);
        QVERIFY(under);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&w.view, shadow));
        QCOMPARE(w.e.draft().selection(), std::nullopt);
        w.e.draft().setSelection(EditorHarness::stickerId());
        QCOMPARE(w.view.childAt(own.center()), control);
    }
    // While the well shows, its area is drawn, but it never takes the pointer itself.
    w.view.editor().pickUp(EditorHarness::stickerId());
    QVERIFY(w.view.footer()->well()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The tray and the pen case are capsules over the board: in their rectangle's corners, past the
// round ends, the board shows and takes the press (a deselection, or with the marker in hand a dot
// of ink); just inside the glass near them the strip keeps it.
void TestEditorShell::clicksPastTheTraysRoundEndsReachTheBoard_data()
{
    QTest::addColumn<bool>("pen");
    QTest::addColumn<int>("width");
    QTest::addColumn<QPoint>("corner"); // which, as the signs of its way from the end's centre
    QTest::addColumn<bool>("beyond");
    const std::pair<const char *, QPoint> corners[] = {
        {"top left", {-1, -1}}, {"top right", {1, -1}}, {"bottom left", {-1, 1}}, {"bottom right", {1, 1}}};
    const std::tuple<const char *, bool, int> strips[] = {
        {"whole tray", false, 1600}, {"scrolling tray", false, 980}, {"pen case", true, 980}};
    for (const auto &[strip, pen, width] : strips)
        for (const auto &[name, corner] : corners)
            for (bool beyond : {true, false})
                QTest::addRow("%s, %s, %s", strip, name, beyond ? "past the glass" : "on the glass")
                    << pen << width << corner << beyond;
}

void TestEditorShell::clicksPastTheTraysRoundEndsReachTheBoard()
{
    QFETCH(bool, pen);
    QFETCH(int, width);
    QFETCH(QPoint, corner);
    QFETCH(bool, beyond);
    EditorWindow w(QSize(width, 640));
    TrayPlace *place = w.view.trayPlace();
    if (pen) {
        w.view.editor().pickUpMarker();
        QCoreApplication::sendPostedEvents();
        place->swap().setValue(1);
        QCoreApplication::sendPostedEvents();
        QVERIFY(place->showsPenCase() && !place->isSwapping());
    } else {
        w.e.draft().setSelection(EditorHarness::stickerId());
    }
    const std::size_t staged = w.e.draft().draftOps().size();

    // Three points past the round end's arc, or three short of it, on the diagonal to the corner.
    const QList<TrayPlace::Capsule> capsules = place->capsules();
    QCOMPARE(capsules.size(), 1);
    const QRectF glass = capsules.front().shape.boundingRect().translated(place->pos());
    const qreal r = glass.height() / 2;
    const QPointF end(corner.x() < 0 ? glass.left() + r : glass.right() - r, glass.center().y());
    const QPointF diagonal = QPointF(corner) / std::sqrt(2.0);
    const QPoint at = (end + diagonal * (beyond ? r + 3 : r - 3)).toPoint();
    QVERIFY(place->geometry().contains(at));

    // The click where the window would deliver it: to what lies under the pointer.
    QWidget *hit = w.view.childAt(at);
    QVERIFY(hit);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&w.view, at));
    if (pen)
        QCOMPARE(w.e.draft().draftOps().size(), staged + (beyond ? 1 : 0));
    else
        QCOMPARE(w.e.draft().selection(), beyond ? std::nullopt : std::optional(EditorHarness::stickerId()));
    const bool board = hit == w.view.boardView()->viewport() || w.view.boardView()->isAncestorOf(hit);
    QCOMPARE(board, beyond);

    // Where the place takes no pointer it draws nothing either: the glass, its antialiased edge and
    // rim keep every pixel.
    for (qreal dpr : {1.0, 2.0}) {
        auto rendered = [&](QWidget::RenderFlags flags) {
            QImage image = blankImage(place->size(), dpr);
            place->render(&image, QPoint(), QRegion(), flags);
            return image;
        };
        const QImage whole = rendered(QWidget::DrawChildren | QWidget::IgnoreMask);
        QVERIFY(inkBounds(whole).isValid());
        QCOMPARE(differingPixels(rendered(QWidget::DrawChildren), whole, 0), 0);
    }
}

void TestEditorShell::theBoardTakesTheKeys()
{
    EditorWindow w;
    w.view.boardView()->setFocus();
    // Delete on the board takes the selected item down.
    w.e.draft().setSelection(EditorHarness::stickerId());
    QTest::keyClick(w.view.boardView(), Qt::Key_Delete);
    QVERIFY(!w.e.item(EditorHarness::stickerId()));
    // Ctrl+Z reaches the board before the menu's Undo, and undoes once.
    QSignalSpy undone(w.e.s.m->editor(), &EditorModel::undoStackChanged);
    QTest::keyClick(w.view.boardView(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(w.e.item(EditorHarness::stickerId()));
    QCOMPARE(undone.count(), 1);
    // The paste command reads the clipboard's picture.
    auto data = EditorHarness::pngData();
    QGuiApplication::clipboard()->setMimeData(data.release());
    QTest::keyClick(w.view.boardView(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(w.e.reads, 1);
    // An open caption field keeps its keys, but for Escape, which closes it from the board.
    w.view.editor().beginCaption(EditorHarness::photoId());
    w.view.refreshNow();
    w.e.draft().setSelection(EditorHarness::photoId());
    QTest::keyClick(w.view.boardView(), Qt::Key_Delete);
    QCOMPARE(w.view.editor().captionEditing(), EditorHarness::photoId());
    QVERIFY(w.e.item(EditorHarness::photoId()));
    QTest::keyClick(w.view.boardView(), Qt::Key_Escape);
    QCOMPARE(w.view.editor().captionEditing(), std::nullopt);
}

namespace {

// The open caption's field, in the board's scene.
QLineEdit *captionField(BoardView *board)
{
    for (QGraphicsItem *item : board->scene()->items())
        if (auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(item); proxy && proxy->isVisible())
            if (auto *field = qobject_cast<QLineEdit *>(proxy->widget()))
                return field;
    return nullptr;
}

} // namespace

// Escape pressed on the board, as the window delivers it, steps back one layer: a carried tray
// item, then an open caption (its text not kept), then the open note, then the selection.
void TestEditorShell::escapeThroughTheBoard_data()
{
    QTest::addColumn<QString>("open"); // what is open, first in the ladder first
    QTest::addColumn<QString>("closed");
    QTest::newRow("a carried item goes home before the caption") << "ghost caption" << "ghost";
    QTest::newRow("a caption closes without its text") << "caption note" << "caption";
    QTest::newRow("then the note editor") << "note" << "note";
    QTest::newRow("then the selection") << "" << "selection";
}

void TestEditorShell::escapeThroughTheBoard()
{
    QFETCH(QString, open);
    QFETCH(QString, closed);
    EditorWindow w;
    BoardEditor &editor = w.view.editor();
    w.e.draft().setSelection(EditorHarness::noteId());
    if (open.contains(u"ghost"))
        editor.lift(TrayPayload::of(TrayPayload::Kind::calendar), QRectF(10, 10, 40, 40), QPointF(30, 30));
    if (open.contains(u"note"))
        editor.setOpenNote(EditorHarness::noteId());
    const QString caption = w.e.item(EditorHarness::photoId())->payload.photo()->caption;
    if (open.contains(u"caption")) {
        editor.beginCaption(EditorHarness::photoId());
        w.view.refreshNow();
        QLineEdit *field = captionField(w.view.boardView());
        QVERIFY(field);
        field->setText(QStringLiteral("not this one"));
    }
    QTest::keyClick(w.view.boardView(), Qt::Key_Escape);
    w.view.refreshNow();
    QCOMPARE(w.view.hands().ghost() && w.view.hands().ghost()->goingHome, closed == u"ghost");
    QCOMPARE(editor.captionEditing().has_value(), open.contains(u"caption") && closed != u"caption");
    QCOMPARE(editor.closeSignal(), closed == u"note" ? 1 : 0);
    QVERIFY(!editor.closeSignalCommits());
    const std::optional<QUuid> selection = closed == u"selection" ? std::nullopt : std::optional(EditorHarness::noteId());
    QCOMPARE(w.e.draft().selection(), selection);
    // Nothing was kept: the caption is as it was, and nothing is staged.
    QCOMPARE(w.e.item(EditorHarness::photoId())->payload.photo()->caption, caption);
    QVERIFY(w.e.draft().draftOps().empty());
}

// A field on a card (as the pomodoro card's own minutes) takes what is typed, its Backspace and
// arrows too, rather than the board taking the selected card down or nudging it; Escape still
// steps back.
void TestEditorShell::aFieldOnTheBoardKeepsItsKeys()
{
    EditorWindow w;
    auto *field = new QLineEdit;
    QGraphicsProxyWidget *proxy = w.view.boardView()->scene()->addWidget(field);
    proxy->setPos(100, 100);
    w.e.draft().setSelection(EditorHarness::stickerId());
    const QPointF centre = w.e.item(EditorHarness::stickerId())->center;
    proxy->setFocus();
    QTest::keyClicks(w.view.boardView(), QStringLiteral("12"));
    QTest::keyClick(w.view.boardView(), Qt::Key_Backspace);
    QTest::keyClick(w.view.boardView(), Qt::Key_Left);
    QCOMPARE(field->text(), QStringLiteral("1"));
    QCOMPARE(field->cursorPosition(), 0);
    QVERIFY(w.e.draft().draftOps().empty());
    QCOMPARE(w.e.item(EditorHarness::stickerId())->center, centre);
    QTest::keyClick(w.view.boardView(), Qt::Key_Escape);
    QCOMPARE(w.e.draft().selection(), std::nullopt);
}

void TestEditorShell::cannotShrinkBelowTheMinimum()
{
    EditorWindow w;
    QCOMPARE(w.view.minimumSize(), QSize(980, 640));
}

QTEST_MAIN(TestEditorShell)
#include "tst_editor_shell.moc"
