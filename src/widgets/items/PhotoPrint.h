#pragma once

// A photo item as a small glossy print: the picture cropped to the print's proportions with
// rounded corners, a sheen, a light edge and a dark hairline, an orange date stamp in the lower
// right corner when the capture date is known, and the caption on a strip of masking tape across
// the lower left corner. On an editable board the caption is edited in place: a click on the tape
// (or on the "add a caption" tape shown while the pointer is over a print without one) opens a
// field; Return or a click elsewhere commits. The print only reports: the owner decides what a
// begun edit and a committed caption do.
//
// Draws the print in (0, 0, size); the tape reaches below and beside it. The print and its tape
// are composed once per look and pixel scale. Main thread.

#include "core/board/Payloads.h"
#include "widgets/items/KeepsPictures.h"
#include "widgets/items/MediaPicture.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/BoardEnvironment.h"

#include <QGraphicsObject>
#include <QUuid>

#include <functional>

class QGraphicsProxyWidget;
class QLineEdit;

namespace plinket {

class PhotoPrint : public QGraphicsObject, public KeepsPictures {
    Q_OBJECT
public:
    PhotoPrint(const PhotoPayload &photo, const QUuid &id, bool editable, QGraphicsItem *parent = nullptr);
    ~PhotoPrint() override;

    void setPhoto(const PhotoPayload &photo);
    void setEditable(bool editable);
    // The owner holds this print's caption open (true) or closes it without a commit (false).
    void setEditingCaption(bool editing);
    // The image store and the zone and locale of the date stamp.
    void setEnvironment(const BoardEnvironment &environment);
    void setOnBeginCaption(std::function<void()> callback) { m_onBegin = std::move(callback); }
    void setOnCommitCaption(std::function<void(const QString &)> callback) { m_onCommit = std::move(callback); }

    const PhotoPayload &photo() const { return m_photo; }
    QSizeF size() const;

    // What the tape shows now.
    enum class TapeState { none, caption, hint, field };
    TapeState tapeState() const;
    bool isEditing() const { return m_editing; }
    bool isHovering() const { return m_hovering; }
    QString draft() const;
    QLineEdit *field() const { return m_field; }
    // The "add a caption" tape's presence, 0 … 1, easing with the hover.
    AnimatedValue &hint() { return m_hint; }

    // The stamp's words for a moment: "''yy M d" in the environment's locale and zone.
    static QString stamp(Date takenAt, const QTimeZone &zone, const QLocale &locale);
    // The strip's rectangle before its tilt, in print coordinates, and its tilt in degrees.
    QRectF stripRect() const;
    double stripTilt() const;
    // The text on the strip as drawn (elided to fit), empty without a strip.
    QString stripText() const;
    // Where the date stamp sits, in print coordinates (empty without a date): in the bottom-trailing
    // corner, or just above the strip where a long one reaches under it.
    QRectF stampRect() const;

    // The print without its tape, in (0, 0, size).
    void paintPrint(QPainter &painter) const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void releasePictures() override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void begin();
    void commit();
    void setEditing(bool editing);
    void invalidate();
    void invalidateTape();
    const QImage &printImage(qreal pixelScale) const;
    QPainterPath stripShape() const;
    qreal stripWidthFor(qreal contentWidth) const;

    PhotoPayload m_photo;
    QUuid m_id;
    bool m_editable;
    bool m_editingCaption = false;
    bool m_editing = false;
    bool m_hovering = false;
    MediaPicture m_picture;
    std::function<void()> m_onBegin;
    std::function<void(const QString &)> m_onCommit;
    AnimatedValue m_hint{0};

    QGraphicsProxyWidget *m_proxy = nullptr;
    QLineEdit *m_field = nullptr;

    struct Composed {
        QImage image;
        QPointF origin;
        qreal pixelScale = 0;
        QRectF stamp; // where the print's date stamp was drawn
    };
    mutable Composed m_composed; // the print with its tape
    mutable Composed m_print;    // the print alone
};

} // namespace plinket
