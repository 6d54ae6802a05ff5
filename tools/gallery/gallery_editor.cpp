// The editor window at its least size, 980 × 640, over the lived-in board: at rest, with a hint
// under the tray, with the scrolling tray brought to its end, with a note open (the board and the
// controls dimmed), while an item is dragged near the trash well and while one is turned.

#include "Gallery.h"
#include "GalleryBoard.h"
#include "GalleryComposer.h"
#include "GalleryModel.h"

#include "app/compose/tray/WidgetTray.h"
#include "app/compose/tray/WindowChoice.h"
#include "app/editor/BoardEditorView.h"
#include "app/editor/EditorFooter.h"
#include "app/editor/TrashWell.h"
#include "app/editor/TrayCaption.h"
#include "app/editor/EditorShell.h"
#include "app/editor/GhostLayer.h"
#include "app/editor/PenCase.h"
#include "app/editor/PenHands.h"
#include "app/editor/SendSeal.h"
#include "app/editor/BoardEditor.h"
#include "app/editor/DrawingLayer.h"
#include "app/editor/TrayPlace.h"
#include "app/editor/TrayHands.h"
#include "app/model/EditorModel.h"
#include "app/model/BoardFeed.h"
#include "widgets/board/BoardView.h"
#include "widgets/board/ItemLayer.h"
#include "widgets/support/AnimatedValue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>

#include <cmath>

