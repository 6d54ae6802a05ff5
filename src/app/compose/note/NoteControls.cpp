/*
 * Paints the format bar's small controls and moves them between their looks. A state setter or a
 * change of hovering sends an AnimatedValue towards a new end; its changes ask for a repaint, and
 * paintCurrent() hands the present numbers to the control's static paint(). A click runs the
 * `action` callback and leaves the look alone, which follows when the owner calls setOn(),
 * setPaper() or setKept(). Those setters return at once when nothing changed, so the owner can
 * repeat its state without restarting a motion.
 */
#include "app/compose/note/NoteControls.h"

#include "design/DesignColor.h"
#include "design/DesignFonts.h"
#include "design/DesignPaper.h"
#include "design/DesignTape.h"
#include "design/DesignText.h"
#include "design/DesignTokens.h"
#include "widgets/support/AnimatedValue.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace plinket {

namespace {

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Springs overshoot; opacities and colour mixes stay between their ends.
qreal unit(qreal v)
{
    return std::clamp(v, 0.0, 1.0);
}

void repaintOn(QWidget *widget, std::initializer_list<AnimatedValue *> values)
{
    for (AnimatedValue *value : values)
        QObject::connect(value, &AnimatedValue::valueChanged, widget, qOverload<>(&QWidget::update));
}

// One sheet of the stack, given by where it sits in it.
struct SheetPlace {
    qreal degrees;
    QPointF offset;
};
// Back to front, in the order of PaperStack::Sheets: the last one, the note's own paper, lies
// straight and centred on top, and the two under it are turned and shifted so that their edges
// show.
constexpr std::array<SheetPlace, 3> sheetPlaces{{{-9, {-2.5, 1}}, {5, {1.5, -0.5}}, {0, {0, 0}}}};

// One strip of the tape picture.
struct Strip {
    qreal degrees;
    QPointF offset;
};
// Mirror images of each other: centred 4 to either side of the middle and 3 above it, they cross
// about 6 above it (3 + 4 · tan 38° ≈ 6.1).
constexpr std::array<Strip, 2> keptStrips{{{-38, {-4, -3}}, {38, {4, -3}}}};
constexpr Strip dayStrip{-6, {0, 0}};
constexpr qreal stripScale = 0.22;

// The strip's torn edge: at this size the tape's own tint is all but the glass's colour, and
// without an edge the picture is not seen at all.
constexpr qreal stripEdgeWidth = 0.9;
constexpr qreal stripEdgeOpacity = 0.72;

void paintStrip(QPainter &painter, QPointF centre, const Strip &strip)
{
    const Tape tape{QStringLiteral("pin1"), strip.degrees, 0, 74};
    painter.save();
    painter.translate(centre + strip.offset);
    painter.scale(stripScale, stripScale);
    TapeDrawing::paint(painter, tape, QPointF(0, 0));
    // The painter is turned only after the tape is painted, as the tape carries its own angle; the
    // edge path is built from an upright rectangle and needs the turn.
    painter.rotate(tape.angle);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The painter's scale shrinks the pen too, so the width is divided by it: 0.9 / 0.22 ≈ 4.1 in
    // tape units comes out 0.9 wide on the control.
    painter.setPen(QPen(DS::withOpacity(DS::ink, stripEdgeOpacity), stripEdgeWidth / stripScale, Qt::SolidLine,
                        Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(TapeDrawing::tornPath(tape.seed, QRectF(QPointF(-tape.length / 2, -Tape::height / 2), Tape::size)));
    painter.restore();
}

DS::TextStyle controlWordStyle(const QColor &color)
{
    // Used both for measuring in sizeFor() and for drawing in paint(), so that a word gets the
    // width it is drawn at.
    DS::TextStyle style;
    style.font = TapeChoice::wordFont();
    style.color = color;
    style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    return style;
}

} // namespace

// --- Clicks ------------------------------------------------------------------------------------

void NoteControl::click()
{
    // Also reached from accessiblePress(), with no mouse press before it. Without an action a
    // click does nothing.
    if (action)
        action();
}

void NoteControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCurrent(painter, QRectF(rect()));
}

void NoteControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_down = true;
    event->accept();
}

