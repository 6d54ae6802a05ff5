/*
 * Draws one line of text on a glass capsule that follows the hands' label. A label change runs
 * follow(), which swaps the text at once and sends m_shown toward 1 or 0. Each step of that value
 * asks for a repaint, and look() turns it into the opacity and scale that paint() uses.
 */
#include "app/editor/TrayCaption.h"

#include "app/editor/PaintOutside.h"
#include "app/editor/TrayHands.h"
#include "design/DesignFonts.h"
#include "design/DesignText.h"
#include "design/Glass.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace plinket {

namespace {

DS::TextStyle captionStyle()
{
    DS::TextStyle style;
    style.font = DS::display(TrayCaption::fontSize, DS::Weight::bold);
    style.color = DS::Glass::ink;
    style.maxLines = 1;
    style.alignment = Qt::AlignCenter;
    return style;
}

QString shownText(const std::optional<QString> &label)
{
    return label ? *label : QStringLiteral(" ");
}

} // namespace

qreal TrayCaption::outsideMargin()
{
    return DS::Glass::shadowReach + 1;
}

QSizeF TrayCaption::capsuleSize(const QString &text)
{
    const QSizeF textSize = DS::textSize(text, captionStyle());
    // Rounded up so the text is not squeezed: 100.2 wide gives 128.2 with its padding, then 129.
    // Whole numbers also pass unchanged through toSize() in sizeHint().
    return {std::ceil(textSize.width() + 2 * paddingX), std::ceil(textSize.height() + 2 * paddingY)};
}

void TrayCaption::paint(QPainter &painter, const Look &look)
{
    if (look.capsule.isEmpty() || look.opacity <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * look.opacity);
    const QPointF anchor(look.capsule.center().x(), look.capsule.top());
    painter.translate(anchor);
    painter.scale(look.scale, look.scale);
    painter.translate(-anchor);
    DS::paintGlass(painter, DS::glassCapsule(look.capsule), GlassRole::regular(), nullptr, GlassResponse::none);
    DS::drawText(painter, look.capsule.adjusted(paddingX, 0, -paddingX, 0), look.text, captionStyle());
    painter.restore();
}

// Starts settled at the present label, so a caption made while one is set does not fade in.
TrayCaption::TrayCaption(TrayHands &hands, QWidget *parent)
    : QWidget(parent), m_hands(hands), m_text(shownText(hands.label())), m_shown(hands.label() ? 1 : 0, this)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(hands.label().value_or(QString()));
    setGraphicsEffect(new PaintOutsideEffect(this, outsideMargin(), [this](QPainter &p) { paint(p, look()); }));
    connect(&hands, &TrayHands::labelChanged, this, &TrayCaption::follow);
    connect(&m_shown, &AnimatedValue::valueChanged, this, [this] { update(); });
}

QString TrayCaption::text() const
{
    return m_text;
}

void TrayCaption::follow()
{
    const std::optional<QString> &label = m_hands.label();
    const QString text = shownText(label);
    // The text does not wait for the fade: when a label goes, the capsule fades out already empty.
    // The size policy is fixed, so the layout has to be told of the new hint.
    if (text != m_text) {
        m_text = text;
        setAccessibleName(label.value_or(QString()));
        updateGeometry();
        update();
    }
    // Outside the test above, because a label of exactly one space has the same text as no label
    // but still has to appear.
    m_shown.animateTo(label ? 1 : 0, DS::Motion::hover);
}

TrayCaption::Look TrayCaption::look() const
{
    const qreal shown = m_shown.value();
    // Scale runs with the fade: 0.92 at 0, 0.96 at 0.5 and 1 at 1.
    return {m_text, QRectF(rect()), shown, hiddenScale + (1 - hiddenScale) * shown};
}

QSize TrayCaption::sizeHint() const
{
    return capsuleSize(m_text).toSize();
}

void TrayCaption::paintEvent(QPaintEvent *)
{
    // Reached only without the outside effect; the shadow is then cut at the widget's edges.
    QPainter painter(this);
    paint(painter, look());
}

} // namespace plinket
