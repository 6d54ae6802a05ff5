/*
 * Paints a photo with its date stamp and caption tape, and runs the in-place caption edit. Two
 * cached images carry the drawing: m_print holds the photo and stamp, and m_composed lays the tape
 * over a copy of it. The setters and hover events empty whichever a change makes stale, and
 * paint() rebuilds it on demand. tapeState() derives what the strip shows, and the strip's size,
 * text, hit test and painting follow from it. Clicks lead to begin(), and Return or lost focus to
 * commit(); both switch the field through setEditing().
 */
#include "widgets/items/PhotoPrint.h"

#include "core/board/BoardSpec.h"
#include "widgets/support/LayerPicture.h"
#include "widgets/items/BoardSeed.h"

#include "design/DesignElevation.h"
#include "design/DesignFonts.h"
#include "design/DesignTape.h"
#include "design/DesignText.h"
#include "design/DesignTokens.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace plinket {

namespace {

constexpr qreal printCorner = 1.5;
constexpr qreal stripShare = 0.78;
constexpr qreal stripPadX = 15;
constexpr qreal stripPadY = 2;
// The least room between the date stamp and a strip that reaches under it.
constexpr qreal stampGap = 3;
constexpr qreal fieldMinWidth = 120;
QString hintWords() { return QCoreApplication::translate("PhotoPrint", "add a caption"); }
QString placeholder() { return QCoreApplication::translate("PhotoPrint", "say something"); }

DS::TextStyle stampStyle()
{
    DS::TextStyle style;
    style.font = DS::dateStamp(15);
    style.color = DS::Photo::dateStamp;
    return style;
}

QFont captionFont()
{
    return DS::display(17, DS::Weight::bold);
}

DS::TextStyle printCaptionStyle(const QColor &color)
{
    DS::TextStyle style;
    style.font = captionFont();
    style.color = color;
    style.maxLines = 1;
    return style;
}

QPainterPath printPath(const QSizeF &size)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), printCorner, printCorner);
    return path;
}

} // namespace

// The first callback reads the media id from m_photo at the moment it is called, so setPhoto() can
// swap the photo and load again without rebuilding m_picture.
PhotoPrint::PhotoPrint(const PhotoPayload &photo, const QUuid &id, bool editable, QGraphicsItem *parent)
    : QGraphicsObject(parent), m_photo(photo), m_id(id), m_editable(editable),
      m_picture(this, [this] { return m_photo.mediaId; }, [this] { invalidate(); })
{
    setAcceptHoverEvents(editable);
    setAcceptedMouseButtons(Qt::LeftButton);
    connect(&m_hint, &AnimatedValue::valueChanged, this, [this] { update(); });
    setEnvironment({});
}

PhotoPrint::~PhotoPrint()
{
    // The field belongs to the proxy, a child item that the base class deletes after this
    // destructor has run. Without this line its last events could still reach a half-destroyed
    // filter.
    if (m_field)
        m_field->removeEventFilter(this);
}

QSizeF PhotoPrint::size() const
{
    return BoardSpec::printSize(m_photo.aspect);
}

void PhotoPrint::setPhoto(const PhotoPayload &photo)
{
    if (photo == m_photo)
        return;
    const bool newPicture = photo.mediaId != m_photo.mediaId;
    // A new caption redraws the tape alone; the print underneath is kept.
    const bool printChanged = newPicture || photo.takenAt != m_photo.takenAt || photo.aspect != m_photo.aspect;
    // Must come before m_photo changes: the scene needs the old bounds, and boundingRect()
    // computes them from the photo's aspect.
    prepareGeometryChange();
    m_photo = photo;
    if (printChanged)
        invalidate();
    else
        invalidateTape();
    if (newPicture)
        m_picture.load();
}

void PhotoPrint::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    setAcceptHoverEvents(editable);
    // With hover events off, the leave event may not come, so the hover ends here. The hint drops
    // to 0 at once instead of fading.
    if (!editable && m_hovering) {
        m_hovering = false;
        m_hint.setValue(0);
    }
    prepareGeometryChange();
    invalidateTape();
}

// m_editingCaption records the owner's last request, while m_editing says whether the field is
// open; a click or a commit changes just the second. An owner that passed true must therefore pass
// false before another true has an effect.
void PhotoPrint::setEditingCaption(bool editing)
{
    if (editing == m_editingCaption)
        return;
    m_editingCaption = editing;
    if (editing && m_field)
        m_field->setText(m_photo.caption);
    setEditing(editing);
}

