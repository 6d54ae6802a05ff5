/*
 * Draws a window behind the board as a private graphics scene of skies, panes, curtains, words and
 * a frame, painted into whatever painter the host hands over. New inputs, a new size, a new
 * environment and the timeline's ticks lead to evaluate, which starts a crossfade when the style
 * changes and then has layoutPieces update the pieces kept by pane id. Nothing is laid out until
 * inputs and a size above zero have both arrived. Changes in the scene travel back to the host
 * through the changed signal, where a null rectangle means everything.
 */
#include "widgets/background/WindowBackdrop.h"

#include "design/DesignColor.h"
#include "design/DesignMotion.h"
#include "design/DesignTokens.h"
#include "design/DesignWindowStyles.h"
#include "widgets/background/LinenCurtain.h"
#include "widgets/background/WindowCaption.h"
#include "widgets/background/WindowCurtainWords.h"
#include "widgets/background/WindowFrame.h"
#include "widgets/background/WindowPane.h"
#include "widgets/support/PaintedArea.h"
#include "widgets/support/ShaderLibrary.h"
#include "widgets/support/Timeline.h"
#include "platform/desktopsignals/ScreenSleepSource.h"

#include <QEvent>
#include <QGraphicsScene>
#include <QPainter>
#include <QPaintEvent>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace plinket {

namespace {

using Content = WindowLayout::Content;

// The sky behind a curtain, drawn edge to edge without antialiasing.
class CurtainSky final : public QGraphicsObject {
public:
    using QGraphicsObject::QGraphicsObject;

    void set(QSizeF size, const QColor &top, const QColor &bottom)
    {
        if (size == m_size && top == m_top && bottom == m_bottom)
            return;
        // The scene must hear of this while boundingRect still gives the old size, or the area
        // left behind would not be repainted.
        if (size != m_size)
            prepareGeometryChange();
        m_size = size;
        m_top = top;
        m_bottom = bottom;
        update();
    }
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        QLinearGradient g(0, 0, 0, m_size.height());
        g.setColorAt(0, m_top);
        g.setColorAt(1, m_bottom);
        painter->fillRect(boundingRect(), g);
    }

private:
    QSizeF m_size;
    QColor m_top;
    QColor m_bottom;
};

// Under the panes, each glass grown a little in under the frame, in the frame's own colour. The
// frame clears exactly the pixels the panes cover at the scale it was drawn for; drawn at another
// (a screen of another scale, or the rough picture shown until the first one is made) its inner
// edges are soft, and the half-clear pixels there would show the desktop through.
class GlassBacking final : public QGraphicsObject {
public:
    using QGraphicsObject::QGraphicsObject;

    void set(std::vector<QRectF> glass, const QColor &colour)
    {
        if (glass == m_glass && colour == m_colour)
            return;
        QRectF bounds;
        // A null rectangle adds nothing to a union, so the bounds start at the first glass and not
        // at the origin.
        for (const QRectF &r : glass)
            bounds |= r;
        // Announced before m_bounds changes, since boundingRect answers from it; a new colour or a
        // move of the glass within the same bounds needs only the update below.
        if (bounds != m_bounds)
            prepareGeometryChange();
        m_glass = std::move(glass);
        m_bounds = bounds;
        m_colour = colour;
        update();
    }
    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        if (!ShaderLibrary::hasShaders())
            return; // no frame, nothing to back
        for (const QRectF &r : m_glass)
            painter->fillRect(r, m_colour);
    }

private:
    std::vector<QRectF> m_glass;
    QRectF m_bounds;
    QColor m_colour;
};

// The parent of every piece; draws nothing itself.
class Pieces final : public QGraphicsObject {
public:
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
};

// Stacking order among the children of the root. paintOverLinen takes curtainsLayer as its
// threshold: pieces at or above it are painted over the linen, those below are left out there, so
// a new layer must be put on the right side of it.
enum Layer { backingLayer = -1, panesLayer = 0, frameLayer = 1, curtainsLayer = 2, wordsLayer = 3 };

// Compares what shows and leaves the two callbacks out, because one std::function cannot be
// compared with another. setCallbacks therefore clears the remembered inputs to have the words set
// again.
bool sameWords(const WindowCurtainWordsInputs &a, const WindowCurtainWordsInputs &b)
{
    return a.state == b.state && a.name == b.name && a.possessive == b.possessive && a.isMine == b.isMine
           && a.isEditable == b.isEditable && a.settingsUnavailable == b.settingsUnavailable && a.unit == b.unit;
}

} // namespace

