/*
 * Turns one slot's inputs into a repaint rate, two fades and a picture built in layers. setInputs,
 * the gate, the environment and the image store change the state and ask for repaints; tick asks
 * again for the record's square, and paint takes the angle from the timeline. paintLayers works
 * upwards: the turned record, then a still overlay of shadow, sheen, peg and ring, then the tag.
 * Each layer is kept as a picture under a key of what it shows, so a new input to a layer's
 * drawing must join its key, or an old picture stays up.
 */
#include "widgets/items/DiskView.h"

#include "widgets/support/BoardImageStore.h"
#include "widgets/support/TextSprites.h"

#include "design/DesignElevation.h"
#include "design/DesignFonts.h"
#include "design/DesignMotion.h"
#include "design/DesignPaper.h"
#include "design/DesignTape.h"
#include "design/DesignText.h"
#include "design/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace plinket {

namespace {

constexpr qreal diskColumnSpacing = 8;
constexpr qreal tagMaxWidth = 214;
constexpr QMarginsF tagPadding(10, 5, 10, 5);
constexpr qreal tapeLength = 34;
constexpr qreal tapeScale = 0.55;

DS::TextStyle diskTitleStyle() { return textStyle(DS::display(16, DS::Weight::bold), DS::ink, 1, Qt::AlignHCenter | Qt::AlignTop); }

DS::TextStyle detailStyle()
{
    return textStyle(DS::body(11, DS::Weight::semibold), DS::inkMuted, 1, Qt::AlignHCenter | Qt::AlignTop);
}

// The width a line of the tag may use: 214 − 10 − 10 = 194.
qreal textRoom() { return tagMaxWidth - tagPadding.left() - tagPadding.right(); }

QPointF centre() { return DiskView::recordRect().center(); }

QPainterPath diskCircle(QPointF c, qreal diameter)
{
    QPainterPath path;
    path.addEllipse(c, diameter / 2, diameter / 2);
    return path;
}

// The standard normal distribution's cumulative function.
double phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

} // namespace

// The first test that holds decides, so the order is the rule. A sample names its song even when
// paused or offline, and one's own slot is settled before pairing, so it never says "not connected
// yet". What falls through is a paired, online partner with no sample.
DiskView::TagLines DiskView::tagLines(const Inputs &in)
{
    if (in.nowPlaying)
        return {in.nowPlaying->title, in.nowPlaying->artist};
    if (in.isMine)
        return {in.partnerName, tr("waiting for a song")};
    if (!in.isPaired)
        return {tr("waiting\u2026"), tr("not connected yet")};
    if (!in.isOnline)
        return {tr("waiting\u2026"), tr("for them to come online")};
    return {in.partnerName, tr("waiting for a song")};
}

double DiskView::angle(const std::optional<NowPlaying> &nowPlaying, Date at)
{
    return nowPlaying ? nowPlaying->diskAngle(at) : 0.0;
}

QRectF DiskView::tagRect(const TagLines &lines)
{
    const DS::TextLayout title = DS::layoutText(lines.title, diskTitleStyle(), textRoom());
    const DS::TextLayout detail = DS::layoutText(lines.detail, detailStyle(), textRoom());
    const qreal width = std::min(tagMaxWidth, std::max(title.size.width(), detail.size.width()) + tagPadding.left() + tagPadding.right());
    const qreal height = title.lineHeight + 2 + detail.lineHeight + tagPadding.top() + tagPadding.bottom();
    return QRectF(size.width() / 2 - width / 2, diameter + diskColumnSpacing, width, height);
}

DiskView::DiskView(const Inputs &inputs, BoardImageStore *images, const BoardEnvironment &environment, QGraphicsItem *parent)
    : TimedItem(environment, parent), m_inputs(inputs), m_images(images), m_gate(new AmbientGate(this))
{
    m_gate->setEnvironment(environment);
    connect(m_gate, &AmbientGate::openChanged, this, [this] { updateCadence(); });
    // Set without animating: a person already online when the disk is made has the ring at once.
    m_ring.setValue(inputs.isOnline ? 1 : 0);
    connect(&m_ring, &AnimatedValue::valueChanged, this, [this] { update(); });
    // The label's fade stays inside the record, while the ring's glow reaches past its edge and
    // needs the whole item repainted.
    connect(&m_artFade, &AnimatedValue::valueChanged, this, [this] { update(recordRect()); });
    if (m_images) {
        connect(m_images.data(), &BoardImageStore::artworkChanged, this, [this](const QUrl &url) {
            // The signal names the URL it is about. Pictures for other URLs are passed over, and a
            // disk with no URL ignores them all.
            if (url != artworkUrl())
                return;
            // The label on show is saved before it is replaced, because paintLayers fades from the
            // one to the other.
            m_previousArtwork = m_shownArtwork;
            m_shownArtwork = currentArtwork();
            if (this->environment().reduceMotion) {
                m_artFade.setValue(1);
            } else {
                m_artFade.setValue(0);
                m_artFade.animateTo(1, DS::Motion::artworkCrossfade);
            }
            requestRepaint(recordRect());
        });
    }
    m_shownArtwork = currentArtwork();
    updateCadence();
    askForArtwork();
}

