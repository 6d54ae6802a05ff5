/*
 * Draws a note's paper, text and tapes, and keeps the view's pictures and tilt up to date.
 * NoteView::paint() copies a picture made by composed(), drawn through the tilt when there is one;
 * while the tapes change it takes a picture without them and draws them live on top. The tilt
 * follows the view clock through one wake-up at a time: arm() asks for the next moment, and the
 * wake-up refreshes the tilt and arms again. The cached pictures are keyed by scale, tapes and
 * tilt only, so a setter that changes other content has to clear them.
 */
#include "widgets/items/NoteView.h"

#include "design/DesignColor.h"
#include "design/DesignElevation.h"
#include "design/DesignFonts.h"
#include "design/DesignMotion.h"
#include "design/DesignPaper.h"
#include "design/DesignTape.h"
#include "design/DesignTokens.h"
#include "widgets/items/BoardSeed.h"
#include "widgets/items/LettingGo.h"
#include "widgets/support/PictureImage.h"
#include "widgets/support/ViewClock.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace plinket {

namespace {

QRectF rotatedBounds(const QRectF &rect, const QPointF &center, double degrees, qreal scale = 1)
{
    // The calls apply to a point in reverse: it is scaled and turned about the origin first, then
    // moved to the centre. The rectangle must therefore be given around its own centre.
    QTransform t;
    t.translate(center.x(), center.y());
    t.rotate(degrees);
    t.scale(scale, scale);
    return t.mapRect(rect);
}

// The strip's image rectangle (shadow included) around its own centre.
QRectF tapeImageRect(const QString &style)
{
    QPointF origin;
    const QImage strip = TapeDrawing::stripImage(Tape{style, 0, 0, NoteTape::length}, 1, &origin);
    return QRectF(origin - QPointF(NoteTape::length / 2, Tape::height / 2), strip.size());
}

QPainterPath paperShape()
{
    // The fills and the edge line share this outline, so they meet at the rounded corners.
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), NoteDrawing::size), NoteDrawing::cornerRadius,
                        NoteDrawing::cornerRadius);
    return path;
}

} // namespace

// --- tapes -----------------------------------------------------------------------------------

double NoteTape::tapeOffset(const QUuid &id) { return BoardSeed::jitter(id, BoardSeed::Salt::noteTapeOffset, 30); }
double NoteTape::tapeAngle(const QUuid &id) { return BoardSeed::jitter(id, BoardSeed::Salt::noteTapeAngle, 7); }

std::vector<NoteTape::Placement> NoteTape::placements(const QUuid &id, bool kept)
{
    // Runs from −1 to 1 with the id's seed, which also drives tapeAngle(). At 1 the single tape
    // stands at 7°, and the corner tapes at about −39.7° and 40.25°.
    const double tape = 2 * BoardSeed::unit(id, BoardSeed::Salt::noteTapeAngle) - 1;
    if (!kept)
        return {{QPointF(side / 2 + tapeOffset(id), 1.0999999999999996), tape * 7}};
    return {{QPointF(inset, inset), tape * 7 / 3 - 42}, {QPointF(side - inset, inset), 42 - tape * 7 * 0.25}};
}

QRectF NoteTape::bounds()
{
    // Every place and angle a tape of any note can take, with the strip's shadow.
    static const QRectF all = [] {
        // The union over the styles listed here. A style whose strip reaches further has to join
        // the list, since the bounding rectangles of the tapes and the note are built on this. The
        // result is worked out on the first call and shared by all notes.
        QRectF strip;
        for (const char *style : {"masking", "pin1", "pin2", "pin3"})
            strip |= tapeImageRect(QString::fromLatin1(style));
        QRectF out;
        for (int i = 0; i <= 16; ++i) {
            // Seventeen steps of 0.125 from −1 to 1, with the single tape's offset taken at both
            // of its ends. The positions and angles must follow placements() when those change.
            const double u = 2 * i / 16.0 - 1; // 2 tape − 1 over its range
            out |= rotatedBounds(strip, QPointF(side / 2 - 30, 1.1), u * 7);
            out |= rotatedBounds(strip, QPointF(side / 2 + 30, 1.1), u * 7);
            out |= rotatedBounds(strip, QPointF(inset, inset), u * 7 / 3 - 42);
            out |= rotatedBounds(strip, QPointF(side - inset, inset), 42 - u * 7 * 0.25);
        }
        return out;
    }();
    return all;
}