// The pieces of one pane, kept across layouts under the pane's id. It holds either a pane, or a
// sky and a curtain with or without words; layoutPieces drops one set before making the other. The
// slot deletes its items itself although they also hang under the scene's root, and a deleted item
// leaves its parent and scene on its own, so a slot has to go before the scene does.
struct WindowBackdrop::Slot {
    CurtainSky *sky = nullptr;
    WindowPane *pane = nullptr;
    LinenCurtain *curtain = nullptr;
    WindowCurtainWords *words = nullptr;
    // What the curtain and words were last given.
    std::vector<float> curtainUniforms;
    QRectF reach;
    QSizeF screen;
    std::optional<WindowCurtainWordsInputs> wordsInputs;
    QSizeF wordsSize;

    ~Slot()
    {
        dropSky();
        dropPane();
        dropCurtain();
        dropWords();
    }
    void dropSky()
    {
        delete sky;
        sky = nullptr;
    }
    void dropPane()
    {
        delete pane;
        pane = nullptr;
    }
    void dropCurtain()
    {
        delete curtain;
        curtain = nullptr;
        // Forgetting the last uniforms makes the comparison in layoutPieces fail for the next
        // curtain, which would otherwise start without inputs when nothing else had changed.
        curtainUniforms.clear();
    }
    void dropWords()
    {
        delete words;
        words = nullptr;
        // As with the curtain, new words must be given their inputs even if these equal the last
        // ones.
        wordsInputs.reset();
    }
};

WindowBackdrop::WindowBackdrop(const BoardEnvironment &environment, Dependencies dependencies, QObject *parent)
    : BoardBackdrop(parent), m_environment(environment), m_dependencies(dependencies),
      m_scene(std::make_unique<QGraphicsScene>())
{
    // Without an index the scene goes through its few items at each lookup and has no tree to keep
    // up as they change.
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    m_root = new Pieces;
    m_scene->addItem(m_root);
    // Frame and backing live as long as the scene, which deletes them with their root; only the
    // pieces in the slots come and go.
    m_frame = new WindowFrame(m_dependencies.executor, m_root);
    m_frame->setZValue(frameLayer);
    m_backing = new GlassBacking(m_root);
    m_backing->setZValue(backingLayer);
    // Every piece announces its changes through the scene; the host gathers them and repaints once
    // per turn.
    connect(m_scene.get(), &QGraphicsScene::changed, this, [this](const QList<QRectF> &region) {
        // The scene may report a turn with nothing in it.
        if (region.isEmpty())
            return;
        // While the old style fades out the whole picture is redrawn, wherever a piece changed.
        if (!m_leaving.isNull()) {
            emit changed(QRectF());
            return;
        }
        // Each rectangle apart: the frame's pieces around clear glass, united, would be the window.
        // Only null rectangles: anywhere.
        bool placed = false;
        for (const QRectF &r : region) {
            // A rectangle with one side of zero is empty but not null: it counts as placed yet is
            // not sent on, so it does not cause a repaint of everything.
            placed = placed || !r.isNull();
            if (!r.isEmpty())
                emit changed(r);
        }
        if (!placed)
            emit changed(QRectF());
    });
    connect(&m_crossfade, &AnimatedValue::valueChanged, this, [this] { emit changed(QRectF()); });
    // Dropping the old picture ends the fade for paint, which from then on draws the scene
    // directly; one more full repaint replaces the last blended frame.
    connect(&m_crossfade.animation(), &QAbstractAnimation::finished, this, [this] {
        m_leaving = QImage();
        emit changed(QRectF());
    });
    if (ScreenSleepSource *sleep = m_dependencies.sleep) {
        // The signal tells only of later changes, so the present state is read once here.
        m_asleep = sleep->isAsleep();
        connect(sleep, &ScreenSleepSource::asleepChanged, this, [this](bool asleep) {
            m_asleep = asleep;
            updateMotion();
        });
    }
    // m_environment already holds this environment, but the missing timeline marks the first call,
    // which makes the clock and the image store count as new and sets up both connections.
    setEnvironment(environment);
}

WindowBackdrop::~WindowBackdrop()
{
    // The slots delete their items while the scene still lives. The other way round the scene
    // would delete them first and the slots would then delete them a second time.
    m_slots.clear();
    m_scene.reset();
}

