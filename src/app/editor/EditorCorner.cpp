/*
 * Builds the capsule from two children, the desktop switch and the badge, placed by hand from the
 * header's paddings rather than by a layout. State runs both ways between switch and model: a
 * change in the model moves the switch, and a toggle goes back through the model's setter. Hover
 * hints go to the tray's label, from the switch by its callback and from the badge by an event
 * filter. The corner paints just its glass surface; a graphics effect adds the shadow around it
 * and applies the dimming to the whole, children included.
 */
#include "app/editor/EditorCorner.h"

#include "app/compose/tray/WindowChoice.h"
#include "app/together/TogetherBadge.h"
#include "app/editor/TrayHands.h"
#include "app/model/AppModel.h"
#include "design/DesignColor.h"
#include "design/DesignTokens.h"
#include "design/Glass.h"
#include "widgets/support/AnimatedValue.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace plinket {

namespace {

// Draws the capsule's shadow past the corner's edges, then the corner itself at its opacity.
class CornerEffect final : public QGraphicsEffect {
public:
    explicit CornerEffect(EditorCorner *corner) : QGraphicsEffect(corner), m_corner(corner) {}

    // The effect may paint only inside this rectangle, so without the extra reach on each side the
    // shadow would be cut at the widget's edges.
    QRectF boundingRectFor(const QRectF &rect) const override
    {
        const qreal m = DS::Glass::shadowReach;
        return rect.adjusted(-m, -m, m, m);
    }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        // NoPad keeps the picture to the corner's own content; the offset says where it belongs in
        // logical coordinates.
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        // Set before the shadow is painted, so shadow and capsule fade together.
        painter->setOpacity(m_corner->isDimmed() ? EditorCorner::dimmedOpacity : 1.0);
        painter->setRenderHint(QPainter::Antialiasing);
        DS::paintGlassShadow(*painter, DS::glassCapsule(QRectF(m_corner->rect())));
        painter->drawPixmap(offset, source);
        painter->restore();
    }

private:
    EditorCorner *m_corner;
};

} // namespace

CornerBadge::CornerBadge(AppModel &model, QWidget *parent)
    : QAbstractButton(parent), m_faces(new TogetherBadge(model, nullptr, faceSize, this))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(EditorCorner::badgeHint());
    setToolTip(EditorCorner::badgeTooltip());
}

QSize CornerBadge::contentSize() const
{
    // The faces' own box: the corner's capsule holds the rings and the dot in its outset.
    const QSizeF faces = TogetherBadge::contentSize(faceSize);
    // Rounded up, so a fractional box never loses its last part of a pixel.
    return {int(std::ceil(faces.width())), int(std::ceil(faces.height()))};
}

QSize CornerBadge::sizeHint() const
{
    // The outset counts on both sides: faces of 40 by 28 ask for a button of 46 by 34.
    return contentSize() + QSize(2 * outset, 2 * outset);
}

void CornerBadge::paintEvent(QPaintEvent *)
{
    // The faces draw themselves.
}

void CornerBadge::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    m_faces->setGeometry(rect());
}

EditorCorner::EditorCorner(AppModel &model, TrayHands &hands, QWidget *parent)
    : QWidget(parent), m_model(model), m_hands(hands), m_switch(new WallpaperSwitch(this)), m_badge(new CornerBadge(model, this))
{
    setObjectName(QStringLiteral("editorCorner"));
    setGraphicsEffect(new CornerEffect(this));
    m_switch->setOn(model.showsBoardOnDesktop());
    // The drawn position is set along with the state, 1 for on and 0 for off, so both agree from
    // the start.
    m_switch->onValue().setValue(model.showsBoardOnDesktop() ? 1 : 0);
    connect(&model, &AppModel::showsBoardOnDesktopChanged, m_switch, [this] { m_switch->setOn(m_model.showsBoardOnDesktop()); });
    // The model's setter keeps the choice and turns the desktop windows on or off.
    connect(m_switch, &WallpaperSwitch::toggled, this, [this](bool on) { m_model.setShowsBoardOnDesktop(on); });
    // Read as the pointer comes.
    m_switch->onHover = [this](bool on) {
        m_hands.setLabel(on ? std::optional(m_model.showsBoardOnDesktop() ? onHint() : offHint()) : std::nullopt);
    };
    connect(m_badge, &QAbstractButton::clicked, this, [this] { m_model.setPresentingBoardPage(true); });
    m_badge->installEventFilter(this);
}

QSize EditorCorner::sizeHint() const
{
    const QSize s = WallpaperSwitch::trackSize.toSize();
    const QSize b = m_badge->contentSize();
    const int height = std::max(s.height(), b.height()) + 2 * vertical;
    // The badge's outset is left out: its 3 points lie inside the trailing and vertical paddings
    // of 6, so the button still ends 3 short of the capsule's edge.
    return {leading + s.width() + spacing + b.width() + trailing, height};
}

void EditorCorner::setFaces(BoardImageStore *images)
{
    m_badge->faces()->setImages(images);
}

void EditorCorner::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    // Takes the children out of the pointer's reach too, so while dimmed a press goes to what lies
    // beneath instead of to mousePressEvent here.
    setAttribute(Qt::WA_TransparentForMouseEvents, dimmed);
    // The opacity is read when the effect draws, so the effect itself has to be told to draw
    // again.
    if (QGraphicsEffect *effect = graphicsEffect())
        effect->update();
    update();
}

void EditorCorner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    DS::paintGlassSurface(painter, DS::glassCapsule(QRectF(rect())), GlassRole::regular());
}

void EditorCorner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize s = WallpaperSwitch::trackSize.toSize();
    // The switch's widget reaches past its track, for the track grown under the pointer.
    const int grow = WallpaperSwitch::growRoom;
    // Widened by the same room on every side, which keeps the track itself at `leading` and
    // centred in height.
    m_switch->setGeometry(leading - grow, (height() - s.height()) / 2 - grow, s.width() + 2 * grow, s.height() + 2 * grow);
    const QSize b = m_badge->contentSize();
    m_badge->setGeometry(QRect(leading + s.width() + spacing, (height() - b.height()) / 2, b.width(), b.height())
                             .adjusted(-CornerBadge::outset, -CornerBadge::outset, CornerBadge::outset,
                                       CornerBadge::outset));
}

void EditorCorner::mousePressEvent(QMouseEvent *event)
{
    // The capsule itself: taken here, so the board beneath never sees it.
    event->accept();
}

// Only watches: the base's answer lets the event go on to the badge, which still needs it for its
// own hover state.
bool EditorCorner::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        if (watched == m_badge)
            m_hands.setLabel(badgeHint());
    } else if (event->type() == QEvent::Leave && watched == m_badge) {
        m_hands.setLabel(std::nullopt);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace plinket