DiskView::~DiskView() = default;

std::optional<QUrl> DiskView::artworkUrl() const
{
    return m_inputs.nowPlaying ? m_inputs.nowPlaying->artworkURL : std::nullopt;
}

QImage DiskView::currentArtwork() const
{
    // A null image stands alike for no URL, no store, and a store that holds nothing for the URL.
    // recordImage draws the plain label for it, so callers need no test of their own.
    const auto url = artworkUrl();
    if (!url || !m_images)
        return {};
    return m_images->imageForArtwork(*url).value_or(QImage());
}

void DiskView::askForArtwork()
{
    // Asked while shown; a hidden disk leaves what it asked for to the store.
    if (const auto url = artworkUrl(); url && m_images && isVisible())
        m_images->loadArtwork(*url);
}

void DiskView::setInputs(const Inputs &inputs)
{
    if (inputs == m_inputs)
        return;
    // The old inputs are kept for the comparisons below; m_inputs is replaced first because
    // artworkUrl, currentArtwork and updateCadence read it.
    const Inputs previous = m_inputs;
    m_inputs = inputs;
    const bool animate = !environment().reduceMotion;
    if (previous.isOnline != inputs.isOnline) {
        if (animate)
            m_ring.animateTo(inputs.isOnline ? 1 : 0, DS::Motion::arrival);
        else
            m_ring.setValue(inputs.isOnline ? 1 : 0);
    }
    const auto url = artworkUrl();
    const auto oldUrl = previous.nowPlaying ? previous.nowPlaying->artworkURL : std::nullopt;
    if (url != oldUrl) {
        m_previousArtwork = m_shownArtwork;
        m_shownArtwork = currentArtwork();
        // Null images share the cache key 0, so going from one plain label to another starts no
        // fade.
        if (animate && m_previousArtwork.cacheKey() != m_shownArtwork.cacheKey()) {
            m_artFade.setValue(0);
            m_artFade.animateTo(1, DS::Motion::artworkCrossfade);
        } else {
            m_artFade.setValue(1);
        }
        askForArtwork();
    }
    updateCadence();
    // The tag and the ring's glow lie outside the record's square. When neither they nor the tapes
    // change, as on a pause, repainting the square is enough.
    if (tagLines(previous) == tagLines(inputs) && previous.isMine == inputs.isMine && previous.isOnline == inputs.isOnline)
        requestRepaint(recordRect());
    else
        requestRepaint();
}

void DiskView::updateCadence()
{
    // Gate and sample act separately: a closed gate pauses the timeline whatever the sample says,
    // and only a playing sample asks for thirty frames a second.
    const bool playing = m_inputs.nowPlaying && m_inputs.nowPlaying->isPlaying;
    setTimelinePaused(!m_gate->isOpen());
    setCadence(playing ? frameInterval : 0);
}

void DiskView::tick(Date)
{
    // Only the record turns.
    requestRepaint(recordRect());
}

void DiskView::environmentChanged(const BoardEnvironment &)
{
    // The gate hears of the new environment first, since updateCadence asks it whether it is open.
    m_gate->setEnvironment(environment());
    updateCadence();
    requestRepaint();
}

QVariant DiskView::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // askForArtwork does nothing on a hidden disk, so a song that changed meanwhile has its
    // artwork asked for here.
    if (change == ItemVisibleHasChanged && value.toBool())
        askForArtwork();
    return TimedItem::itemChange(change, value);
}

QRectF DiskView::diskOverlayRect()
{
    // The resting shadow's blur (three of its radius, the blur being a Gaussian of σ = radius)
    // and its drop, and the ring's glow, reach past the record.
    const DS::ElevationStyle resting = DS::boardElevation(false, false, false);
    const qreal reach = 3 * std::max(resting.contact.radius, resting.state.radius);
    const qreal drop = std::max(resting.contact.offset.y(), resting.state.offset.y());
    // The blur spreads to all sides but the shadow drops downwards, so only the lower edge adds
    // the drop.
    return recordRect().adjusted(-reach - 1, -reach - 1, reach + 1, reach + drop + 1);
}