const DS::Window::Style &WindowBackdrop::style(BackgroundID background)
{
    return DS::Window::Style::forBackground(toString(background));
}

// The part of the window one curtain hangs over, past the middle by 48 units so that two curtains
// overlap. At a width of 1000 and a unit of 1 the curtain of index 0 covers 0 to 548 and one of
// another index 452 to 1000, an overlap of 96.
QRectF WindowBackdrop::curtainReach(int index, QSizeF size, qreal unit)
{
    const qreal W = size.width();
    const qreal half = W / 2;
    if (index == 0)
        return QRectF(0, 0, half + 48 * unit, size.height());
    return QRectF(half - 48 * unit, 0, (W - half) + 48 * unit, size.height());
}

QColor WindowBackdrop::curtainSkyTop(double lamp)
{
    return DS::mixPerceptual(DS::Window::waitingSkyTop, DS::Window::skyPalette[0], lamp);
}

QColor WindowBackdrop::curtainSkyBottom(double lamp)
{
    return DS::mixPerceptual(DS::Window::waitingSkyBottom, DS::Window::skyPalette[1], lamp);
}

QString WindowBackdrop::caption(PartnerID person, const Here &here, bool together, const BoardPresence &presence)
{
    // The label stands in only for a city that is absent; a city that is present but empty is used
    // as it is.
    if (together)
        return tr("together · %1").arg(here.city.value_or(here.label));
    return WindowCaption::place(presence.name(person), WindowCaption::State::at(here),
                                presence.me && *presence.me == person);
}

// Gathers what a pane shows from the layout and the presence, without touching the backdrop's
// state. A whole pane is shared, so it gets the joint caption and a heart for an initial and no
// face; a divided one gets its person's caption, face and initial.
WindowPaneInputs WindowBackdrop::paneInputs(const WindowLayout::Pane &pane, const WindowLayout &layout,
                                            const BoardPresence &presence, Date now, const BoardImageStore *images)
{
    WindowPaneInputs in;
    const PartnerID person = pane.content.person;
    // A view without a place falls back to a default one instead of failing.
    in.here = pane.content.here.value_or(Here{});
    if (pane.content.key)
        in.key = *pane.content.key;
    in.now = now;
    in.captionEdge = pane.captionEdge;
    in.lens = WindowLens::of(layout.style);
    in.heart = true;
    if (pane.isWhole) {
        in.caption = caption(person, in.here, true, presence);
        in.initial = QStringLiteral("♥");
        in.creditShare = 0.42;
        in.heartX = 0.62;
    } else {
        in.caption = caption(person, in.here, false, presence);
        // Without an image store there is no face; the initial is filled in either way.
        in.face = images ? images->imageForFace(person) : std::nullopt;
        in.initial = WindowCaption::initial(presence.name(person));
        in.creditShare = 0.6;
        in.heartX = pane.captionEdge == WindowLayout::Pane::CaptionEdge::leading ? 0.82 : 0.18;
    }
    return in;
}

// Fills in what follows from the person and the presence. The callbacks and settingsUnavailable
// are left at their defaults here, and layoutPieces sets them afterwards.
WindowCurtainWordsInputs WindowBackdrop::curtainWords(PartnerID person, const BoardPresence &presence, bool isEditable,
                                                      Date now, qreal unit)
{
    WindowCurtainWordsInputs in;
    in.state = WindowCaption::state(person, presence, now);
    in.name = presence.name(person);
    in.possessive = presence.possessive(person);
    in.isMine = presence.me && *presence.me == person;
    in.isEditable = isEditable;
    in.unit = unit;
    return in;
}

void WindowBackdrop::setInputs(const Inputs &inputs)
{
    // The flag is needed beside the comparison: first inputs that equal a default Inputs must
    // still lead to a layout.
    if (m_hasInputs && inputs == m_inputs)
        return;
    m_inputs = inputs;
    m_hasInputs = true;
    evaluate();
}

