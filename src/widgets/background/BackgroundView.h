#pragma once

// A board background that breathes: a diagonal gradient in the background's colours whose middle
// stop drifts slowly toward and away from its breathing colour over 90 seconds, a soft glow of that
// colour in the middle, and paper grain over it all. It ticks at most 12 times a second and only
// while self-running motion is allowed; when it may not move it keeps the last tick's picture. A
// new background cross-fades over the old one in 1.2 s.

#include "widgets/background/BackgroundPicture.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/BoardEnvironment.h"
#include "widgets/support/Timeline.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace plinket {

class BackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundView(BackgroundID background = BackgroundID::oat, double seed = 0,
                            const BoardEnvironment &environment = {}, QWidget *parent = nullptr);

    void setBackground(BackgroundID background);
    BackgroundID background() const { return m_background; }
    void setSeed(double seed);
    double seed() const { return m_seed; }
    void setEnvironment(const BoardEnvironment &environment);

    Timeline &timeline() { return m_timeline; }
    const AmbientGate &gate() const { return m_gate; }
    // 0 → 1 while a new background fades in over the one before.
    AnimatedValue &crossfade() { return m_crossfade; }
    // The background fading out, while there is one.
    std::optional<BackgroundID> leaving() const { return m_leaving; }
    // Repaints asked for by ticks (ticks whose picture would not change ask for none).
    int tickRepaints() const { return m_tickRepaints; }

    // Draws the view as it is now into `rect` of the painter.
    void render(QPainter &painter, const QRectF &rect);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onTick();

    BackgroundID m_background;
    std::optional<BackgroundID> m_leaving;
    double m_seed;
    AmbientGate m_gate;
    Timeline m_timeline;
    AnimatedValue m_crossfade{1};
    BackgroundPicture::Key m_shown;
    int m_tickRepaints = 0;
    // The last picture of each layer, reused while its key holds.
    BackgroundPicture::Cache m_cache;
    BackgroundPicture::Cache m_leavingCache;
};

} // namespace plinket
