#pragma once

// The window frame behind the board: the shader picture "windowFrame" in the style's finish, lit by
// the room light. It is rendered once per key on a worker and shown stretched from then on; before
// the first picture the function is drawn on the spot at a low resolution. Without the board's
// shaders there is no frame at all. The picture is kept as its pieces that are not clear glass, and
// with this program's own function a new light relights the terms kept from the last full render
// instead of rendering again: in the picture shown, a few rows at a time on the main thread, and
// only where opaque things in front do not hide it (those pixels are brought up to date when they
// show again).

#include "design/DesignWindowStyles.h"
#include "widgets/support/RenderExecutor.h"
#include "widgets/support/ShaderLibrary.h"
#include "widgets/support/shaders/FrameTerms.h"

#include <QDebug>
#include <QGraphicsObject>

#include <optional>
#include <vector>

namespace plinket {

// What a frame picture is rendered for.
struct FrameID {
    int width = 0;  // points, truncated
    int height = 0;
    qreal scale = 1; // the display's pixels per point
    std::vector<float> uniforms; // rounded to 1/256
    DS::Window::Finish finish = DS::Window::Finish::cream;

    bool operator==(const FrameID &) const = default;
};
size_t qHash(const FrameID &id, size_t seed = 0) noexcept;
QDebug operator<<(QDebug d, const FrameID &id);

// A rendered picture and the key it was rendered for; the picture is null when the render made none.
struct FrameImage {
    FrameID id;
    WindowShaders::FramePicture picture;
};

// Main thread.
class WindowFrame : public QGraphicsObject {
    Q_OBJECT
public:
    // `executor` must outlive the frame; null: the global thread pool.
    explicit WindowFrame(RenderExecutor *executor = nullptr, QGraphicsItem *parent = nullptr);

    // Each value v becomes round-half-away(v × 256) / 256, in single precision.
    static std::vector<float> rounded(const std::vector<float> &uniforms);
    static FrameID key(QSizeF size, qreal displayScale, const std::vector<float> &roundedUniforms,
                       DS::Window::Finish finish);
    // The renders' pixel scale: the display's, or 1 when that is 1 or less.
    static qreal renderScale(qreal displayScale);
    // "windowFrame" of the board's library at `scale`; null when there is none or it makes none.
    static QImage render(QSizeF size, const std::vector<float> &roundedUniforms, DS::Window::Finish finish,
                         qreal scale);
    // The same of `library`: a worker renders with its own copy of the board's library.
    static QImage render(const ShaderLibrary &library, QSizeF size, const std::vector<float> &roundedUniforms,
                         DS::Window::Finish finish, qreal scale);

    // The layout's frame values (unrounded), the style's finish and the backdrop's size in points.
    void setInputs(const std::vector<float> &frameUniforms, DS::Window::Finish finish, QSizeF size);
    void setDisplayScale(qreal scale);
    // What opaque things in front hide of the frame, in its points.
    void setCovered(const QRegion &covered);

    // The key of the present inputs, and of the render asked for last (none before the first).
    FrameID currentKey() const;
    const std::optional<FrameID> &requestedKey() const { return m_requested; }
    // The picture shown, if any render has finished.
    const std::optional<FrameImage> &frameImage() const { return m_frameImage; }
    // The memory the frame keeps: the picture shown and the terms.
    size_t keptBytes() const;
    // How the pictures asked for were made: rendered whole, or relit from kept terms.
    struct Renders {
        int full = 0;
        int relit = 0;
    };
    Renders renders() const { return m_renders; }
    // Whether a relight is still writing into the picture shown.
    bool isRelighting() const { return m_relight.has_value(); }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    // What paint() draws, into `rect`.
    void paintFrame(QPainter &painter, const QRectF &rect);

private:
    void request();
    bool requestLight(const FrameID &id);
    void renderInFull(const FrameID &id);
    // Shows `picture` for `id`.
    void show(const FrameID &id, WindowShaders::FramePicture picture);
    // Brings `work` (pixels) of the picture shown to the light of `id`; a new light leaves every
    // other pixel stale.
    void startRelight(const FrameID &id, const QRegion &work, bool newLight);
    void queueStep();
    void relightStep();
    // Relights what shows again with a light older than the picture's.
    void catchUp();
    // The picture's pixels the cover hides wholly, with their neighbours a smooth stretch reads.
    QRegion hiddenPixels() const;
    QRegion piecesRegion() const;
    // Draws the picture shown over `rect` one pixel to one when they fall on the device's pixels.
    bool paintExact(QPainter &painter, const QRectF &rect) const;
    // Repaints the item over `pixels` of the picture shown.
    void updatePixels(const std::vector<QRect> &pixels);
    // Repaints where the picture now shown can differ from `before`, the one shown until now.
    void updateChanged(const std::optional<FrameImage> &before);

    RenderExecutor &m_executor;
    RenderSeries m_fullRenders;
    std::vector<float> m_uniforms;
    DS::Window::Finish m_finish = DS::Window::Finish::cream;
    QSizeF m_size;
    qreal m_scale = 1;
    std::optional<FrameID> m_requested;
    std::optional<FrameImage> m_frameImage;
    std::shared_ptr<const WindowShaders::FrameTerms> m_terms;
    std::optional<FrameID> m_termsFor;
    // A relight under way: the light it writes, where, and the next row.
    struct Relight {
        FrameID id;
        WindowShaders::FrameTerms::Light light;
        QRegion work;
        int row = 0;
        bool newLight = false;
    };
    std::optional<Relight> m_relight;
    bool m_stepQueued = false;
    // Pixels of the picture shown that kept an older light than its key's (hidden when relit).
    QRegion m_stale;
    QRegion m_covered;
    Renders m_renders;
    // The live canvas, kept for its key while no picture exists.
    FrameID m_liveKey;
    QImage m_live;
};

} // namespace plinket
