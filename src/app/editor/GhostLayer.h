#pragma once

// What is being carried or flown from the tray, drawn over the whole editor: the board's own view
// of the kind, made from its default payload, that swells from the icon's size to the item's size
// on the board, tilts and takes the held shadow, eases a little smaller and fainter off the board,
// and shrinks and fades on its way home. It never takes the pointer.

#include "app/editor/TrayHands.h"
#include "core/sync/BoardPresence.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/BoardEnvironment.h"

#include <QImage>
#include <QWidget>

namespace plinket {

class GhostLayer : public QWidget {
    Q_OBJECT
public:
    // What one frame of a ghost shows, from the ghost and its motions.
    struct Look {
        QPointF position; // the content's centre, in the layer's points
        qreal scale = 0;  // of the content drawn at its canvas size
        qreal rotation = 0;
        qreal opacity = 1;
        // How far the held shadow and lift show, 0 … 1: they come as the ghost swells, and never
        // on its way home.
        qreal held = 0;
    };
    // `grown` and `over` are the motions' values (0 → 1): swelling, and being over the board.
    static Look look(const TrayHands::Ghost &ghost, qreal boardScale, qreal grown, qreal over);
    // The factor that fits the item, drawn at the board's scale, into its icon's frame.
    static qreal drawingScale(const TrayHands::Ghost &ghost, qreal boardScale);
    // The item a ghost stands for, with the kind's defaults.
    static BoardItem contentItem(const TrayHands::Ghost &ghost, Date now);

    // `hands` outlives the layer.
    explicit GhostLayer(TrayHands &hands, QWidget *parent = nullptr);

    // The board's canvas-to-view scale (0 before the board is laid out).
    void setBoardScale(qreal scale);
    void setPresence(const BoardPresence &presence);
    void setEnvironment(const BoardEnvironment &environment);

    AnimatedValue &grown() { return m_grown; }
    AnimatedValue &over() { return m_over; }
    // The ghost's position as drawn (it follows a flight and a way home with their springs).
    AnimatedValue &x() { return m_x; }
    AnimatedValue &y() { return m_y; }
    // The current look, or none without a ghost.
    std::optional<Look> currentLook() const;
    // The content's pictures, at rest and held, for tests.
    const QImage &content() const { return m_content; }
    const QImage &heldContent() const { return m_heldContent; }
    // Where the ghost draws now, shadow included; empty without one.
    QRect bounds() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();
    void renderContent();
    void repaintGhost();

    TrayHands &m_hands;
    qreal m_boardScale = 0;
    BoardPresence m_presence;
    BoardEnvironment m_environment;
    std::optional<TrayHands::Ghost> m_shown;
    QImage m_content;
    QImage m_heldContent;
    // Where the content's picture goes, about the base size's centre, in canvas points.
    QRectF m_contentRect;
    QRect m_painted;
    AnimatedValue m_grown{0};
    AnimatedValue m_over{1};
    AnimatedValue m_x{0};
    AnimatedValue m_y{0};
};

} // namespace plinket