QRectF DiskView::tagOverlayRect(const TagLines &lines)
{
    // The tag's shadow, and its tapes poking out at the top corners.
    return tagRect(lines).adjusted(-14, -12, 14, 5);
}

QRectF DiskView::boundingRect() const { return diskOverlayRect() | tagOverlayRect(tagLines(m_inputs)); }

// Gives the record with its label, unturned, at the given pixel scale, from a set of three kept
// images. The reference points into m_records and is good only until that slot is rendered again,
// so draw from it before asking for another.
const QImage &DiskView::recordImage(const QImage &artwork, qreal scale)
{
    const qint64 key = artwork.isNull() ? 0 : artwork.cacheKey();
    for (RecordImage &r : m_records)
        if (r.artwork == key && r.scale == scale && !r.image.isNull())
            return r.image;
    // Replace the entry that is neither shown nor fading out.
    RecordImage *slot = &m_records[0];
    for (RecordImage &r : m_records) {
        // Entries with the same key and scale are found by the loop above and never rendered
        // twice, so the shown and the fading label hold two of the three slots at most and one is
        // free. Evicting either would mean rendering labels again on each frame of a fade.
        const bool inUse = r.image.isNull() ? false
            : (r.artwork == (m_shownArtwork.isNull() ? 0 : m_shownArtwork.cacheKey())
               || r.artwork == (m_previousArtwork.isNull() ? 0 : m_previousArtwork.cacheKey()))
                && r.scale == scale;
        if (!inUse) {
            slot = &r;
            break;
        }
    }
    slot->artwork = key;
    slot->scale = scale;
    // One unit of margin on each side leaves room for the smoothed edge: 178 across, or 356 pixels
    // at scale 2. With the device pixel ratio set, the drawing below stays in item units.
    const qreal side = diameter + 2;
    const QSize pixels(int(std::ceil(side * scale)), int(std::ceil(side * scale)));
    if (slot->image.size() != pixels)
        slot->image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    slot->image.setDevicePixelRatio(scale);
    slot->image.fill(Qt::transparent);
    QPainter p(&slot->image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF c(side / 2, side / 2);
    // Vinyl and grooves, the same under every label.
    if (m_vinylScale != scale || m_vinyl.isNull()) {
        // One vinyl picture per scale serves each label, so a new song costs a copy and a label,
        // not the grooves.
        m_vinylScale = scale;
        m_vinyl = QImage(slot->image.size(), QImage::Format_ARGB32_Premultiplied);
        m_vinyl.setDevicePixelRatio(scale);
        m_vinyl.fill(Qt::transparent);
        QPainter v(&m_vinyl);
        v.setRenderHint(QPainter::Antialiasing);
        QRadialGradient vinyl(c, diameter / 2, c, 4);
        vinyl.setColorAt(0, DS::hex(0x1C1A19));
        vinyl.setColorAt(0.5, DS::hex(0x2E2A28));
        vinyl.setColorAt(1, DS::hex(0x171514));
        v.fillPath(diskCircle(c, diameter), vinyl);
        v.setPen(QPen(DS::white(0.055), 0.75));
        v.setBrush(Qt::NoBrush);
        // Radii run from 0.42 × 88 = 36.96 to 0.87 × 88 = 76.56. The label's radius is 40.48, so
        // it covers the innermost groove.
        for (int i = 0; i < grooveCount; ++i)
            v.drawEllipse(c, grooveShare(i) * diameter / 2, grooveShare(i) * diameter / 2);
    }
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(), m_vinyl);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Label: the plain disc, and the artwork over it, filling the circle.
    const QPainterPath label = diskCircle(c, labelDiameter);
    p.fillPath(label, DS::threadSoft);
    if (!artwork.isNull()) {
        p.save();
        p.setClipPath(label);
        const QRectF target(c.x() - labelDiameter / 2, c.y() - labelDiameter / 2, labelDiameter, labelDiameter);
        // The largest centred square of the artwork, in its own pixels: 640 × 480 gives a side of
        // 480 starting at (80, 0), so nothing is stretched out of shape.
        const qreal side = std::min(artwork.width(), artwork.height());
        const QRectF source((artwork.width() - side) / 2.0, (artwork.height() - side) / 2.0, side, side);
        p.drawImage(target, artwork, source);
        p.restore();
    }
    // Spindle hole.
    p.fillPath(diskCircle(c, spindleDiameter), DS::hex(0x0E0D0C));
    return slot->image;
}