void PhotoPrint::setEnvironment(const BoardEnvironment &environment)
{
    m_picture.setEnvironment(environment, scene() != nullptr);
}

void PhotoPrint::releasePictures()
{
    m_print = {};
    m_composed = {};
}

void PhotoPrint::invalidate()
{
    m_print = {};
    invalidateTape();
}

void PhotoPrint::invalidateTape()
{
    m_composed = {};
    update();
}

const QImage &PhotoPrint::printImage(qreal pixelScale) const
{
    const QRectF stamp = stampRect();
    // The stamp's place depends on the strip, so a longer caption or an appearing hint can move it
    // although invalidateTape() kept m_print. Comparing rectangles catches this: the print is
    // repainted if the stamp moved and reused if not.
    if (m_print.image.isNull() || m_print.pixelScale != pixelScale || m_print.stamp != stamp) {
        QImage image((size() * pixelScale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(pixelScale);
        image.fill(Qt::transparent);
        QPainter p(&image);
        paintPrint(p);
        p.end();
        m_print = {image, QPointF(), pixelScale, stamp};
    }
    return m_print.image;
}

QString PhotoPrint::stamp(Date takenAt, const QTimeZone &zone, const QLocale &locale)
{
    // Rounds down, before the epoch too: -0.0005 s is -0.5 ms and becomes -1 ms, still 31 December
    // 1969 in UTC, where plain truncation would give 0 and the next day.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(takenAt.seconds * 1000)), zone);
    // The doubled quote stands for one apostrophe: 9 March 2024 reads '24 3 9 in an English
    // locale.
    return locale.toString(local.date(), QStringLiteral("''yy M d"));
}

PhotoPrint::TapeState PhotoPrint::tapeState() const
{
    if (m_editing)
        return TapeState::field;
    if (!m_photo.caption.isEmpty())
        return TapeState::caption;
    // The value keeps the hint present while it fades out after the pointer has left; m_hovering
    // covers the start, when the value is still 0.
    if (m_hovering || m_hint.value() > 0)
        return TapeState::hint;
    return TapeState::none;
}

QString PhotoPrint::draft() const
{
    return m_field ? m_field->text() : QString();
}

// Padding goes on both sides, then the cap applies: on a print 200 wide the strip stops at 156, so
// content of 100 gives 130 and content past 126 is squeezed.
qreal PhotoPrint::stripWidthFor(qreal contentWidth) const
{
    return std::min(contentWidth + 2 * stripPadX, size().width() * stripShare);
}

QRectF PhotoPrint::stripRect() const
{
    qreal content = 0;
    switch (tapeState()) {
    case TapeState::none: return {};
    case TapeState::caption: content = DS::textSize(m_photo.caption, printCaptionStyle(DS::ink)).width(); break;
    case TapeState::hint: content = DS::textSize(hintWords(), printCaptionStyle(DS::inkMuted)).width(); break;
    case TapeState::field:
        content = std::max(fieldMinWidth, DS::textSize(draft(), printCaptionStyle(DS::ink)).width());
        break;
    }
    const qreal height = DS::layoutText(QStringLiteral("Ag"), printCaptionStyle(DS::ink)).lineHeight + 2 * stripPadY;
    const qreal width = stripWidthFor(content);
    // The offset comes from the item's id, not from the caption, so editing does not shift the
    // tape. A unit value of 0.25 puts it at 22.
    const qreal x = 16 + 24 * BoardSeed::unit(m_id, 69);
    return QRectF(x, size().height() - height + 13, width, height);
}

double PhotoPrint::stripTilt() const
{
    // Spreads a unit value of 0 to 1 over -3.5 to 3.5 degrees; 0.5 lies level.
    return (2 * BoardSeed::unit(m_id, 68) - 1) * 3.5;
}

QString PhotoPrint::stripText() const
{
    const QRectF strip = stripRect();
    const qreal room = strip.width() - 2 * stripPadX;
    switch (tapeState()) {
    case TapeState::caption: {
        // The half unit of slack keeps a caption that just fits from being cut by rounding.
        const DS::TextLayout layout = DS::layoutText(m_photo.caption, printCaptionStyle(DS::ink), room + 0.5);
        return layout.lines.value(0);
    }
    case TapeState::hint: return hintWords();
    case TapeState::field: return draft();
    case TapeState::none: return {};
    }
    return {};
}

QRectF PhotoPrint::stampRect() const
{
    if (!m_photo.takenAt)
        return {};
    const QSizeF s = size();
    const QSizeF text = DS::textSize(stamp(*m_photo.takenAt, m_picture.environment().timeZone, m_picture.environment().locale), stampStyle());
    QRectF box(QPointF(s.width() - 13 - text.width(), s.height() - 11 - text.height()), text);
    // A long strip reaches under the stamp's corner: the stamp then sits just above the tape, so
    // the caption keeps its length and the date stays readable.
    const QPainterPath strip = stripShape();
    if (!strip.isEmpty()) {
        QPainterPath band;
        // The band covers the stamp's columns from 3 to its left out to the print's right edge,
        // and runs 40 past the bottom to take in the overhanging tape.
        band.addRect(QRectF(box.left() - stampGap, 0, s.width() - box.left() + stampGap, s.height() + 40));
        // Cutting the tilted outline to the band gives the tape's highest point near the stamp,
        // not its highest overall. With the stamp ending at 139 and that point at 135, the stamp's
        // bottom moves up to 132.
        const QRectF under = strip.intersected(band).boundingRect();
        if (!under.isEmpty() && under.top() < box.bottom() + stampGap)
            box.moveBottom(under.top() - stampGap);
    }
    return box;
}

QPainterPath PhotoPrint::stripShape() const
{
    const QRectF strip = stripRect();
    if (strip.isEmpty())
        return {};
    // Calls on a QTransform act on points in reverse: the centre goes to the origin, the turn is
    // made, and the centre goes back. paint() and setEditing() must turn about the same centre, or
    // clicks and the field would miss the drawn tape.
    QTransform turn;
    turn.translate(strip.center().x(), strip.center().y());
    turn.rotate(stripTilt());
    turn.translate(-strip.center().x(), -strip.center().y());
    QPainterPath path;
    path.addRect(strip);
    return turn.map(path);
}

void PhotoPrint::paintPrint(QPainter &painter) const
{
    const QSizeF s = size();
    const QRectF rect(QPointF(0, 0), s);
    const QPainterPath shape = printPath(s);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(shape);
    const std::optional<QImage> image = m_picture.image();
    if (image && !image->isNull()) {
        // Aspect fill: the overhang is cut by the clip.
        const QSizeF native = QSizeF(image->size()) / image->devicePixelRatio();
        // The larger ratio fills both sides: a 400 by 200 picture on a 200 by 150 print gets 0.75
        // rather than 0.5, is drawn 300 by 150 and starts at x -50.
        const qreal k = std::max(s.width() / native.width(), s.height() / native.height());
        const QSizeF drawn = native * k;
        painter.drawImage(QRectF(QPointF((s.width() - drawn.width()) / 2, (s.height() - drawn.height()) / 2), drawn), *image);
    } else {
        QLinearGradient grey(rect.topLeft(), rect.bottomLeft());
        grey.setColorAt(0, DS::hex(0xD8D2CA));
        grey.setColorAt(1, DS::hex(0xC9C2B9));
        painter.fillRect(rect, grey);
    }
    QLinearGradient gloss(rect.topLeft(), rect.bottomRight());
    gloss.setColorAt(0, Qt::transparent);
    gloss.setColorAt(0.34, Qt::transparent);
    gloss.setColorAt(0.46, DS::white(0.13));
    gloss.setColorAt(0.54, DS::white(0.04));
    gloss.setColorAt(0.64, Qt::transparent);
    gloss.setColorAt(1, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.fillRect(rect, gloss);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The light edge lies inside the outline.
    painter.setPen(QPen(DS::white(0.55), 1.1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.55, 0.55, -0.55, -0.55), printCorner, printCorner);
    painter.setClipping(false);
    painter.setPen(QPen(DS::black(0.14), 0.5));
    painter.drawPath(shape);

    if (m_photo.takenAt) {
        const QString words = stamp(*m_photo.takenAt, m_picture.environment().timeZone, m_picture.environment().locale);
        const DS::TextStyle style = stampStyle();
        const QRectF box = stampRect();
        const QSizeF text = box.size();
        // The glow: the stamp's own shape blurred in its colour.
        const qreal pixelScale = DS::pixelScale(painter);
        QImage glyphs((box.size() * pixelScale).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
        glyphs.setDevicePixelRatio(pixelScale);
        glyphs.fill(Qt::transparent);
        {
            QPainter g(&glyphs);
            DS::drawText(g, QRectF(QPointF(0, 0), text), words, style);
        }
        const QImage glow = LayerPictureEffect::shadowOf(glyphs, DS::withOpacity(DS::Photo::dateStamp, 0.75), 1.6);
        // The blurred image is larger than the glyphs and carries its margin under the text key
        // "pad"; shifting by it lines the two up. A missing key would read as 0.
        const qreal pad = glow.text(QStringLiteral("pad")).toDouble();
        painter.setOpacity(painter.opacity() * 0.88);
        painter.drawImage(box.topLeft() - QPointF(pad, pad), glow);
        painter.drawImage(box.topLeft(), glyphs);
    }
    painter.restore();
}

QRectF PhotoPrint::boundingRect() const
{
    QRectF bounds(QPointF(0, 0), size());
    // The tape may show on any editable print (the hint), and a caption's always; the strip's
    // shadow reaches a little past it.
    const qreal height = DS::layoutText(QStringLiteral("Ag"), printCaptionStyle(DS::ink)).lineHeight + 2 * stripPadY;
    // Uses the widest strip allowed instead of the current one, so hovering and typing leave the
    // bounds unchanged.
    const qreal width = size().width() * stripShare;
    const QRectF strip(16, size().height() - height + 13, width + 24, height);
    const qreal reach = 12;
    // A strip tilted by 3.5 degrees lifts its ends by about 0.03 of its width, which 0.07 covers
    // with room to spare: for 156 that is 4.8 against 10.9.
    return bounds | strip.adjusted(-reach, -reach - width * 0.07, reach, reach + width * 0.07);
}

QPainterPath PhotoPrint::shape() const
{
    QPainterPath path = printPath(size());
    // Taking in the tape keeps the pointer inside the item over the part that overhangs the print.
    // Without a visible strip stripShape() is empty and adds nothing.
    if (m_editable || !m_photo.caption.isEmpty())
        path = path.united(stripShape());
    return path;
}

void PhotoPrint::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const qreal pixelScale = DS::pixelScale(*painter);
    const auto draw = [this, pixelScale](QPainter &p) {
        p.drawImage(QPointF(0, 0), printImage(pixelScale));
        const TapeState state = tapeState();
        if (state == TapeState::none)
            return;
        const QRectF strip = stripRect();
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(strip.center());
        p.rotate(stripTilt());
        p.translate(-strip.width() / 2, -strip.height() / 2);
        if (state == TapeState::hint)
            p.setOpacity(p.opacity() * 0.75 * m_hint.value());
        Tape tape;
        tape.style = QStringLiteral("masking");
        tape.seed = quint64(BoardSeed::unit(m_id, 67) * 100000);
        tape.length = strip.width();
        p.save();
        // The tape is drawn at its fixed height and scaled to the strip's; the inner save and
        // restore keep this squeeze off the text.
        p.scale(1, strip.height() / Tape::height);
        TapeDrawing::paint(p, tape, QPointF(strip.width() / 2, Tape::height / 2));
        p.restore();
        const QRectF content(stripPadX, stripPadY, strip.width() - 2 * stripPadX, strip.height() - 2 * stripPadY);
        if (state == TapeState::caption)
            DS::drawText(p, content, stripText(), printCaptionStyle(DS::ink));
        else if (state == TapeState::hint)
            DS::drawText(p, content, hintWords(), printCaptionStyle(DS::withOpacity(DS::inkMuted, 0.6)));
        else // the field draws its text; the underline is ours
            p.fillRect(QRectF(content.left(), content.bottom() + 2 - 1, content.width(), 1),
                       DS::withOpacity(DS::thread, 0.45));
        p.restore();
    };
    // Still looks are composed once per pixel scale; the hint's fade and the field draw afresh.
    if (m_hint.isMoving() || m_editing) {
        draw(*painter);
        return;
    }
    if (m_composed.image.isNull() || m_composed.pixelScale != pixelScale) {
        const QRectF bounds = boundingRect();
        QImage image((bounds.size() * pixelScale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(pixelScale);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.translate(-bounds.topLeft());
        draw(p);
        p.end();
        m_composed = {image, bounds.topLeft(), pixelScale, {}};
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(m_composed.origin, m_composed.image);
    painter->restore();
}

QVariant PhotoPrint::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemSceneHasChanged && scene())
        m_picture.load();
    return QGraphicsObject::itemChange(change, value);
}

bool PhotoPrint::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::FocusOut && m_editing)
        commit(); // a click elsewhere commits, like Return
    return QGraphicsObject::eventFilter(watched, event);
}

void PhotoPrint::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    if (!m_editable)
        return;
    m_hovering = true;
    m_hint.animateTo(1, DS::Motion::hover);
    invalidateTape();
}

void PhotoPrint::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    if (!m_hovering)
        return;
    m_hovering = false;
    m_hint.animateTo(0, DS::Motion::hover);
    invalidateTape();
}

