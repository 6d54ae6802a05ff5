#pragma once

// One glass pane of the painted window while its person shares a place: the photographed city view
// from there with that place's sky, weather and glass, and in a bottom corner the credit line (face
// disc, caption, the photo's attribution). It also serves the whole window when both people are in
// one place.
//
// The pane asks the city view store for its photo, asks it to load again whenever (view, photo
// shown, two-minute bucket of the backdrop's time) changes, and renders the composite off the main
// thread once per (photo, whole-point size, bucket, window weather, lens). Until a composite made
// from the current photo exists it shows the waiting sky. Photo validity follows the clock's own
// time; buckets follow the backdrop's `now`. A new bucket alone changes only the sky's light: the
// pane then relights the terms kept from its last full composite (CityTerms), and a light that
// gives the pixels nothing new costs nothing at all. What opaque things in front of the pane hide
// is not relit; it keeps the light it had until it shows again, and is relit then.

#include "widgets/background/PaneComposite.h"
#include "widgets/background/WindowLayoutPane.h"
#include "widgets/background/WindowLens.h"
#include "widgets/cityview/CityPhoto.h"
#include "widgets/cityview/CityViewKey.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/BoardEnvironment.h"
#include "widgets/support/RenderExecutor.h"
#include "widgets/support/WindowWeather.h"
#include "core/sync/Here.h"

#include <QDebug>
#include <QGraphicsObject>
#include <QImage>
#include <QRegion>
#include <QMetaObject>
#include <QPointer>

#include <optional>

namespace plinket {

class CityViewStore;
class PaneGlass;

struct WindowPaneInputs {
    Here here;
    CityViewKey key{0, 0, CityViewKey::defaultHeading, false};
    Date now;          // the backdrop's time: the sky and the two-minute buckets
    QString caption;   // shown verbatim
    WindowLayoutPane::CaptionEdge captionEdge = WindowLayoutPane::CaptionEdge::leading;
    std::optional<QImage> face;
    QString initial;   // in the disc when there is no face
    qreal creditShare = 0.6; // the credit line's greatest width, a fraction of the pane's
    WindowLens lens;
    bool heart = true;
    double heartX = 0.82;

    bool operator==(const WindowPaneInputs &o) const;
};

// The face disc of a credit line: a cream disc with a soft shadow holding the face, or the initial
// on pink when there is none.
namespace FaceDisc {
// Paints a disc of `diameter` centred on `center`.
void paint(QPainter &painter, QPointF center, const std::optional<QImage> &face, const QString &initial,
           qreal diameter);
} // namespace FaceDisc

// Main thread. The item's rectangle is the pane, at the item's origin; it clips what it shows.
class WindowPane : public QGraphicsObject {
    Q_OBJECT
public:
    static constexpr double bucketSeconds = 120;

    // What a composite is rendered for; a change of any field asks for a new one.
    struct CompositeID {
        CityPhotoRef photo; // compared by identity
        int width = 0;      // points, truncated
        int height = 0;
        qint64 bucket = 0;
        WindowWeather weather;
        WindowLens lens;
        bool operator==(const CompositeID &) const = default;
    };
    // When the store is asked again.
    struct LoadID {
        CityViewKey key{0, 0, 0, false};
        bool ready = false; // a photo is shown
        qint64 retry = 0;   // the two-minute bucket
        bool operator==(const LoadID &) const = default;
    };
    // A rendered composite and the photo it was made from (none for the sky alone).
    struct Composite {
        QImage image;
        CityPhotoRef photo;
    };
    // How the composites asked for were made: in full, relit from the kept terms, or not at all
    // because the new light changed nothing.
    struct Renders {
        int full = 0;
        int relit = 0;
        int unchanged = 0;
        qint64 relitPixels = 0; // the pixels the relights worked on, the lens's reach included
    };

    // `executor` must outlive the pane; null: the global thread pool.
    explicit WindowPane(const BoardEnvironment &environment = {}, RenderExecutor *executor = nullptr,
                        QGraphicsItem *parent = nullptr);
    ~WindowPane() override;

    // floor(seconds since 1970 / 120).
    static qint64 bucket(Date at);
    // Pixels per point of a composite: max(1, min(display scale, the shot's need)); none for a
    // pane of 1 point or less either way.
    static std::optional<qreal> renderScale(QSizeF size, const CityCamera::Shot &shot, qreal displayScale);
    // "Google Maps" and the photo's credits, joined " · ".
    static QString creditsLine(const QStringList &credits);
    static QString onItsWay() { return tr("the view is on its way…"); }
    // The waiting sky, top to bottom, as a small picture to stretch over a pane.
    static const QImage &waitingSky();

