/*
 * Shows one note opened for writing: it moves from its place on the board to the middle over a
 * dimming scrim, and back again on closing. The first show runs play(), which starts the motion,
 * prepares the web composer out of sight and, two waits later, shows it with the bar, hint, edge,
 * ink and tape. Three animated values drive the picture: m_motion the note's geometry, m_scrim the
 * dimming, m_companions what accompanies the composer. Closing goes through closeEditing(), which
 * reports the decision at once and the end after a wait. ComposerWindow is given the same two
 * paint functions the overlay uses itself.
 */
#include "app/compose/note/NoteEditingOverlay.h"

#include "app/compose/note/ComposerController.h"
#include "app/compose/note/ComposerWindow.h"
#include "app/compose/note/FormatBar.h"
#include "app/compose/note/NoteComposerPage.h"
#include "app/compose/note/NoteComposerWebView.h"
#include "design/DesignElevation.h"
#include "design/DesignFonts.h"
#include "design/DesignMotion.h"
#include "design/DesignPaper.h"
#include "design/DesignTokens.h"
#include "widgets/items/InkView.h"
#include "widgets/items/NoteText.h"
#include "widgets/items/NoteView.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/ViewClock.h"

#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QPainter>
#include <QtMath>

namespace plinket {

// The paper's edge, the ink drawn on the note and its tape, over the page and taking no clicks.
class NoteEditingOverlay::Companions final : public QWidget {
public:
    explicit Companions(NoteEditingOverlay *overlay) : QWidget(overlay), m_overlay(overlay)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_overlay->paintCompanions(painter);
    }

private:
    // Also the parent widget, which owns this one; nothing is owned through this pointer.
    NoteEditingOverlay *m_overlay;
};

namespace {

NoteEditingOverlay::Geometry mix(const NoteEditingOverlay::Geometry &from, const NoteEditingOverlay::Geometry &to,
                                 double t)
{
    // `t` is not clamped, so a motion that overshoots carries the note past its target and back:
    // from scale 0.5 to 1.5, a `t` of 1.1 gives 1.6.
    return {from.centre + (to.centre - from.centre) * t, from.scale + (to.scale - from.scale) * t,
            from.angle + (to.angle - from.angle) * t};
}

// Moves the painter into the note's 280 × 280 frame at `g`.
void enterNote(QPainter &painter, const NoteEditingOverlay::Geometry &g)
{
    // The steps act on a point from the last to the first: the note's middle moves to the origin,
    // is scaled and turned there, and lands on g.centre. The caller saves and restores the
    // painter.
    painter.translate(g.centre);
    painter.rotate(g.angle);
    painter.scale(g.scale, g.scale);
    painter.translate(-NoteEditingOverlay::side / 2, -NoteEditingOverlay::side / 2);
}

} // namespace

NoteEditingOverlay::Geometry NoteEditingOverlay::noteGeometry(const NoteEditSession &session, QSizeF area, bool open,
                                                          bool launched)
{
    if (open)
        return {QPointF(area.width() / 2, area.height() / 2), writingScale(session), 0};
    // The tray icon's frame is only where an opening starts; once launched, a closing note goes to
    // its place on the board instead. Without a scale of its own the frame takes the board's.
    if (!launched && session.openFrom)
        return {*session.openFrom, session.openScale.value_or(session.boardScale), 0};
    return {session.boardCentre, session.boardScale, session.rotation};
}

QPointF NoteEditingOverlay::barCentre(const NoteEditSession &session, QSizeF area)
{
    // In an area 800 high at writing scale 1, the bar's centre lies at 400 - 140 - 12 - 17 = 231
    // and the hint's, below the note, at 400 + 140 + 16 = 556.
    return {area.width() / 2, area.height() / 2 - side / 2 * writingScale(session) - 12 - 17};
}

QPointF NoteEditingOverlay::hintCentre(const NoteEditSession &session, QSizeF area)
{
    return {area.width() / 2, area.height() / 2 + side / 2 * writingScale(session) + 16};
}

