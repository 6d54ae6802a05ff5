#pragma once

// The board editor's own state and what it does with each thing a person asks of the board:
// picking items up and dropping them (into the trash well too), turning, resizing, captions,
// the countdown's popover, wiping ink, pictures pasted or dropped, and the conversions between
// the window's points and the canvas's. It paints nothing, so tests drive it directly; the editor
// view lays it out and feeds it the measured frames.
//
// Every edit looks its item up on the projected board (the model's board with the draft applied,
// computed afresh each time): an item only staged is found, one whose deletion is staged is not,
// and an id that is not there makes the edit do nothing.
//
// Main thread.

#include "app/compose/note/ComposerController.h"
#include "app/compose/note/NoteEditSession.h"
#include "app/compose/pictures/PendingPicture.h"
#include "app/compose/sticker/Sticker.h"
#include "app/compose/tray/TrayPayload.h"
#include "app/editor/InkSurfaces.h"
#include "app/editor/PenHands.h"
#include "app/model/EditorModel.h"
#include "core/board/BoardItem.h"
#include "core/board/InkEraser.h"
#include "core/board/VirtualCanvas.h"
#include "widgets/support/BoardCallbacks.h"
#include "widgets/support/BoardDecoration.h"
#include "widgets/support/ViewClock.h"

#include <QByteArray>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QMimeData;

namespace plinket {

class AppModel;
class BoardImageStore;
struct Board;
class TrayHands;

class BoardEditor : public QObject {
    Q_OBJECT
public:
    // What other parts of the editor answer; tests put their own in.
    struct Seams {
        // Pictures: the print-or-sticker choice for bytes and a board point; the photo picker,
        // which answers once with the picked bytes or none; reading the picture out of pasted or
        // dropped data, which answers once, later, with its bytes or none. Left empty, they are
        // the editor's own choose(), ProvidedItems::image and a picker with no window to open
        // over, which answers none at once (the editor view gives the file dialog).
        std::function<void(const QByteArray &bytes, QPointF at)> choose;
        std::function<void(std::function<void(std::optional<QByteArray>)> picked)> pickPhoto;
        std::function<void(const QMimeData &data, std::function<void(std::optional<QByteArray>)> read)> readPicture;
    };
    // The hint shown for a caption or label that would make its item too large to send.
    static QString tooLongHint() { return tr("that's too long to pin up"); }
    // The hint shown when the board holds as many items as the room takes.
    static QString fullHint() { return tr("the window is full — take something down first"); }
    // The hint shown for a picture too large to open here (a format read only whole, over the
    // allocation limit).
    static QString tooLargeHint() { return tr("that picture is too large to open — try a smaller copy"); }
    // How long a new item wears its landing mark.
    static constexpr double landingSeconds = 0.6;

    // The model and the hands must outlive the editor. Empty seams are the editor's own.
    BoardEditor(AppModel &model, TrayHands &hands, Seams seams = {}, QObject *parent = nullptr);
    ~BoardEditor() override;

    AppModel &model() const { return m_model; }
    TrayHands &hands() const { return m_hands; }
    Seams &seams() { return m_seams; }

    // --- What the board shows --------------------------------------------------------------
    // The model's board with the draft applied, computed now.
    Board projected() const;
    BoardDecoration decoration() const;
    // The held token's couple, or "plinket" without one.
    QString coupleId() const;
    // The 21 handlers of the board. Pointers a drag reports are in screen coordinates and go
    // through the global mapping first.
    BoardCallbacks callbacks();

    // --- Frames and points -----------------------------------------------------------------
    // Window points: the editor view's own coordinates. Zero until measured.
    QRectF boardFrame() const { return m_boardFrame; }
    void setBoardFrame(const QRectF &frame);
    // The 56 × 56 well's own rectangle.
    QRectF wellFrame() const { return m_wellFrame; }
    void setWellFrame(const QRectF &frame);
    // From screen coordinates to window points (identity until the view sets one).
    void setGlobalMapping(std::function<QPointF(QPointF)> fromGlobal);
    QPointF fromGlobal(QPointF screenPoint) const;
    // The canvas's aspect fit in a rectangle at the origin with the board frame's size.
    CanvasTransform boardTransform() const;
    // The board point under a window point; none before measuring, off the board view, or on the
    // bands the aspect fit leaves beside the canvas.
    std::optional<QPointF> virtualPoint(QPointF windowPoint) const;
    // The window point where a board point shows; unchecked (the origin before measuring).
    QPointF globalPoint(QPointF boardPoint) const;
    // Whether a window point is within reach of the trash well's centre.
    bool isNearWell(QPointF windowPoint) const;

