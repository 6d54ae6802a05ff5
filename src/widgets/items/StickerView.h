#pragma once

// A sticker item: a die-cut picture (a subject with a white border on a transparent ground) shown
// whole at its own proportions, with a soft diagonal sheen that lies only on the sticker's own
// shape, never on the ground around it. Until the picture is in the image store a pale rounded
// tile holds its place. No interaction of its own: the item layer around it handles the pointer.
//
// Draws in (0, 0, size); composed once per picture and pixel scale. Main thread.

#include "core/board/Payloads.h"
#include "widgets/items/KeepsPictures.h"
#include "widgets/items/MediaPicture.h"
#include "widgets/support/BoardEnvironment.h"

#include <QGraphicsObject>

namespace plinket {

class StickerView : public QGraphicsObject, public KeepsPictures {
    Q_OBJECT
public:
    explicit StickerView(const StickerPayload &sticker, QGraphicsItem *parent = nullptr);

    void setSticker(const StickerPayload &sticker);
    // The image store.
    void setEnvironment(const BoardEnvironment &environment);

    const StickerPayload &sticker() const { return m_sticker; }
    QSizeF size() const;
    // The placeholder tile's corner radius: 0.22 × the smaller side.
    qreal tileRadius() const;
    // Where the picture is drawn: fitted inside the frame and centred.
    static QRectF fitted(QSizeF picture, QSizeF frame);

    static void paint(QPainter &painter, QSizeF size, const std::optional<QImage> &picture);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void releasePictures() override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    void invalidate();

    StickerPayload m_sticker;
    MediaPicture m_picture;
    struct Composed {
        QImage image;
        qreal pixelScale = 0;
    };
    mutable Composed m_composed;
};

} // namespace plinket