void NoteTape::paint(QPainter &painter, const QString &style, const std::vector<Placement> &placements, qreal scale,
                     qreal opacity)
{
    if (opacity <= 0 || scale <= 0)
        return;
    for (const Placement &p : placements) {
        painter.save();
        // Multiplied into the painter's own opacity, so tapes on a faded item fade with it.
        painter.setOpacity(painter.opacity() * std::min<qreal>(opacity, 1));
        // Moving before scaling keeps the tape's centre in place while its size changes.
        painter.translate(p.center);
        painter.scale(scale, scale);
        TapeDrawing::paint(painter, Tape{style, p.angle, 0, length}, QPointF(0, 0));
        painter.restore();
    }
}

NoteTapeSwap::NoteTapeSwap(bool kept, QObject *parent) : QObject(parent), m_kept(kept)
{
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    DS::Motion::chromePop.apply(m_animation);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        emit changed();
    });
    // Settles on exactly 1, so the old tapes are no longer drawn. The signal comes once the
    // animation has stopped, and its repaint lets a note return to the picture that includes the
    // tapes.
    connect(&m_animation, &QAbstractAnimation::finished, this, [this] {
        m_progress = 1;
        emit changed();
    });
}

void NoteTapeSwap::setKept(bool kept, bool animated)
{
    if (kept == m_kept)
        return;
    m_kept = kept;
    m_animation.stop();
    // Set before the start, so the values the animation sends are not overwritten. A change back
    // in mid-swap begins again from 0, with the tapes of the abandoned state now the leaving ones.
    m_progress = animated ? 0 : 1;
    if (animated)
        m_animation.start();
    // Also covers the jump without animation, which sends no values of its own.
    emit changed();
}

void NoteTapeSwap::paint(QPainter &painter, const QString &style, const QUuid &id) const
{
    const qreal v = m_progress;
    // At v = 0.5 both sets are drawn at scale 0.9 and half opacity. Past 1 the old set is skipped,
    // and at v = 1.1 the new one grows to 1.02 while its opacity is held at 1.
    if (v < 1) {
        // The tapes of before leave while the new ones arrive.
        NoteTape::paint(painter, style, NoteTape::placements(id, !m_kept), 1 - (1 - NoteTape::swapFrom) * v,
                        std::clamp<qreal>(1 - v, 0, 1));
    }
    NoteTape::paint(painter, style, NoteTape::placements(id, m_kept), NoteTape::swapFrom + (1 - NoteTape::swapFrom) * v,
                    std::clamp<qreal>(v, 0, 1));
}

NoteTape::NoteTape(const QString &style, const QUuid &id, bool kept, QGraphicsItem *parent)
    : QGraphicsObject(parent), m_style(style), m_id(id), m_swap(new NoteTapeSwap(kept, this))
{
    // Lets clicks through to what lies below the tape.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    connect(m_swap, &NoteTapeSwap::changed, this, [this] { update(); });
}

void NoteTape::setKept(bool kept) { m_swap->setKept(kept, true); }

void NoteTape::setStyle(const QString &style)
{
    if (style == m_style)
        return;
    m_style = style;
    update();
}

QRectF NoteTape::boundingRect() const
{
    // A spring's overshoot grows a tape a little beyond its resting size.
    const QRectF b = bounds();
    return b.adjusted(-8, -8, 8, 8);
}

void NoteTape::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    m_swap->paint(*painter, m_style, m_id);
}

// --- paper and text --------------------------------------------------------------------------