namespace plinket::gallery {
namespace {

struct EditorScene {
    UnpairedModel unpaired;
    StillClock clock{Date(1'750'000'000)};
    BoardFeed feed;
    BoardEditorView view;

    static BoardSurfaceContext context(StillClock *clock)
    {
        BoardSurfaceContext c;
        c.images = &realImages();
        c.environment = [clock] {
            BoardEnvironment e;
            e.clock = clock;
            e.timeZone = QTimeZone::utc();
            return e;
        };
        return c;
    }

    EditorScene()
        : feed(unpaired.model.get(), context(&clock)), view(*unpaired.model, feed)
    {
        AppModel &model = *unpaired.model;
        // The lived-in board, put up and sent: nothing waits unsent.
        for (const BoardItem &item : realBoard(clock.now()).items)
            model.editor()->stageUpsert(item, UndoBarrier::none);
        model.sendDraft();
        settle(200);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(980, 640);
        view.show();
        settle(1500);
    }

    static void settle(int ms)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    QImage shot()
    {
        view.refreshNow();
        BoardView *board = view.boardView();
        for (const QUuid &id : board->drawOrder())
            board->layer(id)->finishMotion();
        for (AnimatedValue *value : {&view.saturation(), &view.controlsOpacity()})
            value->setValue(value->target());
        // Every control where its motion ends (the seal coming in, the caption, the well); the
        // footer's controls hold theirs as members, not as children.
        QList<AnimatedValue *> motions = view.findChildren<AnimatedValue *>();
        TrashWell *well = view.footer()->well();
        motions << &well->presence() << &well->nearness();
        if (auto *seal = qobject_cast<SendSeal *>(view.footer()->seal()))
            motions << &seal->showing() << &seal->stampScale() << &seal->tilt() << &seal->pulse() << &seal->shake()
                    << &seal->badgePop();
        for (AnimatedValue *value : motions)
            value->setValue(value->target());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QImage image = canvas(QSizeF(view.size()), Qt::white);
        view.render(&image);
        return image;
    }
};

const bool registered = add(QStringLiteral("editor"), [](Sink &sink) {
    EditorScene scene;
    BoardEditorView &view = scene.view;
    sink.write(QStringLiteral("idle"), scene.shot());

    view.hands().setLabel(QStringLiteral("click, or drag it onto the window"));
    EditorScene::settle(50);
    sink.write(QStringLiteral("hint"), scene.shot());
    view.hands().setLabel(std::nullopt);

    // At this least width the strip scrolls with faded ends, on its glass; the pointer come to the
    // last swatch brings it whole out of the faded end (and shows its name).
    if (WindowChoice *last = view.widgetTray()->swatches().last()) {
        const QPointF at(last->width() / 2.0, last->height() / 2.0);
        QMouseEvent move(QEvent::MouseMove, at, last->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(last, &move);
        EditorScene::settle(50);
        sink.write(QStringLiteral("tray-reached-end"), scene.shot());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(last, &leave);
        view.widgetTray()->scrollArea()->horizontalScrollBar()->setValue(0);
    }

    const Board board = view.editor().projected();
    const BoardItem *note = nullptr;
    const BoardItem *sticker = nullptr;
    for (const BoardItem &item : board.items) {
        if (!note && item.payload.note())
            note = &item;
        if (!sticker && item.payload.sticker())
            sticker = &item;
    }
    if (note) {
        // Opened as a double click opens it: lifted into the middle, its page loaded, the board
        // and the controls dimmed around it; then put up again. The overlay's beats wait on the
        // editor's clock, which stands still here: they run on the wall clock meanwhile.
        view.editor().setClock(&ViewClock::system());
        view.editor().openEditor(*note, false);
        if (NoteEditingOverlay *overlay = view.noteOverlay()) {
            waitForComposer(*overlay, view.editor().composer());
            QImage image = scene.shot();
            QPainter painter(&image);
            drawComposer(painter, *overlay, QPointF(overlay->mapTo(&view, QPoint())));
            painter.end();
            sink.write(QStringLiteral("note-open"), image);
            overlay->closeEditing(true);
            waitFor([&view] { return !view.noteOverlay(); }, 3000);
        }
        view.editor().setClock(&scene.clock);
    }

    // The marker in hand: the pen case in the tray's place and a line being drawn on the glass.
    {
        BoardEditor &editor = view.editor();
        editor.pen().setInk(QStringLiteral("sky"));
        scene.shot(); // the tray back from the note's dimming
        editor.pickUpMarker();
        {
            // Halfway through the swap of the tray and the pen case.
            QCoreApplication::sendPostedEvents();
            TrayPlace *place = view.trayPlace();
            QVariantAnimation &swap = place->swap().animation();
            swap.setCurrentTime(swap.duration() / 5);
            QImage image = canvas(QSizeF(place->size()), QColor(0xF3, 0xE9, 0xDC));
            place->render(&image);
            sink.write(QStringLiteral("tray-swap-early"), image);
        }
        QWidget *layer = view.drawingLayer();
        auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, at, layer->mapToGlobal(at), button, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(layer, &event);
        };
        const QPointF start(250, 470);
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (int i = 1; i <= 60; ++i) {
            const double t = i / 60.0;
            send(QEvent::MouseMove, start + QPointF(300 * t, 26 * std::sin(t * 9)), Qt::LeftButton);
        }
        sink.write(QStringLiteral("drawing"), scene.shot());
        send(QEvent::MouseButtonRelease, start + QPointF(300, 26 * std::sin(9.0)), Qt::NoButton);
        editor.putDownMarker();
    }

    if (sticker) {
        // The pointer on the board, as a hand moves it.
        BoardEditor &editor = view.editor();
        QWidget *viewport = view.boardView()->viewport();
        const auto send = [viewport](QEvent::Type type, QPointF at, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys) {
            const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, keys);
            QCoreApplication::sendEvent(viewport, &event);
        };
        const auto carry = [&send](QPointF from, QPointF to, Qt::KeyboardModifiers keys) {
            for (int i = 1; i <= 30; ++i)
                send(QEvent::MouseMove, from + (to - from) * (i / 30.0), Qt::LeftButton, keys);
        };
        const QPointF start = viewport->mapFrom(&view, editor.globalPoint(sticker->center).toPoint());

        // Picked up and carried over the well: the sticker goes with the pointer, the well lights
        // under it. Then back where it was, so that nothing is left staged.
        const QPointF well = viewport->mapFrom(&view, (editor.wellFrame().center() + QPointF(20, -10)).toPoint());
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::NoModifier);
        carry(start, well, Qt::NoModifier);
        sink.write(QStringLiteral("dragging-near-well"), scene.shot());
        carry(well, start, Qt::NoModifier);
        send(QEvent::MouseButtonRelease, start, Qt::NoButton, Qt::NoModifier);

        // Turned by a Ctrl-drag (as by an Alt-drag): 48 points sideways, 12 degrees, away from
        // upright.
        const QPointF turned = start + QPointF(sticker->rotationDegrees <= 0 ? 48 : -48, 6);
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::ControlModifier);
        carry(start, turned, Qt::ControlModifier);
        sink.write(QStringLiteral("turning"), scene.shot());
        send(QEvent::MouseButtonRelease, turned, Qt::NoButton, Qt::ControlModifier);
    }

});

} // namespace
} // namespace plinket::gallery

