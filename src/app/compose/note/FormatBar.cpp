/*
 * Lays out, paints and runs the composer's format bar: mark toggles, ink dots, a paper stack and a
 * tape choice, set apart by dividers. One layout function supplies the rectangles for the size
 * hint, the child widgets and both ways of painting, so they agree. Clicks only emit signals; what
 * the bar shows changes when the owner calls the setters. On screen a graphics effect paints the
 * shadow and then has the bar draw itself and its controls, while the static painter draws the
 * same bar from a given look without a widget.
 */
#include "app/compose/note/FormatBar.h"

#include "app/compose/note/NoteControls.h"
#include "design/DesignPaper.h"
#include "design/DesignTokens.h"
#include "design/Glass.h"
#include "widgets/support/AnimatedValue.h"

#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace plinket {

namespace {

// Loops up to this count also index Paper::textColors, so both colour tables need the same length
// and order.
constexpr int dotCount = int(Paper::textColorHexes.size());

// Centres in height only; x is the left edge. A control 8 lower than the bar gets a y of 4.
QRectF centred(qreal x, const QSizeF &size)
{
    return {QPointF(x, (FormatBar::barHeight - size.height()) / 2), size};
}

// Paints the bar's glass shadow past its edges, then the bar and its controls, all at the bar's
// opacity. The bar is drawn in place of its widgets' own painting: the controls draw on its painter.
class BarEffect final : public QGraphicsEffect {
public:
    explicit BarEffect(FormatBar *bar) : QGraphicsEffect(bar), m_bar(bar) {}

    // Grown on each side by the shadow's reach; with the plain rectangle, the shadow would fall
    // outside the area Qt repaints for the effect.
    QRectF boundingRectFor(const QRectF &rect) const override
    {
        const qreal m = DS::Glass::shadowReach;
        return rect.adjusted(-m, -m, m, m);
    }

protected:
    void draw(QPainter *painter) override
    {
        if (m_bar->opacity() <= 0)
            return;
        painter->save();
        // Multiplied, not replaced: a painter at 0.5 and a bar at 0.5 draw at 0.25.
        painter->setOpacity(painter->opacity() * m_bar->opacity());
        painter->setRenderHint(QPainter::Antialiasing);
        DS::paintGlassShadow(*painter, DS::glassCapsule(QRectF(m_bar->rect())));
        m_bar->paintCurrent(*painter);
        painter->restore();
    }

private:
    FormatBar *m_bar;
};

void paintDividers(QPainter &painter, const std::vector<QRectF> &dividers)
{
    for (const QRectF &line : dividers)
        painter.fillRect(line, DS::withOpacity(DS::ink, 0.12));
}

} // namespace

// The names must be ones ActiveMarks::isOn knows, since it answers false for others and the toggle
// would stay unlit. The labels are only marked for translation here; tr() is applied where they
// are used.
const std::vector<FormatBar::Command> &FormatBar::commands()
{
    static const std::vector<Command> table{{QStringLiteral("bold"), QT_TR_NOOP("B")},
                                            {QStringLiteral("italic"), QT_TR_NOOP("I")},
                                            {QStringLiteral("underline"), QT_TR_NOOP("U")},
                                            {QStringLiteral("strike"), QT_TR_NOOP("S")}};
    return table;
}

// Walks x from left to right, adding a control's width plus the spacing after each one. Only the
// tape depends on `kept`, and it comes last, so the other controls keep their places within the
// bar when it changes.
FormatBar::Layout FormatBar::layout(bool kept)
{
    Layout l;
    qreal x = padding;
    auto next = [&x](qreal width) { x += width + spacing; };
    auto divider = [&] {
        l.dividers.push_back(centred(x + dividerPadding, dividerLine));
        next(dividerPadding + dividerLine.width() + dividerPadding);
    };
    for (std::size_t i = 0; i < commands().size(); ++i) {
        l.toggles.push_back(centred(x, MarkToggle::extent));
        next(MarkToggle::extent.width());
    }
    divider();
    for (int i = 0; i < dotCount; ++i) {
        l.dots.push_back(centred(x, InkDot::extent));
        next(InkDot::extent.width());
    }
    divider();
    l.stack = centred(x, PaperStack::extent);
    next(PaperStack::extent.width());
    divider();
    l.tape = centred(x, TapeChoice::sizeFor(kept));
    // Measured from the tape's right edge, so no spacing trails the last control.
    l.size = QSizeF(l.tape.right() + padding, barHeight);
    return l;
}

bool FormatBar::dotIsOn(const ActiveMarks &marks, int index)
{
    if (index < 0 || index >= dotCount)
        return false;
    // No colour means the default ink, which the first dot stands for. Otherwise the text must
    // match exactly: a colour spelled in another way lights no dot.
    if (!marks.color)
        return index == 0;
    return *marks.color == Paper::textColorHexes[std::size_t(index)];
}

// Clicking the colour already set clears it. This compares the stored colour and not dotIsOn(), so
// with no colour set a click on the lit first dot still returns its hex. An index out of range is
// clamped to the nearest dot.
std::optional<QString> FormatBar::colourForClick(const ActiveMarks &marks, int index)
{
    const QString hex = Paper::textColorHexes[std::size_t(std::clamp(index, 0, dotCount - 1))];
    if (marks.color == hex)
        return std::nullopt;
    return hex;
}