    // --- The editor's own state ------------------------------------------------------------
    bool isDraggingItem() const { return m_isDraggingItem; }
    bool isTrashHot() const { return m_isTrashHot; }
    const std::optional<QUuid> &captionEditing() const { return m_captionEditing; }
    void setCaptionEditing(const std::optional<QUuid> &id);
    const std::optional<QUuid> &datePopover() const { return m_datePopover; }
    void setDatePopover(const std::optional<QUuid> &id);
    const std::optional<QPointF> &photoDropCentre() const { return m_photoDropCentre; }
    bool isPhotoPickerPresented() const { return m_isPhotoPickerPresented; }
    // Items just put up from the tray while they settle.
    const QSet<QUuid> &landing() const { return m_landing; }
    void setLanding(const QSet<QUuid> &landing);
    // The note open for writing: the open session's, from its opening until its overlay finished.
    const std::optional<QUuid> &openNote() const { return m_openNote; }
    void setOpenNote(const std::optional<QUuid> &id);
    bool isNoteOpen() const { return m_openNote.has_value(); }
    bool isToolInHand() const;
    // The note editor's close request: it closes, putting the note up when `commits`.
    int closeSignal() const { return m_closeSignal; }
    bool closeSignalCommits() const { return m_closeSignalCommits; }
    void requestCloseEditor(bool commit);

    // --- Writing a note ---------------------------------------------------------------------
    // The editor's one bridge to the composer page, alive as long as the editor.
    ComposerController &composer() { return m_composer; }
    // The note open for writing, from its opening until its overlay has finished closing. When the
    // note has left the projected board at the end of an event-loop turn (the partner took it down,
    // the board had no room for a new one, undo took it back) the session ends: no session is left
    // without its note to show. (Within a turn it may be missing for a moment: sending takes the
    // draft before the live board has it.)
    const std::optional<NoteEditSession> &editing() const { return m_editing; }
    // A new note near the board's middle, staged with its own undo step, selected and opened; on a
    // full board it is refused up front, as the tray refuses.
    void openQuickNote();
    // Opens a note for writing (anything else is ignored), from a window rectangle (the tray's
    // icon) or from its place on the board. An open session is replaced, neither committed nor
    // cancelled. Stages nothing.
    void openEditor(const BoardItem &item, bool isNew, std::optional<QRectF> from = std::nullopt);

    // What the overlay of the open note is given: the session, the note as shown (staged changes
    // included), the ink drawn on it in board order, and its callbacks, each bound to the session.
    struct NoteEditor {
        NoteEditSession session;
        BoardItem item;
        std::vector<BoardItem> ink;
        // A document from the page; false when it was refused as too long to pin up: nothing was
        // staged and the page is to get the note's last accepted document back.
        std::function<bool(const PMNode &document)> onDocChanged;
        std::function<void()> onCyclePaper;
        std::function<void(bool kept)> onKeep;
        // Once, when the overlay starts closing.
        std::function<void(bool commit)> onResolve;
        // When its closing motion is over.
        std::function<void()> onFinished;
    };
    // None while no note is open.
    std::optional<NoteEditor> noteEditor();

    // The overlay's callbacks themselves. A document or paper change stages the note again in
    // place, without an undo step, when it still fits the room's size limit.
    bool storeDocument(const QUuid &id, const PMNode &document);
    void cyclePaper(const QUuid &id);
    // Ends an edit in the draft: a commit leaves it; a cancel takes a new note down again, or
    // puts back the document and paper an existing note had when opened when, and only when, the
    // session staged a change of them (a cancel of an untouched note leaves a partner's edit
    // made meanwhile alone).
    void resolveEdit(const NoteEditSession &session, bool commit);
    // Closes the session, unless a newer one has taken its place.
    void finishEdit(const NoteEditSession &session);