void NoteControl::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Another button let go while the left one is held leaves m_down set, so the left release
    // still counts. A left release whose press was not taken here is no click.
    if (event->button() != Qt::LeftButton || !m_down)
        return;
    // Cleared wherever the release falls: dragging off the control before letting go gives the
    // click up.
    m_down = false;
    if (rect().contains(event->position().toPoint()))
        click();
}

// --- MarkToggle --------------------------------------------------------------------------------

MarkToggle::MarkToggle(QString name, QString label, QWidget *parent)
    : NoteControl(parent), m_name(std::move(name)), m_label(std::move(label)),
      m_onValue(std::make_unique<AnimatedValue>(0)), m_fill(std::make_unique<AnimatedValue>(0))
{
    setObjectName(m_name);
    setFixedSize(sizeHint());
    repaintOn(this, {m_onValue.get(), m_fill.get()});
}

// Defined here, where AnimatedValue is a complete type: the header only declares it, and
// unique_ptr needs the whole type to delete it.
MarkToggle::~MarkToggle() = default;

QSize MarkToggle::sizeHint() const
{
    return extent.toSize();
}

QFont MarkToggle::font(const QString &name)
{
    QFont font;
    if (name == u"bold") {
        font = DS::body(13, DS::Weight::bold);
    } else if (name == u"italic") {
        font = QFont(QStringLiteral("serif"));
        font.setStyleHint(QFont::Serif);
        font.setPixelSize(13);
        font.setItalic(true);
    } else {
        font = DS::body(13, DS::Weight::medium);
    }
    font.setUnderline(name == u"underline");
    font.setStrikeOut(name == u"strike");
    return font;
}

qreal MarkToggle::fillOpacity(bool on, bool hovering)
{
    return on ? 0.10 : hovering ? 0.05 : 0;
}

void MarkToggle::paint(QPainter &painter, const QRectF &rect, const QString &name, const QString &label, qreal on,
                       qreal fill)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A spring settling towards 0 can swing below it; no ground is painted then.
    if (fill > 0)
        painter.fillPath(roundedRect(rect, corner), DS::withOpacity(DS::ink, fill));
    DS::TextStyle style;
    style.font = font(name);
    style.color = DS::mixPerceptual(DS::inkMuted, DS::ink, unit(on));
    style.alignment = Qt::AlignCenter;
    DS::drawText(painter, rect, label, style);
    painter.restore();
}

void MarkToggle::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    // Two motions, because the fill depends on hovering too: a hovered toggle switched off goes
    // from 0.10 to 0.05 rather than to 0, while its label's colour goes all the way back to muted.
    m_onValue->animateTo(on ? 1 : 0, DS::Motion::hover);
    m_fill->animateTo(fillOpacity(m_on, isHovering()), DS::Motion::hover);
}

void MarkToggle::hoverChanged()
{
    m_fill->animateTo(fillOpacity(m_on, isHovering()), DS::Motion::hover);
}

void MarkToggle::paintCurrent(QPainter &painter, const QRectF &rect) const
{
    paint(painter, rect, m_name, m_label, m_onValue->value(), m_fill->value());
}

// --- InkDot ------------------------------------------------------------------------------------

InkDot::InkDot(const QColor &color, QWidget *parent)
    : NoteControl(parent), m_color(color), m_ring(std::make_unique<AnimatedValue>(0)),
      m_scale(std::make_unique<AnimatedValue>(1))
{
    setFixedSize(sizeHint());
    repaintOn(this, {m_ring.get(), m_scale.get()});
}

InkDot::~InkDot() = default;

QSize InkDot::sizeHint() const
{
    return extent.toSize();
}

