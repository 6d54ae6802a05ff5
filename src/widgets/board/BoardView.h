#pragma once

// The whole board: the backdrop behind, in view coordinates, with its curtain-word buttons as live
// items in view coordinates over it (editor only); one item layer per drawn item, in
// drawing order, over a scene in canvas points; the thread above every item. The canvas fills the
// view on the desktop and fits it in the editor, centred. setInputs() updates the layers in place
// by item id, so their view state lives on; a removed item vanishes in place (or goes at once
// while it is falling). Every 300 s the items are built again from the held inputs for the room
// light. Main thread.

#include "core/board/Board.h"
#include "widgets/support/BoardBackdrop.h"
#include "widgets/support/BoardCallbacks.h"
#include "widgets/support/BoardDecoration.h"
#include "widgets/support/BoardMode.h"
#include "core/sync/BoardPresence.h"
#include "widgets/board/CardSurroundings.h"
#include "widgets/board/HeldUnderlay.h"
#include "widgets/board/StillItems.h"
#include "widgets/support/BoardEnvironment.h"

#include <QGraphicsView>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

namespace plinket {

class CurtainButton;
class ItemLayer;
class RedThreadItem;

// Everything a board view draws from, handed over at once.
struct BoardViewInputs {
    Board board;
    BoardPresence presence;
    BoardMode mode = BoardMode::editor;
    BoardDecoration decoration;
    BoardCallbacks callbacks;
    QString coupleId;
    BoardEnvironment environment;
};

class BoardView : public QGraphicsView {
    Q_OBJECT
public:
    // `backdrop` null: the painted window on the view's environment, with no screen-sleep source
    // and the global thread pool. The view owns the backdrop.
    explicit BoardView(std::unique_ptr<BoardBackdrop> backdrop = {}, QWidget *parent = nullptr);
    ~BoardView() override;

    void setInputs(const Board &board, const BoardPresence &presence, BoardMode mode, const BoardDecoration &decoration,
                   const BoardCallbacks &callbacks, const QString &coupleId);
    void setEnvironment(const BoardEnvironment &environment);
    // The environment and the inputs together, for one build instead of two.
    void setInputs(const BoardViewInputs &inputs);
    // Builds the items again from the held inputs (what the 300 s timeline does).
    void rebuild();

    // The frames a second of a card's own motion (a countdown's roll) on the desktop board, which
    // lies behind the icons where nobody works; the editor's keeps the display's rate.
    static constexpr int desktopCardFrameRate = 30;

    // How long a tied thread is shown after its tie.
    static constexpr double threadShownFor = 10;
    static bool showsThread(std::optional<Date> tiedAt, Date at);
    // Daylight mixed toward lamplight by the lamp.
    static QColor roomTint(double lamp);

    BoardMode mode() const { return m_mode; }
    const QString &coupleId() const { return m_coupleId; }
    CanvasTransform canvasTransform() const { return m_transform; }
    BoardBackdrop &backdrop() const { return *m_backdrop; }
    // The layer of a drawn item, or null; layers vanishing are no longer found.
    ItemLayer *layer(const QUuid &id) const;
    // Drawn item ids bottom first.
    QList<QUuid> drawOrder() const;
    // The red thread while its tie is shown: in the scene above every item, or on the desktop
    // outside it, painted over the items' picture.
    RedThreadItem *thread() const { return m_thread; }
    // The live curtain-word buttons, in the backdrop's order.
    QList<CurtainButton *> curtainButtons() const;
    QColor tint() const { return m_tint; }
    int vanishing() const { return m_vanishing; }
    QTimer &timeline() { return m_timeline; }
    // How many times the items were built, for tests that count the work a change costs.
    int buildCount() const { return m_builds; }

    // The board's colours drawn toward grey (1: as they are), as while a note is open over it:
    // each area the view paints is graded as it is painted, so that what lies in it keeps its order
    // and nothing else is drawn again.
    void setSaturation(qreal saturation);
    qreal saturation() const { return m_saturation; }