void WindowBackdrop::setEnvironment(const BoardEnvironment &environment)
{
    const bool firstTime = !m_timeline;
    // Clocks are compared by address, and before m_environment is overwritten below, while the old
    // one can still be asked.
    const bool newClock = firstTime || &environment.viewClock() != &m_environment.viewClock();
    const bool newImages = firstTime || environment.boardImages != m_environment.boardImages;
    m_environment = environment;
    if (newClock) {
        // The minute timeline counts from the moment the backdrop starts on this clock.
        m_timeline = std::make_unique<Timeline>(m_environment.viewClock());
        m_timeline->setPeriodic(m_environment.viewClock().now(), tickSeconds);
        m_timeline->setShown(m_viewShown);
        // Replacing the timeline destroyed the old one and its connection with it, so a tick
        // reaches evaluate once.
        connect(m_timeline.get(), &Timeline::ticked, this, [this] { evaluate(); });
    }
    if (newImages) {
        // The previous store may live on and would keep calling evaluate for faces that are no
        // longer shown.
        disconnect(m_facesConnection);
        if (m_environment.boardImages)
            m_facesConnection =
                connect(m_environment.boardImages, &BoardImageStore::facesChanged, this, [this] { evaluate(); });
    }
    m_frame->setDisplayScale(m_displayScale);
    // The pieces that exist get the new environment first; evaluate then lays out with it, and
    // pieces made there receive it as they are created.
    updateMotion();
    evaluate();
}

// Follows the visibility of the widget the backdrop is painted in, through an event filter on it.
// Without a widget the backdrop counts as shown, so that a host that only paints it still gets
// motion.
void WindowBackdrop::attach(QWidget *view)
{
    if (m_view)
        m_view->removeEventFilter(this);
    m_view = view;
    if (view) {
        view->installEventFilter(this);
        // The filter hears only later show and hide events, so the state at this moment is taken
        // from the widget.
        m_viewShown = view->isVisible();
    } else {
        m_viewShown = true;
    }
    updateMotion();
}

bool WindowBackdrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        m_viewShown = event->type() == QEvent::Show;
        updateMotion();
    }
    // The events are only observed: the base class decides the result and the widget still gets
    // them.
    return BoardBackdrop::eventFilter(watched, event);
}

bool WindowBackdrop::motionAllowed() const
{
    return m_viewShown && !m_asleep && m_environment.ambientAllowed();
}

BoardEnvironment WindowBackdrop::pieceEnvironment() const
{
    BoardEnvironment e = m_environment;
    // The pieces' own gates see a board that forbids motion while nobody can see it.
    e.ambientEnabled = m_environment.ambientEnabled && m_viewShown && !m_asleep;
    return e;
}

// Passes visibility and sleep on to what moves. Called whenever one of them or the environment
// changes; the timeline is told of visibility alone, so it is not stopped here by a sleeping
// screen.
void WindowBackdrop::updateMotion()
{
    if (m_timeline)
        m_timeline->setShown(m_viewShown);
    const BoardEnvironment e = pieceEnvironment();
    for (auto &[id, slot] : m_slots) {
        if (slot->pane)
            slot->pane->setEnvironment(e);
        if (slot->curtain)
            slot->curtain->setEnvironment(e);
    }
}

void WindowBackdrop::setSize(QSizeF size)
{
    if (size == m_size)
        return;
    m_size = size;
    evaluate();
}

// Hands the scale straight to the frame and the existing panes without a new layout, because
// positions and sizes do not depend on it. Panes made later get it in layoutPieces.
void WindowBackdrop::setDisplayScale(qreal scale)
{
    // Written as a negation so that NaN is turned away together with zero and negative scales.
    if (!(scale > 0) || scale == m_displayScale)
        return;
    m_displayScale = scale;
    m_frame->setDisplayScale(scale);
    for (auto &[id, slot] : m_slots)
        if (slot->pane)
            slot->pane->setDisplayScale(scale);
}

// Changes only whether the scene shows its buttons. The list behind buttonsChanged stays the same,
// so a host can draw them itself at the reported places.
void WindowBackdrop::setDrawsButtons(bool draws)
{
    if (draws == m_drawsButtons)
        return;
    m_drawsButtons = draws;
    for (auto &[id, slot] : m_slots)
        if (slot->words && slot->words->buttonItem())
            slot->words->buttonItem()->setVisible(draws);
}

void WindowBackdrop::setCallbacks(std::function<void()> onConnect, std::function<void()> onOpenPrivacy)
{
    m_onConnect = std::move(onConnect);
    m_onOpenPrivacy = std::move(onOpenPrivacy);
    // The words hold copies of the callbacks: hand them the new ones.
    for (auto &[id, slot] : m_slots)
        slot->wordsInputs.reset();
    evaluate();
}