namespace plinket::gallery {
namespace {

// Each kind's ghost alone, at a board scale of 0.6: grown over the board, grown off it, at its
// icon's size as it sets out, and part of the way home (without the held shadow).
const bool ghosts = add(QStringLiteral("ghost"), [](Sink &sink) {
    StillClock clock(Date(1'750'000'000));
    BoardEnvironment environment;
    environment.clock = &clock;
    environment.boardImages = &realImages();
    const std::pair<const char *, TrayPayload> kinds[] = {
        {"note", TrayPayload::of(TrayPayload::Kind::note)},
        {"photo", TrayPayload::of(TrayPayload::Kind::photo)},
        {"countdown", TrayPayload::of(TrayPayload::Kind::countdown)},
        {"timezones", TrayPayload::of(TrayPayload::Kind::timezones)},
        {"calendar", TrayPayload::of(TrayPayload::Kind::calendar)},
        {"pomodoro", TrayPayload::of(TrayPayload::Kind::pomodoro)},
        {"record", TrayPayload::record(PartnerID::b)},
    };
    const Date at(1'687'348'800);
    for (const auto &[name, payload] : kinds) {
        for (const char *state : {"grown", "off-board", "icon", "going-home"}) {
            TrayHands hands;
            GhostLayer layer(hands);
            layer.setAttribute(Qt::WA_DontShowOnScreen);
            layer.setEnvironment(environment);
            layer.setPresence(realPresence(at, true, true));
            layer.setBoardScale(0.6);
            layer.resize(320, 320);
            TrayHands::Ghost ghost;
            ghost.payload = payload;
            ghost.id = QUuid(0x6057, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
            ghost.home = QRectF(140, 140, 40, 40);
            ghost.location = QPointF(160, 160);
            ghost.overBoard = std::string_view(state) != "off-board";
            hands.setGhost(ghost);
            const bool home = std::string_view(state) == "going-home";
            if (home)
                hands.modifyGhost([](TrayHands::Ghost &g) { g.goingHome = true; });
            layer.grown().setValue(std::string_view(state) == "icon" ? 0 : home ? 0.7 : 1);
            layer.x().setValue(160);
            layer.y().setValue(160);
            layer.show();
            QImage image = canvas(QSizeF(layer.size()), QColor(0xF3, 0xE9, 0xDC));
            layer.render(&image);
            sink.write(QString::fromLatin1(name) + u'-' + QString::fromLatin1(state), image);
        }
    }
});

} // namespace
} // namespace plinket::gallery

namespace plinket::gallery {
namespace {

// The pen case with the marker in hand, with another ink and the bold nib, and with the eraser.
const bool penCase = add(QStringLiteral("pen-case"), [](Sink &sink) {
    const auto shot = [&](const char *state, const std::function<void(PenHands &)> &set) {
        PenHands pen;
        pen.setTool(PenHands::Tool::marker);
        set(pen);
        PenCase view(pen, [] {}, [](std::optional<QString>) {});
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(view.sizeHint());
        view.show();
        for (QObject *child : view.findChildren<AnimatedValue *>())
            static_cast<AnimatedValue *>(child)->setValue(static_cast<AnimatedValue *>(child)->target());
        const qreal margin = 30;
        QImage image = canvas(QSizeF(view.size()) + QSizeF(2 * margin, 2 * margin), QColor(0xF3, 0xE9, 0xDC));
        QPainter p(&image);
        p.translate(margin, margin);
        view.paint(p);
        sink.write(QString::fromLatin1(state), image);
    };
    shot("marker", [](PenHands &) {});
    shot("sky-bold", [](PenHands &pen) {
        pen.setInk(QStringLiteral("sky"));
        pen.setNib(11);
    });
    shot("eraser", [](PenHands &pen) { pen.setTool(PenHands::Tool::eraser); });
});

} // namespace
} // namespace plinket::gallery
