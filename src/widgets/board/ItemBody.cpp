/*
 * Chooses the view that draws a board item from the kind of its payload, and keeps that view in
 * step with the item, the partners' presence and the board's decoration. Building ends with an
 * update, so a new view and an old one get their inputs and callbacks along the same path. Both
 * functions test the payload kinds in the same order, and the update casts the view on the
 * strength of that test alone. A kind added to one therefore needs its match in the other.
 */
#include "widgets/board/ItemBody.h"

#include "widgets/board/ItemLayer.h"
#include "widgets/items/BlockCardView.h"
#include "widgets/items/CountdownView.h"
#include "widgets/items/DayPageView.h"
#include "widgets/items/DiskView.h"
#include "widgets/items/InkView.h"
#include "widgets/items/NoteView.h"
#include "widgets/items/PhotoPrint.h"
#include "widgets/items/StickerView.h"
#include "widgets/items/TimezonesView.h"

namespace plinket {

namespace {

DiskView::Inputs diskInputs(PartnerID slot, const BoardPresence &presence)
{
    DiskView::Inputs in;
    // With no entry for this slot, nowPlaying keeps the default the inputs start with.
    if (auto found = presence.nowPlaying.find(slot); found != presence.nowPlaying.end())
        in.nowPlaying = found->second;
    in.partnerName = presence.name(slot);
    in.isOnline = presence.isOnline(slot);
    in.isPaired = presence.isPaired(slot);
    in.isMine = presence.me == slot;
    return in;
}

TimezonesView::Inputs timezonesInputs(const TimezonesPayload &payload, const ItemBody::Context &c)
{
    // Copied, because the closures below are kept by the view and may run after the context is
    // gone.
    const BoardCallbacks callbacks = c.callbacks;
    return {payload, c.presence, c.editable, [callbacks] { callbacks.onLocationConnect(); },
            [callbacks] { callbacks.onLocationOpenPrivacy(); }};
}

// Each closure holds its own copy of the item and callbacks, so a later change to the item reaches
// the card only when this runs again. update() runs it every time, replacing all five.
void wirePomodoro(BlockCardView *card, const BoardItem &item, const BoardCallbacks &callbacks)
{
    // The item as it was when the view was built.
    card->onStart = [item, callbacks](std::int64_t minutes) { callbacks.onBlockStart(item, int(minutes)); };
    card->onJoin = [item, callbacks] { callbacks.onBlockJoin(item); };
    card->onCoolDown = [item, callbacks] { callbacks.onBlockCoolDown(item); };
    card->onDone = [item, callbacks] { callbacks.onBlockDone(item); };
    card->onRang = [item, callbacks] { callbacks.onBlockRang(item); };
}

// The lines of this one item that are being erased, picked by its id from the board's whole set;
// the ink leaves them hidden.
QSet<int> erased(const BoardItem &item, const BoardDecoration &decoration)
{
    return ItemLayer::lines(decoration.erasing, item.id);
}

} // namespace

// Returns null when no branch matches, which includes a doodle that is drawnOn(), so callers must
// allow for an item without a body.
QGraphicsItem *ItemBody::make(const BoardItem &item, const Context &c)
{
    const Payload &p = item.payload;
    QGraphicsItem *body = nullptr;
    if (auto *note = p.note()) {
        auto *view = new NoteView(*note, item.id);
        view->setEnvironment(c.environment);
        body = view;
    } else if (auto *photo = p.photo()) {
        auto *view = new PhotoPrint(*photo, item.id, c.editable);
        view->setEnvironment(c.environment);
        body = view;
    } else if (auto *countdown = p.countdown()) {
        body = new CountdownView(*countdown, item.id, c.environment);
    } else if (auto *slot = p.nowPlayingSlot()) {
        body = new DiskView(diskInputs(slot->slot, c.presence), c.environment.boardImages, c.environment);
    } else if (auto *timezones = p.timezones()) {
        body = new TimezonesView(timezonesInputs(*timezones, c), c.environment);
    } else if (p.calendar()) {
        body = new DayPageView(c.presence, c.editable, c.environment);
    } else if (auto *pomodoro = p.pomodoro()) {
        body = new BlockCardView(*pomodoro, c.presence, c.editable, c.environment);
    } else if (auto *sticker = p.sticker()) {
        auto *view = new StickerView(*sticker);
        view->setEnvironment(c.environment);
        body = view;
    } else if (auto *doodle = p.doodle(); doodle && !item.drawnOn()) {
        // Arrival and erased lines go in at construction, so the ink has them from the start and
        // not only from the update below.
        auto *view = new DrawnInk(*doodle, item.size(), true, c.decoration.arriving.contains(item.id), erased(item, c.decoration));
        view->setEnvironment(c.environment);
        body = view;
    }
    // Sets what the constructors were not given, such as the caption callbacks, the calendar's
    // onConnect and the pomodoro's buttons. Skipped for null, since update() uses the body
    // unchecked.
    if (body)
        update(body, item, c);
    return body;
}

// The body must come from make() for an item of the same payload kind: the static casts check
// nothing, and a view of another type would be undefined behaviour. If an item's kind changes, it
// needs a new body.
void ItemBody::update(QGraphicsItem *body, const BoardItem &item, const Context &c)
{
    const Payload &p = item.payload;
    const BoardCallbacks callbacks = c.callbacks;
    // Closures that need only the item's identity capture this copy, not the item, whose reference
    // may not outlive the call.
    const QUuid id = item.id;
    if (auto *note = p.note()) {
        auto *view = static_cast<NoteView *>(body);
        view->setNote(*note);
        view->setEnvironment(c.environment);
    } else if (auto *photo = p.photo()) {
        auto *view = static_cast<PhotoPrint *>(body);
        view->setPhoto(*photo);
        view->setEditable(c.editable);
        view->setEnvironment(c.environment);
        view->setOnBeginCaption([callbacks, id] { callbacks.onCaptionBegin(id); });
        view->setOnCommitCaption([callbacks, id](const QString &text) { callbacks.onCaptionCommit(id, text); });
        // The board says whose caption is open: one it names opens (a double click on the print),
        // and one it stops naming closes without its text (Escape, a click on another item).
        view->setEditingCaption(c.editable && c.decoration.captionEditing == id);
    } else if (auto *countdown = p.countdown()) {
        auto *view = static_cast<CountdownView *>(body);
        view->setCountdown(*countdown);
        view->setEnvironment(c.environment);
    } else if (auto *slot = p.nowPlayingSlot()) {
        auto *view = static_cast<DiskView *>(body);
        view->setInputs(diskInputs(slot->slot, c.presence));
        view->setEnvironment(c.environment);
    } else if (auto *timezones = p.timezones()) {
        auto *view = static_cast<TimezonesView *>(body);
        view->setInputs(timezonesInputs(*timezones, c));
        view->setEnvironment(c.environment);
    } else if (p.calendar()) {
        auto *view = static_cast<DayPageView *>(body);
        view->setInputs(c.presence, c.editable);
        view->setEnvironment(c.environment);
        // Set here alone, so a new day page gets it through the update that ends make().
        view->onConnect = [callbacks] { callbacks.onCalendarConnect(); };
    } else if (auto *pomodoro = p.pomodoro()) {
        auto *view = static_cast<BlockCardView *>(body);
        view->setInputs(*pomodoro, c.presence, c.editable);
        view->setEnvironment(c.environment);
        // Wired again after the inputs, so that the buttons act on the same item the card now
        // shows.
        wirePomodoro(view, item, callbacks);
    } else if (auto *sticker = p.sticker()) {
        auto *view = static_cast<StickerView *>(body);
        view->setSticker(*sticker);
        view->setEnvironment(c.environment);
    } else if (auto *doodle = p.doodle()) {
        auto *view = static_cast<DrawnInk *>(body);
        view->setDoodle(*doodle);
        view->setSize(item.size());
        // Passed on every update, so the flag also goes off once the id leaves the arriving set;
        // the hidden lines below follow the erasing set in the same way.
        view->setArriving(c.decoration.arriving.contains(item.id));
        view->setHidden(erased(item, c.decoration));
        view->setEnvironment(c.environment);
    }
}

} // namespace plinket