Date WindowBackdrop::now() const
{
    return m_timeline ? m_timeline->date() : m_environment.viewClock().now();
}

// Null for an unknown id and also for a pane that is curtained at present. The pointer ends with
// the slot's piece, which a later layout may delete, so it should not be kept.
WindowPane *WindowBackdrop::pane(const QString &id) const
{
    const auto found = m_slots.find(id);
    return found == m_slots.end() ? nullptr : found->second->pane;
}

LinenCurtain *WindowBackdrop::curtain(const QString &id) const
{
    const auto found = m_slots.find(id);
    return found == m_slots.end() ? nullptr : found->second->curtain;
}

WindowCurtainWords *WindowBackdrop::words(const QString &id) const
{
    const auto found = m_slots.find(id);
    return found == m_slots.end() ? nullptr : found->second->words;
}

// The one way to a new layout. It returns early while the timeline or the inputs are missing,
// which lets the constructor and the setters call it in whatever order they come.
void WindowBackdrop::evaluate()
{
    if (!m_timeline || !m_hasInputs)
        return;
    // Also true for a size of NaN. Clearing the layout makes paint draw nothing and keeps a later
    // style change from fading out of a window that was not there.
    if (!(m_size.width() > 0 && m_size.height() > 0)) {
        m_slots.clear();
        m_layout.reset();
        if (!m_buttons.empty()) {
            m_buttons.clear();
            emit buttonsChanged();
        }
        return;
    }
    const DS::Window::Style &windowStyle = style(m_inputs.background);
    // A fade needs a style already laid out, so the first layout appears at once. The picture must
    // be taken before layoutPieces, while the scene still holds the old style. It shows the scene
    // alone: a style change during a fade starts from the newer style, without the older one still
    // fading under it.
    if (!m_styleId.isEmpty() && windowStyle.id != m_styleId && m_layout) {
        // The old window stays as a picture while the new one fades in over it.
        m_leaving = picture(m_displayScale);
        m_crossfade.setValue(0);
        m_crossfade.animateTo(1, DS::Motion::backgroundCrossfade);
    }
    m_styleId = windowStyle.id;
    layoutPieces();
}