NoteEditingOverlay::NoteEditingOverlay(const NoteEditSession &session, const BoardItem &item,
                                       std::vector<BoardItem> ink, ComposerController &controller,
                                       NoteComposerPages *pages, ViewClock &clock, Callbacks callbacks,
                                       QWidget *parent)
    : QWidget(parent),
      m_session(session),
      m_item(item),
      m_ink(std::move(ink)),
      m_controller(controller),
      m_pages(pages),
      m_clock(clock),
      m_callbacks(std::move(callbacks)),
      m_fallback{PMNode::emptyDoc(), QStringLiteral("blush"), QStringLiteral("pin1"), std::nullopt},
      m_motion(std::make_unique<AnimatedValue>(1)),
      m_scrim(std::make_unique<AnimatedValue>(0)),
      m_companions(std::make_unique<AnimatedValue>(0))
{
    setFocusPolicy(Qt::StrongFocus);
    // An input method's text typed before the page is up waits with the keys.
    setAttribute(Qt::WA_InputMethodEnabled, pages != nullptr);
    m_text = NoteDrawing::layout(note().pm);
    // The closed geometry does not use the area, so it does not matter that the widget may not
    // have its final size yet.
    m_from = noteGeometry(m_session, size(), false, false);

    // Made before the bar, so that the bar stacks above it. Both must exist before relayout(),
    // which places them.
    m_layer = new Companions(this);
    m_bar = new FormatBar(this);
    m_bar->hide();
    m_bar->setPaper(note().paper);
    m_bar->setKept(note().isKept());
    m_bar->setMarks(m_controller.marks());
    // The controller is not owned here and may outlive the overlay; with the bar as context the
    // connection ends when the bar goes.
    connect(&m_controller, &ComposerController::marksChanged, m_bar,
            [this] { m_bar->setMarks(m_controller.marks()); });
    connect(m_bar, &FormatBar::command, this, [this](const QString &mark) { m_controller.command(mark); });
    connect(m_bar, &FormatBar::textColor, this,
            [this](const std::optional<QString> &hex) { m_controller.setTextColor(hex); });
    connect(m_bar, &FormatBar::cyclePaper, this, [this] {
        // Only reports the click: the bar shows another paper once the changed item comes in
        // through setItem().
        if (m_callbacks.onCyclePaper)
            m_callbacks.onCyclePaper();
    });
    connect(m_bar, &FormatBar::keep, this, [this](bool kept) {
        if (m_callbacks.onKeep)
            m_callbacks.onKeep(kept);
    });

    // These two values only change what is painted, here and in the composer's window. The
    // companions' value also shifts and fades the bar, so it goes through relayout() below.
    for (AnimatedValue *value : {m_motion.get(), m_scrim.get()})
        connect(value, &AnimatedValue::valueChanged, this, [this] {
            update();
            m_layer->update();
            if (m_composerWindow) {
                m_composerWindow->update();
                m_composerWindow->updateOver();
            }
        });
    connect(m_companions.get(), &AnimatedValue::valueChanged, this, [this] { relayout(); });
    relayout();
}

NoteEditingOverlay::~NoteEditingOverlay() = default;

NoteComposerWebView *NoteEditingOverlay::composer() const
{
    // Null until the composer is on show, although makeComposer() has usually made it earlier, out
    // of sight.
    return m_showComposer ? m_composer.data() : nullptr;
}

const NotePayload &NoteEditingOverlay::note() const
{
    // An item that is not a note gets the empty fallback, so the painting needs no null check. The
    // reference points into m_item or m_fallback and must not be held across a change of m_item.
    const NotePayload *payload = m_item.payload.note();
    return payload ? *payload : m_fallback;
}

void NoteEditingOverlay::setItem(const BoardItem &item)
{
    // A copy, because note() refers into m_item, which is about to be overwritten.
    const NotePayload before = note();
    m_item = item;
    const NotePayload &now = note();
    // The text is laid out again only when the document differs; a new paper or tape keeps the
    // layout.
    if (now.pm != before.pm)
        m_text = NoteDrawing::layout(now.pm);
    m_bar->setPaper(now.paper);
    m_bar->setKept(now.isKept());
    pushToComposer();
    update();
    m_layer->update();
}

void NoteEditingOverlay::setInk(std::vector<BoardItem> ink)
{
    m_ink = std::move(ink);
    m_layer->update();
}

void NoteEditingOverlay::setCloseSignal(int signal, bool commits)
{
    // The first number only sets the mark to compare with: 3, 3, 4 closes at the 4, and not
    // before.
    const bool changed = m_closeSignal && *m_closeSignal != signal;
    m_closeSignal = signal;
    if (changed)
        closeEditing(commits);
}