void PhotoPrint::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Only the tape of an editable print takes clicks; the rest of the print belongs to its layer.
    const TapeState state = tapeState();
    // Accepting the press is what brings the release to mouseReleaseEvent(); an ignored one passes
    // to the item below. An open field is left out because its proxy takes its own clicks.
    if (!m_editable || (state != TapeState::caption && state != TapeState::hint)
        || !stripShape().contains(event->pos())) {
        event->ignore();
        return;
    }
    event->accept();
}

void PhotoPrint::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // Checked again at the release, so dragging off the tape before letting go opens nothing.
    if (tapeState() == TapeState::hint && stripShape().contains(event->pos()))
        begin(); // a single click opens an empty caption
}

void PhotoPrint::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_editable && tapeState() == TapeState::caption && stripShape().contains(event->pos())) {
        event->accept();
        begin();
        return;
    }
    event->ignore();
}

void PhotoPrint::begin()
{
    if (!m_editable)
        return;
    setEditing(true);
    if (m_field)
        m_field->setText(m_photo.caption);
    if (m_onBegin)
        m_onBegin();
}

void PhotoPrint::commit()
{
    const QString text = m_field ? m_field->text() : QString();
    // The print does not store the text: the new caption appears once the owner passes it back
    // through setPhoto(). The callback runs while m_editing is still true, and if it closes the
    // edit itself, the setEditing() below returns early.
    if (m_onCommit)
        m_onCommit(text);
    setEditing(false);
}

