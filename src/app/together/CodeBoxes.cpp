/*
 * Draws a row of digit boxes and collects a code that is typed, committed by an input method or
 * pasted. Typed and committed text goes through append(), clipboard text through paste(); both
 * store digits with setDigits(), which reports the new value to accessibility and has follow()
 * start the animations of each box. Their changes repaint the widget, where look() gathers the
 * current values for the static paint(). A full code goes to onSubmit and a pasted invite to
 * onLink. While m_working is set typing is refused, but a paste still gets through.
 */
#include "app/together/CodeBoxes.h"

#include "app/services/InviteLink.h"
#include "core/sync/TextLimits.h"
#include "design/DesignColor.h"
#include "design/DesignElevation.h"
#include "design/DesignFonts.h"
#include "design/DesignMotion.h"
#include "design/DesignText.h"
#include "design/Glass.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace plinket {

namespace {

qreal boxMix(qreal from, qreal to, qreal t)
{
    // Linear, with t = 0 giving from and t = 1 giving to: 0.7 to 0.92 at 0.5 is 0.81. It does not
    // clamp, so callers keep t within 0 to 1.
    return from + (to - from) * t;
}

QColor mixColor(const QColor &from, const QColor &to, qreal t)
{
    return QColor::fromRgbF(float(boxMix(from.redF(), to.redF(), t)), float(boxMix(from.greenF(), to.greenF(), t)),
                            float(boxMix(from.blueF(), to.blueF(), t)), float(boxMix(from.alphaF(), to.alphaF(), t)));
}

QStringList numericCharacters(const QString &text)
{
    QStringList out;
    // One entry is one character as TextLimits splits text, so the size of the list, not the
    // length of a string, says how many boxes are filled. Other characters are dropped: "12-34"
    // gives four entries.
    for (const QString &c : TextLimits::characters(text)) {
        if (TextLimits::isNumericCharacter(c))
            out << c;
    }
    return out;
}

} // namespace

QSizeF CodeBoxes::rowSize()
{
    // The boxes and the separator make count + 1 pieces, and so count gaps between them.
    return {count * boxSize.width() + separatorSize.width() + count * spacing, boxSize.height()};
}

QRectF CodeBoxes::boxRect(const QRectF &row, int index)
{
    // The row is centred in the given rectangle, which may be larger, as the widget's own is by
    // its shadow margin.
    const QSizeF size = rowSize();
    const qreal left = row.center().x() - size.width() / 2;
    const qreal top = row.center().y() - size.height() / 2;
    // After the third box the separator and its gap.
    const qreal extra = index >= 3 ? separatorSize.width() + spacing : 0;
    return QRectF(left + index * (boxSize.width() + spacing) + extra, top, boxSize.width(), boxSize.height());
}

QRectF CodeBoxes::separatorRect(const QRectF &row)
{
    const QRectF third = boxRect(row, 2);
    return QRectF(third.right() + spacing, third.center().y() - separatorSize.height() / 2, separatorSize.width(),
                  separatorSize.height());
}

int CodeBoxes::cursorIndex(const Look &look)
{
    // The cursor stands in the first empty box: with two digits entered that is index 2. A full
    // row or one without focus gives -1, which matches no box.
    return look.focused && look.digits.size() < count ? int(look.digits.size()) : -1;
}