void NoteEditingOverlay::after(double seconds, std::function<void()> step)
{
    // Counted from the clock's present time, so nested waits add up: in play() the composer comes
    // launchAfter + composerAfter after the start.
    m_waits.push_back(m_clock.wakeAt(Date(m_clock.now().seconds + seconds), std::move(step)));
}

void NoteEditingOverlay::play()
{
    // A show event comes again whenever a hidden overlay is shown; the opening runs only for the
    // first.
    if (m_played)
        return;
    m_played = true;
    // The overlay takes the focus until the composer has it, so that keys typed during the opening
    // arrive in event() and can be passed on.
    setFocus(Qt::OtherFocusReason);
    setOpen(true);
    // The kept page takes the note while it opens, out of sight: it holds it when it shows.
    makeComposer();
    after(launchAfter, [this] {
        m_launched = true;
        update();
        after(composerAfter, [this] {
            // The note may have been closed during the waits; the composer must not come up over a
            // note on its way back.
            if (m_closing)
                return;
            setShowComposer(true);
            m_controller.focus();
        });
    });
}

void NoteEditingOverlay::closeEditing(bool commit)
{
    if (m_closing)
        return;
    // Set before the callback, so that a close asked for from inside it returns at once. Escape, a
    // click beside the note, the page and the close signal can all ask; the first one decides.
    m_closing = true;
    if (m_callbacks.onResolve)
        m_callbacks.onResolve(commit);
    // The composer's window stays at the open note's place and does not follow the motion, so it
    // goes before the note starts back.
    setShowComposer(false);
    setOpen(false);
    after(finishAfter, [this] {
        if (m_callbacks.onFinished)
            m_callbacks.onFinished();
    });
}

NoteEditingOverlay::Geometry NoteEditingOverlay::currentGeometry() const
{
    // Only the start is stored. The target is worked out anew on each call, so a resize moves an
    // open note along without a new motion.
    return mix(m_from, noteGeometry(m_session, size(), m_open, m_launched), m_motion->value());
}

void NoteEditingOverlay::setOpen(bool open)
{
    // Read while m_open and m_motion still describe the old motion: a close in the middle of the
    // opening then starts from where the note is, without a jump.
    m_from = currentGeometry();
    m_open = open;
    m_motion->setValue(0);
    m_motion->animateTo(1, DS::Motion::zoom);
    // Not set back to a start as the motion is: its value is the dimming itself and runs on from
    // where it stands.
    m_scrim->animateTo(open ? 1 : 0, DS::Motion::zoom);
    update();
}

void NoteEditingOverlay::makeComposer()
{
    // play() calls this early and setShowComposer() again, which then finds the composer made.
    // Once closing has begun, none is made any more.
    if (m_composer || !m_pages || m_closing)
        return;
    const auto commit = [this] { closeEditing(true); };
    const auto cancel = [this] { closeEditing(false); };
    // The page in a native window of its own over the open note, drawn over what this overlay
    // shows there, with the companions over it.
    m_composerWindow = new ComposerWindow(
        this, [this](QPainter &p) { paintOverlay(p); }, [this](QPainter &p) { paintCompanions(p); });
    m_composer = new NoteComposerWebView(m_controller, *m_pages->page(),
                                         {[this](const PMNode &document) {
                                              // Answers true when nobody listens; otherwise the
                                              // listener's own answer goes back to the
                                              // coordinator.
                                              return !m_callbacks.onDocChanged || m_callbacks.onDocChanged(document);
                                          },
                                          commit, cancel},
                                         m_composerWindow->stage());
    m_composerWindow->stage()->layout()->addWidget(m_composer);
    // Both calls pass over a composer that is not there, so they come after it is made: the first
    // hands it the note, the second gives its window a place.
    pushToComposer();
    relayout();
}