void PhotoPrint::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    // Editing ends before the field hides, so the focus it loses then commits nothing.
    m_editing = editing;
    if (editing) {
        // Built on the first edit, then hidden and reused. The proxy is a child item and owns the
        // field.
        if (!m_proxy) {
            m_field = new QLineEdit;
            m_field->setPlaceholderText(placeholder());
            m_field->setFrame(false);
            m_field->setFont(captionFont());
            m_field->setAttribute(Qt::WA_TranslucentBackground);
            QPalette palette = m_field->palette();
            palette.setColor(QPalette::Text, DS::ink);
            palette.setColor(QPalette::Base, Qt::transparent);
            m_field->setPalette(palette);
            m_field->installEventFilter(this);
            connect(m_field, &QLineEdit::returnPressed, this, [this] {
                if (m_editing)
                    commit();
            });
            connect(m_field, &QLineEdit::textEdited, this, [this] {
                prepareGeometryChange();
                update();
            });
            m_proxy = new QGraphicsProxyWidget(this);
            m_proxy->setWidget(m_field);
            m_proxy->setZValue(1);
        }
        // The text must be set before stripRect(), which measures the draft once m_editing is
        // true.
        m_field->setText(m_photo.caption);
        const QRectF strip = stripRect();
        const QRectF content(stripPadX, stripPadY, strip.width() - 2 * stripPadX, strip.height() - 2 * stripPadY);
        m_proxy->resize(content.size());
        QTransform turn;
        turn.translate(strip.width() / 2, strip.height() / 2);
        turn.rotate(stripTilt());
        turn.translate(-strip.width() / 2, -strip.height() / 2);
        // The left factor acts first: the field moves in by the padding, then turns about the
        // strip's centre as the drawn tape does; setPos() adds the strip's corner.
        m_proxy->setTransform(QTransform::fromTranslate(content.left(), content.top()) * turn);
        m_proxy->setPos(strip.topLeft());
        m_proxy->show();
        m_proxy->setFocus();
        m_field->setFocus();
    } else if (m_proxy) {
        m_proxy->hide();
    }
    invalidateTape();
}

} // namespace plinket