namespace NoteDrawing {

QColor edgeColor(const QString &paper) { return DS::mixPerceptual(Paper::color(paper), Qt::black, 0.1); }

// The capsule spans 14 to 266 across and 268 to 286 down; with 16 of blur the whole reaches from
// −2 to 282 and down to 302. These numbers must match the shadow drawn in paintPaper(), or its
// edge is cut off.
QRectF paperBounds()
{
    // The shadow capsule: 252 × 18 with its bottom on the paper's bottom edge, moved 6 down, and
    // its blur; the edge line's outer half.
    const QRectF capsule(14, 280 - 18 + 6, 252, 18);
    const qreal blur = 3 * 5 + 1; // three standard deviations of a blur of radius 5
    return QRectF(QPointF(0, 0), size).adjusted(-edgeWidth, -edgeWidth, edgeWidth, edgeWidth)
        | capsule.adjusted(-blur, -blur, blur, blur);
}

void paintEdge(QPainter &painter, const QString &paper)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(edgeColor(paper), edgeWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(paperShape());
    painter.restore();
}

void paintPaper(QPainter &painter, const QString &paper)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A radius of 9, half the height of 18, rounds the ends into a capsule. It is drawn first, so
    // the paper covers its upper part.
    DS::paintShadow(painter, QRectF(14, 280 - 18 + 6, 252, 18), 9, DS::Shadow{DS::black(0.2), 5, QPointF(0, 0)});

    const QPainterPath shape = paperShape();
    painter.fillPath(shape, Paper::color(paper));

    // Qt's default interpolation is premultiplied, so a stop at "clear" fades white out without
    // greying it (ComponentInterpolation would blend in the clear stop's black).
    QLinearGradient sheen(QPointF(0, 0), QPointF(size.width(), size.height()));
    sheen.setColorAt(0, DS::white(0.16));
    sheen.setColorAt(0.5, Qt::transparent);
    sheen.setColorAt(1, DS::black(0.035));
    painter.fillPath(shape, sheen);

    // Clear down to about 185 of the 280, lightest at 238, then darkening to the bottom edge,
    // which makes the lower part look bent.
    QLinearGradient curl(QPointF(0, 0), QPointF(0, size.height()));
    curl.setColorAt(0, Qt::transparent);
    curl.setColorAt(0.66, Qt::transparent);
    curl.setColorAt(0.85, DS::white(0.13));
    curl.setColorAt(0.95, DS::black(0.03));
    curl.setColorAt(1, DS::black(0.09));
    painter.fillPath(shape, curl);
    painter.restore();

    // Drawn last, or the fills would cover the inner half of the line.
    paintEdge(painter, paper);
}

StyledText render(const PMNode &document)
{
    const ProseMirrorRenderer renderer({DS::note(DS::NoteFace::size), DS::ink});
    return renderer.render(document);
}

std::unique_ptr<NoteText> layout(const PMNode &document)
{
    return std::make_unique<NoteText>(render(document), DS::NoteFace::lineSpacing);
}

// The tapes come last and lie over both the paper and the text. composed() repeats the first two
// steps for the picture without tapes.
void paint(QPainter &painter, const NotePayload &note, const QUuid &id, const NoteText &text)
{
    paintPaper(painter, note.paper);
    text.draw(painter, DS::ink);
    NoteTape::paint(painter, note.pin, NoteTape::placements(id, note.isKept()));
}

} // namespace NoteDrawing

// --- the view --------------------------------------------------------------------------------

NoteView::NoteView(const NotePayload &note, const QUuid &id, QGraphicsItem *parent)
    : QGraphicsObject(parent),
      m_note(note),
      m_id(id),
      m_gate(new AmbientGate(this)),
      m_swap(new NoteTapeSwap(note.isKept(), this))
{
    m_gate->setEnvironment(m_environment);
    // The picture is kept with and without tapes: a swap draws its tapes live over the latter.
    connect(m_swap, &NoteTapeSwap::changed, this, [this] { update(); });
    // A gate that opens may have been shut for long, so the tilt is brought up to date before the
    // next wake-up is asked for.
    connect(m_gate, &AmbientGate::openChanged, this, [this] {
        refreshTilt();
        arm();
    });
    refreshTilt();
}

NoteView::~NoteView() = default;