    // --- Item actions ----------------------------------------------------------------------
    // Each coordinate on its own: at or below 0 gives 0, above the canvas's bound gives the bound.
    static QPointF clampedIntoCanvas(QPointF p);
    void select(const std::optional<QUuid> &id);
    void pickUp(const QUuid &id);
    void dragChanged(const QUuid &id, QPointF windowPointer);
    void drop(const QUuid &id, QPointF centre, QPointF windowPointer);
    void move(const QUuid &id, QPointF centre);
    void rotate(const QUuid &id, double degrees, bool barrier);
    void rescale(const QUuid &id, double scale);
    void activate(const QUuid &id);
    void replaceMedia(const QUuid &id);
    // The item menu's removal: animated away, with the generic tap.
    void remove(const QUuid &id);
    void beginCaption(const QUuid &id);
    void endCaption(const QUuid &id, const QString &caption);
    void commitCaption(const QUuid &id, const QString &caption);
    void wipeInk(const QUuid &host);
    // Writes onto the countdown only what was given: the popover hands over the fields that changed
    // since it was opened or last committed, so a partner's edit of the other field stays.
    void commitCountdown(const QUuid &id, const std::optional<QString> &label, const std::optional<Date> &date);
    // Where the countdown's popover points, in the board view's points; none while none is open,
    // or when its id is gone or is not a countdown.
    std::optional<QRectF> datePopoverAnchor() const;

    // --- Pictures pasted, dropped and picked ------------------------------------------------
    // Whether pasted or dropped data can be taken now, and holds an image or a file URL.
    bool takesPicturesFrom(const QMimeData &data) const;
    // A drop at a point of the board view: accepted (true) at once when it can be taken, before its
    // bytes are read; the picture then goes up where it was dropped, clamped onto the canvas.
    bool dropPicture(const QMimeData &data, QPointF boardViewPoint);
    // A paste: the picture goes up at the open spot for a print, found when its bytes arrive.
    void pastePicture(const QMimeData &data);
    // The board point a drop at `boardViewPoint` lands on.
    QPointF dropPoint(QPointF boardViewPoint) const;
    // The photo picker's answer.
    void pickedPhoto(const std::optional<QByteArray> &bytes);
    // Parks bytes for the print-or-sticker choice, to go up at a board point: only bytes Qt can
    // read as a picture, only while no picture waits, only a picture that can be opened at the
    // size it is shown (else the too-large hint and tap), and only while the board has room (else
    // the full board's hint and tap). The marker goes down first. Bytes that are no picture are
    // dropped silently.
    void choose(const QByteArray &bytes, QPointF at);
    // The choice's answers for the picture it shows. Each clears the waiting picture first; the
    // print awaits the model's photo, the sticker is staged at once, and an item that comes back
    // settles.
    QCoro::Task<void> putUpPrint(PendingPicture picture);
    void putUpSticker(const PendingPicture &picture, const Sticker &sticker);
    void letPictureGo();

    // --- The pen ----------------------------------------------------------------------------
    static QString markerHint() { return tr("draw on anything — or on the glass"); }
    // How long the pick-up hint stays.
    static constexpr double markerHintSeconds = 2.4;
    PenHands &pen() { return m_pen; }
    const PenHands &pen() const { return m_pen; }
    // Where sticker pictures are read for the ink's surface test (none: ink lands anywhere).
    void setImages(const BoardImageStore *images);
    // The marker in hand, unless a note is open or a picture waits for its choice.
    void pickUpMarker();
    // No tool in hand.
    void putDownMarker();
    // Stages a finished stroke (board points), or refuses it whole when the board would hold more
    // items than the room takes.
    void draw(const std::vector<QPointF> &points);
    // Stages an erasure of the touched strokes.
    void rub(QSet<InkRef> touched);

    // --- Keys -------------------------------------------------------------------------------
    // What a key press on the board does, decided before anything is done (a window shortcut asks
    // first whether the board would take the key).
    struct KeyDecision {
        enum class Action { none, clearPicture, putDownMarker, escapeLadder, deleteSelection, undo, redo, nudge };
        Action action = Action::none;
        bool handled = false;
        QPointF offset; // a nudge's, in canvas points
    };
    KeyDecision decideKey(const QKeyEvent &event) const;
    // Decides and does; whether the key was handled (else it travels on).
    bool handleKey(const QKeyEvent &event);

