#pragma once

// What lies under and over each card that changes on its own (a clock card's minute, a
// countdown's seconds, a running pomodoro block), and the parts of the cards that changed on
// their own since the last paint.
//
// A card's own change is painted from the card and what lies over it alone, where the card's
// drawing hides all that lies under it: the window behind and the items below are not drawn again.
// The desktop, which keeps its items as one picture, keeps besides, over each card's area, a
// picture of the items under it and one of those over it: the card's change takes its part of the
// items' picture from the card and those two, instead of drawing every item it overlaps, and its
// own change on screen draws what lies over it from the second. They go stale where the scene
// reports another item's change. Main thread.

#include "widgets/board/StillItems.h"

#include <QRect>
#include <QUuid>

#include <functional>
#include <map>
#include <vector>

class QColor;
class QGraphicsView;

namespace plinket {

class ItemLayer;

class CardSurroundings {
public:
    // What the desktop keeps around one card.
    struct Card {
        QRectF placed;     // its reach in the scene, exactly: where the card stood at the fill
        QRect area;        // view pixels, the part its own drawing covers, which its change draws anew
        QRect belowArea;   // the part of it the items under it reach
        QRect aboveArea;   // and the part the items over it reach
        qreal z = 0;
        StillItems below;  // the items under it over `belowArea`
        StillItems above;  // and those over it over `aboveArea`, filled with `below`
        double changedAt = 0; // when it last changed on its own or its pictures were filled (the view's clock)
        int shadowChanges = -1; // its layer's at the end of the last fill; -1: none since it became a card here
        // Where other items changed over it since its areas were found: what lies over it there may
        // be new to `aboveArea`.
        QRegion changedOver;
        qint64 bytes() const { return below.bytes() + above.bytes(); }
    };
    // A part of a card that changed on its own, in view pixels.
    struct Part {
        QUuid id;
        QRect area;
    };

    // `view` shows the scene the cards are in, `layers` are its item layers by id; both outlive this.
    CardSurroundings(const QGraphicsView &view, const std::map<QUuid, ItemLayer *> &layers);

    // The desktop's cards as the layers stand now; what they keep stays where they did not move.
    // Tells each layer whether it is one.
    std::map<QUuid, Card> &follow();
    const std::map<QUuid, Card> &cards() const { return m_cards; }
    // Forgets every card (the view took another size, transform or mode).
    void clear() { m_cards.clear(); }
    // Where the cards' own drawing lies, all together (view pixels).
    QRegion areas() const;

    // On the desktop, the scene reported a change over `area` (scene coordinates) at `now`: the
    // view pixels whose items' picture it made stale. A card's own change, where the card stood,
    // makes only its own drawing stale and leaves what lies under and over it as it was.
    QRect itemsChangedIn(const QRectF &area, double now);
    // The card `id` drew `onView` (view pixels) of itself anew at `now`: painted at the next paint.
    // On the desktop (`keeps`), what lies under and over the other cards goes stale there.
    void partChanged(const QUuid &id, const QRect &onView, bool keeps, double now);
    // The parts changed since the last call; none when more came than are worth painting one by one.
    std::vector<Part> takeParts();
    // Of `parts`, the area a paint of `exposed` draws from their cards and what lies over them:
    // `drawn` makes each part's picture so and says whether it hid all that lies under it. On the
    // desktop (`keeps`) what lies over a card comes from its picture, which must hold that part.
    // Parts that meet one that cannot be drawn so are left out too.
    QRegion paintedAlone(const std::vector<Part> &parts, const QRegion &exposed, bool keeps,
                         const std::function<bool(const Part &part)> &drawn) const;

    // Where cards whose shadows changed since the last look reach (view pixels), now stale in the
    // items' picture.
    QRegion changedShadows();
    // The cards whose pictures were filled last before `now - restSeconds` let them go: a card that
    // stopped changing on its own (a countdown that arrived) keeps nothing.
    void letGoResting(double now);
    // Whether `card`, holding no pictures, may fill them now (pictures at `dpr`): the least recently
    // drawn of the others' go to keep all under the budget, or it does without.
    bool keepsRoomFor(Card &card, qreal dpr, double now);
    // What the pictures may hold together, in bytes; negative: no limit. A card that finds no room
    // is drawn with the items around it; none changed in the last `freshSeconds` gives up its room.
    void setBudget(qint64 bytes) { m_budget = bytes; }
    static constexpr double freshSeconds = 90;
    static constexpr double restSeconds = 300;
    qint64 bytes() const;
    qint64 bytes(const QUuid &id) const;
    // The items drawn with the room light's tint `from` now drawn with `to`, in place.
    void retint(const QColor &from, const QColor &to);

    // The view pixels of a scene rectangle of a card, with the margin a reported change is widened by.
    QRect pixels(const QRectF &rect) const;

private:
    // Whether the scene's `area` is what a change of the card `layer` itself reports.
    static bool reportsItself(const ItemLayer &layer, const QRectF &area);

    const QGraphicsView &m_view;
    const std::map<QUuid, ItemLayer *> &m_layers;
    std::map<QUuid, Card> m_cards;
    qint64 m_budget = -1;
    std::vector<Part> m_parts;
    bool m_partsOverflowed = false;
    static constexpr size_t maxParts = 64;
};

} // namespace plinket