// Brings the scene in line with the inputs at the timeline's date. Pieces are reused by pane id,
// so a tick or a small change touches only what differs; then the frame and its backing follow,
// and the buttons are reported last.
void WindowBackdrop::layoutPieces()
{
    const Date at = now();
    const BoardPresence &presence = m_inputs.presence;
    WindowLayout layout(m_size, presence, style(m_inputs.background));
    const WindowLight light(layout, presence, at, m_environment.timeZone);
    const BoardEnvironment pieces = pieceEnvironment();
    std::vector<BackdropButton> buttons;

    std::map<QString, std::unique_ptr<Slot>> kept;
    for (size_t i = 0; i < layout.panes.size(); ++i) {
        const WindowLayout::Pane &pane = layout.panes[i];
        auto found = m_slots.find(pane.id);
        // Taking the slot out of m_slots leaves an empty pointer there, so pane ids have to differ
        // within one layout.
        std::unique_ptr<Slot> slot = found != m_slots.end() ? std::move(found->second) : std::make_unique<Slot>();
        const QRectF rect = pane.rect;

        if (pane.content.kind == Content::Kind::curtain) {
            slot->dropPane();
            if (!slot->sky) {
                slot->sky = new CurtainSky(m_root);
                slot->sky->setZValue(panesLayer);
            }
            slot->sky->setPos(rect.topLeft());
            slot->sky->set(rect.size(), curtainSkyTop(light.lamp), curtainSkyBottom(light.lamp));

            // The index picks the side: the first pane's curtain hangs on the left, those of other
            // indices on the right.
            const QRectF reach = curtainReach(int(i), m_size, layout.unit);
            const std::vector<float> uniforms = layout.curtainUniforms(int(i), light, reach.left());
            if (!slot->curtain) {
                slot->curtain = new LinenCurtain(pieces, m_root);
                slot->curtain->setZValue(curtainsLayer);
                // A frame repaints only the columns of linen it moved, each apart.
                LinenCurtain *curtain = slot->curtain;
                // The area comes in the curtain's own coordinates and is moved by its position,
                // which is also its place in the scene because the root stays at the origin.
                // During a fade the whole window is asked for, as for other changes.
                connect(curtain, &LinenCurtain::frameChanged, this, [this, curtain](const QRectF &area) {
                    emit changed(m_leaving.isNull() ? area.translated(curtain->pos()) : QRectF());
                });
            }
            // The linen is left alone when a tick brings the same values. The size and the reach
            // are compared as well, since setInputs takes all three.
            if (uniforms != slot->curtainUniforms || reach != slot->reach || m_size != slot->screen) {
                slot->curtain->setInputs(m_size, uniforms, reach);
                slot->curtain->setPos(reach.topLeft());
                slot->curtainUniforms = uniforms;
                slot->reach = reach;
                slot->screen = m_size;
            }

            if (m_environment.windowCurtainWordsHidden) {
                slot->dropWords();
            } else {
                WindowCurtainWordsInputs words =
                    curtainWords(pane.content.person, presence, m_inputs.isEditable, at, layout.unit);
                words.settingsUnavailable = m_environment.locationSettingsUnavailable;
                // The stored callback is looked up when the button is pressed, and an unset one is
                // passed over.
                words.onConnect = [this] {
                    if (m_onConnect)
                        m_onConnect();
                };
                words.onOpenPrivacy = [this] {
                    if (m_onOpenPrivacy)
                        m_onOpenPrivacy();
                };
                if (!slot->words) {
                    slot->words = new WindowCurtainWords(m_root);
                    slot->words->setZValue(wordsLayer);
                }
                slot->words->setPos(rect.topLeft());
                if (!slot->wordsInputs || !sameWords(*slot->wordsInputs, words) || slot->wordsSize != rect.size()) {
                    slot->words->setInputs(words, rect.size());
                    slot->wordsInputs = words;
                    slot->wordsSize = rect.size();
                }
                // There may be no button item. Setting this at each layout lets words made after
                // setDrawsButtons follow it too.
                if (CurtainButton *button = slot->words->buttonItem())
                    button->setVisible(m_drawsButtons);
                const WindowCurtainWords::Button which =
                    WindowCurtainWords::button(words.state, words.isMine, words.isEditable);
                // Reported even when the scene does not draw the button itself.
                if (which != WindowCurtainWords::Button::none) {
                    const WindowCurtainWords::Layout placed = WindowCurtainWords::layout(words, rect.size());
                    BackdropButton b;
                    b.action = which == WindowCurtainWords::Button::connect ? BackdropButton::Action::connect
                                                                            : BackdropButton::Action::openSettings;
                    b.person = pane.content.person;
                    b.label = which == WindowCurtainWords::Button::connect ? WindowCurtainWords::connectLabel()
                                                                           : WindowCurtainWords::settingsLabel();
                    b.unit = layout.unit;
                    // From the pane's coordinates to the window's: a button at (100, 200) in a
                    // pane at (520, 40) is reported at (620, 240).
                    b.rect = placed.button.translated(rect.topLeft());
                    buttons.push_back(b);
                }
            }
        } else {
            // A curtain that has opened gives up its pieces before the pane takes their place.
            slot->dropSky();
            slot->dropCurtain();
            slot->dropWords();
            if (!slot->pane) {
                slot->pane = new WindowPane(pieces, m_dependencies.executor, m_root);
                slot->pane->setZValue(panesLayer);
                slot->pane->setDisplayScale(m_displayScale);
            }
            slot->pane->setPos(rect.topLeft());
            // Given at each layout because a pane made just now has missed earlier calls of
            // setCovered.
            slot->pane->setCovered(m_covered);
            slot->pane->setInputs(paneInputs(pane, layout, presence, at, m_environment.boardImages), rect.size());
        }
        kept[pane.id] = std::move(slot);
    }
    // Slots whose pane is no longer in the layout are still in the old map and are deleted with
    // their pieces by this assignment.
    m_slots = std::move(kept);

    m_frame->setPos(0, 0);
    {
        // Past the softest frame edge (the rough picture's pixels are 4 points), and still well
        // inside the sash around every glass.
        const qreal reach = 4.5;
        std::vector<QRectF> glass;
        // A glass from 100 to 300 is backed from 95.5 to 304.5.
        for (const WindowLayout::Pane &pane : layout.panes)
            glass.push_back(pane.rect.adjusted(-reach, -reach, reach, reach));
        // The cast holds because the constructor makes m_backing a GlassBacking, a type known only
        // in this file.
        static_cast<GlassBacking *>(m_backing)->set(std::move(glass), DS::Window::palette(layout.style.finish)[0]);
    }
    const std::vector<float> frameInputs = layout.frameUniforms(light.forFrame());
    // The key is built from rounded uniforms, so a shift of the light too small to survive the
    // rounding keeps the present frame instead of asking for another.
    const FrameID frameKey =
        WindowFrame::key(m_size, m_displayScale, WindowFrame::rounded(frameInputs), layout.style.finish);
    if (!(m_frame->currentKey() == frameKey))
        m_frame->setInputs(frameInputs, layout.style.finish, m_size);

    // Moved only now, as the steps above still read it; from here on m_layout tells paint and
    // evaluate that there is a window.
    m_layout = std::move(layout);
    if (buttons != m_buttons) {
        m_buttons = std::move(buttons);
        // Sent after the slots and the layout are in place, so a listener that asks the backdrop
        // back sees the new state.
        emit buttonsChanged();
    }
}