void FormatBar::paint(QPainter &painter, QPointF topLeft, const Look &look)
{
    const Layout l = layout(look.kept);
    painter.save();
    painter.translate(topLeft);
    painter.setRenderHint(QPainter::Antialiasing);
    DS::paintGlass(painter, DS::glassCapsule(QRectF(QPointF(), l.size)), GlassRole::regular());
    paintDividers(painter, l.dividers);
    for (std::size_t i = 0; i < commands().size(); ++i) {
        const Command &c = commands()[i];
        const bool on = look.marks.isOn(c.name);
        MarkToggle::paint(painter, l.toggles[i], c.name, tr(c.label), on ? 1 : 0, MarkToggle::fillOpacity(on, false));
    }
    for (int i = 0; i < dotCount; ++i)
        InkDot::paint(painter, l.dots[std::size_t(i)], Paper::textColors[std::size_t(i)], dotIsOn(look.marks, i) ? 1 : 0, 1);
    PaperStack::paint(painter, l.stack, PaperStack::sheets(look.paper), 1);
    TapeChoice::paint(painter, l.tape, look.kept ? 1 : 0, 0);
    painter.restore();
}

FormatBar::FormatBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formatBar"));
    for (const Command &c : commands()) {
        auto *toggle = new MarkToggle(c.name, tr(c.label), this);
        toggle->action = [this, name = c.name] { emit command(name); };
        m_toggles.push_back(toggle);
    }
    for (int i = 0; i < dotCount; ++i) {
        auto *dot = new InkDot(Paper::textColors[std::size_t(i)], this);
        dot->setObjectName(Paper::textColorHexes[std::size_t(i)]);
        // Reads m_marks at the time of the click, so whether the colour is set or cleared depends
        // on the marks last given to setMarks().
        dot->action = [this, i] { emit textColor(colourForClick(m_marks, i)); };
        m_dots.push_back(dot);
    }
    m_stack = new PaperStack(this);
    m_stack->action = [this] { emit cyclePaper(); };
    m_tape = new TapeChoice(this);
    // Asks for the opposite state only; m_kept stays as it is until setKept() is called.
    m_tape->action = [this] { emit keep(!m_kept); };
    setMarks(m_marks);
    // The first look is there at once.
    for (InkDot *dot : m_dots)
        dot->ringValue().setValue(dot->isOn() ? 1 : 0);
    m_effect = new BarEffect(this);
    setGraphicsEffect(m_effect);
    // Comes last, as it sets the geometry of every control made above.
    place();
}

FormatBar::~FormatBar() = default;

QSize FormatBar::sizeHint() const
{
    return layout(m_kept).size.toSize();
}

// Puts the controls at their layout rectangles, rounded to whole pixels, and then fits the bar to
// its contents. Going from 300 to 280 wide moves it 10 to the right, and back again 10 to the
// left. The first time there is no earlier width worth centring on, so it is not moved.
void FormatBar::place()
{
    const Layout l = layout(m_kept);
    for (std::size_t i = 0; i < m_toggles.size(); ++i)
        m_toggles[i]->setGeometry(l.toggles[i].toRect());
    for (std::size_t i = 0; i < m_dots.size(); ++i)
        m_dots[i]->setGeometry(l.dots[i].toRect());
    m_stack->setGeometry(l.stack.toRect());
    m_tape->setGeometry(l.tape.toRect());
    const QSize size = l.size.toSize();
    if (size == this->size())
        return;
    // Wider or narrower about the same centre, once it has a size of its own.
    const int dx = m_sized ? (width() - size.width()) / 2 : 0;
    m_sized = true;
    setFixedSize(size);
    if (dx != 0)
        move(pos() + QPoint(dx, 0));
}

void FormatBar::setMarks(const ActiveMarks &marks)
{
    m_marks = marks;
    for (MarkToggle *toggle : m_toggles)
        toggle->setOn(marks.isOn(toggle->name()));
    for (std::size_t i = 0; i < m_dots.size(); ++i)
        m_dots[i]->setOn(dotIsOn(marks, int(i)));
}

void FormatBar::setPaper(const QString &paperId)
{
    m_paper = paperId;
    m_stack->setPaper(paperId);
}

void FormatBar::setKept(bool kept)
{
    if (kept == m_kept)
        return;
    // Set before place(), which reads it to choose the tape's width.
    m_kept = kept;
    m_tape->setKept(kept);
    place();
}

// Changes only how the bar is drawn, not whether the widget is visible. BarEffect reads the value
// at its next draw, which the update asks for.
void FormatBar::setOpacity(qreal opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    m_effect->update();
}

// Draws the controls itself at their current geometry, because BarEffect does not let the child
// widgets paint on their own.
void FormatBar::paintCurrent(QPainter &painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The surface alone: BarEffect::draw has already painted the shadow beneath.
    DS::paintGlassSurface(painter, DS::glassCapsule(QRectF(rect())), GlassRole::regular());
    paintDividers(painter, layout(m_kept).dividers);
    auto control = [&painter](const NoteControl *c) { c->paintCurrent(painter, QRectF(c->geometry())); };
    for (const MarkToggle *toggle : m_toggles)
        control(toggle);
    for (const InkDot *dot : m_dots)
        control(dot);
    control(m_stack);
    control(m_tape);
    painter.restore();
}

void FormatBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCurrent(painter);
}

// An unaccepted press goes on to the parent widget, so a click between the controls would reach
// what lies behind the bar.
void FormatBar::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void FormatBar::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

} // namespace plinket