    // Paints the whole view, or the area `exposed` of it (view pixels), onto `painter` (tests, the
    // gallery, the bench), as on screen.
    void paintBoard(QPainter &painter);
    void paintBoard(QPainter &painter, const QRegion &exposed);
    // The board beneath a held item, kept while it is held.
    HeldUnderlay &heldUnderlay() { return m_underlay; }
    // The desktop's items as one picture over the window.
    StillItems &stillItems() { return m_still; }
    // How long after the last paint that filled it the items' picture gives back what the items
    // wholly hide on screen (a burst of paints fills it once).
    static constexpr int stillRestMilliseconds = 1000;
    // The largest change of a tint channel, in levels, the desktop's pictures take in place, and
    // how many such steps in a row (a dusk brings about a dozen).
    static constexpr int tintStepInPlace = 12;
    static constexpr int tintsInPlaceInARow = 16;
    QTimer &stillRest() { return m_stillRest; }
    // The bytes of the desktop's pictures of its items: the whole and those kept around the cards
    // that tick.
    qint64 stillBytes() const { return m_still.bytes() + m_cards.bytes(); }
    // What the pictures kept around the ticking cards may hold together, in bytes; negative (the
    // default): no limit, since a card that finds no room draws the items around it every minute,
    // which costs more than a large board's pictures are worth. Room is made by letting go
    // of those of the cards that changed least recently, but not of one that changed in the last
    // `tickerFreshSeconds`; a card finding no room is drawn with the items around it. A card that
    // has not changed for `tickerRestSeconds` lets its pictures go at the next fill in any case.
    void setTickerBudget(qint64 bytes) { m_cards.setBudget(bytes); }
    static constexpr double tickerFreshSeconds = CardSurroundings::freshSeconds;
    static constexpr double tickerRestSeconds = CardSurroundings::restSeconds;
    // The bytes kept around the ticking card `id`.
    qint64 tickerBytes(const QUuid &id) const { return m_cards.bytes(id); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawItems(QPainter *painter, int count, QGraphicsItem *items[],
                   const QStyleOptionGraphicsItem options[]) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void applyTransform();
    void takeEnvironment(const BoardEnvironment &environment);
    void takeInputs(const Board &board, const BoardPresence &presence, BoardMode mode, const BoardDecoration &decoration,
                    const BoardCallbacks &callbacks, const QString &coupleId);
    void build();
    void vanish(ItemLayer *layer);
    // Tells the items where a pointer at rest is, after a build moved them under it.
    void replayPointer();
    // Keeps the red thread for the board's tie, where this mode shows it.
    void placeThread(qreal z);
    void placeCurtainButtons();
    // Before a paint of m_exposed onto a device of pixel ratio `dpr`.
    void prepareUnderlay(qreal dpr);
    // Grades what `painter` drew over `area` (its logical coordinates, view pixels) where it drew
    // it, on a device that is an image underneath (a raster backing store, a picture).
    void gradeDrawn(QPainter &painter, const QRegion &area) const;
    // A clear picture of `size` view pixels at pixel ratio `dpr`; null when there is no memory for it.
    static QImage clearPicture(QSize size, qreal dpr);
    // paintBoard() without the grade.
    void paintBoardAsIs(QPainter &painter, const QRegion &exposed);
    void paintBackdrop(QPainter &painter, const QTransform &base);
    // The desktop's paint: the window, then the items' picture over it, onto a device of pixel
    // ratio `dpr` whose painter already maps view pixels.
    // `exposed` is its own copy: taking the scene's changes may run a pending repaint of the
    // viewport in the middle (when a board is painted onto another device), which sets m_exposed.
    void paintStill(QPainter &painter, QRegion exposed, qreal dpr);
    // The items over `viewArea` (view pixels) onto a painter that maps view pixels, skipping those
    // the held item's underlay holds when `besideUnderlay`.
    // Returns how many top-level items it drew.
    int paintItemsOver(QPainter &painter, const QRegion &viewArea, bool besideUnderlay,
                       const std::function<bool(qreal z)> &drawnAt = {});
    // The scene's pending item changes, reported now (so to the picture of the items too).
    void takeSceneChanges();
    // What the editor's items wholly hide within `area` (view pixels), as they were last drawn.
    QRegion hiddenByItems(const QRect &area) const;
    // On the desktop, where the scene reported a change (scene coordinates).
    void itemsChangedIn(const QRectF &area);
    // The item `id` drew a part of its view anew in its picture, showing over `area` (scene
    // coordinates): only that is painted again, and on the desktop only that of the items'
    // pictures is filled again.
    void partRepainted(const QUuid &id, const QRectF &area);
    // On the desktop, after the scene reported its changes in `areas` (scene coordinates): where an
    // item could draw before and no longer can.
    void reachesChanged(const QList<QRectF> &areas);
    // The desktop's items over the parts' areas (view pixels), through the pictures kept around the
    // cards where they can serve.
    void fillStill(const std::vector<StillItems::Opened> &parts);
    // A painter that maps view pixels, the area (view pixels) it must draw the items over, and
    // which of them it takes by z (all when empty).
    struct Target {
        QPainter *painter;
        QRegion area;
        std::function<bool(qreal z)> drawnAt;
    };
    // Draws the items into every target in one pass, each item into all the targets it reaches
    // before the next: one picture of the item serves them all.
    void paintItemsInto(const std::vector<Target> &targets);

    std::unique_ptr<BoardBackdrop> m_backdrop;
    QGraphicsScene *m_scene;
    Board m_board;
    BoardPresence m_presence;
    BoardMode m_mode = BoardMode::editor;
    BoardDecoration m_decoration;
    BoardCallbacks m_callbacks;
    QString m_coupleId;
    BoardEnvironment m_environment;
    CanvasTransform m_transform;
    std::map<QUuid, ItemLayer *> m_layers;
    RedThreadItem *m_thread = nullptr;
    // Holds the curtain buttons in view coordinates, below every item.
    QGraphicsItem *m_viewSpace = nullptr;
    std::vector<std::pair<BackdropButton, CurtainButton *>> m_buttons;
    QColor m_tint = Qt::white;
    int m_vanishing = 0;
    int m_builds = 0;
    QTimer m_timeline;
    QTimer m_stillRest;
    QTimer m_hoverReplay;
    HeldUnderlay m_underlay;
    StillItems m_still;
    // Parts of the screen the items' picture gave back, each with the tint the screen shows there,
    // still to be tinted anew in place by the next paint over them.
    std::vector<std::pair<QRegion, QColor>> m_screenTints;
    // The backing store may be new (the view was shown, resized or moved to another screen): a
    // paint of the whole view then holds nothing from before.
    bool m_storeFresh = true;
    int m_tintsInPlace = 0; // the tints taken in place since the items were last drawn for one
    // A new tint of the room light taken by the desktop's pictures in place; false when the items
    // must be drawn again for it.
    bool retintInPlace(const QColor &from, const QColor &to);
    void paintScreenTints(const QRegion &hidden);
    // What lies under and over the cards that change on their own, and their parts to paint.
    CardSurroundings m_cards{*this, m_layers};
    QMetaObject::Connection m_sceneChanges; // on the desktop, where the items went stale
    std::map<const QGraphicsItem *, QRectF> m_reaches; // each top-level item's at the last report
    qreal m_saturation = 1;
    QRegion m_exposed; // of the paint under way, in view pixels
    QTransform m_paintBase; // view pixels → the device of the paint under way

    // Whether nothing drawn over the whole view (a grade, a held item, a vanishing one, the
    // desktop's thread) keeps a card's own change from being painted alone.
    bool cardPartsPaintAlone() const;
    // The card `id` and what lies over it over `area` (view pixels), as a paint draws them there;
    // null unless they hide all that lies under them there.
    QImage cardPart(const QUuid &id, const QRect &area);
    // The paint of `exposed`, all of `event`'s region outside the desktop, drawing what lies there.
    void paintAll(QPaintEvent *event, const QRegion &exposed);
};

} // namespace plinket
