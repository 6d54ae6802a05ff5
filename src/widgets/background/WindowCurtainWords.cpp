#include "widgets/background/WindowCurtainWords.h"

#include "design/DesignFonts.h"
#include "design/DesignMotion.h"
#include "design/DesignText.h"
#include "design/DesignTokens.h"
#include "design/Glass.h"
#include "widgets/support/PaintedArea.h"

#include <QCursor>
#include <QPainter>

#include <cmath>

namespace plinket {

namespace {

using Case = WindowCaption::State::Case;

} // namespace

DS::TextStyle WindowCurtainWords::wordsStyle(qreal unit)
{
    DS::TextStyle s;
    s.font = DS::display(30 * unit, DS::Weight::bold);
    s.color = DS::Window::curtainInk;
    s.maxLines = 0;
    s.alignment = Qt::AlignHCenter | Qt::AlignTop;
    return s;
}

DS::TextStyle WindowCurtainWords::noteStyle(qreal unit)
{
    DS::TextStyle s;
    s.font = DS::body(12.75 * unit, DS::Weight::regular);
    QColor c = DS::Window::curtainInk;
    c.setAlphaF(0.85f);
    s.color = c;
    s.maxLines = 0;
    s.alignment = Qt::AlignHCenter | Qt::AlignTop;
    return s;
}

namespace {

DS::TextStyle buttonStyle(CurtainButton::Kind kind, qreal unit)
{
    DS::TextStyle s;
    if (kind == CurtainButton::Kind::accent) {
        s.font = DS::display(18.75 * unit, DS::Weight::bold);
        s.color = Qt::white;
    } else {
        s.font = DS::body(15 * unit, DS::Weight::semibold);
        s.color = DS::Glass::ink;
    }
    s.alignment = Qt::AlignCenter;
    return s;
}

QSizeF wordsPadding(CurtainButton::Kind kind, qreal unit)
{
    return kind == CurtainButton::Kind::accent ? QSizeF(22 * unit, 10 * unit) : QSizeF(18 * unit, 9 * unit);
}

} // namespace

QString WindowCurtainWords::words(const WindowCaption::State &state, bool isMine, const QString &name,
                                  const QString &possessive)
{
    switch (state.kind) {
    case Case::here:
    case Case::quiet:
        return {};
    case Case::closed:
        return isMine ? tr("your side of the window") : tr("%1 side").arg(possessive);
    case Case::asking:
        return tr("opening…");
    case Case::denied:
        return tr("the system is saying no");
    case Case::waiting:
        return tr("waiting for %1\nto open theirs").arg(name);
    case Case::notConnected:
        return tr("nobody's here yet");
    }
    return {};
}

WindowCurtainWords::Button WindowCurtainWords::button(const WindowCaption::State &state, bool isMine, bool isEditable)
{
    if (!isMine || !isEditable)
        return Button::none;
    if (state.kind == Case::closed)
        return Button::connect;
    if (state.kind == Case::denied)
        return Button::openSettings;
    return Button::none;
}

WindowCurtainWords::Layout WindowCurtainWords::layout(const WindowCurtainWordsInputs &in, QSizeF size)
{
    const qreal u = in.unit;
    const QRectF inner = QRectF(QPointF(0, 0), size).adjusted(32 * u, 32 * u, -32 * u, -32 * u);
    const qreal width = std::max<qreal>(0, inner.width());
    const QString text = words(in.state, in.isMine, in.name, in.possessive);
    const Button which = button(in.state, in.isMine, in.isEditable);
    const qreal spacing = 14 * u;

    // Each block at the width where it wraps tidily: no last word alone, no line led by a dash.
    const auto sized = [width](const QString &t, const DS::TextStyle &style) {
        return DS::textSize(t, style, DS::tidyWrapWidth(t, style, width));
    };
    QList<QSizeF> parts;
    QSizeF wordsSize = text.isEmpty() ? QSizeF() : sized(text, wordsStyle(u));
    parts << wordsSize;
    QSizeF buttonSize, noteSize;
    if (which == Button::connect) {
        buttonSize = CurtainButton::capsuleSize(CurtainButton::Kind::accent, connectLabel(), u);
        noteSize = sized(connectNote(), noteStyle(u));
        parts << buttonSize << noteSize;
    } else if (which == Button::openSettings) {
        buttonSize = CurtainButton::capsuleSize(CurtainButton::Kind::regular, settingsLabel(), u);
        if (in.settingsUnavailable)
            noteSize = sized(settingsNote(), noteStyle(u));
        parts << buttonSize << noteSize;
    }
    qreal total = 0;
    int shown = 0;
    for (const QSizeF &s : parts)
        if (!s.isEmpty()) {
            total += s.height();
            ++shown;
        }
    total += spacing * std::max(0, shown - 1);
    qreal y = inner.center().y() - total / 2;
    const auto place = [&](QSizeF s) {
        if (s.isEmpty())
            return QRectF();
        const QRectF r(inner.center().x() - s.width() / 2, y, s.width(), s.height());
        y += s.height() + spacing;
        return r;
    };
    Layout l;
    l.words = place(wordsSize);
    l.button = place(buttonSize);
    l.note = place(noteSize);
    return l;
}

WindowCurtainWords::WindowCurtainWords(QGraphicsItem *parent) : QGraphicsObject(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

WindowCurtainWords::~WindowCurtainWords() = default;

void WindowCurtainWords::setInputs(WindowCurtainWordsInputs inputs, QSizeF size)
{
    if (size != m_size)
        prepareGeometryChange();
    m_inputs = std::move(inputs);
    m_size = size;
    const Button which = button(m_inputs.state, m_inputs.isMine, m_inputs.isEditable);
    const Layout l = layout(m_inputs, m_size);
    const CurtainButton::Kind kind = which == Button::connect ? CurtainButton::Kind::accent : CurtainButton::Kind::regular;
    // The same button stays (with its hover) while only the state's other details change.
    if (m_button && which != Button::none && m_button->kind() == kind && m_button->unit() == m_inputs.unit) {
        m_button->setPos(l.button.topLeft());
        update();
        return;
    }
    delete m_button;
    m_button = nullptr;
    if (which == Button::connect)
        m_button = new CurtainButton(CurtainButton::Kind::accent, connectLabel(), m_inputs.unit,
                                     [this] { if (m_inputs.onConnect) m_inputs.onConnect(); }, this);
    else if (which == Button::openSettings)
        m_button = new CurtainButton(CurtainButton::Kind::regular, settingsLabel(), m_inputs.unit,
                                     [this] { if (m_inputs.onOpenPrivacy) m_inputs.onOpenPrivacy(); }, this);
    if (m_button)
        m_button->setPos(l.button.topLeft());
    update();
}

QRectF WindowCurtainWords::boundingRect() const
{
    return QRectF(QPointF(0, 0), m_size);
}

void WindowCurtainWords::paintWords(QPainter &painter, const WindowCurtainWordsInputs &inputs, QSizeF size)
{
    const Layout l = layout(inputs, size);
    const qreal u = inputs.unit;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!l.words.isEmpty())
        DS::drawText(painter, l.words, words(inputs.state, inputs.isMine, inputs.name, inputs.possessive), wordsStyle(u));
    if (!l.note.isEmpty()) {
        const bool connect = button(inputs.state, inputs.isMine, inputs.isEditable) == Button::connect;
        DS::drawText(painter, l.note, connect ? connectNote() : settingsNote(), noteStyle(u));
    }
    painter.restore();
}

void WindowCurtainWords::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const Layout l = layout(m_inputs, m_size);
    // The linen moving under the words repaints small parts of the pane, mostly away from them.
    const QRectF area = l.words | l.note;
    if (area.isEmpty() || !isPainted(*painter, area))
        return;
    // Words this size are filled as outlines, not copied from the glyph cache: drawn once into a
    // picture that falls on the same pixels, then copied at every breath of the linen. Text is
    // placed by the painter's own coordinates (a baseline is rounded there, at the device's ratio),
    // so the picture starts at whole logical pixels that are also whole device pixels.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    int step = 0;
    for (int k = 1; k <= 8 && step == 0; ++k)
        if (std::abs(k * ratio - std::round(k * ratio)) < 1e-9)
            step = k;
    const QTransform world = painter->worldTransform();
    if (step == 0 || world.type() > QTransform::TxScale) {
        paintWords(*painter, m_inputs, m_size);
        return;
    }
    // Glyphs reach past their boxes (the display face's swashes and descenders).
    const qreal overhang = 16 * m_inputs.unit;
    const QRectF reach = world.mapRect(area.adjusted(-overhang, -overhang, overhang, overhang));
    const auto down = [step](qreal v) { return int(std::floor(v / step)) * step; };
    const auto up = [step](qreal v) { return int(std::ceil(v / step)) * step; };
    const QRect logical(QPoint(down(reach.left()), down(reach.top())), QPoint(up(reach.right()), up(reach.bottom())));
    const WordsPicture::Key key{m_inputs.state,
                                m_inputs.isMine,
                                m_inputs.isEditable,
                                m_inputs.settingsUnavailable,
                                m_inputs.name,
                                m_inputs.possessive,
                                m_inputs.unit,
                                l.words,
                                l.note,
                                world * QTransform::fromTranslate(-logical.left(), -logical.top()),
                                ratio};
    if (!(m_picture.key == key) || m_picture.image.isNull()) {
        const QSize pixels(qRound((logical.right() - logical.left()) * ratio),
                           qRound((logical.bottom() - logical.top()) * ratio));
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            paintWords(*painter, m_inputs, m_size);
            return;
        }
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setWorldTransform(key.toPicture);
        paintWords(p, m_inputs, m_size);
        p.end();
        m_picture = {key, std::move(image)};
    }
    painter->save();
    // At the device's ratio and on whole device pixels: the raster engine copies it unfiltered
    // (asked for smooth transforms, it would take its generic path even so).
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->setWorldTransform(QTransform());
    painter->drawImage(QPointF(logical.topLeft()), m_picture.image);
    painter->restore();
}