void NoteEditingOverlay::setShowComposer(bool show)
{
    if (show == m_showComposer)
        return;
    m_showComposer = show;
    // Without pages there is no composer to show: only the companions fade in, and composerShown()
    // is not sent.
    if (show && m_pages) {
        makeComposer();
        m_composerWindow->setWanted(true);
        m_composer->setFocus();
        // The layer is raised first and the bar last, so that the bar ends up on top.
        m_layer->raise();
        m_bar->raise();
        emit composerShown();
    } else if (!show && m_composerWindow) {
        // The page may be inside its own message here: its window goes at the end of the turn.
        m_composerWindow->setWanted(false);
        m_composerWindow->deleteLater();
        // Cleared now, though the window lives until the event loop deletes it: relayout(),
        // pushToComposer() and typeForTheNote() must find no composer from here on.
        m_composerWindow = nullptr;
        m_composer = nullptr;
    }
    m_companions->animateTo(show ? 1 : 0, DS::Motion::faceCrossfade);
    relayout();
}

void NoteEditingOverlay::pushToComposer()
{
    if (!m_composer)
        return;
    // Asks the item itself instead of note(), so that an item that is not a note sends no
    // document; its paper colour still comes from the fallback.
    const NotePayload *payload = m_item.payload.note();
    m_composer->setNote(payload ? std::optional(payload->pm) : std::nullopt, Paper::hex(note().paper),
                        writingScale(m_session));
}

void NoteEditingOverlay::relayout()
{
    m_layer->setGeometry(rect());
    m_layer->update();
    const QSizeF area = size();
    const double s = writingScale(m_session);
    if (m_composerWindow) {
        // The open note's square, centred: at writing scale 1.2 it is 336 wide, and in an area of
        // 800 × 600 its corner lies at (232, 132).
        const QSizeF face(side * s, side * s);
        const QPointF centre(area.width() / 2, area.height() / 2);
        m_composerWindow->setArea(QRectF(centre - QPointF(face.width() / 2, face.height() / 2), face).toRect(), 3 * s);
        m_composerWindow->updateOver();
        m_composerWindow->update();
    }
    const qreal shown = m_companions->value();
    m_bar->setOpacity(std::clamp(shown, 0.0, 1.0));
    // Hidden outright at 0, since a widget that is merely painted transparent would still take
    // clicks.
    m_bar->setVisible(shown > 0);
    const QSize bar = m_bar->sizeHint();
    // The bar rises into place as it fades in: 6 below at 0, 3 below at 0.5, at its place at 1.
    const QPointF barAt = barCentre(m_session, area) + QPointF(0, 6 * (1 - shown));
    m_bar->setGeometry(QRectF(barAt - QPointF(bar.width() / 2.0, bar.height() / 2.0), QSizeF(bar)).toRect());
    update();
}

void NoteEditingOverlay::paintOverlay(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * scrimOpacity * std::clamp(m_scrim->value(), 0.0, 1.0))));

    painter.save();
    enterNote(painter, currentGeometry());
    const QRectF paper(QPointF(0, 0), NoteDrawing::size);
    DS::paintElevation(painter, paper, NoteDrawing::cornerRadius, DS::boardElevation(false, false, false),
                       DS::ShapeFill::opaque);
    NoteDrawing::paint(painter, note(), m_item.id, *m_text);
    painter.restore();

    const qreal shown = std::clamp(m_companions->value(), 0.0, 1.0);
    if (shown > 0) {
        QFont font = DS::body(10);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
        const QFontMetricsF metrics(font);
        const QPointF centre = hintCentre(m_session, size());
        // drawText() takes the baseline, not the centre. With an ascent of 9 and a descent of 3
        // the baseline lies 3 below the centre, which puts the line's middle on it.
        const QPointF baseline(centre.x() - metrics.horizontalAdvance(hint()) / 2,
                               centre.y() + (metrics.ascent() - metrics.descent()) / 2);
        // A soft glow of paper under the words, so that they read where a dark item lies under
        // them too; over the light board it is all but unseen.
        static const QPainterPath glow = [&] {
            // The path is static, built once and shared by later calls, so it must not hold
            // anything that differs between overlays. The words start at the origin here and are
            // moved to the baseline when painted.
            QPainterPath words;
            words.addText(QPointF(0, 0), font, hint());
            QPainterPathStroker widen;
            // A stroke reaches half its width to either side of the outline, so this one goes
            // hintGlow beyond the letters.
            widen.setWidth(2 * hintGlow);
            widen.setJoinStyle(Qt::RoundJoin);
            widen.setCapStyle(Qt::RoundCap);
            // The stroke is only a band along the outlines; adding the words fills their insides,
            // and simplified() merges the overlaps.
            return (widen.createStroke(words) + words).simplified();
        }();
        const QRectF glowBox = glow.boundingRect();
        DS::paintShadow(painter, baseline + glowBox.topLeft(), glowBox.size(), glow.translated(-glowBox.topLeft()),
                        qHash(hint()), {DS::withOpacity(Paper::cream, shown), hintGlow, {}});
        // Ink rather than the muted ink: ten-point text over the dimmed board reads only at the
        // contrast small text needs, which the muted ink does not reach there.
        QColor colour = DS::ink;
        colour.setAlphaF(hintOpacity * shown);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(baseline, hint());
    }
}