void InkDot::paint(QPainter &painter, const QRectF &rect, const QColor &color, qreal ring, qreal scale)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center());
    painter.scale(scale, scale);
    const qreal r = diameter / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(0, 0), r, r);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(DS::black(0.12), 0.75));
    painter.drawEllipse(QPointF(0, 0), r, r);
    if (ring > 0) {
        // Multiplied into the painter's opacity instead of replacing it, so that the ring also
        // fades with whatever the caller is fading.
        painter.setOpacity(painter.opacity() * unit(ring));
        painter.setPen(QPen(color, 1.5));
        // The ring's outer edge lies 6.5 + 3 + 0.75 = 10.25 from the centre, past the frame's half
        // width of 10, and about 11.8 at the hover scale: it shows whole only on a painter that is
        // not clipped to the frame.
        painter.drawEllipse(QPointF(0, 0), r + ringGrowth, r + ringGrowth);
    }
    painter.restore();
}

void InkDot::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    m_ring->animateTo(on ? 1 : 0, DS::Motion::hover);
}

void InkDot::hoverChanged()
{
    m_scale->animateTo(isHovering() ? hoverScale : 1, DS::Motion::hover);
}

void InkDot::paintCurrent(QPainter &painter, const QRectF &rect) const
{
    paint(painter, rect, m_color, m_ring->value(), m_scale->value());
}

// --- PaperStack --------------------------------------------------------------------------------

PaperStack::PaperStack(QWidget *parent)
    : NoteControl(parent), m_paper(QStringLiteral("blush")), m_from(sheets(m_paper)), m_to(m_from),
      m_shuffle(std::make_unique<AnimatedValue>(1)), m_scale(std::make_unique<AnimatedValue>(1))
{
    // The initialisers above rely on the header declaring m_paper, m_from and m_to in this order,
    // each being made from the one before. The shuffle starts at 1, which is a settled stack.
    setFixedSize(sizeHint());
    repaintOn(this, {m_shuffle.get(), m_scale.get()});
}

PaperStack::~PaperStack() = default;

QSize PaperStack::sizeHint() const
{
    return extent.toSize();
}

std::array<QString, 3> PaperStack::papers(const QString &paper)
{
    const QString middle = Paper::next(paper);
    return {Paper::next(middle), middle, paper};
}

PaperStack::Sheets PaperStack::sheets(const QString &paper)
{
    const std::array<QString, 3> ids = papers(paper);
    return {Paper::color(ids[0]), Paper::color(ids[1]), Paper::color(ids[2])};
}

PaperStack::Sheets PaperStack::shownSheets() const
{
    const qreal t = unit(m_shuffle->value());
    Sheets shown;
    // At either end the stored colour is passed on as it is, so a settled stack does not depend on
    // the mix giving its ends back exactly.
    for (std::size_t i = 0; i < shown.size(); ++i)
        shown[i] = t <= 0 ? m_from[i] : t >= 1 ? m_to[i] : DS::mixPerceptual(m_from[i], m_to[i], t);
    return shown;
}

void PaperStack::paint(QPainter &painter, const QRectF &rect, const Sheets &sheets, qreal scale)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center());
    painter.scale(scale, scale);
    const QPainterPath shape = roundedRect(QRectF(-sheet / 2, -sheet / 2, sheet, sheet), 2);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        painter.save();
        // Shifted before it is turned, so the offset runs along the stack's axes and not along the
        // tilted sheet's.
        painter.translate(sheetPlaces[i].offset);
        painter.rotate(sheetPlaces[i].degrees);
        painter.fillPath(shape, sheets[i]);
        painter.strokePath(shape, QPen(DS::mixPerceptual(sheets[i], Qt::black, 0.16), 0.75));
        painter.restore();
    }
    painter.restore();
}

void PaperStack::setPaper(const QString &paper)
{
    if (paper == m_paper)
        return;
    // Read before m_to and the shuffle change: a paper chosen in the middle of a motion then
    // starts from the mixed colours on show, not from either of that motion's ends.
    m_from = shownSheets();
    m_to = sheets(paper);
    m_paper = paper;
    // Back to 0 first: after a finished motion the value stands at 1, and the new colours would
    // show at once.
    m_shuffle->setValue(0);
    m_shuffle->animateTo(1, DS::Motion::chromePop);
}

