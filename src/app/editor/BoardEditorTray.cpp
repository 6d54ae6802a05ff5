// Putting things up from the tray: an icon lifted, carried and dropped, or clicked and flown to a
// free spot, becomes a new item, staged with its own undo step, selected and marked as landing.

#include "app/editor/BoardEditor.h"

#include "app/editor/TrayHands.h"
#include "app/model/AppModel.h"
#include "app/model/EditorModel.h"
#include "core/board/Board.h"
#include "core/board/BoardLogic.h"
#include "core/board/BoardSpec.h"
#include "core/board/Placement.h"
#include "core/board/Wire.h"
#include "design/DesignMotion.h"
#include "widgets/support/Haptics.h"
#include "widgets/support/ViewClock.h"

#include <QDateTime>
#include <QTimer>

namespace plinket {

namespace {

// The flight starts a frame after the ghost appears, so the ghost is drawn at its icon first.
constexpr double flightStart = 0.016;

// Starting content for a new item of the given tray kind. Times are counted from the caller's now:
// a note gets a moment 86400 seconds, one day, ahead, cut to whole milliseconds.
Payload payloadOf(const TrayPayload &tray, Date now)
{
    switch (tray.kind) {
    case TrayPayload::Kind::note:
        return NotePayload{PMNode::emptyDoc(), QStringLiteral("blush"), QStringLiteral("pin1"),
                           Wire::truncatedToMilliseconds(Date(now.seconds + 86400))};
    case TrayPayload::Kind::countdown:
        return CountdownPayload{BoardEditor::countdownTarget(now), QStringLiteral("until we meet again")};
    case TrayPayload::Kind::timezones:
        return TimezonesPayload{TemperatureUnit::celsius};
    case TrayPayload::Kind::calendar:
        return CalendarPayload{};
    case TrayPayload::Kind::pomodoro:
        return PomodoroPayload{25, PomodoroPhase::resting, std::nullopt, std::nullopt, std::nullopt};
    case TrayPayload::Kind::record:
        return NowPlayingSlotPayload{tray.slot};
    case TrayPayload::Kind::photo:
        // Photos are kept out by both callers: place comes here only for a note, and put hands a
        // photo to the picker first.
        break;
    }
    return CalendarPayload{}; // a photo makes no item
}

} // namespace

Date BoardEditor::countdownTarget(Date now)
{
    // Calendar days in local time, so a change of summer time keeps the clock's hour.
    const QDateTime later = QDateTime::fromMSecsSinceEpoch(Wire::milliseconds(now)).addDays(30);
    // Without a valid local date, thirty fixed days stand in: 30 times 86400 is 2,592,000 seconds.
    if (!later.isValid())
        return Date(now.seconds + 2'592'000);
    return Wire::date(later.toMSecsSinceEpoch());
}

void BoardEditor::setClock(ViewClock *clock)
{
    m_clock = clock;
}

// The system clock serves until setClock gives another, and again after a null one.
ViewClock &BoardEditor::clock() const
{
    return m_clock ? *m_clock : ViewClock::system();
}

// Runs the step once, the given seconds from now on the editor's clock. Nothing here calls a wait
// off, so a step that touches the ghost or the label must first check that it is still the one it
// was set for.
void BoardEditor::after(double seconds, std::function<void()> step)
{
    // A fresh key for each wait lets several run side by side, each erasing only its own entry.
    const int key = ++m_nextWait;
    m_waits[key] = clock().wakeAt(Date(clock().now().seconds + seconds), [this, key, step = std::move(step)] {
        step();
        // Dropped on the next turn, not from inside its own call.
        QTimer::singleShot(0, this, [this, key] { m_waits.erase(key); });
    });
}

TrayInputs BoardEditor::trayInputs() const
{
    return TrayInputs::of(projected(), m_model.mySlot(), m_model.partner());
}

// Tells the user as well as answering: on true the hint is already set, so callers only stop. A
// board holding exactly maxLiveItems counts as full, since one more would pass the limit.
bool BoardEditor::refusedAsFull(const Board &board)
{
    // The room refuses an item beyond its limit: staged, it would be counted and then vanish.
    if (std::int64_t(board.items.size()) < BoardSpec::maxLiveItems)
        return false;
    m_hands.setLabel(fullHint());
    Haptics::perform(Haptics::Pattern::generic);
    return true;
}

// Begins a drag. The id made here stays with the ghost and becomes the item's id when it is
// dropped.
void BoardEditor::lift(const TrayPayload &payload, const QRectF &home, QPointF pointer)
{
    // A clicked icon's ghost still in flight lands at once.
    if (const std::optional<TrayHands::Ghost> flying = m_hands.ghost(); flying && flying->spot) {
        // Only a ghost from place carries a spot. Once it is replaced, its pending landing finds
        // another id and does not put the item a second time.
        m_hands.setGhost(std::nullopt);
        put(flying->payload, flying->id, *flying->spot);
    }
    m_hands.setLabel(std::nullopt);
    TrayHands::Ghost ghost;
    ghost.payload = payload;
    ghost.id = QUuid::createUuid();
    ghost.home = home;
    ghost.location = pointer;
    ghost.overBoard = virtualPoint(pointer).has_value();
    m_hands.setGhost(ghost);
}

// A ghost on its way home no longer follows the pointer.
void BoardEditor::carry(QPointF pointer)
{
    std::optional<TrayHands::Ghost> ghost = m_hands.ghost();
    if (!ghost || ghost->goingHome)
        return;
    ghost->location = pointer;
    ghost->overBoard = virtualPoint(pointer).has_value();
    m_hands.setGhost(ghost);
}

void BoardEditor::dropFromTray(QPointF pointer)
{
    const std::optional<TrayHands::Ghost> ghost = m_hands.ghost();
    if (!ghost || ghost->goingHome)
        return;
    const std::optional<QPointF> at = virtualPoint(pointer);
    // Fullness is asked here, though put asks again, because the ghost must still exist to travel
    // back. A drop off the board goes home without the full hint.
    if (!at || refusedAsFull(projected())) {
        goHome();
        return;
    }
    m_hands.setGhost(std::nullopt);
    put(ghost->payload, ghost->id, *at);
}

// Sends the ghost back to its icon's centre and clears it after the motion. Until then it still
// counts as a ghost, so place ignores clicks.
void BoardEditor::goHome()
{
    const std::optional<TrayHands::Ghost> ghost = m_hands.ghost();
    if (!ghost || ghost->goingHome)
        return;
    m_hands.modifyGhost([](TrayHands::Ghost &g) {
        g.goingHome = true;
        g.location = g.home.center();
    });
    const QUuid id = ghost->id;
    after(DS::Motion::goHomeDuration, [this, id] {
        // A newer ghost (a lift meanwhile) stays.
        if (m_hands.ghost() && m_hands.ghost()->id == id)
            m_hands.setGhost(std::nullopt);
    });
}

// Handles a click. Anything but a note flies to a spot chosen now and becomes an item only on
// landing, through put.
void BoardEditor::place(const TrayPayload &payload, const QRectF &home)
{
    if (m_hands.ghost() || isNoteOpen())
        return;
    const Board board = projected();
    if (refusedAsFull(board))
        return;
    const QUuid id = QUuid::createUuid();
    const QPointF spot = BoardLogic::openSpot(payload.size(), board);

    if (payload.kind == TrayPayload::Kind::note) {
        // Up at once, opened from its icon: no flight and no landing mark.
        const Date now = Wire::truncatedToMilliseconds(m_model.environment().now());
        BoardItem note;
        note.id = id;
        note.center = spot;
        note.rotationDegrees = BoardLogic::seededTilt(id);
        note.scale = 1;
        note.z = BoardLogic::nextZ(board);
        note.author = m_model.mySlot();
        note.createdAt = now;
        note.updatedAt = now;
        note.payload = payloadOf(payload, m_model.environment().now());
        // Staged before openEditor, because the session finds its note on the projected board.
        m_model.editor()->stageUpsert(note, UndoBarrier::push);
        m_model.editor()->setSelection(id);
        openEditor(note, true, home);
        return;
    }

    m_hands.setLabel(std::nullopt);
    TrayHands::Ghost ghost;
    ghost.payload = payload;
    ghost.id = id;
    ghost.home = home;
    ghost.location = home.center();
    ghost.overBoard = true;
    // The spot marks this ghost as a flight, which lets lift land it early.
    ghost.spot = spot;
    m_hands.setGhost(ghost);
    after(flightStart, [this, id, spot] {
        const QPointF target = globalPoint(spot);
        if (m_hands.ghost() && m_hands.ghost()->id == id)
            m_hands.modifyGhost([target](TrayHands::Ghost &g) { g.location = target; });
        after(DS::Motion::flyDuration, [this, id, spot] {
            // A lift meanwhile put it already.
            const std::optional<TrayHands::Ghost> landed = m_hands.ghost();
            if (!landed || landed->id != id)
                return;
            // The board may have filled during the flight.
            if (refusedAsFull(projected())) {
                goHome();
                return;
            }
            m_hands.setGhost(std::nullopt);
            put(landed->payload, id, spot);
        });
    });
}

// Turns a dropped or landed icon into an item. False means the board was full; a photo returns
// true with nothing staged yet.
bool BoardEditor::put(const TrayPayload &payload, const QUuid &id, QPointF at)
{
    const Board board = projected();
    if (refusedAsFull(board))
        return false;
    if (payload.kind == TrayPayload::Kind::photo) {
        // The picture chosen in the picker goes up here.
        m_photoDropCentre = at;
        // Set before the picker is called, which may answer within the call, as the fallback in
        // fillPictureSeams does.
        setPhotoPicker(true);
        const QPointer<BoardEditor> self(this);
        m_seams.pickPhoto([self](std::optional<QByteArray> bytes) {
            if (self)
                self->pickedPhoto(bytes);
        });
        return true;
    }
    const Date now = m_model.environment().now();
    BoardItem item;
    item.id = id;
    item.center = at;
    // Records lie straight; the rest take a tilt seeded by their id.
    item.rotationDegrees = payload.kind == TrayPayload::Kind::record ? 0 : BoardLogic::seededTilt(id);
    item.scale = 1;
    item.z = BoardLogic::nextZ(board);
    item.author = m_model.mySlot();
    item.createdAt = Wire::truncatedToMilliseconds(now);
    item.updatedAt = item.createdAt;
    item.payload = payloadOf(payload, now);
    // Marked first, so the landing mark is there when the item appears.
    settle(id);
    m_model.editor()->stageUpsert(item, UndoBarrier::push);
    m_model.editor()->setSelection(id);
    if (payload.kind == TrayPayload::Kind::note)
        openEditor(item, true, std::nullopt);
    return true;
}

// Marks an item as landing for landingSeconds; pictures come through here too.
void BoardEditor::settle(const QUuid &id)
{
    QSet<QUuid> landing = m_landing;
    landing.insert(id);
    setLanding(landing);
    Haptics::perform(Haptics::Pattern::alignment, Haptics::Time::drawCompleted);
    after(landingSeconds, [this, id] {
        // Read afresh on waking, so items that began landing meanwhile keep their marks.
        QSet<QUuid> rest = m_landing;
        rest.remove(id);
        setLanding(rest);
    });
}

// Needs no fullness check, as a background adds no item.
void BoardEditor::pickBackground(BackgroundID background)
{
    m_model.editor()->stageBackground(background);
}

} // namespace plinket
