#pragma once

// One person's now-playing slot as a vinyl record held by a brass peg, the album artwork as its
// label, turning while that person's music plays, with a small cream tag taped under it that
// names the song or says why nothing shows yet. The record turns from the sample alone.

#include "widgets/items/TimedItem.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/PictureCache.h"
#include "core/sync/NowPlaying.h"

#include <QPointer>
#include <QUrl>

#include <optional>

namespace plinket {

class AmbientGate;
class BoardImageStore;

class DiskView : public TimedItem {
    Q_OBJECT
public:
    static constexpr QSizeF size{220, 220};
    static constexpr qreal diameter = 176;                // D
    static constexpr qreal labelDiameter = 0.46 * 176;    // 80.96
    static constexpr qreal spindleDiameter = 0.055 * 176; // 9.68
    static constexpr qreal pegDiameter = 0.085 * 176;     // 14.96
    static constexpr double frameInterval = 1.0 / 30;
    // The grooves' diameters as shares of D: 0.42 + 0.075 i, i = 0…6.
    static constexpr int grooveCount = 7;
    static constexpr qreal grooveShare(int i) { return 0.42 + 0.075 * i; }

    struct Inputs {
        std::optional<NowPlaying> nowPlaying;
        QString partnerName;
        bool isOnline = false;
        bool isPaired = false;
        bool isMine = false;

        bool operator==(const Inputs &) const = default;
    };

    // The tag's two lines: a sample wins, then one's own slot, then not paired, then offline.
    struct TagLines {
        QString title;
        QString detail;
        bool operator==(const TagLines &) const = default;
    };
    static TagLines tagLines(const Inputs &inputs);
    // The record's angle in degrees at a moment: the sample's, never reduced; 0 without a sample.
    static double angle(const std::optional<NowPlaying> &nowPlaying, Date at);

    // The record's square and its centre, and the tag's frame, in item coordinates.
    static QRectF recordRect() { return QRectF((size.width() - diameter) / 2, 0, diameter, diameter); }
    static QRectF tagRect(const TagLines &lines);

    // Null store: no artwork.
    DiskView(const Inputs &inputs, BoardImageStore *images = nullptr, const BoardEnvironment &environment = {},
             QGraphicsItem *parent = nullptr);
    ~DiskView() override;

    void setInputs(const Inputs &inputs);
    const Inputs &inputs() const { return m_inputs; }
    BoardImageStore *images() const { return m_images; }

    // The angle drawn now.
    double currentAngle() const { return angle(m_inputs.nowPlaying, timeline().date()); }
    bool isSpinning() const { return timeline().isRunning(); }
    AnimatedValue &ring() { return m_ring; }
    AnimatedValue &artworkFade() { return m_artFade; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void tick(Date date) override;
    void environmentChanged(const BoardEnvironment &previous) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    struct TagKey {
        TagLines lines;
        bool isMine = false;
        bool operator==(const TagKey &) const = default;
    };
    struct ComposedKey {
        double turn = 0;
        int fade = 0;
        qint64 shown = 0;
        qint64 previous = 0;
        int ring = 0; // the ring's opacity in 1/256 steps
        TagKey tag;
        bool operator==(const ComposedKey &) const = default;
    };
    struct RecordImage {
        qint64 artwork = 0; // the image's cache key, 0 for the plain label
        qreal scale = 0;
        QImage image;
    };

    void updateCadence();
    void askForArtwork();
    std::optional<QUrl> artworkUrl() const;
    // The artwork held for the current URL, or a null image.
    QImage currentArtwork() const;
    const QImage &recordImage(const QImage &artwork, qreal scale);
    static QRectF diskOverlayRect();
    static QRectF tagOverlayRect(const TagLines &lines);
    void paintLayers(QPainter &painter, double turn);
    void paintDiskOverlay(QPainter &painter, int ringLevel);
    void paintTag(QPainter &painter, const TagKey &key);

    Inputs m_inputs;
    QPointer<BoardImageStore> m_images;
    AmbientGate *m_gate;
    AnimatedValue m_ring{0};
    AnimatedValue m_artFade{1};
    QImage m_previousArtwork; // the label fading out
    QImage m_shownArtwork;    // the label fading in or shown
    std::array<RecordImage, 3> m_records;
    QImage m_vinyl; // vinyl and grooves at m_vinylScale
    qreal m_vinylScale = 0;
    PictureCache<int> m_diskOverlay; // shadow, sheen, peg and ring, by the ring's level
    PictureCache<TagKey> m_tag;
    PictureCache<ComposedKey> m_composed;
    std::optional<ComposedKey> m_lastPainted;
};

} // namespace plinket