void NoteEditingOverlay::paintCompanions(QPainter &painter) const
{
    const qreal shown = std::clamp(m_companions->value(), 0.0, 1.0);
    if (shown <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(shown);
    // Follows the same geometry as the paper, so the edge, ink and tape stay on the note while
    // they fade out during the closing motion.
    enterNote(painter, currentGeometry());
    const NotePayload &payload = note();
    NoteDrawing::paintEdge(painter, payload.paper);
    for (const BoardItem &ink : m_ink) {
        const DoodlePayload *doodle = ink.payload.doodle();
        if (!doodle)
            continue;
        InkLines lines{doodle->strokes, doodle->size(), NoteDrawing::size, false, {}, 0, 1};
        lines.paint(painter);
    }
    // Painted last, so that the tape lies over the ink.
    NoteTape::paint(painter, payload.pin, NoteTape::placements(m_item.id, payload.isKept()));
    painter.restore();
}

void NoteEditingOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintOverlay(painter);
}

void NoteEditingOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void NoteEditingOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    play();
}

void NoteEditingOverlay::mousePressEvent(QMouseEvent *event)
{
    // Only the dimmed area around the note puts it up.
    QTransform toNote;
    const Geometry g = currentGeometry();
    // The steps of enterNote(), inverted to bring the click into the note's frame; the two must
    // stay alike. With the centre at (400, 300), scale 1 and no turn, a click at (500, 300)
    // becomes (240, 140), on the note, and one at (560, 300) becomes (300, 140), beside it.
    toNote.translate(g.centre.x(), g.centre.y());
    toNote.rotate(g.angle);
    toNote.scale(g.scale, g.scale);
    toNote.translate(-side / 2, -side / 2);
    const QPointF inNote = toNote.inverted().map(event->position());
    if (QRectF(QPointF(0, 0), NoteDrawing::size).contains(inNote)) {
        event->accept();
        return;
    }
    event->accept();
    // A second click while the page still works through the keys asks for nothing more.
    if (m_closing || m_putUpAsked)
        return;
    // What was typed may not all be in the page yet: the page puts the note up behind it, so that
    // none of it is lost.
    if (m_composer) {
        m_putUpAsked = true;
        // The close comes later, through the commit callback given in makeComposer().
        m_composer->putUp();
        return;
    }
    // Without a composer no keys can be waiting, since typeForTheNote() takes them only when there
    // is one.
    closeEditing(true);
}

bool NoteEditingOverlay::typeForTheNote(const QEvent &event)
{
    // False leaves the event to the usual handling. A composer still out of sight counts too: it
    // holds the keys until its page has the note.
    if (m_closing || !m_composer)
        return false;
    m_composer->type(event);
    return true;
}

bool NoteEditingOverlay::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The keys the page takes before the menus are the page's here too.
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override makes Qt deliver the key as an ordinary press instead of running
        // a shortcut, and the case below then hands it to the page. Without pages the shortcuts
        // keep their keys.
        if (!m_closing && m_pages && NoteComposerWebView::composerWantsKey(*key)) {
            key->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        // A cancel needs none of the keys still waiting for the page, so a plain Escape closes
        // here at once instead of queueing behind them. With a modifier it is passed on like other
        // keys.
        if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_Escape
            && key->modifiers() == Qt::NoModifier) {
            key->accept();
            closeEditing(false);
            return true;
        }
        // Taken here before Tab could move the focus off the overlay.
        if (typeForTheNote(*key)) {
            key->accept();
            return true;
        }
        break;
    }
    case QEvent::InputMethod:
        if (typeForTheNote(*event)) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace plinket