CurtainButton::CurtainButton(Kind kind, QString label, qreal unit, std::function<void()> action, QGraphicsItem *parent)
    : ButtonItem(parent), m_kind(kind), m_label(std::move(label)), m_unit(unit), m_action(std::move(action))
{
    setTransformOriginPoint(capsule().center());
    connect(&m_scale, &AnimatedValue::valueChanged, this, [this](qreal s) { setScale(s); });
}

QSizeF CurtainButton::capsuleSize(Kind kind, const QString &label, qreal unit)
{
    const QSizeF text = DS::textSize(label, buttonStyle(kind, unit));
    const QSizeF pad = wordsPadding(kind, unit);
    return QSizeF(text.width() + 2 * pad.width(), text.height() + 2 * pad.height());
}

void CurtainButton::hoverChanged(bool hovering)
{
    // The hand only while the pointer is on the button itself: a view shows the cursor of any item
    // under the pointer, even one an item lies over, and only the topmost item hears the hover.
    if (hovering)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // Only the accent button answers the pointer with a swell.
    if (m_kind == Kind::accent)
        m_scale.animateTo(hovering ? 1.04 : 1.0, DS::Motion::hover);
}

void CurtainButton::trigger()
{
    if (m_action)
        m_action();
}

QPainterPath CurtainButton::shape() const
{
    // The capsule takes the pointer; its shadow is the board's.
    return DS::glassCapsule(capsule());
}

QRectF CurtainButton::boundingRect() const
{
    const qreal reach = DS::Glass::shadowReach;
    return capsule().adjusted(-reach, -reach, reach, reach);
}

void CurtainButton::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF r = capsule();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const GlassRole role = m_kind == Kind::accent ? GlassRole::prominent(DS::thread) : GlassRole::regular();
    // With the glass's soft shadow, as every glass button: cream glass on a cream curtain is
    // otherwise all but invisible.
    DS::paintGlass(*painter, DS::glassCapsule(r), role);
    DS::drawText(*painter, r, m_label, buttonStyle(m_kind, m_unit));
    painter->restore();
}

} // namespace plinket
