// The choice's drawing: where everything sits, the previews as pictures made once per state, and a
// frame painted from a Look.

#include "app/compose/pictures/PictureChoice.h"

#include "core/board/BoardSpec.h"
#include "design/DesignElevation.h"
#include "design/DesignFonts.h"
#include "design/DesignTape.h"
#include "design/DesignText.h"
#include "design/Glass.h"
#include "widgets/items/PhotoPrint.h"
#include "widgets/items/StickerView.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/LayerPicture.h"
#include "widgets/support/Spinner.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace plinket {

namespace {

// Measures, prepares and paints the choice. look() gathers the widget's state into a plain Look:
// it takes the geometry from the layout, makes a preview picture when none fits the asked pixel
// ratio, and copies the animated values. paint() is static and draws from that Look alone, so a
// change in state shows only once a new Look is taken. The same text styles serve layout() for
// measuring and paint() for drawing, so a style changed here moves both together. Both previews
// pass through atRest(), which stores where their centre lies in the image's text, and
// drawCentred() reads it back.
DS::TextStyle titleStyle()
{
    DS::TextStyle s;
    s.font = DS::display(25, DS::Weight::bold);
    s.color = DS::Glass::ink;
    s.alignment = Qt::AlignHCenter | Qt::AlignTop;
    return s;
}

// `enabled` changes the colour alone. layout() relies on that: it measures with true, and the room
// it finds also fits a disabled label.
DS::TextStyle labelStyle(bool enabled)
{
    DS::TextStyle s;
    s.font = DS::display(19, DS::Weight::bold);
    s.color = enabled ? DS::Glass::ink : DS::Glass::inkMuted;
    s.alignment = Qt::AlignHCenter | Qt::AlignTop;
    return s;
}

DS::TextStyle detailStyle()
{
    DS::TextStyle s;
    s.font = DS::body(12);
    s.color = DS::Glass::inkMuted;
    s.alignment = Qt::AlignHCenter | Qt::AlignTop;
    return s;
}

DS::TextStyle nothingStyle()
{
    DS::TextStyle s;
    s.font = DS::display(16, DS::Weight::bold);
    s.color = DS::Glass::inkMuted;
    // The words hold a line break of their own, so this style sets its line limit where the others
    // keep the default.
    s.maxLines = 0;
    s.alignment = Qt::AlignHCenter | Qt::AlignTop;
    return s;
}

QPainterPath rounded(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The content (drawn centred on its own base rectangle by `draw`, in board points, then scaled by
// `k`) with the shadows of a board item at rest in its own shape, as one picture centred on (0, 0).
QImage atRest(QSizeF base, qreal k, QRectF reach, qreal dpr, const std::function<void(QPainter &)> &draw)
{
    // The content's own picture: the base rectangle and whatever is drawn past it (a tape).
    const QRectF content(QPointF(reach.left() * k, reach.top() * k), reach.size() * k);
    // Sized in device pixels, with the ratio set below so that drawing stays in logical points:
    // content 100 points wide at a ratio of 2 takes 200 pixels. A tiny content still gets one
    // pixel, so the painter has a real image to work on.
    QImage picture((content.size() * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        // This painter lives in a block of its own, so it has finished with the picture before
        // shadowOf() reads it below.
        QPainter p(&picture);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // `content` is already scaled by `k`, so the shift comes before the scale. After both,
        // `draw` works in board points with the base's top-left corner at (0, 0), and negative
        // coordinates reach the tape's room.
        p.translate(-content.topLeft());
        p.scale(k, k);
        draw(p);
    }
    // The elevation is the item's, so it scales with it.
    const DS::ElevationStyle elevation = DS::boardElevation(false, false, false);
    // Room for the shadow that reaches furthest: three blur radii, its vertical offset and two
    // points to spare. The same pad goes on all four sides.
    qreal pad = 0;
    for (const DS::Shadow &s : {elevation.contact, elevation.state})
        pad = std::max(pad, 3 * s.radius * k + std::abs(s.offset.y()) * k + 2);
    // Moves the origin to the centre of the base, not of the content, so a tape on top doesn't
    // push the print off centre. With a 100 × 100 base, k = 1, a reach of 20 above it and a pad of
    // 10, `whole` is 120 × 140 with its top-left corner at (-60, -80).
    const QRectF whole = content.adjusted(-pad, -pad, pad, pad).translated(-base.width() * k / 2, -base.height() * k / 2);
    QImage out((whole.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(-whole.topLeft());
    const QPointF at = content.topLeft() - QPointF(base.width() * k / 2, base.height() * k / 2);
    // The shadows go down first, so the picture drawn after the loop covers them.
    for (const DS::Shadow &s : {elevation.contact, elevation.state}) {
        if (s.color.alpha() == 0)
            continue;
        const QImage shadow = LayerPictureEffect::shadowOf(picture, s.color, s.radius * k);
        if (shadow.isNull())
            continue;
        // The shadow image is larger than the picture by a margin it carries in its text. Taking
        // that margin off the position puts the shadow's shape under the picture's before the
        // offset moves it.
        const qreal shadowPad = shadow.text(QStringLiteral("pad")).toDouble();
        const QSizeF size = QSizeF(shadow.size()) / shadow.devicePixelRatio();
        p.drawImage(QRectF(at + s.offset * k - QPointF(shadowPad, shadowPad), size), shadow);
    }
    p.drawImage(QRectF(at + elevation.offset() * k, content.size()), picture);
    p.end();
    // Where the centre lies, for the painter.
    out.setText(QStringLiteral("left"), QString::number(whole.left()));
    out.setText(QStringLiteral("top"), QString::number(whole.top()));
    return out;
}

// Draws a preview made by atRest centred on `centre`.
void drawCentred(QPainter &painter, const QImage &preview, QPointF centre)
{
    // The corner atRest() wrote, relative to the centre. An image without these texts reads as 0,
    // 0 and would hang from `centre` by its top-left corner.
    const QPointF topLeft(preview.text(QStringLiteral("left")).toDouble(), preview.text(QStringLiteral("top")).toDouble());
    painter.drawImage(QRectF(centre + topLeft, QSizeF(preview.size()) / preview.devicePixelRatio()), preview);
}

} // namespace

QSizeF PictureChoice::shownSize(QSizeF boardSize)
{
    if (boardSize.width() <= 0 || boardSize.height() <= 0)
        return {};
    const qreal k = std::min(previewSide / boardSize.width(), previewSide / boardSize.height());
    return boardSize * k;
}

QImage PictureChoice::printPreview(BoardImageStore &images, const QUuid &key, double aspect, qreal dpr)
{
    const QSizeF size = BoardSpec::printSize(aspect);
    // shownSize() keeps the proportions, so the widths alone give the scale for both directions.
    const qreal k = shownSize(size).width() / size.width();
    PhotoPayload photo;
    photo.mediaId = key;
    photo.aspect = aspect;
    // Not on a scene: it only reads the store, never asks it to load.
    PhotoPrint print(photo, key, false);
    BoardEnvironment environment;
    environment.boardImages = &images;
    environment.scale = k;
    print.setEnvironment(environment);
    const Tape tape{tapeStyle, tapeAngle, tapeSeed, tapeLength};
    // Room for the tape above the print's top edge, turned as it is.
    const qreal reachUp = Tape::height / 2 + tapeLength / 2 * std::sin(std::abs(tapeAngle) * M_PI / 180) + 4;
    // Room at the sides is needed only when the tape is wider than the print. Half the tape plus 4
    // is 41, so a print at least 82 wide gets none, and one 60 wide gets 11 on each side.
    const qreal reachSide = std::max<qreal>(0, tapeLength / 2 + 4 - size.width() / 2);
    const QRectF reach(-reachSide, -reachUp, size.width() + 2 * reachSide, size.height() + reachUp);
    return atRest(size, k, reach, dpr, [&](QPainter &p) {
        print.paintPrint(p);
        TapeDrawing::paint(p, tape, QPointF(size.width() / 2, 0));
    });
}

QImage PictureChoice::stickerPreview(const QImage &sticker, double aspect, qreal dpr)
{
    const QSizeF size = BoardSpec::stickerSize(aspect);
    const qreal k = shownSize(size).width() / size.width();
    return atRest(size, k, QRectF(QPointF(0, 0), size), dpr,
                  [&](QPainter &p) { StickerView::paint(p, size, std::optional<QImage>(sticker)); });
}

// Sizes are worked out from the inside out, from texts to option to row to card; then the card is
// centred in the window and its parts are placed from the top down. Nothing here depends on the
// state of the choice, so hovering or a finished cut moves nothing.
PictureChoice::Layout PictureChoice::layout(QSizeF size, QSizeF buttonSize)
{
    Layout l;
    const QSizeF titleSize = DS::textSize(title(), titleStyle());
    const qreal labelHeight = DS::textSize(printLabel(), labelStyle(true)).height();
    const qreal detailHeight = DS::textSize(printDetail(), detailStyle()).height();
    // Every detail fits the option's width, so the cards keep their size as the cut goes on.
    qreal inner = previewFrame;
    for (const QString &text : {printDetail(), stickerCuttingDetail(), stickerReadyDetail(), stickerNothingDetail()})
        inner = std::max(inner, DS::textSize(text, detailStyle()).width());
    for (const QString &text : {printLabel(), stickerLabel()})
        inner = std::max(inner, DS::textSize(text, labelStyle(true)).width());
    // With texts no wider than the 210 frame, an option is 210 + 2 × 12 = 234 wide and the row 2 ×
    // 234 + 26 = 494. The card then takes at least 494 + 2 × 34 = 562.
    const QSizeF option(inner + 2 * optionPadding,
                        2 * optionPadding + previewFrame + optionSpacing + labelHeight + labelSpacing + detailHeight);
    const qreal rowWidth = 2 * option.width() + optionsSpacing;
    const qreal innerWidth = std::max({titleSize.width(), rowWidth, buttonSize.width()});
    const qreal innerHeight = titleSize.height() + cardSpacing + option.height() + cardSpacing + buttonSize.height();
    const QSizeF card(innerWidth + 2 * cardPadding.width(), innerHeight + 2 * cardPadding.height());
    l.card = QRectF(QPointF((size.width() - card.width()) / 2, (size.height() - card.height()) / 2), card);
    const qreal left = l.card.left() + cardPadding.width();
    qreal y = l.card.top() + cardPadding.height();
    l.title = QRectF(left, y, innerWidth, titleSize.height());
    y += titleSize.height() + cardSpacing;
    const qreal rowLeft = left + (innerWidth - rowWidth) / 2;
    for (int i = 0; i < 2; ++i) {
        const QRectF o(QPointF(rowLeft + i * (option.width() + optionsSpacing), y), option);
        l.options[i] = o;
        const qreal inside = o.left() + optionPadding;
        // Centred on the option and not set at its left padding, because a long text can make the
        // option wider than the frame.
        l.previews[i] = QRectF(o.center().x() - previewFrame / 2, o.top() + optionPadding, previewFrame, previewFrame);
        const qreal labelTop = l.previews[i].bottom() + optionSpacing;
        l.labels[i] = QRectF(inside, labelTop, inner, labelHeight);
        l.details[i] = QRectF(inside, labelTop + labelHeight + labelSpacing, inner, detailHeight);
    }
    y += option.height() + cardSpacing;
    l.button = QRectF(QPointF(left + (innerWidth - buttonSize.width()) / 2, y), buttonSize);
    return l;
}

PictureChoice::Look PictureChoice::look(qreal dpr, bool wholeButton) const
{
    Look l;
    l.size = size();
    l.layout = currentLayout();
    // Held to 0 … 1, since paint() uses it directly as an opacity. The hot and entered values go
    // through as they are, and paint() limits them itself.
    l.shown = std::clamp(m_shown->value(), 0.0, 1.0);
    l.spinnerStep = m_spinnerStep;
    if (dpr <= 0)
        dpr = devicePixelRatioF();

    OptionLook &print = l.options[0];
    print.enabled = isOptionEnabled(Option::print);
    print.hot = m_hot[0]->value();
    print.detail = detail(Option::print);
    // The picture is kept between frames and made again only for another pixel ratio. Once the
    // keys are forgotten the store can no longer supply it, so the last one made stays on show
    // while the choice fades out.
    if (m_printAspect && m_images && !m_forgotten) {
        if (m_printPicture.isNull() || m_printPicture.devicePixelRatio() != dpr)
            m_printPicture = printPreview(*m_images, m_printPreview, *m_printAspect, dpr);
    }
    print.preview = m_printPicture;
    print.spinner = !m_printAspect;

    OptionLook &sticker = l.options[1];
    sticker.enabled = isOptionEnabled(Option::sticker);
    sticker.hot = m_hot[1]->value();
    sticker.detail = detail(Option::sticker);
    sticker.cutting = m_cut.kind == Cut::Kind::cutting;
    sticker.nothing = m_cut.kind == Cut::Kind::nothing;
    sticker.entered = m_entered->value();
    if (m_cut.sticker && m_images && !m_forgotten) {
        if (m_stickerPicture.isNull() || m_stickerPicture.devicePixelRatio() != dpr) {
            // The store's copy: what the preview key holds is what is shown.
            const std::optional<QImage> stored = m_images->imageForMedia(m_stickerPreview);
            m_stickerPicture = stickerPreview(stored ? *stored : m_cut.sticker->image, m_cut.sticker->aspect(), dpr);
        }
    }
    sticker.preview = m_stickerPicture;

    // Only one button may show: the real widget when it is visible, otherwise this drawn one. It
    // is placed by the layout's rectangle, so it sits where the real one belongs.
    if (wholeButton || !m_button->isVisible()) {
        GlassButton::Look button = m_button->look();
        button.capsule = l.layout.button;
        l.button = button;
    }
    l.backdrop = m_backdrop;
    return l;
}

void PictureChoice::paint(QPainter &painter, const Look &look)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const qreal shown = look.shown;
    // The dimming is filled before the painter's opacity and scale are set: it carries the fade in
    // its own colour, 0.05 at half shown, and would otherwise fade twice and shrink with the card.
    painter.fillRect(QRectF(QPointF(0, 0), look.size), DS::withOpacity(DS::Glass::ink, backdropOpacity * shown));

    const Layout &l = look.layout;
    painter.setOpacity(shown);
    const QPointF centre = l.card.center();
    const qreal scale = cardEnterScale + (1 - cardEnterScale) * shown;
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    // The card grows as it comes; what lies under it stays where it lies.
    GlassBackdrop under = look.backdrop;
    // Undoes the card's scale in advance, so that the painter's transform brings the rectangle
    // back to where it was. At scale 0.96 about x = 400, a left edge at 0 becomes -16.67, and 400
    // - 416.67 × 0.96 is 0 again.
    under.rect = QRectF(centre + (under.rect.topLeft() - centre) / scale, under.rect.size() / scale);
    DS::paintGlass(painter, rounded(l.card, cardCorner), GlassRole::panel(), under.image.isNull() ? nullptr : &under);
    DS::drawText(painter, l.title, title(), titleStyle());

    for (int i = 0; i < 2; ++i) {
        const OptionLook &o = look.options[i];
        // The motion may run past its end: growth and turn follow it up to 1.5, which is 1.06 and
        // 2.25 degrees, while the tint stops at its full 0.05.
        const qreal hot = std::clamp(o.hot, 0.0, 1.5);
        if (hot > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(DS::withOpacity(DS::Glass::ink, hotTint * std::min(hot, 1.0)));
            painter.drawPath(rounded(l.options[i], optionCorner));
        }
        const QPointF middle = l.previews[i].center();
        // Growth, turn and entrance apply to the preview alone. The restore after it brings back
        // the card's transform and opacity for the label and detail.
        painter.save();
        painter.translate(middle);
        const qreal grow = 1 + (hotScale - 1) * hot;
        painter.scale(grow, grow);
        painter.rotate((i == 0 ? -hotTurn : hotTurn) * hot);
        if (i == 0) {
            if (o.spinner)
                Spinner::paint(painter, QRectF(-spinnerDiameter / 2, -spinnerDiameter / 2, spinnerDiameter, spinnerDiameter),
                               DS::Glass::inkMuted, look.spinnerStep);
            else if (!o.preview.isNull())
                drawCentred(painter, o.preview, QPointF(0, 0));
        } else if (o.cutting) {
            const DS::TextStyle words = detailStyle();
            const QSizeF text = DS::textSize(cuttingText(), words);
            // Spinner, gap and words are centred as one block. With words 14 high the block is 16
            // + 10 + 14 = 40, so the spinner starts at -20 and the words at 6.
            const qreal height = spinnerDiameter + spinnerSpacing + text.height();
            const qreal top = -height / 2;
            Spinner::paint(painter, QRectF(-spinnerDiameter / 2, top, spinnerDiameter, spinnerDiameter), DS::Glass::inkMuted,
                           look.spinnerStep);
            DS::drawText(painter, QRectF(-text.width() / 2 - 1, top + spinnerDiameter + spinnerSpacing, text.width() + 2, text.height()),
                         cuttingText(), words);
        } else {
            const qreal entered = std::clamp(o.entered, 0.0, 1.2);
            // setOpacity() replaces the current value, so the layer's fade is multiplied in: half
            // shown and half entered gives 0.25. Left out, the sticker would stand at full
            // strength while the card fades.
            painter.setOpacity(painter.opacity() * std::min(entered, 1.0));
            if (o.nothing) {
                const DS::TextStyle words = nothingStyle();
                const QSizeF text = DS::textSize(nothingText(), words);
                DS::drawText(painter, QRectF(QPointF(-previewFrame / 2, -text.height() / 2), QSizeF(previewFrame, text.height())),
                             nothingText(), words);
            } else if (!o.preview.isNull()) {
                // Grows from 0.85 to 1, and an entrance that overshoots to 1.2 takes it briefly to
                // 1.03. This multiplies with the hover's growth already on the painter.
                const qreal enter = stickerEnterScale + (1 - stickerEnterScale) * entered;
                painter.scale(enter, enter);
                drawCentred(painter, o.preview, QPointF(0, 0));
            }
        }
        painter.restore();
        DS::drawText(painter, l.labels[i], i == 0 ? printLabel() : stickerLabel(), labelStyle(o.enabled));
        DS::drawText(painter, l.details[i], o.detail, detailStyle());
    }
    // Drawn before the restore, so the button fades and scales with the card.
    if (look.button)
        GlassButton::paint(painter, *look.button);
    painter.restore();
}

} // namespace plinket