// Tells the frame and the existing panes which part is hidden. Curtains and words are not told,
// and panes made later learn it in layoutPieces.
void WindowBackdrop::setCovered(const QRegion &covered)
{
    if (covered == m_covered)
        return;
    m_covered = covered;
    m_frame->setCovered(m_covered);
    for (const auto &[id, slot] : m_slots)
        if (slot->pane)
            slot->pane->setCovered(m_covered);
}

// Paints the part of the scene inside rect, in window coordinates. Linen hides what lies beneath
// it, so the area is split in two regions that do not overlap: the full scene is rendered around
// the linen, and only the upper layers inside it.
void WindowBackdrop::paintScene(QPainter &painter, const QRectF &rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Under a curtain's linen nothing shows: the sky, the glass's backing and the frame are drawn
    // only around it, and the curtain and what lies over it alone inside it. A breath's frame
    // repaints mostly linen.
    QRegion covered;
    for (const auto &[id, slot] : m_slots)
        if (slot->curtain && slot->curtain->isVisible()) {
            const QRectF r = slot->curtain->mapRectToScene(slot->curtain->coveredRect());
            // Rounded inward, so that a unit the linen covers only in part still gets the layers
            // below it. An edge pair of 10.3 and 50.7 becomes 11 and 50, and since QRect counts
            // its last point as inside, the columns 11 to 49 are taken.
            const QPoint from(int(std::ceil(r.left())), int(std::ceil(r.top())));
            const QPoint to(int(std::floor(r.right())), int(std::floor(r.bottom())));
            if (to.x() > from.x() && to.y() > from.y())
                covered += QRect(from, to - QPoint(1, 1));
        }
    covered &= rect.toAlignedRect();
    // No linen in the asked part: one plain render does it.
    if (covered.isEmpty()) {
        m_scene->render(&painter, rect, rect);
        painter.restore();
        return;
    }
    const QRegion around = QRegion(rect.toAlignedRect()) - covered;
    // A breath's frame repaints a few runs of the linen's columns: each rectangle of them on its
    // own keeps the clip a rectangle (see paintedPieces).
    const auto aroundPieces = paintedPieces(painter, around);
    const auto underPieces = paintedPieces(painter, covered);
    // Both lists are needed for this path; if either is missing, the region clips below do the
    // same split.
    if (aroundPieces && underPieces) {
        for (const QRectF &piece : *aroundPieces) {
            // Each piece has its own save and restore, because clips intersect and the next piece
            // would otherwise be cut by this one.
            painter.save();
            painter.setClipRect(piece, Qt::IntersectClip);
            m_scene->render(&painter, piece, piece);
            painter.restore();
        }
        for (const QRectF &piece : *underPieces) {
            painter.save();
            painter.setClipRect(piece, Qt::IntersectClip);
            paintOverLinen(painter, piece);
            painter.restore();
        }
        painter.restore();
        return;
    }
    painter.save();
    painter.setClipRegion(around, Qt::IntersectClip);
    m_scene->render(&painter, rect, rect);
    painter.restore();
    // The clip around the linen was undone by the restore above; kept, it would leave nothing of
    // this one.
    painter.setClipRegion(covered, Qt::IntersectClip);
    paintOverLinen(painter, covered.boundingRect());
    painter.restore();
}

