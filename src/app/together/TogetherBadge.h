#pragma once

// The two of you as two overlapping faces: this computer's person first, the partner over them.
// The partner's face shows their picture and a dot only once they have a computer on the board,
// and is dimmed until then. Read from the model and the image store on every change; takes no input.

#include "app/together/PersonFace.h"

#include <QPointer>
#include <QWidget>

namespace plinket {

class AppModel;
class BoardImageStore;

class TogetherBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal overlapShare = 0.28;
    static constexpr qreal unpairedOpacity = 0.55;

    struct Look {
        PersonFace mine;
        PersonFace partner;
        qreal partnerOpacity = 1;
        bool operator==(const Look &) const = default;
    };
    // What the badge shows for the model now; `images` may be null (no pictures).
    static Look lookOf(const AppModel &model, const BoardImageStore *images, qreal size);
    // The two faces' circles, side by side in `rect` and centred in it.
    static std::pair<QRectF, QRectF> circles(const QRectF &rect, qreal size);
    static QSizeF contentSize(qreal size) { return {size * (2 - overlapShare), size}; }
    // The faces' box and the room round it for their rings, shadows and the partner's dot.
    static QSizeF paintedSize(qreal size);
    static void paint(QPainter &painter, const QRectF &rect, const Look &look, std::optional<qreal> hereness = {});

    // The model and the store outlive the badge; `images` may be null.
    TogetherBadge(AppModel &model, BoardImageStore *images, qreal size, QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    qreal faceSize() const { return m_size; }
    // Reads the model and the store now.
    void refresh();
    // The store the pictures come from; null: none.
    void setImages(BoardImageStore *images);

    // The painted size: a layout gives the badge room for all it draws.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppModel &m_model;
    QPointer<BoardImageStore> m_images;
    qreal m_size;
    Look m_look;
    AnimatedValue m_hereness;
    QMetaObject::Connection m_facesConnection;
};

} // namespace plinket
