#pragma once

// The linen curtain over a partner's half of the window while that partner shares no place: the
// shader picture "windowCurtain", breathing slowly while ambient motion is allowed. The linen is
// rendered once per size, values and pixel scale (with the motion flag off, so the time does not
// matter; a new light only relights the kept cloth), and an animated frame moves it: each row of
// the linen stretches from its outer edge by the curtain's swing there, drawn as columns of the
// still each moved by whole device pixels (Drape). A tick repaints only the columns whose move
// changed, and none until some column has moved by a point: a slow breath paints parts of the
// linen a few times a second. Without the board's shaders nothing is drawn and nothing ticks.

#include "widgets/support/AmbientTimeline.h"
#include "widgets/support/BoardEnvironment.h"
#include "core/board/Wire.h"
#include "widgets/support/shaders/CurtainCloth.h"

#include <QGraphicsObject>
#include <QImage>

#include <memory>
#include <optional>
#include <vector>

namespace plinket {

// Main thread.
class LinenCurtain : public QGraphicsObject {
    Q_OBJECT
public:
    // Frames per second of the breath, at most.
    static constexpr double frameInterval = 1.0 / 12.0;
    // The still moves in bands of rows this many points high and columns this many points wide.
    static constexpr qreal bandHeight = 8;
    static constexpr qreal columnWidth = 32;
    // The rectangles a frame reports its change in, at most.
    static constexpr size_t maxChanges = 16;

    // How far each column of each band of the still is moved for one frame, in whole device pixels
    // (positive: to the right). Rows and columns are those of a still of `pixels` at `pixelRatio`.
    struct Drape {
        QSize pixels;
        int bands = 0;
        int columns = 0;
        std::vector<int> moves; // band by band
        std::vector<double> swings; // each band's swing at its leading edge, points (none: still)
        int move(int band, int column) const { return moves[size_t(band) * size_t(columns) + size_t(column)]; }
        // The still's pixel rows of a band and pixel columns where a column starts.
        int bandTop(int band) const;
        int columnLeft(int column) const;
        qreal pixelRatio = 1;
        bool operator==(const Drape &) const = default;
    };
    // The drape of a frame's values for the curtain's reach (backdrop points) with a still of
    // `pixels` at `pixelRatio`; all moves 0 while the frame's motion flag is off.
    static Drape drape(const std::vector<float> &frame, const QRectF &reach, QSize pixels, qreal pixelRatio);
    // Where two drapes of one still draw differently, in the still's device pixels: a rectangle per
    // run of columns that moved, continued down while the run below is the same, at most
    // maxChanges of them. Everything when their stills differ. `content`: where the still is not
    // clear (none: everywhere); clear pixels moved change nothing and are left out.
    static std::vector<QRect> changed(const Drape &before, const Drape &after,
                                      const std::optional<QRect> &content = std::nullopt);
    // The smallest rectangle holding every pixel of `image` that is not fully clear (empty when
    // none is).
    static QRect contentOf(const QImage &image);
    // The largest change of any column's move between two drapes of one still, in device pixels.
    static int largestStep(const Drape &before, const Drape &after);
    // Whether a tick's drape is shown, over the one shown: once the linen's leading edge has swung
    // by frameStep points somewhere. Finer steps cost a paint each and are not seen on a slow
    // breath; with a tick's own swing and the rounding to pixels, a column moves at most 1.5
    // points and a pixel from one frame to the next.
    static constexpr double frameStep = 1;
    static bool worthAFrame(const Drape &shown, const Drape &next);
    // Paints the still moved by the drape, the painter's origin at the still's top-left corner: one
    // to one in device pixels where the painter's scale is the still's, else scaled to it. Only the
    // bands that meet the paint's clip are drawn.
    static void paintDraped(QPainter &painter, const QImage &still, const Drape &drape);

    explicit LinenCurtain(const BoardEnvironment &environment = {}, QGraphicsItem *parent = nullptr);
    ~LinenCurtain() override;

    // The values for one frame: entry 5 the breath phase (seconds since 1970 ÷ 7.5, wrapped at 1000),
    // entry 6 the motion flag.
    static std::vector<float> air(const std::vector<float> &uniforms, Date date, bool moving);

    // The backdrop's size, the layout's 18 curtain values and the curtain's reach (its rectangle in
    // the backdrop; the item is placed at the reach's origin by its owner).
    void setInputs(QSizeF screen, const std::vector<float> &uniforms, const QRectF &reach);
    void setEnvironment(const BoardEnvironment &environment);

    // Moving: the ambient gate is open (and the shaders exist, or nothing moves at all).
    bool isMoving() const;
    Timeline &timeline() { return m_motion->timeline(); }
    // The drape of the present frame for the still last drawn (none before the first paint).
    const std::optional<Drape> &shownDrape() const { return m_shown; }
    // The values the present frame is drawn with.
    std::vector<float> currentAir() const;
    // The linen's light-free cloth the still is lit from (none with a library of other shaders).
    const WindowShaders::CurtainCloth &cloth() const { return m_cloth; }

    QRectF boundingRect() const override;
    // The linen that hides what lies under it in every frame of the breath (item coordinates):
    // short of its leading edge by the widest swing, and of its hem. Empty while nothing is drawn.
    QRectF coveredRect() const;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    // What paint() draws, at `pixelRatio` device pixels per point, with its top-left corner at the
    // painter's origin.
    void paintCurtain(QPainter &painter, qreal pixelRatio);

signals:
    // A frame moved the linen within `area` (item coordinates). With nothing connected, the item
    // repaints that area itself.
    void frameChanged(const QRectF &area);

private:
    const QImage &still(qreal pixelRatio);
    void onTick();
    void sleepUntilDue();
    Drape drapeNow() const;
    const Drape &drapeFor(Date date);

    std::unique_ptr<AmbientTimeline> m_motion;
    QSizeF m_screen;
    std::vector<float> m_uniforms;
    QRectF m_reach;
    // The linen at rest, and what it was rendered for.
    QImage m_still;
    // Where the still is not clear: beyond the leading edge and below the hem nothing moves.
    QRect m_content;
    WindowShaders::CurtainCloth m_cloth;
    std::vector<float> m_stillUniforms;
    QSizeF m_stillSize;
    qreal m_stillScale = 0;
    // The drape of the frame drawn last, to compare the next tick's with.
    std::optional<Drape> m_shown;
    std::optional<Drape> m_drape;
    Date m_drapeDate;
    std::vector<float> m_drapeKey;
};

} // namespace plinket