    // --- Putting things up from the tray ----------------------------------------------------
    // The clock the flights, the ghosts going home and the landing marks wait on (the system's
    // until set); it must outlive the editor.
    void setClock(ViewClock *clock);
    ViewClock &clock() const;
    // A new countdown's day: 30 calendar days on, at the same local time.
    static Date countdownTarget(Date now);
    // What the tray is told of the projected board.
    TrayInputs trayInputs() const;
    // An icon dragged out (its frame and the pointer, in window points), carried and dropped.
    void lift(const TrayPayload &payload, const QRectF &home, QPointF pointer);
    void carry(QPointF pointer);
    void dropFromTray(QPointF pointer);
    // An icon clicked: a note goes up at once, anything else flies to a free spot.
    void place(const TrayPayload &payload, const QRectF &home);
    // Makes the item of a payload at a canvas point and stages it (a photo opens the picker
    // instead); false, with nothing staged, when the board is full.
    bool put(const TrayPayload &payload, const QUuid &id, QPointF at);
    // Sends the ghost back to its icon.
    void goHome();
    // Marks a new item as landing for a moment, with its tap.
    void settle(const QUuid &id);
    void pickBackground(BackgroundID background);

signals:
    void framesChanged();
    void draggingChanged();
    void trashHotChanged();
    void captionEditingChanged();
    void datePopoverChanged();
    void photoPickerChanged();
    void landingChanged();
    void openNoteChanged();
    // A session opened (also one replacing another) or ended.
    void editingChanged();
    void closeSignalChanged();
    // Anything the board's decoration reads.
    void decorationChanged();

private:
    // The item on the projected board, or none.
    std::optional<BoardItem> find(const QUuid &id) const;
    // Stages the edited item when it still fits the room's size limit; otherwise keeps the old one
    // and says so under the tray.
    bool stageIfItFits(const BoardItem &edited, UndoBarrier barrier = UndoBarrier::push);
    // Looks for the open note at the end of this event-loop turn, once however often asked.
    void lookForTheOpenNote();
    // Ends the session when its note is no longer on the projected board.
    void endOrphanedEdit();
    void setDragging(bool value);
    void setTrashHot(bool value);
    void setPhotoPicker(bool presented);
    // Gives every empty picture seam the editor's own.
    void fillPictureSeams();
    void followModel();
    // Whether the projected board holds as many items as the room takes; says so when it does.
    bool refusedAsFull(const Board &projected);
    // Runs `step` `seconds` from now on the view clock; never cancelled.
    void after(double seconds, std::function<void()> step);

    AppModel &m_model;
    TrayHands &m_hands;
    Seams m_seams;
    std::function<QPointF(QPointF)> m_fromGlobal;

    QRectF m_boardFrame;
    QRectF m_wellFrame;
    bool m_isDraggingItem = false;
    bool m_isTrashHot = false;
    std::optional<QUuid> m_captionEditing;
    std::optional<QUuid> m_datePopover;
    std::optional<QPointF> m_photoDropCentre;
    bool m_isPhotoPickerPresented = false;
    QSet<QUuid> m_landing;
    std::optional<QUuid> m_openNote;
    int m_closeSignal = 0;
    bool m_closeSignalCommits = false;

    ComposerController m_composer;
    std::optional<NoteEditSession> m_editing;
    // Notes whose open edit staged a document or paper change: only their cancel restores.
    QSet<QUuid> m_changedNotes;
    bool m_lookingForTheOpenNote = false;

    PenHands m_pen;
    const BoardImageStore *m_images = nullptr;
    std::optional<InkSurfaces> m_surfaces;
    ViewClock *m_clock = nullptr;
    std::map<int, std::unique_ptr<ClockWakeup>> m_waits;
    int m_nextWait = 0;

    // What the model's request hooks last saw: they act on changes only.
    bool m_hadToken = false;
    int m_quickNoteRequest = 0;
    int m_markerRequest = 0;
};

} // namespace plinket
