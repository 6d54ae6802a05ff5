/*
 * Stands between the models and the board's views, holding the editing state that belongs to
 * neither: the open note, the caption being edited, the drag and the frames. Reports from the
 * board view enter through callbacks() and become calls on the editor or the model. Going the
 * other way, model signals and the setters here raise decorationChanged, after which decoration()
 * gives a fresh snapshot to draw. Points pass from the screen through fromGlobal() to the
 * coordinates of the frames, and from there through virtualPoint() to the canvas. The frames must
 * be set before points can be placed.
 */
#include "app/editor/BoardEditor.h"

#include "app/editor/TrayHands.h"
#include "app/model/AppModel.h"
#include "app/model/EditorModel.h"
#include "core/board/Board.h"
#include "core/board/BoardSpec.h"
#include "design/DesignTokens.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

namespace plinket {

namespace {

// Tells a frame that was never set from a real one. The position counts too, so an empty rectangle
// at (10, 20) is not zero here.
bool isZero(const QRectF &rect)
{
    return rect.x() == 0 && rect.y() == 0 && rect.width() == 0 && rect.height() == 0;
}

// Half-open: the rectangle's far edges are outside it.
bool containsHalfOpen(const QRectF &rect, QPointF p)
{
    // With edges at 0 and 100, 0 is inside and 100 is not. QRectF::contains would take both. An
    // empty rectangle holds no point.
    return p.x() >= rect.left() && p.x() < rect.right() && p.y() >= rect.top() && p.y() < rect.bottom();
}

} // namespace

BoardEditor::BoardEditor(AppModel &model, TrayHands &hands, Seams seams, QObject *parent)
    : QObject(parent), m_model(model), m_hands(hands), m_seams(std::move(seams))
{
    // Any seam left empty is the editor's own.
    fillPictureSeams();
    followModel();
}

BoardEditor::~BoardEditor() = default;

// Remembers the present values first and connects afterwards. Each handler then compares with what
// it remembers, so a signal raised without a real change does nothing.
void BoardEditor::followModel()
{
    // The hooks answer changes only: what was raised before the editor existed stays unanswered.
    m_hadToken = m_model.token().has_value();
    m_quickNoteRequest = m_model.quickNoteRequest();
    m_markerRequest = m_model.markerRequest();
    connect(&m_model, &AppModel::tokenChanged, this, [this] {
        const bool has = m_model.token().has_value();
        if (has == m_hadToken)
            return;
        // Only gaining a token sets the author; losing it leaves the author as it was.
        m_hadToken = has;
        if (has)
            m_model.editor()->setAuthor(m_model.token() ? m_model.token()->partner() : PartnerID::a);
    });
    connect(&m_model, &AppModel::quickNoteRequestChanged, this, [this] {
        if (m_model.quickNoteRequest() == m_quickNoteRequest)
            return;
        // Stored before acting, so a signal raised again while the note opens finds nothing new.
        m_quickNoteRequest = m_model.quickNoteRequest();
        openQuickNote();
    });
    connect(&m_model, &AppModel::markerRequestChanged, this, [this] {
        if (m_model.markerRequest() == m_markerRequest)
            return;
        // A changed marker request is a toggle: it carries no direction, and what is in hand
        // decides.
        m_markerRequest = m_model.markerRequest();
        if (isToolInHand())
            putDownMarker();
        else
            pickUpMarker();
    });
    // Fetched once, so these connections stay with the editor model that exists now.
    EditorModel *editor = m_model.editor();
    for (auto signal : {&EditorModel::selectionChanged, &EditorModel::draftOpsChanged, &EditorModel::sendGenerationChanged})
        connect(editor, signal, this, &BoardEditor::decorationChanged);
    connect(&m_model, &AppModel::arrivingChanged, this, &BoardEditor::decorationChanged);
    connect(&m_pen, &PenHands::erasingChanged, this, &BoardEditor::decorationChanged);
    connect(&m_model, &AppModel::fallingChanged, this, &BoardEditor::decorationChanged);
    // The open note is looked for again whenever the projected board may have lost it.
    connect(&m_model, &AppModel::boardChanged, this, &BoardEditor::lookForTheOpenNote);
    // Projection takes in both the model's board and the editor's draft, so a change in either one
    // can remove the note.
    connect(editor, &EditorModel::draftOpsChanged, this, &BoardEditor::lookForTheOpenNote);
}

// --- What the board shows ------------------------------------------------------------------

Board BoardEditor::projected() const
{
    // Worked out again on every call and returned by value, so a caller that needs several items
    // should keep one result.
    return m_model.editor()->projected(m_model.board());
}

// Gathers the state from the editor model, the app model, the pen and this object. Whatever is
// read here needs a signal that leads to decorationChanged, or the view keeps showing the old
// value.
BoardDecoration BoardEditor::decoration() const
{
    const EditorModel *editor = m_model.editor();
    BoardDecoration d;
    d.selection = editor->selection();
    d.staged = editor->stagedItemIds();
    d.arriving = m_model.arriving();
    d.dragging = std::nullopt; // the board view draws the dragged item itself
    d.sendGeneration = int(editor->sendGeneration());
    d.captionEditing = m_captionEditing;
    if (m_openNote)
        d.hidden = {*m_openNote}; // the note editor shows it
    d.falling = m_model.falling();
    d.landing = m_landing;
    d.erasing = m_pen.erasing();
    return d;
}

// Without a token a fixed name takes the place of the couple's id.
QString BoardEditor::coupleId() const
{
    return m_model.token() ? m_model.token()->coupleId() : QStringLiteral("plinket");
}

BoardCallbacks BoardEditor::callbacks()
{
    const QPointer<BoardEditor> self(this);
    // Every closure holds a guarded pointer: a report that comes after the editor went does nothing.
    auto guarded = [self](auto act) {
        // The closure copies the pointer and the action, not the editor, so it may be stored
        // longer than the editor lives. The check is made at each call.
        return [self, act](auto &&...args) {
            if (self)
                act(*self, std::forward<decltype(args)>(args)...);
        };
    };
    BoardCallbacks c;
    c.onSelect = guarded([](BoardEditor &e, std::optional<QUuid> id) { e.select(id); });
    c.onDragBegan = guarded([](BoardEditor &e, QUuid id) { e.pickUp(id); });
    // The item's centre is left unused here. Only the pointer matters during a drag, and it
    // arrives in screen coordinates.
    c.onDragChanged = guarded([](BoardEditor &e, QUuid id, QPointF, QPointF pointer) {
        e.dragChanged(id, e.fromGlobal(pointer));
    });
    // The two points differ: the centre is passed on just as the view reports it, while the
    // pointer is first mapped from the screen.
    c.onDragEnded = guarded([](BoardEditor &e, QUuid id, QPointF centre, QPointF pointer) {
        e.drop(id, centre, e.fromGlobal(pointer));
    });
    c.onRotateEnded = guarded([](BoardEditor &e, QUuid id, double degrees) { e.rotate(id, degrees, true); });
    c.onScaleEnded = guarded([](BoardEditor &e, QUuid id, double scale) { e.rescale(id, scale); });
    c.onKeep = guarded([](BoardEditor &e, QUuid id, bool kept) { e.m_model.keep(id, kept); });
    c.onActivate = guarded([](BoardEditor &e, QUuid id) { e.activate(id); });
    c.onReplaceMedia = guarded([](BoardEditor &e, QUuid id) { e.replaceMedia(id); });
    c.onDelete = guarded([](BoardEditor &e, QUuid id) { e.remove(id); });
    c.onCaptionBegin = guarded([](BoardEditor &e, QUuid id) { e.beginCaption(id); });
    c.onCaptionCommit = guarded([](BoardEditor &e, QUuid id, QString caption) { e.endCaption(id, caption); });
    c.onLocationConnect = guarded([](BoardEditor &e) { e.m_model.openMyWindow(); });
    c.onLocationOpenPrivacy = guarded([](BoardEditor &e) { e.m_model.openLocationPrivacySettings(); });
    // Started and left to run: the model reports how the connection went.
    c.onCalendarConnect = guarded([](BoardEditor &e) { e.m_model.connectCalendar(); });
    // The card's actions go out at once, outside the draft.
    c.onBlockStart = guarded([](BoardEditor &e, BoardItem card, int minutes) { e.m_model.block(BlockCard::Start{minutes}, card); });
    c.onBlockJoin = guarded([](BoardEditor &e, BoardItem card) { e.m_model.block(BlockCard::Join{}, card); });
    c.onBlockCoolDown = guarded([](BoardEditor &e, BoardItem card) { e.m_model.block(BlockCard::CoolDown{}, card); });
    c.onBlockDone = guarded([](BoardEditor &e, BoardItem card) { e.m_model.block(BlockCard::Rest{}, card); });
    c.onBlockRang = guarded([](BoardEditor &e, BoardItem card) { e.m_model.blockRang(card); });
    c.onWipeInk = guarded([](BoardEditor &e, QUuid host) { e.wipeInk(host); });
    return c;
}

// --- Frames and points ---------------------------------------------------------------------

void BoardEditor::setBoardFrame(const QRectF &frame)
{
    // QRectF compares with a small tolerance, so a layout pass that moves a frame by mere rounding
    // raises no signal.
    if (frame == m_boardFrame)
        return;
    m_boardFrame = frame;
    emit framesChanged();
}

void BoardEditor::setWellFrame(const QRectF &frame)
{
    if (frame == m_wellFrame)
        return;
    m_wellFrame = frame;
    emit framesChanged();
}

void BoardEditor::setGlobalMapping(std::function<QPointF(QPointF)> fromGlobal)
{
    m_fromGlobal = std::move(fromGlobal);
}

QPointF BoardEditor::fromGlobal(QPointF screenPoint) const
{
    // With no mapping set, the point is returned unchanged.
    return m_fromGlobal ? m_fromGlobal(screenPoint) : screenPoint;
}

// Built from the frame's size alone, with its origin at zero. Callers take off the frame's top
// left before mapping to the canvas and add it after mapping back.
CanvasTransform BoardEditor::boardTransform() const
{
    return VirtualCanvas::aspectFit(QRectF(QPointF(0, 0), m_boardFrame.size()));
}

std::optional<QPointF> BoardEditor::virtualPoint(QPointF p) const
{
    // An unset frame holds nothing. With the frame at (100, 50), a point at (130, 90) goes on as
    // (30, 40).
    if (isZero(m_boardFrame) || !containsHalfOpen(m_boardFrame, p))
        return std::nullopt;
    const QPointF v = boardTransform().virtualPoint(p - m_boardFrame.topLeft());
    // The fitted canvas may leave bands inside the frame, and a point there is in the frame but
    // not on the board.
    if (!containsHalfOpen(BoardSpec::canvasRect, v))
        return std::nullopt;
    return v;
}

// The way back from virtualPoint(), but without its checks: a point off the canvas is mapped all
// the same. The result is in the board frame's coordinates, not the screen's.
QPointF BoardEditor::globalPoint(QPointF v) const
{
    return m_boardFrame.topLeft() + boardTransform().viewPoint(v);
}

// Measures a circle about the well's centre, whatever the frame's shape: offsets of 30 and 40 are
// a distance of 50. The limit itself counts as near. Without the zero check, points around the
// origin would be near a well that has no frame yet.
bool BoardEditor::isNearWell(QPointF p) const
{
    if (isZero(m_wellFrame))
        return false;
    const QPointF c = m_wellFrame.center();
    return std::hypot(p.x() - c.x(), p.y() - c.y()) <= DS::Well::proximity;
}

// --- State ---------------------------------------------------------------------------------

void BoardEditor::setCaptionEditing(const std::optional<QUuid> &id)
{
    if (id == m_captionEditing)
        return;
    // Stored before either signal, so a listener that reads the state back gets the new value. The
    // second signal is needed because decoration() includes this id; the same holds for the
    // landing set and the open note.
    m_captionEditing = id;
    emit captionEditingChanged();
    emit decorationChanged();
}

void BoardEditor::setDatePopover(const std::optional<QUuid> &id)
{
    if (id == m_datePopover)
        return;
    m_datePopover = id;
    emit datePopoverChanged();
}

void BoardEditor::setLanding(const QSet<QUuid> &landing)
{
    if (landing == m_landing)
        return;
    m_landing = landing;
    emit landingChanged();
    emit decorationChanged();
}

void BoardEditor::setOpenNote(const std::optional<QUuid> &id)
{
    if (id == m_openNote)
        return;
    m_openNote = id;
    emit openNoteChanged();
    emit decorationChanged();
}

bool BoardEditor::isToolInHand() const
{
    return m_pen.tool().has_value();
}

// Has no check for an unchanged value, since two requests in a row are two events. The counter
// tells them apart, and the commit choice is stored first so that listeners read the one that
// belongs to this request.
void BoardEditor::requestCloseEditor(bool commit)
{
    m_closeSignalCommits = commit;
    ++m_closeSignal;
    emit closeSignalChanged();
}

// Raises no decorationChanged, because decoration() leaves the dragged item out.
void BoardEditor::setDragging(bool value)
{
    if (value == m_isDraggingItem)
        return;
    m_isDraggingItem = value;
    emit draggingChanged();
}

void BoardEditor::setTrashHot(bool value)
{
    if (value == m_isTrashHot)
        return;
    m_isTrashHot = value;
    emit trashHotChanged();
}

void BoardEditor::setPhotoPicker(bool presented)
{
    if (presented == m_isPhotoPickerPresented)
        return;
    m_isPhotoPickerPresented = presented;
    emit photoPickerChanged();
}

// Gives a copy, because the projected board is local and a pointer into it would not outlive the
// call. The draft counts: the item is returned as projected() has it.
std::optional<BoardItem> BoardEditor::find(const QUuid &id) const
{
    const Board board = projected();
    if (const BoardItem *item = board.item(id))
        return *item;
    return std::nullopt;
}

} // namespace plinket