void NoteView::setNote(const NotePayload &note)
{
    if (note == m_note)
        return;
    // These comparisons need the old note, so they come before it is replaced.
    const bool newText = note.pm != m_note.pm;
    const bool newExpiry = note.expiresAt != m_note.expiresAt;
    // The picture holds paper, text and tapes; the expiry only moves the tilt.
    const bool newPicture = newText || note.paper != m_note.paper || note.pin != m_note.pin
                            || note.isKept() != m_note.isKept();
    // Replaced before refreshTilt() and arm() run, since both read the expiry from it.
    m_note = note;
    if (newText)
        m_text.reset();
    // Neither picture records which paper, text or pin it was made from, so a stale one would go
    // on being drawn.
    if (newPicture) {
        m_composed = {};
        m_tilted = {};
    }
    m_swap->setKept(note.isKept(), true);
    if (newExpiry) {
        // A new expiry begins a new timeline, whose minutes are counted from now.
        m_timelineStart.reset();
        refreshTilt();
        arm();
    }
    update();
}

void NoteView::setId(const QUuid &id)
{
    if (id == m_id)
        return;
    m_id = id;
    // The id seeds where the tapes lie, so the pictures go, while the laid-out text can stay.
    m_composed = {};
    m_tilted = {};
    update();
}

void NoteView::setEnvironment(const BoardEnvironment &environment)
{
    if (environment == m_environment)
        return;
    m_environment = environment;
    // The pending wake-up was asked of the former clock; arm() below asks the new one.
    m_wakeup.reset();
    m_timelineStart.reset();
    m_gate->setEnvironment(environment);
    refreshTilt();
    arm();
}

const NoteText &NoteView::text() const
{
    // Laid out on first use and kept until setNote() brings another document, which also ends the
    // life of a reference returned here.
    if (!m_text)
        m_text = NoteDrawing::layout(m_note.pm);
    return *m_text;
}

void NoteView::refreshTilt()
{
    const double tilt = LettingGo::angle(m_note.expiresAt, m_environment.viewClock().now());
    // Outside the window the angle is constant, so refreshing there costs no repaint.
    if (tilt == m_tilt)
        return;
    // The bounding rectangle depends on m_tilt, so the scene must be told before the value
    // changes; otherwise it would keep the old area and leave traces behind.
    prepareGeometryChange();
    m_tilt = tilt;
    update();
}

void NoteView::arm()
{
    m_wakeup.reset();
    // With no expiry, no scene, a hidden item or a closed gate there is nothing to wake for. The
    // timeline is dropped too, and starts afresh when these conditions hold again.
    if (!m_note.expiresAt || !scene() || !isVisible() || !m_gate->isOpen()) {
        m_timelineStart.reset();
        return;
    }
    ViewClock &clock = m_environment.viewClock();
    const Date now = clock.now();
    // Kept from one wake-up to the next, so lateness does not add up: inside the window, a wake-up
    // due at 60 seconds that runs at 62 is followed by one at 120, not 122.
    if (!m_timelineStart)
        m_timelineStart = now;
    const auto next = LettingGoSchedule::forExpiry(*m_note.expiresAt).next(*m_timelineStart, now);
    // Once expiry has passed no wake-up is left, and the note stays at its final tilt.
    if (!next)
        return;
    m_wakeup = clock.wakeAt(*next, [this] {
        refreshTilt();
        arm();
    });
}

QVariant NoteView::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // The clock may have moved on while the note was hidden or out of a scene, so the tilt is
    // refreshed before the timer is started or stopped.
    if (change == ItemSceneHasChanged || change == ItemVisibleHasChanged) {
        refreshTilt();
        arm();
    }
    return QGraphicsObject::itemChange(change, value);
}

QRectF NoteView::boundingRect() const
{
    // The tapes may overshoot their size a little while they swap.
    const QRectF flat = NoteDrawing::paperBounds() | NoteTape::bounds().adjusted(-8, -8, 8, 8);
    // The tilt enlarges the lower part: at 12° the flat bottom at 302 lands at about 329.
    return LettingGo::transform(m_tilt, NoteDrawing::size).mapRect(flat);
}

void NoteView::releasePictures()
{
    // The text layout is kept, so the next paint draws again without breaking lines.
    m_composed = {};
    m_tilted = {};
}