// Paints by hand the curtains and what lies above them, which a render of the scene could not do
// without also drawing the layers below. The caller sets the clip, since the items found are
// painted whole.
void WindowBackdrop::paintOverLinen(QPainter &painter, const QRectF &area)
{
    const QTransform base = painter.worldTransform();
    for (QGraphicsItem *item : m_scene->items(area, Qt::IntersectsItemBoundingRect, Qt::AscendingOrder)) {
        const QGraphicsItem *piece = item;
        // A z value orders only siblings, so a nested item, such as one inside the words, is
        // judged by its ancestor directly under the root.
        while (piece->parentItem() && piece->parentItem() != m_root)
            piece = piece->parentItem();
        if (item == m_root || !item->isVisible() || piece->zValue() < curtainsLayer)
            continue;
        painter.save();
        // The item's coordinates go to the scene first and then through the painter's own
        // transform, which was read before the loop changed it.
        painter.setWorldTransform(item->sceneTransform() * base);
        // Replaces the painter's opacity instead of multiplying it, so a caller that wants the
        // whole faded has to paint into an image first, as paint does.
        painter.setOpacity(item->effectiveOpacity());
        QStyleOptionGraphicsItem option;
        option.exposedRect = item->boundingRect();
        item->paint(&painter, &option, nullptr);
        painter.restore();
    }
}

// The scene as an image on a transparent ground, for the crossfade. A window of 800 × 600 at scale
// 2 makes 1600 × 1200 pixels, while the device pixel ratio keeps the painting in window units. It
// is null if the size comes to nothing or the memory cannot be had.
QImage WindowBackdrop::picture(qreal scale)
{
    QImage image((m_size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintScene(p, QRectF(QPointF(0, 0), m_size));
    return image;
}

// Takes scale and size from the painter's device and the host before drawing, so a resize is laid
// out within the same paint and the picture is not one step behind.
void WindowBackdrop::paint(QPainter &painter, QSizeF viewSize)
{
    if (QPaintDevice *device = painter.device())
        setDisplayScale(device->devicePixelRatioF());
    setSize(viewSize);
    if (!m_layout)
        return;
    const QRectF rect(QPointF(0, 0), m_size);
    m_scene->setSceneRect(rect);
    if (!m_leaving.isNull()) {
        painter.drawImage(rect, m_leaving);
        // The new style is flattened into an image first. With opacity set on the scene's own
        // painting, overlapping pieces would show through one another.
        const QImage arriving = picture(m_displayScale);
        painter.save();
        // Keeps the opacity in range should the animated value run past its ends.
        painter.setOpacity(std::clamp<qreal>(m_crossfade.value(), 0, 1));
        painter.drawImage(rect, arriving);
        painter.restore();
        return;
    }
    paintScene(painter, rect);
}

WindowBackdropWidget::WindowBackdropWidget(const BoardEnvironment &environment,
                                           WindowBackdrop::Dependencies dependencies, QWidget *parent)
    : QWidget(parent),
      m_backdrop(std::make_unique<WindowBackdrop>(firstRunEnvironment(environment), dependencies))
{
    // Clicks go through to the widgets around it; the backdrop is only looked at.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_backdrop->setInputs({BackgroundID::oat, firstRunPresence(), false});
    // The widget is both host and watched view, so hiding it stops the motion.
    m_backdrop->attach(this);
    connect(m_backdrop.get(), &BoardBackdrop::changed, this, [this](const QRectF &area) {
        if (area.isNull())
            update();
        else
            update(area.toAlignedRect());
    });
}

WindowBackdropWidget::~WindowBackdropWidget() = default;

// A presence that knows nobody, with location closed. The fields are cleared again so that the
// result does not lean on what empty gives them.
BoardPresence WindowBackdropWidget::firstRunPresence()
{
    BoardPresence p = BoardPresence::empty();
    p.me.reset();
    p.here.clear();
    p.names.clear();
    p.paired.clear();
    p.online.clear();
    p.locationSharing = LocationSharing::closed;
    return p;
}

// Works on its own copy, so the caller's environment keeps its setting. Hidden words also mean
// that no buttons are reported.
BoardEnvironment WindowBackdropWidget::firstRunEnvironment(BoardEnvironment environment)
{
    environment.windowCurtainWordsHidden = true;
    return environment;
}

void WindowBackdropWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The whole window is passed each time; Qt clips the painter to the region that needs
    // repainting.
    m_backdrop->paint(painter, QSizeF(size()));
}

} // namespace plinket
