#pragma once

// The board window's content blurred behind the board page: a picture of the content (taken by
// the window, which knows its layers) blurred at the radius of the moment, over the window's own
// colour so the see-through edges of the blur show the window and not the sharp content under
// it. Takes no input; hidden while the radius rests at 0.
//
// Cheap to open: the picture is taken once when the blur begins, one pixel to four points (a blur
// of 12 points leaves nothing that more pixels would add), and each frame of the
// motion only blurs it again. While shown, the picture is taken again when the window asks, at
// most once per `refreshInterval`. Under `fadeRadius` the small picture would show as a softness of
// its own, so there the blur fades in over the sharp content instead; from there on it covers the
// content, which then no longer paints beneath it. Main thread.

#include "widgets/support/AnimatedValue.h"

#include <QImage>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace plinket {

class WindowBlur : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal presentedRadius = 12;
    static constexpr int refreshInterval = 100; // ms
    // Device pixels per point of the picture that is blurred.
    static constexpr qreal pictureRatio = 0.25;
    // Below this radius the blur fades in and out over the content.
    static constexpr qreal fadeRadius = 2;

    // Takes a picture of what lies under the blur, `ratio` device pixels per point.
    using Picture = std::function<QImage(qreal ratio)>;
    WindowBlur(Picture picture, QWidget *parent = nullptr);

    // `layers` (children of one parent, in its coordinates) drawn from the first to the last into
    // a transparent picture of `size` points at `ratio`, hidden ones left out.
    static QImage picture(const QList<QWidget *> &layers, QSize size, qreal ratio);

    // Moves the radius to 12 (true) or 0 (false) with the glass's appearing motion.
    void setBlurred(bool blurred);
    bool isBlurred() const { return m_blurred; }
    AnimatedValue &radius() { return m_radius; }
    // Takes the picture again within refreshInterval, once however often it is asked meanwhile.
    void refresh();
    // The picture as taken, unblurred and small; null while nothing is blurred.
    const QImage &source() const { return m_source; }
    // The picture as shown now, at the screen's ratio; null while nothing is blurred.
    const QImage &shown() const { return m_shown; }
    // How much of the blur covers the content now: 0…1.
    qreal coverage() const;

signals:
    // The picture was taken again (source() changed).
    void pictureTaken();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void take();
    void blurNow();

    Picture m_picture;
    bool m_blurred = false;
    AnimatedValue m_radius{0, this};
    QImage m_source;
    QImage m_shown;
    qreal m_shownRadius = -1;
    QTimer m_throttle;
    bool m_pending = false;
};

} // namespace plinket