void CodeBoxes::paint(QPainter &painter, const QRectF &row, const Look &look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the painter's own opacity, so a fade set by the caller still counts.
    painter.setOpacity(painter.opacity() * look.opacity);
    const int cursor = cursorIndex(look);
    DS::TextStyle digitStyle;
    digitStyle.font = DS::digits(27);
    digitStyle.color = DS::Glass::ink;
    digitStyle.alignment = Qt::AlignCenter;
    for (int i = 0; i < count; ++i) {
        const QRectF box = boxRect(row, i);
        // Without animated values a box is drawn in its final state, 1 when it holds a digit and 0
        // when not. The clamp keeps an animated value outside 0 to 1 away from the opacities and
        // colours below.
        const qreal filled = look.fill ? std::clamp((*look.fill)[std::size_t(i)], 0.0, 1.0) : i < look.digits.size();
        const qreal isCursor = look.cursor ? std::clamp((*look.cursor)[std::size_t(i)], 0.0, 1.0) : i == cursor;
        QPainterPath shape;
        shape.addRoundedRect(box, boxRadius, boxRadius);
        DS::paintShadow(painter, box, boxRadius, DS::Shadow{DS::withOpacity(DS::Glass::shadow, 0.5), 2, QPointF(0, 1)},
                        DS::ShapeFill::opaque);
        painter.fillPath(shape, DS::withOpacity(Qt::white, boxMix(0.7, 0.92, filled)));
        // The border inside the edge.
        const qreal width = boxMix(1, 1.6, isCursor);
        const QColor plain = DS::withOpacity(DS::Glass::ink, boxMix(0.1, 0.16, filled));
        const QColor border = mixColor(plain, DS::withOpacity(DS::thread, 0.75), isCursor);
        // A pen covers half its width on each side of the path, so a border 1.6 wide is moved in
        // by 0.8 to stay within the box. The radius shrinks by as much, which keeps the corners
        // parallel.
        const qreal inset = width / 2;
        QPainterPath edge;
        edge.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), boxRadius - inset, boxRadius - inset);
        painter.strokePath(edge, QPen(border, width));
        // The digit comes and goes growing from 0.6 and fading.
        const QString digit = i < look.digits.size() ? look.digits.at(i) : i < look.shown.size() ? look.shown.at(i) : QString();
        if (filled > 0 && !digit.isEmpty()) {
            painter.save();
            painter.setOpacity(painter.opacity() * filled);
            const qreal scale = boxMix(0.6, 1, filled);
            // Moving to the centre and back makes the digit grow about the middle of its box
            // instead of the painter's origin.
            painter.translate(box.center());
            painter.scale(scale, scale);
            painter.translate(-box.center());
            DS::drawText(painter, box, digit, digitStyle);
            painter.restore();
        }
    }
    const QRectF sep = separatorRect(row);
    QPainterPath capsule;
    capsule.addRoundedRect(sep, sep.height() / 2, sep.height() / 2);
    painter.fillPath(capsule, DS::withOpacity(DS::Glass::ink, 0.2));
    painter.restore();
}