void PaperStack::hoverChanged()
{
    m_scale->animateTo(isHovering() ? hoverScale : 1, DS::Motion::hover);
}

void PaperStack::paintCurrent(QPainter &painter, const QRectF &rect) const
{
    paint(painter, rect, shownSheets(), m_scale->value());
}

// --- TapeChoice --------------------------------------------------------------------------------

TapeChoice::TapeChoice(QWidget *parent)
    : NoteControl(parent), m_keptValue(std::make_unique<AnimatedValue>(0)), m_fill(std::make_unique<AnimatedValue>(0))
{
    // Needed here as well as in setKept(), which returns early for the state the control starts
    // in.
    describe();
    setFixedSize(sizeHint());
    repaintOn(this, {m_keptValue.get(), m_fill.get()});
}

TapeChoice::~TapeChoice() = default;

QFont TapeChoice::wordFont()
{
    return DS::display(15, DS::Weight::bold);
}

QSizeF TapeChoice::sizeFor(bool kept)
{
    // Rounded up, so that toSize(), which rounds to the nearest, cannot leave the word short: a
    // word 30.3 wide needs 70.3 and gets 71, not 70.
    const qreal word = DS::textSize(kept ? keptWord() : dayWord(), controlWordStyle(DS::ink)).width();
    return {std::ceil(padding + pictureSize.width() + spacing + word + padding), controlHeight};
}

QSize TapeChoice::sizeHint() const
{
    return sizeFor(m_kept).toSize();
}

void TapeChoice::paint(QPainter &painter, const QRectF &rect, qreal kept, qreal fill)
{
    const qreal k = unit(kept);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill > 0)
        painter.fillPath(roundedRect(rect, corner), DS::withOpacity(DS::ink, fill));
    const QRectF picture(QPointF(rect.left() + padding, rect.center().y() - pictureSize.height() / 2), pictureSize);
    // Both looks multiply the caller's opacity: at a base of 0.5 and `k` of 0.25 the day look is
    // painted at 0.375 and the kept one at 0.125. Settled at 0 or 1, only one of them is painted.
    const qreal base = painter.opacity();
    // Each word at its own width: while they cross-fade the control already has the new one's.
    auto drawWord = [&](const QString &text, const QColor &color) {
        const DS::TextStyle style = controlWordStyle(color);
        const qreal width = DS::textSize(text, style).width();
        DS::drawText(painter, QRectF(picture.right() + spacing, rect.top(), width, rect.height()), text, style);
    };
    if (k < 1) {
        painter.setOpacity(base * (1 - k));
        paintStrip(painter, picture.center(), dayStrip);
        drawWord(dayWord(), DS::inkMuted);
    }
    if (k > 0) {
        painter.setOpacity(base * k);
        for (const Strip &strip : keptStrips)
            paintStrip(painter, picture.center(), strip);
        drawWord(keptWord(), DS::ink);
    }
    painter.restore();
}

void TapeChoice::setKept(bool kept)
{
    if (kept == m_kept)
        return;
    // Set before describe() and sizeHint(), which both read it. The size jumps to the new word at
    // once, while the pictures and words still cross-fade.
    m_kept = kept;
    m_keptValue->animateTo(kept ? 1 : 0, DS::Motion::chromePop);
    describe();
    setFixedSize(sizeHint());
}

void TapeChoice::describe()
{
    setToolTip(m_kept ? keptTip() : dayTip());
    setAccessibleName(m_kept ? keptName() : dayName());
}

void TapeChoice::hoverChanged()
{
    // Being kept does not tint the ground, unlike a mark that is on; the picture and the word show
    // it.
    m_fill->animateTo(isHovering() ? 0.05 : 0, DS::Motion::hover);
}

void TapeChoice::paintCurrent(QPainter &painter, const QRectF &rect) const
{
    paint(painter, rect, m_keptValue->value(), m_fill->value());
}

} // namespace plinket