    // Where the credit line's pieces go in a pane of `size`; empty rectangles for pieces not shown.
    struct CreditLayout {
        qreal unit = 1;
        QRectF row;
        QRectF disc;
        QRectF column;
        QRectF caption;
        QRectF status;  // "the view is on its way…"
        QRectF credits; // the attribution line
        qreal textWidth = 0; // the width the lines were laid out in
        QRectF inked;   // all the line paints, its shadows' soft ends included
    };
    static CreditLayout creditLayout(const WindowPaneInputs &inputs, QSizeF size, bool onItsWay,
                                     const std::optional<QStringList> &credits);
    // Paints the credit line for those pieces (no item needed).
    static void paintCredit(QPainter &painter, const WindowPaneInputs &inputs, QSizeF size, bool onItsWay,
                            const std::optional<QStringList> &credits);

    void setInputs(WindowPaneInputs inputs, QSizeF size);
    const WindowPaneInputs &inputs() const { return m_inputs; }
    QSizeF size() const { return m_size; }
    void setEnvironment(const BoardEnvironment &environment);
    void setDisplayScale(qreal scale);
    // What opaque things in front hide of the backdrop, in its points (the pane's parent's).
    void setCovered(const QRegion &covered);
    const QRegion &covered() const { return m_covered; }
    // The composite's pixels that show at the scale of the kept terms; none without them.
    QRegion shownPixels() const;

    // The photo shown: the store's for the key at the clock's time.
    const CityPhotoRef &photo() const { return m_photo; }
    bool isOnItsWay() const;
    const LoadID &loadID() const { return m_loadID; }
    // Loads asked of the store since the pane was made.
    int loadsAsked() const { return m_loadsAsked; }
    // The composite asked for last (none before the first), and the one held.
    const std::optional<CompositeID> &requestedComposite() const { return m_requested; }
    const std::optional<Composite> &composite() const { return m_composite; }
    const Renders &renders() const { return m_renders; }
    // The terms kept from the last full composite, while they serve the composite shown and no
    // full composite is under way.
    const std::shared_ptr<const WindowShaders::CityTerms> &keptTerms() const { return m_terms; }
    // The picture under the glass: the held composite when it was made from the photo shown, else
    // the waiting sky.
    QImage picture() const;
    bool showsComposite() const;

    PaneGlass *glass() const { return m_glass; }
    // The glass fading out after the photo changed, while it fades.
    PaneGlass *leavingGlass() const { return m_leaving; }
    // 0 → 1 while a new photo's glass fades in over the old one.
    AnimatedValue &fade() { return m_fade; }
    // 0 → 1 while the credit line's new lines fade in over the old ones (a photo came or went, a
    // capture started or ended).
    AnimatedValue &creditFade() { return m_creditFade; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    // The pane's picture changed outside a paint (a composite arrived, a photo came or went).
    void changedLook();

private:
    void refresh();
    void requestComposite(const CompositeID &id);
    bool requestLight(const CompositeID &id, qreal scale);
    void relightShown(const CompositeID &id, std::vector<float> uniforms, std::vector<double> light, const QRegion &shown);
    void renderInFull(const CompositeID &id, qreal scale);
    void fadeCredit();
    void updateGlass();
    void watchStore();

    BoardEnvironment m_environment;
    RenderExecutor &m_executor;
    WindowPaneInputs m_inputs;
    QSizeF m_size;
    qreal m_displayScale = 1;
    CityPhotoRef m_photo;
    bool m_looked = false; // m_photo was read at least once
    LoadID m_loadID;
    bool m_loaded = false;
    int m_loadsAsked = 0;
    std::optional<CompositeID> m_requested;
    std::optional<Composite> m_composite;
    Renders m_renders;
    // What the light of a later bucket needs: the terms of the last full composite, the id and
    // scale they were made for, and the light key of the picture shown.
    std::shared_ptr<const WindowShaders::CityTerms> m_terms;
    std::optional<CompositeID> m_termsFor;
    qreal m_termsScale = 0;
    std::vector<double> m_shownLight;
    // Where the composite held has m_shownLight, in its pixels, and the relight asked for last.
    QRegion m_lit;
    // Every relight and full composite asked for: a later one overtakes a relight.
    RenderSeries m_lightJobs;
    RenderSeries m_fullRenders;
    QRegion m_covered;
    PaneGlass *m_glass = nullptr;
    PaneGlass *m_leaving = nullptr;
    AnimatedValue m_fade{1};
    QPointer<CityViewStore> m_watched;
    QMetaObject::Connection m_photosConnection;
    QMetaObject::Connection m_capturingConnection;
    bool m_refreshing = false;
    // What the glass was last given, so an unchanged picture is not handed over again.
    struct GlassKey {
        qint64 picture = 0;
        Here here;
        int heading = 0;
        bool heart = false;
        double heartX = 0;
        QSizeF size;
        bool operator==(const GlassKey &) const = default;
    };
    std::optional<GlassKey> m_glassKey;
    const PaneGlass *m_glassShown = nullptr;
    // The credit line as last drawn, kept while its pieces stay the same.
    struct CreditPicture {
        QString key;
        QImage image;
        QPointF at;
    };
    mutable CreditPicture m_credit;
    CreditPicture m_leavingCredit;
    AnimatedValue m_creditFade{1};
};

QDebug operator<<(QDebug d, const WindowPane::CompositeID &id);

} // namespace plinket