CodeBoxes::CodeBoxes(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("codeBoxes"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAccessibleName(accessibleLabel());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&m_opacity, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    for (auto *motions : {&m_fill, &m_cursor})
        for (AnimatedValue *&value : *motions) {
            // The loop variable refers to the array's own slot, so this fills m_fill and m_cursor.
            // The widget is the parent and deletes the values.
            value = new AnimatedValue(0, this);
            connect(value, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
        }
}

void CodeBoxes::follow()
{
    const int cursorAt = cursorIndex({m_digits, hasFocus()});
    for (int i = 0; i < count; ++i) {
        // m_shown is written only for filled boxes and is not shortened: going from four digits to
        // three leaves the fourth in m_shown[3] while its fill runs down to 0.
        if (i < m_digits.size()) {
            while (m_shown.size() <= i)
                m_shown << QString();
            m_shown[i] = m_digits.at(i);
        }
        m_fill[std::size_t(i)]->animateTo(i < m_digits.size() ? 1 : 0, DS::Motion::tick);
        m_cursor[std::size_t(i)]->animateTo(i == cursorAt ? 1 : 0, DS::Motion::tick);
    }
    // Replacing one digit with another moves no animation, so the repaint is asked for here.
    update();
}

CodeBoxes::Look CodeBoxes::look() const
{
    Look look{m_digits, hasFocus(), m_opacity.value(), std::array<qreal, count>{}, std::array<qreal, count>{}, m_shown};
    for (int i = 0; i < count; ++i) {
        (*look.fill)[std::size_t(i)] = m_fill[std::size_t(i)]->value();
        (*look.cursor)[std::size_t(i)] = m_cursor[std::size_t(i)]->value();
    }
    return look;
}

void CodeBoxes::setWorking(bool working)
{
    if (working == m_working)
        return;
    m_working = working;
    m_opacity.animateTo(working ? workingOpacity : 1.0, DS::Motion::tick);
    // The digits stay on show, dimmed, when work starts. When it ends the row is emptied and takes
    // the focus back, ready for another code.
    if (!working) {
        setDigits({});
        setFocus(Qt::OtherFocusReason);
    }
}

void CodeBoxes::setDigits(QStringList digits)
{
    if (digits == m_digits)
        return;
    m_digits = std::move(digits);
    // The parameter hides the digits() method, hence this->. The event is built after the move so
    // that it carries the new value.
    QAccessibleValueChangeEvent change(this, this->digits());
    QAccessible::updateAccessibility(&change);
    follow();
}

void CodeBoxes::append(const QString &text)
{
    const QStringList typed = numericCharacters(text);
    if (typed.isEmpty())
        return;
    // What does not fit is cut from the end: with one box left, typing "78" keeps the 7. A digit
    // typed into a full row changes nothing and submits the same code again.
    setDigits((m_digits + typed).mid(0, count));
    if (m_digits.size() == count && onSubmit)
        onSubmit(digits());
}

// Runs twice for a key: with act false to ask whether the row wants it, then with act true to
// carry it out. The answer must not depend on act, or a key could be kept from the window's
// shortcuts and then go unused.
bool CodeBoxes::take(QKeyEvent *event, bool act)
{
    // A held key counts once, so holding Backspace removes a single digit.
    if (m_working || event->isAutoRepeat())
        return false;
    switch (event->key()) {
    // The cursor cannot be moved among the digits, so both keys remove the last one. They are
    // taken even when the row is empty.
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (act && !m_digits.isEmpty())
            setDigits(m_digits.mid(0, m_digits.size() - 1));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (act && m_digits.size() == count && onSubmit)
            onSubmit(digits());
        return true;
    case Qt::Key_Escape:
        if (m_digits.isEmpty())
            return false; // the page's own Escape closes it
        if (act)
            setDigits({});
        return true;
    default:
        break;
    }
    if (event->modifiers() & Qt::ControlModifier)
        return false;
    if (numericCharacters(event->text()).isEmpty())
        return false;
    if (act)
        append(event->text());
    return true;
}

bool CodeBoxes::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Paste and the keys the rules take win over the window's shortcuts.
        if (key->matches(QKeySequence::Paste) || take(key, false)) {
            // Accepting makes Qt deliver the key as an ordinary press instead of firing a
            // shortcut; keyPressEvent() then acts on it.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void CodeBoxes::keyPressEvent(QKeyEvent *event)
{
    // A paste works even while a join runs.
    if (event->matches(QKeySequence::Paste)) {
        pasteClipboard();
        event->accept();
        return;
    }
    if (take(event, true))
        event->accept();
    else
        event->ignore();
}

void CodeBoxes::inputMethodEvent(QInputMethodEvent *event)
{
    // Only committed text counts; text still being composed is not shown in the boxes.
    if (!m_working)
        append(event->commitString());
    event->accept();
}

QVariant CodeBoxes::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    case Qt::ImCursorRectangle: {
        // A full row has no next box, so the input method is pointed at the last one.
        const int index = std::min<int>(int(m_digits.size()), count - 1);
        return boxRect(QRectF(rect()), index).toRect();
    }
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void CodeBoxes::pasteClipboard()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    // Text wins over links; the first link is used only when the clipboard has no text or an empty
    // one.
    if (data->hasText() && !data->text().isEmpty())
        paste(data->text());
    else if (data->hasUrls() && !data->urls().isEmpty())
        paste(data->urls().constFirst().toString());
}

void CodeBoxes::paste(const QString &text)
{
    if (text.isEmpty())
        return;
    // An invite is looked for first, and only when someone listens for it. Otherwise the text is
    // tried as a code, which replaces the digits already entered instead of adding to them. Text
    // that is neither leaves the row as it is.
    if (onLink) {
        if (const std::optional<QString> id = InviteLink::inviteIdFromPastedText(text, m_roomMarkers)) {
            onLink(*id);
            return;
        }
    }
    if (const std::optional<QString> code = InviteLink::codeFromPastedText(text)) {
        setDigits(TextLimits::characters(*code));
        if (onSubmit)
            onSubmit(*code);
    }
}

void CodeBoxes::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void CodeBoxes::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The cursor box depends on the focus, so gaining or losing it starts the cursor's animation
    // in or out.
    follow();
}

void CodeBoxes::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    follow();
}

void CodeBoxes::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing takes the focus; later ones leave it where it is.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Once the row is in its window.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

QSize CodeBoxes::sizeHint() const
{
    const QSizeF s = rowSize();
    // The margin on each side leaves room for the shadows, which are painted outside the boxes.
    // Rounding up keeps a fractional width from cutting the row.
    return {int(std::ceil(s.width() + 2 * shadowMargin)), int(std::ceil(s.height() + 2 * shadowMargin))};
}

void CodeBoxes::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), look());
}

} // namespace plinket