void DiskView::paintDiskOverlay(QPainter &p, int ringLevel)
{
    const QPointF c = centre();
    const QRectF record = recordRect();
    // The resting item shadow under the record; the record itself covers the inside.
    p.save();
    DS::paintElevation(p, record, diameter / 2, DS::boardElevation(false, false, false));
    // This layer is drawn after the record, so the shadow's inside has to be cut away.
    // DestinationOut erases whatever the painter's target already holds there: used straight on
    // the board it would take the record with it.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.fillPath(diskCircle(c, diameter), Qt::black);
    p.restore();

    // Sheen: two still lights on the vinyl ring. The conical gradient runs counter-clockwise from
    // 3 o'clock, so a clockwise gradient from −40° starts at +40° with every stop at 1 − p.
    {
        QConicalGradient sheen(c, 40);
        const std::array<std::pair<qreal, QColor>, 7> stops{{{0, DS::white(0)}, {0.09, DS::white(0.1)}, {0.2, DS::white(0)},
                                                            {0.5, DS::white(0)}, {0.59, DS::white(0.07)}, {0.7, DS::white(0)},
                                                            {1.0, DS::white(0)}}};
        // The stop at 0.09 goes to 0.91, and 40° + 327.6° = 367.6°, so the brighter light peaks
        // 7.6° above 3 o'clock. The stop at 0.59 is half a turn on, which puts the fainter light
        // opposite.
        for (const auto &[at, colour] : stops)
            sheen.setColorAt(1 - at, colour);
        QPainterPath ring = diskCircle(c, diameter).subtracted(diskCircle(c, labelDiameter));
        p.fillPath(ring, sheen);
    }

    // Peg.
    {
        // At 14.96 across, the peg hides the record's 9.68 spindle hole.
        const QRectF peg(c.x() - pegDiameter / 2, c.y() - pegDiameter / 2, pegDiameter, pegDiameter);
        DS::paintShadow(p, peg, pegDiameter / 2, DS::Shadow{DS::black(0.35), 1.2, QPointF(0, 0.8)});
        const QPointF focus(peg.left() + 0.36 * pegDiameter, peg.top() + 0.32 * pegDiameter);
        // The highlight sits up and left of the peg's middle. The gradient's radius is a plain
        // number and does not follow pegDiameter.
        QRadialGradient brass(focus, 9.2752, focus, 0);
        brass.setColorAt(0, DS::pegBrass[0]);
        brass.setColorAt(0.5, DS::pegBrass[1]);
        brass.setColorAt(1, DS::pegBrass[2]);
        p.fillPath(diskCircle(c, pegDiameter), brass);
        p.setPen(QPen(DS::black(0.25), 0.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(peg);
    }

    // Presence ring: a 3-point thread line blurred by radius 4, drawn as its blurred profile.
    if (ringLevel > 0) {
        // Level 256 gives an opacity of 0.5, before the profile below thins it further.
        const qreal opacity = 0.5 * ringLevel / 256.0;
        const qreal sigma = 2;
        const qreal r0 = diameter / 2;
        const qreal reach = 1.5 + 3 * sigma;
        QRadialGradient glow(c, r0 + reach);
        const int steps = 24;
        for (int i = 0; i <= steps; ++i) {
            const qreal r = r0 - reach + 2 * reach * i / steps;
            const qreal d = r - r0;
            const qreal a = phi((d + 1.5) / sigma) - phi((d - 1.5) / sigma);
            glow.setColorAt(r / (r0 + reach), DS::withOpacity(DS::thread, opacity * a));
        }
        glow.setColorAt(0, DS::withOpacity(DS::thread, 0));
        p.fillPath(diskCircle(c, 2 * (r0 + reach)).subtracted(diskCircle(c, 2 * (r0 - reach))), glow);
    }

}

void DiskView::paintTag(QPainter &p, const TagKey &key)
{
    // The tag, its shadow and its two tapes.
    const QRectF tag = tagRect(key.lines);
    DS::paintShadow(p, tag, 2, DS::Shadow{DS::black(0.14), 1.2, QPointF(0, 0.7)});
    QPainterPath paper;
    paper.addRoundedRect(tag, 2, 2);
    p.fillPath(paper, Paper::cream);
    const qreal scale = DS::pixelScale(p);
    // The 20 is tagPadding's left and right together, and must change with them.
    const TextSprite &title = TextSprites::sprite(key.lines.title, diskTitleStyle(), scale, tag.width() - 20);
    const TextSprite &detail = TextSprites::sprite(key.lines.detail, detailStyle(), scale, tag.width() - 20);
    TextSprites::draw(p, title, QPointF(tag.left() + tagPadding.left(), tag.top() + tagPadding.top()));
    TextSprites::draw(p, detail, QPointF(tag.left() + tagPadding.left(), tag.top() + tagPadding.top() + title.lineHeight() + 2));
    const QString style = key.isMine ? QStringLiteral("pin1") : QStringLiteral("pin2");
    const std::array<std::pair<Tape, QPointF>, 2> tapes{{
        {Tape{style, key.isMine ? -44.0 : -37.0, quint64(key.isMine ? 7 : 11), tapeLength},
         tag.topLeft() + QPointF(tapeLength / 2 - 14, Tape::height / 2 - 8)},
        {Tape{style, key.isMine ? 43.0 : 35.0, quint64(key.isMine ? 13 : 17), tapeLength},
         tag.topRight() + QPointF(-tapeLength / 2 + 14, Tape::height / 2 - 8)},
    }};
    // Drawn after the paper and the text, so the tapes lie on top. Moving before scaling keeps the
    // offsets in item units; only the tape itself shrinks.
    for (const auto &[tape, at] : tapes) {
        p.save();
        p.translate(at);
        p.scale(tapeScale, tapeScale);
        TapeDrawing::paint(p, tape, QPointF());
        p.restore();
    }
}

void DiskView::paintLayers(QPainter &p, double turn)
{
    const qreal scale = DS::pixelScale(p);
    const QPointF c = centre();
    p.save();
    p.translate(c);
    p.rotate(turn);
    const qreal side = diameter + 2;
    const qreal fade = std::clamp(m_artFade.value(), 0.0, 1.0);
    // The old label goes down whole and the new one over it at the fade's opacity, so the vinyl
    // they share does not thin halfway. At 0.3 the label is 70 % old and 30 % new. Once the fade
    // is done the old image is not asked for.
    if (fade < 1)
        p.drawImage(QPointF(-side / 2, -side / 2), recordImage(m_previousArtwork, scale));
    p.setOpacity(fade < 1 ? fade : 1);
    p.drawImage(QPointF(-side / 2, -side / 2), recordImage(m_shownArtwork, scale));
    p.restore();

    // Rounded to 257 levels, so that nearly equal values share one kept overlay: 0.5 becomes 128.
    // Clamping comes first, to keep the key in range.
    const int ringLevel = int(std::lround(std::clamp(m_ring.value(), 0.0, 1.0) * 256));
    m_diskOverlay.draw(p, ringLevel, diskOverlayRect(), [&](QPainter &pp) { paintDiskOverlay(pp, ringLevel); });
    const TagKey tag{tagLines(m_inputs), m_inputs.isMine};
    m_tag.draw(p, tag, tagOverlayRect(tag.lines), [&](QPainter &pp) { paintTag(pp, tag); });
}

void DiskView::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    QPainter &p = *painter;
    // The record turned: the angle is reduced only to build the transform.
    double turn = std::fmod(currentAngle(), 360.0);
    if (!std::isfinite(turn))
        turn = 0;
    // While the record turns every frame draws its layers straight onto the board; a picture
    // painted twice alike (paused, or between frames) is kept whole and only copied.
    const ComposedKey key{turn,
                          int(std::lround(std::clamp(m_artFade.value(), 0.0, 1.0) * 1024)),
                          m_shownArtwork.cacheKey(),
                          m_previousArtwork.cacheKey(),
                          int(std::lround(std::clamp(m_ring.value(), 0.0, 1.0) * 256)),
                          TagKey{tagLines(m_inputs), m_inputs.isMine}};
    const QRectF bounds = boundingRect();
    const qreal scale = DS::pixelScale(p);
    // A key's first painting goes straight to the board and is remembered; its second fills
    // m_composed, and later ones copy it. The picture outlives a different frame painted in
    // between, because m_lastPainted moves on but m_composed does not.
    if (m_composed.holds(key, bounds, scale) || m_lastPainted == key) {
        m_composed.draw(p, key, bounds, [&](QPainter &pp) { paintLayers(pp, turn); });
        return;
    }
    m_lastPainted = key;
    paintLayers(p, turn);
}

} // namespace plinket
