#pragma once

// The board window's content blurred behind the board page: a picture of the content (taken by
// the window, which knows its layers) blurred at the radius of the moment, over the window's own
// colour so the see-through edges of the blur show the window and not the sharp content under
// it. Takes no input; hidden while the radius rests at 0. While shown, the picture is taken again
// when the window asks, at most once per `refreshInterval`. Main thread.

#include "widgets/support/AnimatedValue.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace plinket {

class WindowBlur : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal presentedRadius = 12;
    static constexpr int refreshInterval = 100; // ms

    // `picture` takes a picture of what lies under the blur, at the screen's ratio.
    WindowBlur(std::function<QImage()> picture, QWidget *parent = nullptr);

    // Moves the radius to 12 (true) or 0 (false) with the glass's appearing motion.
    void setBlurred(bool blurred);
    bool isBlurred() const { return m_blurred; }
    AnimatedValue &radius() { return m_radius; }
    // Takes the picture again within refreshInterval, once however often it is asked meanwhile.
    void refresh();
    // The picture as shown now; null while nothing is blurred.
    const QImage &shown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void take();
    void blurNow();

    std::function<QImage()> m_picture;
    bool m_blurred = false;
    AnimatedValue m_radius{0, this};
    QImage m_source;
    QImage m_shown;
    qreal m_shownRadius = -1;
    QTimer m_throttle;
    bool m_pending = false;
};

} // namespace plinket
