#pragma once

// The animated glass of a window pane over the picture it is given (the pane's composite or its
// waiting sky): rain, snow, frost, mist and the heart, drawn by "windowGlass". It moves 12 times a
// second only in rain or snow above 0.01 while the ambient gate is open; otherwise it is a still,
// kept until its inputs change (over clear glass, the picture given and the heart's small stroke).
// Without the board's shaders the picture is drawn bare.

#include "widgets/background/PaneComposite.h"
#include "widgets/support/AmbientTimeline.h"
#include "widgets/support/BoardEnvironment.h"

#include <QGraphicsObject>

#include <memory>

namespace plinket {

struct PaneGlassInputs {
    QImage picture;    // what lies under the glass, at any pixel scale
    Here here;         // the person's place and weather
    double heading = 0; // the view's heading
    bool heart = false;
    double heartX = 0;
};

// Main thread. The item's rectangle is the pane, at the item's origin.
class PaneGlass : public QGraphicsObject {
    Q_OBJECT
public:
    static constexpr double frameInterval = 1.0 / 12.0;

    explicit PaneGlass(const BoardEnvironment &environment = {}, QGraphicsItem *parent = nullptr);
    ~PaneGlass() override;

    void setInputs(PaneGlassInputs inputs, QSizeF size);
    void setEnvironment(const BoardEnvironment &environment);

    bool isPaused() const;
    Timeline &timeline() { return m_motion->timeline(); }
    // The glass values of the present frame.
    PaneComposite::GlassArguments arguments() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void paintGlass(QPainter &painter);
    // The bytes of the pictures it keeps between paints beside the one it is given.
    qint64 keptBytes() const;

private:
    std::unique_ptr<AmbientTimeline> m_motion;
    PaneGlassInputs m_inputs;
    QSizeF m_size;
    // The last picture made and what it was made from.
    QImage m_made;
    // Over clear glass the picture given is kept as it is and the heart's stroke drawn over it.
    QImage m_mark;
    QPoint m_markAt; // in the picture's pixels
    PaneComposite::GlassArguments m_madeFor;
    qint64 m_madeFrom = 0;
    QSizeF m_madeSize;
};

} // namespace plinket