const QImage &NoteView::composed(qreal pixelScale, bool withTapes) const
{
    // Only the scale and the tapes are checked here. The note and the id are covered by their
    // setters, which clear the picture.
    if (!m_composed.image.isNull() && m_composed.pixelScale == pixelScale && m_composed.withTapes == withTapes)
        return m_composed.image;
    // Widened to whole units, so the picture starts on a whole note coordinate; that corner is
    // stored as its origin for the copy.
    const QRectF area = (NoteDrawing::paperBounds() | NoteTape::bounds()).toAlignedRect();
    QImage image = blankPicture(area.size(), pixelScale);
    {
        // The inner block ends the painter before the image is moved into the cache.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(-area.topLeft());
        if (withTapes) {
            NoteDrawing::paint(p, m_note, m_id, text());
        } else {
            NoteDrawing::paintPaper(p, m_note.paper);
            text().draw(p, DS::ink);
        }
    }
    m_composed = {std::move(image), area.topLeft(), pixelScale, withTapes};
    return m_composed.image;
}

void NoteView::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The pictures have clear margins all round, so their own edges need no antialiasing (which
    // would only make every copy slower).
    painter->setRenderHint(QPainter::Antialiasing, false);
    // The picture's resolution follows the board's scale, not the tilt, so a tilt step never
    // redraws it.
    const qreal pixelScale = DS::pixelScale(*painter);
    // While the animation runs this holds even when the spring has passed 1. The second test
    // covers a progress below 1 with the animation not running.
    const bool swapping = m_swap->isSwapping() || m_swap->progress() < 1;
    // Must come before the uses of m_composed.origin below, which it fills in.
    const QImage &image = composed(pixelScale, !swapping);
    if (m_tilt == 0) {
        painter->drawImage(m_composed.origin, image);
    } else if (swapping) {
        // Drawn straight through the tilt, because m_tilted does not record whether it has tapes
        // and holds only pictures that do. The transform stays on the painter, so the live tapes
        // below tilt with the paper.
        painter->setTransform(LettingGo::transform(m_tilt, NoteDrawing::size), true);
        painter->drawImage(m_composed.origin, image);
    } else {
        if (m_tilted.image.isNull() || m_tilted.pixelScale != pixelScale || m_tilted.tilt != m_tilt) {
            // boundingRect() already includes the tilt, so the picture holds the tilted paper,
            // shadow and tapes whole.
            const QRectF area = boundingRect().toAlignedRect();
            QImage tilted = blankPicture(area.size(), pixelScale);
            {
                QPainter p(&tilted);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                // Set before the tilt, so a point is tilted first and then shifted into the
                // picture.
                p.translate(-area.topLeft());
                p.setTransform(LettingGo::transform(m_tilt, NoteDrawing::size), true);
                p.drawImage(m_composed.origin, image);
            }
            m_tilted = {std::move(tilted), area.topLeft(), pixelScale, m_tilt};
        }
        painter->drawImage(m_tilted.origin, m_tilted.image);
    }
    if (swapping) {
        // The tapes are drawn directly here, and their turned edges need the smoothing that was
        // switched off for the copies.
        painter->setRenderHint(QPainter::Antialiasing);
        m_swap->paint(*painter, m_note.pin, m_id);
    }
    painter->restore();
}

// --- paper marks -----------------------------------------------------------------------------

NotePaperMarks::NotePaperMarks(const QString &paper, QGraphicsItem *parent) : QGraphicsObject(parent), m_paper(paper)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

void NotePaperMarks::setPaper(const QString &paper)
{
    if (paper == m_paper)
        return;
    m_paper = paper;
    // The size does not depend on the paper, so a repaint is enough.
    update();
}

QRectF NotePaperMarks::boundingRect() const
{
    // The line is centred on the outline and reaches 0.375 beyond it; a margin of the full 0.75
    // leaves room for its smoothed edge.
    const qreal e = NoteDrawing::edgeWidth;
    return QRectF(QPointF(0, 0), NoteDrawing::size).adjusted(-e, -e, e, e);
}

void NotePaperMarks::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    NoteDrawing::paintEdge(*painter, m_paper);
}

} // namespace plinket
