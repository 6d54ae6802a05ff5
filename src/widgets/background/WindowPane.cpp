#include "widgets/background/WindowPane.h"

#include "design/DesignElevation.h"
#include "design/DesignFonts.h"
#include "design/DesignPaper.h"
#include "design/DesignText.h"
#include "design/DesignTokens.h"
#include "widgets/background/PaneGlass.h"
#include "widgets/support/LayerPicture.h"
#include "widgets/cityview/CityViewStore.h"
#include "widgets/support/RenderExecutor.h"
#include "widgets/support/ShaderLibrary.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace plinket {

namespace {

using Edge = WindowLayoutPane::CaptionEdge;

// Under the credit column: how dark the outline close around the letters is, how far it reaches
// and blurs (in credit units), and how dark the scrim under the whole column, how far inside the
// column it starts, its corner and its blur. The column's own shadow blurs by 3 and drops by 1.
constexpr qreal captionHaloOpacity = 0.66;
constexpr qreal captionHaloGrow = 1.6;
constexpr qreal captionHaloRadius = 0.9;
constexpr qreal captionScrimOpacity = 0.36;
constexpr qreal captionScrimInset = 2;
constexpr qreal captionScrimCorner = 8;
constexpr qreal captionScrimRadius = 14;
constexpr qreal captionShadowRadius = 3;

// How far a blur of σ `radius` reaches past its shape: three σ, and a pixel for rounding.
qreal blurReach(qreal radius)
{
    return 3 * radius + 1;
}

// The credit column's lines: caption ink, aligned to the column's side.
DS::TextStyle columnStyle(const QFont &font, int maxLines, Qt::Alignment side)
{
    DS::TextStyle s;
    s.font = font;
    s.color = DS::Window::captionInk;
    s.maxLines = maxLines;
    s.alignment = side | Qt::AlignTop;
    return s;
}

DS::TextStyle captionStyle(qreal u, Qt::Alignment side)
{
    return columnStyle(DS::display(DS::Window::captionSize * u, DS::Weight::bold), 0, side);
}

// The display face draws "·" as a heavy square. A caption is laid out and wraps as it is, every
// character kept; each dot's square is left out of the drawing and a small round dot drawn in the
// middle of its advance, at the height of the small letters' middle.
const QChar kMiddleDot(0x00B7);

void drawCaption(QPainter &painter, const QRectF &rect, const QString &caption, const DS::TextStyle &style)
{
    if (!caption.contains(kMiddleDot)) {
        DS::drawText(painter, rect, caption, style);
        return;
    }
    const DS::TextLayout laid = DS::layoutText(caption, style, rect.width());
    DS::TextStyle oneLine = style;
    oneLine.maxLines = 1;
    const qreal size = DS::logicalSize(style.font);
    const qreal lift = QFontMetricsF(style.font).xHeight() / 2;
    QPainterPath squares;
    QList<QPointF> dots;
    for (int i = 0; i < laid.lines.size(); ++i) {
        const QString &line = laid.lines[i];
        qreal x = rect.left();
        if (style.alignment & Qt::AlignHCenter)
            x += (rect.width() - laid.widths[i]) / 2;
        else if (style.alignment & Qt::AlignRight)
            x += rect.width() - laid.widths[i];
        const qreal top = rect.top() + i * (laid.lineHeight + style.lineSpacing);
        for (qsizetype at = line.indexOf(kMiddleDot); at >= 0; at = line.indexOf(kMiddleDot, at + 1)) {
            const qreal from = x + DS::textSize(line.left(at), oneLine).width();
            const qreal to = x + DS::textSize(line.left(at + 1), oneLine).width();
            squares.addRect(QRectF(from, top, to - from, laid.lineHeight));
            dots.append(QPointF((from + to) / 2, top + laid.ascent - lift));
        }
    }
    painter.save();
    QPainterPath kept;
    kept.addRect(rect.adjusted(-size, -size, size, size));
    painter.setClipPath(kept - squares, Qt::IntersectClip);
    DS::drawText(painter, rect, caption, style);
    painter.restore();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.color);
    for (const QPointF &dot : dots)
        painter.drawEllipse(dot, 0.075 * size, 0.075 * size);
    painter.restore();
}

DS::TextStyle statusStyle(qreal u, Qt::Alignment side)
{
    return columnStyle(DS::body(1.3 * DS::Window::attributionSize * u, DS::Weight::semibold), 0, side);
}

DS::TextStyle creditsStyle(qreal u, Qt::Alignment side)
{
    return columnStyle(DS::body(DS::Window::attributionSize * u, DS::Weight::semibold), 3, side);
}

// The caption shadow's colour at an opacity of its own.
QColor shadowColour(qreal opacity)
{
    QColor c = DS::Window::captionShadow;
    c.setAlphaF(float(opacity));
    return c;
}

qreal creditUnit(QSizeF size)
{
    return std::max(0.6, size.height() / 900.0);
}

// The letters' outline in `color`: their shape grown by `grow` points and softened by a blur of
// `radius`, so the sky right around every stroke, thin or bold, is darkened to the colour's opacity.
QImage haloOf(const QImage &text, const QColor &color, qreal grow, qreal radius)
{
    const qreal dpr = text.devicePixelRatio();
    const int r = std::max(1, int(std::lround(grow * dpr)));
    const int w = text.width() + 2 * r, h = text.height() + 2 * r;
    // A square max filter, across then down: cheap, and the blur rounds its corners.
    std::vector<uchar> across(size_t(w) * h, 0), grown(size_t(w) * h, 0);
    for (int y = 0; y < text.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(text.constScanLine(y));
        uchar *out = &across[size_t(y + r) * w];
        for (int x = 0; x < text.width(); ++x) {
            const uchar a = uchar(qAlpha(row[x]));
            if (a == 0)
                continue;
            for (int d = 0; d <= 2 * r; ++d)
                out[x + d] = std::max(out[x + d], a);
        }
    }
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            const uchar a = across[size_t(y) * w + x];
            if (a == 0)
                continue;
            for (int d = -r; d <= r; ++d)
                if (y + d >= 0 && y + d < h)
                    grown[size_t(y + d) * w + x] = std::max(grown[size_t(y + d) * w + x], a);
        }
    QImage shape(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(shape.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const uchar a = grown[size_t(y) * w + x];
            row[x] = qRgba(a, a, a, a);
        }
    }
    shape.setDevicePixelRatio(dpr);
    QImage halo = LayerPictureEffect::shadowOf(shape, color, radius);
    // The grown shape starts `grow` before the text; the blur's padding adds to it.
    halo.setText(QStringLiteral("pad"), QString::number(halo.text(QStringLiteral("pad")).toDouble() + r / dpr));
    return halo;
}

} // namespace

bool WindowPaneInputs::operator==(const WindowPaneInputs &o) const
{
    const bool sameFace = face.has_value() == o.face.has_value() && (!face || face->cacheKey() == o.face->cacheKey());
    return here == o.here && key == o.key && now == o.now && caption == o.caption && captionEdge == o.captionEdge
           && sameFace && initial == o.initial && creditShare == o.creditShare && lens == o.lens && heart == o.heart
           && heartX == o.heartX;
}

namespace FaceDisc {

void paint(QPainter &painter, QPointF center, const std::optional<QImage> &face, const QString &initial,
           qreal diameter)
{
    const qreal d = diameter;
    if (!(d > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF disc(center.x() - d / 2, center.y() - d / 2, d, d);
    QColor shadow = DS::Window::captionShadow;
    shadow.setAlphaF(shadow.alphaF() * 0.6f);
    DS::paintShadow(painter, disc, d / 2, DS::Shadow{shadow, 0.08 * d, QPointF(0, 0.03 * d)});
    painter.setPen(Qt::NoPen);
    painter.setBrush(Paper::cream);
    painter.drawEllipse(disc);

    const qreal inner = 0.88 * d;
    const QRectF content(center.x() - inner / 2, center.y() - inner / 2, inner, inner);
    QPainterPath circle;
    circle.addEllipse(content);
    painter.setClipPath(circle, Qt::IntersectClip);
    if (face && !face->isNull()) {
        // Scaled to fill: the middle of the picture, cut to a square.
        const QSizeF s = face->size();
        const qreal side = std::min(s.width(), s.height());
        const QRectF source((s.width() - side) / 2, (s.height() - side) / 2, side, side);
        painter.drawImage(content, *face, source);
    } else {
        painter.setBrush(DS::threadSoft);
        painter.drawEllipse(content);
        if (!initial.isEmpty()) {
            // The letter's ink, not its line, sits in the middle: a line box centres the ascent
            // and descent, which puts a capital or a heart well above the disc's centre.
            const QFont font = DS::display(0.52 * d, DS::Weight::bold);
            const qreal asked = DS::logicalSize(font);
            QFont whole = font;
            whole.setPixelSize(std::max(1, int(std::lround(asked))));
            QPainterPath glyph;
            glyph.addText(QPointF(0, 0), whole, initial);
            const qreal k = asked / whole.pixelSize();
            glyph = QTransform::fromScale(k, k).map(glyph);
            const QRectF ink = glyph.boundingRect();
            if (!ink.isEmpty()) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(DS::thread);
                painter.drawPath(glyph.translated(content.center() - ink.center()));
            }
        }
    }
    painter.restore();
}

} // namespace FaceDisc

WindowPane::WindowPane(const BoardEnvironment &environment, RenderExecutor *executor, QGraphicsItem *parent)
    : QGraphicsObject(parent), m_environment(environment),
      m_executor(executor ? *executor : RenderExecutor::threadPool())
{
    setAcceptedMouseButtons(Qt::NoButton);
    setFlag(ItemClipsChildrenToShape);
    m_glass = new PaneGlass(environment, this);
    m_glass->setFlag(ItemStacksBehindParent);
    connect(&m_fade, &AnimatedValue::valueChanged, this, [this](qreal t) { m_glass->setOpacity(t); });
    connect(&m_creditFade, &AnimatedValue::valueChanged, this, [this] { update(); });
    connect(&m_creditFade.animation(), &QAbstractAnimation::finished, this, [this] {
        m_leavingCredit = {};
        update();
    });
    connect(&m_fade.animation(), &QAbstractAnimation::finished, this, [this] {
        delete m_leaving;
        m_leaving = nullptr;
        m_glass->setOpacity(1);
    });
}

WindowPane::~WindowPane() = default;

qint64 WindowPane::bucket(Date at)
{
    return qint64(std::floor(at.seconds / bucketSeconds));
}

std::optional<qreal> WindowPane::renderScale(QSizeF size, const CityCamera::Shot &shot, qreal displayScale)
{
    if (!(size.width() > 1 && size.height() > 1))
        return std::nullopt;
    const qreal need = std::max(shot.width / size.width(), shot.height / size.height());
    return std::max<qreal>(1, std::min(displayScale, need));
}

QString WindowPane::creditsLine(const QStringList &credits)
{
    return (QStringList{QStringLiteral("Google Maps")} + credits).join(QStringLiteral(" · "));
}

const QImage &WindowPane::waitingSky()
{
    static const QImage sky = [] {
        QImage image(1, 256, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        QLinearGradient g(0, 0, 0, 256);
        g.setColorAt(0, DS::Window::waitingSkyTop);
        g.setColorAt(1, DS::Window::waitingSkyBottom);
        p.fillRect(image.rect(), g);
        return image;
    }();
    return sky;
}

WindowPane::CreditLayout WindowPane::creditLayout(const WindowPaneInputs &in, QSizeF size, bool onItsWayShown,
                                                  const std::optional<QStringList> &credits)
{
    CreditLayout l;
    const qreal u = creditUnit(size);
    l.unit = u;
    const bool leading = in.captionEdge == Edge::leading;
    const Qt::Alignment side = leading ? Qt::AlignLeft : Qt::AlignRight;
    const qreal disc = DS::Window::faceDiameter * u;
    const qreal gap = 10 * u;
    // The row is at most creditShare of the pane wide, inside the pane's 22u side insets.
    const qreal rowMax = std::max<qreal>(0, std::min(in.creditShare * size.width(), size.width() - 44 * u));
    const qreal columnMax = std::max<qreal>(0, rowMax - disc - gap);
    l.textWidth = columnMax;

    QList<std::pair<QRectF *, QSizeF>> parts;
    const QSizeF captionSize = DS::textSize(in.caption, captionStyle(u, side), columnMax);
    parts.append({&l.caption, captionSize});
    if (onItsWayShown)
        parts.append({&l.status, DS::textSize(onItsWay(), statusStyle(u, side), columnMax)});
    if (credits)
        parts.append({&l.credits, DS::textSize(creditsLine(*credits), creditsStyle(u, side), columnMax)});
    qreal columnWidth = 0;
    qreal columnHeight = 0;
    for (const auto &[rect, s] : parts) {
        columnWidth = std::max(columnWidth, std::min(s.width(), columnMax));
        columnHeight += s.height();
    }
    columnHeight += 2 * u * std::max<qsizetype>(0, parts.size() - 1);

    const qreal rowWidth = std::min(rowMax, disc + gap + columnWidth);
    const qreal rowHeight = std::max(disc, columnHeight);
    const qreal bottom = size.height() - 20 * u;
    const qreal x = leading ? 22 * u : size.width() - 22 * u - rowWidth;
    l.row = QRectF(x, bottom - rowHeight, rowWidth, rowHeight);
    const qreal mid = l.row.center().y();
    const qreal discX = leading ? l.row.left() : l.row.right() - disc;
    l.disc = QRectF(discX, mid - disc / 2, disc, disc);
    const qreal columnX = leading ? l.disc.right() + gap : l.disc.left() - gap - columnWidth;
    l.column = QRectF(columnX, mid - columnHeight / 2, columnWidth, columnHeight);
    qreal y = l.column.top();
    for (const auto &[rect, s] : parts) {
        const qreal w = std::min(s.width(), columnWidth);
        *rect = QRectF(leading ? l.column.left() : l.column.right() - w, y, w, s.height());
        y += s.height() + 2 * u;
    }

    // The disc's shadow, and round the column its scrim, whose blur reaches past the letters'
    // shadow and outline.
    const qreal discBlur = blurReach(0.08 * disc);
    l.inked = l.disc.adjusted(-discBlur, -discBlur, discBlur, discBlur).translated(0, 0.03 * disc);
    if (!l.column.isEmpty()) {
        const qreal scrim = blurReach(captionScrimRadius * u) - captionScrimInset * u;
        l.inked |= l.column.adjusted(-scrim, -scrim, scrim, scrim);
    }
    return l;
}

void WindowPane::paintCredit(QPainter &painter, const WindowPaneInputs &in, QSizeF size, bool onItsWayShown,
                             const std::optional<QStringList> &credits)
{
    const CreditLayout l = creditLayout(in, size, onItsWayShown, credits);
    const qreal u = l.unit;
    const Qt::Alignment side = in.captionEdge == Edge::leading ? Qt::AlignLeft : Qt::AlignRight;
    if (l.column.isEmpty()) {
        FaceDisc::paint(painter, l.disc.center(), in.face, in.initial, l.disc.width());
        return;
    }

    // The column is drawn into a picture once, so its shadow can follow the letters' shapes.
    const qreal scale = std::max<qreal>(1, DS::pixelScale(painter));
    QImage text((l.column.size() * scale).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    if (text.isNull()) {
        FaceDisc::paint(painter, l.disc.center(), in.face, in.initial, l.disc.width());
        return;
    }
    text.setDevicePixelRatio(scale);
    text.fill(Qt::transparent);
    {
        QPainter p(&text);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(-l.column.topLeft());
        // Each line is drawn in the width it was measured in, so it wraps where it was measured.
        const auto measured = [&](const QRectF &r) {
            return side == Qt::AlignLeft ? QRectF(r.left(), r.top(), l.textWidth, r.height())
                                         : QRectF(r.right() - l.textWidth, r.top(), l.textWidth, r.height());
        };
        drawCaption(p, measured(l.caption), in.caption, captionStyle(u, side));
        if (!l.status.isEmpty())
            DS::drawText(p, measured(l.status), onItsWay(), statusStyle(u, side));
        if (!l.credits.isEmpty() && credits)
            DS::drawText(p, measured(l.credits), creditsLine(*credits), creditsStyle(u, side));
    }
    const qreal radius = captionShadowRadius * u;
    const QImage shadow = LayerPictureEffect::shadowOf(text, DS::Window::captionShadow, radius);
    // The light ink needs a dark ground to read on a pale sky: a faint scrim under the column and a
    // soft dark outline close around the letters, both in the shadow's colour, under its shadow.
    // (Small panes set thin letters: the outline keeps a point and a half round them at least.)
    const QImage halo = haloOf(text, shadowColour(captionHaloOpacity), std::max(captionHaloGrow * u, 1.5),
                               captionHaloRadius * u);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal inset = captionScrimInset * u;
    DS::paintShadow(painter, l.column.adjusted(inset, inset, -inset, -inset), captionScrimCorner * u,
                    DS::Shadow{shadowColour(captionScrimOpacity), captionScrimRadius * u, QPointF()});
    FaceDisc::paint(painter, l.disc.center(), in.face, in.initial, l.disc.width());
    if (!halo.isNull()) {
        const qreal pad = halo.text(QStringLiteral("pad")).toDouble();
        painter.drawImage(l.column.topLeft() - QPointF(pad, pad), halo);
    }
    if (!shadow.isNull())
        painter.drawImage(l.column.topLeft() + QPointF(-3 * radius, -3 * radius + u), shadow);
    painter.drawImage(l.column.topLeft(), text);
    painter.restore();
}

void WindowPane::watchStore()
{
    CityViewStore *current = m_environment.cityViews;
    if (m_watched == current)
        return;
    disconnect(m_photosConnection);
    disconnect(m_capturingConnection);
    m_watched = current;
    // Without a store the pane shows no photo and asks for none.
    if (!current) {
        m_loaded = false;
        return;
    }
    m_photosConnection = connect(current, &CityViewStore::photosChanged, this, [this] { refresh(); });
    m_capturingConnection = connect(current, &CityViewStore::capturingChanged, this, [this] { refresh(); });
    // Another store: ask it afresh.
    m_loaded = false;
}

void WindowPane::setInputs(WindowPaneInputs inputs, QSizeF size)
{
    if (m_looked && inputs == m_inputs && size == m_size)
        return;
    // The backdrop's minute alone changes no picture: only its bucket does, through the composite.
    WindowPaneInputs timeless = inputs;
    timeless.now = m_inputs.now;
    const bool looksNew = !m_looked || !(timeless == m_inputs) || size != m_size;
    if (size != m_size)
        prepareGeometryChange();
    m_inputs = std::move(inputs);
    m_size = size;
    refresh();
    if (looksNew)
        update();
}

void WindowPane::setEnvironment(const BoardEnvironment &environment)
{
    m_environment = environment;
    m_glass->setEnvironment(environment);
    if (m_leaving)
        m_leaving->setEnvironment(environment);
    refresh();
}

void WindowPane::setDisplayScale(qreal scale)
{
    if (scale == m_displayScale)
        return;
    m_displayScale = scale;
    // A sharper render is due only where the photo can give more pixels: the key stays, so ask anew.
    m_requested.reset();
    refresh();
}

bool WindowPane::isOnItsWay() const
{
    return !m_photo && m_watched && m_watched->isCapturing(m_inputs.key);
}

void WindowPane::refresh()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    watchStore();
    const CityPhotoRef photo =
        m_watched ? m_watched->photo(m_inputs.key, m_environment.viewClock().now()) : CityPhotoRef();
    const bool photoChanged = !m_looked || photo != m_photo;
    const bool firstLook = !m_looked;
    const bool wasOnItsWay = isOnItsWay();
    m_photo = photo;
    m_looked = true;

    if (photoChanged && !firstLook) {
        // The new glass fades in over the old one, which goes when the fade ends.
        delete m_leaving;
        m_leaving = m_glass;
        m_glass = new PaneGlass(m_environment, this);
        m_glass->setFlag(ItemStacksBehindParent);
        m_glass->setOpacity(0);
        m_fade.setValue(0);
        m_fade.animateTo(1, DS::Motion::artworkCrossfade);
    }

    const CompositeID id{m_photo,
                         int(m_size.width()),
                         int(m_size.height()),
                         bucket(m_inputs.now),
                         WindowWeather::from(m_inputs.here.weather),
                         m_inputs.lens};
    if (!m_requested || !(*m_requested == id))
        requestComposite(id);
    updateGlass();

    const LoadID load{m_inputs.key, bool(m_photo), bucket(m_inputs.now)};
    const bool loadDue = !m_loaded || !(load == m_loadID);
    m_loadID = load;
    m_loaded = true;
    m_refreshing = false;
    if (photoChanged || wasOnItsWay != isOnItsWay()) {
        if (!firstLook)
            fadeCredit();
        update();
        emit changedLook();
    }
    if (loadDue) {
        ++m_loadsAsked;
        const bool before = isOnItsWay();
        // The store runs the capture on its own; nobody here waits for it.
        QPointer<WindowPane> self(this);
        if (m_watched) {
            [[maybe_unused]] auto task = m_watched->load(m_inputs.key);
        }
        if (self && isOnItsWay() != before) {
            if (!firstLook)
                fadeCredit();
            update();
        }
    }
}

void WindowPane::fadeCredit()
{
    // The line as drawn now fades out while the new one fades in.
    if (!m_creditFade.isMoving())
        m_leavingCredit = m_credit;
    m_creditFade.setValue(0);
    m_creditFade.animateTo(1, DS::Motion::artworkCrossfade);
}

void WindowPane::requestComposite(const CompositeID &id)
{
    m_requested = id;
    const std::optional<qreal> scale = renderScale(m_size, m_inputs.key.shot(), m_displayScale);
    if (!scale || !ShaderLibrary::hasShaders()) {
        // Nothing to render: the composite is none, and the waiting sky shows.
        m_composite = Composite{QImage(), id.photo};
        m_terms.reset();
        return;
    }
    if (requestLight(id, *scale))
        return;
    // Terms that cannot light this composite need not live beside the new ones while they are made.
    m_terms.reset();
    m_termsFor.reset();
    renderInFull(id, *scale);
}

bool WindowPane::requestLight(const CompositeID &id, qreal scale)
{
    // Only the bucket moved since the kept terms were made, and their composite is the one shown.
    if (!m_terms || !m_termsFor || m_termsScale != scale || !showsComposite() || m_composite->photo != id.photo)
        return false;
    CompositeID lightless = id;
    lightless.bucket = m_termsFor->bucket;
    if (!(lightless == *m_termsFor))
        return false;
    std::vector<float> uniforms = PaneComposite::uniforms(m_inputs.here, m_inputs.key, m_inputs.now, m_size, bool(id.photo));
    std::vector<double> light = m_terms->lightKey(uniforms);
    if (light.empty())
        return false;
    const QRegion shown = shownPixels();
    if (light == m_shownLight && (shown - m_lit).isEmpty()) {
        // The new light gives no pixel that shows anything new: the picture, its glass and the
        // screen stay.
        ++m_renders.unchanged;
        return true;
    }
    relightShown(id, std::move(uniforms), std::move(light), shown);
    return true;
}

void WindowPane::relightShown(const CompositeID &id, std::vector<float> uniforms, std::vector<double> light,
                              const QRegion &shown)
{
    const RenderSeries::Ticket job = m_lightJobs.next();
    const QRect whole(QPoint(0, 0), m_terms->pixels());
    if (shown.isEmpty()) {
        // Nothing of it shows: the light is taken, and given to the pixels when they show again.
        ++m_renders.unchanged;
        m_shownLight = std::move(light);
        m_lit = QRegion();
        return;
    }
    ++m_renders.relit;
    const bool all = shown == QRegion(whole);
    QRegion work;
    const int reach = m_terms->reach();
    for (const QRect &r : shown)
        work += r.adjusted(-reach, -reach, reach, reach);
    for (const QRect &r : work & whole)
        m_renders.relitPixels += qint64(r.width()) * r.height();
    // The picture shown lends what stays hidden; it is shared, not copied, until the job reads it.
    const QImage previous = all ? QImage() : m_composite->image;
    m_executor.run(
        [terms = m_terms, uniforms = std::move(uniforms), shown, previous, all, job] {
            if (job.overtaken())
                return QImage();
            return all ? CompositeCanvas::relight(*terms, uniforms)
                       : CompositeCanvas::relight(*terms, uniforms, shown, previous);
        },
        this,
        [this, id, job, shown, light = std::move(light)](QImage image) {
            // A later relight (a new light, or more of the pane shown) makes all this one would.
            if (!m_requested || !(*m_requested == id) || job.overtaken())
                return;
            if (image.isNull()) {
                // The terms could not give this light after all: make it whole.
                if (const auto scale = renderScale(m_size, m_inputs.key.shot(), m_displayScale))
                    renderInFull(id, *scale);
                return;
            }
            m_shownLight = light;
            m_lit = shown;
            // A light that moved nothing to the byte keeps the picture shown, so nothing repaints.
            if (m_composite && m_composite->image == image)
                return;
            m_composite = Composite{std::move(image), id.photo};
            updateGlass();
            emit changedLook();
        });
}

QRegion WindowPane::shownPixels() const
{
    if (!m_terms)
        return {};
    const QRect whole(QPoint(0, 0), m_terms->pixels());
    QRegion shown(whole);
    const qreal s = m_termsScale;
    const QRectF pane = mapRectToParent(boundingRect());
    for (const QRect &r : m_covered & pane.toAlignedRect()) {
        // Only pixels wholly under the cover are hidden.
        const QRectF hidden = mapRectFromParent(QRectF(r));
        const QPoint from(int(std::ceil(hidden.left() * s)), int(std::ceil(hidden.top() * s)));
        const QPoint to(int(std::floor(hidden.right() * s)), int(std::floor(hidden.bottom() * s)));
        if (to.x() > from.x() && to.y() > from.y())
            shown -= QRect(from, to - QPoint(1, 1));
    }
    return shown;
}

void WindowPane::setCovered(const QRegion &covered)
{
    // The same cover is checked again too: the pane may have moved under it.
    m_covered = covered;
    // Pixels that show again but kept an older light are relit now.
    if (m_requested && m_terms && showsComposite() && !(shownPixels() - m_lit).isEmpty())
        if (const auto scale = renderScale(m_size, m_inputs.key.shot(), m_displayScale))
            requestLight(*m_requested, *scale);
}

void WindowPane::renderInFull(const CompositeID &id, qreal s)
{
    ++m_renders.full;
    const CityPhotoRef photo = id.photo;
    const Here here = m_inputs.here;
    const CityViewKey key = m_inputs.key;
    const Date at = m_inputs.now;
    const QSizeF size = m_size;
    const WindowLens lens = m_inputs.lens;
    // The job hands its terms over here; the answer reads them on the main thread after it ran.
    auto kept = std::make_shared<CompositeCanvas::Kept>();
    auto light = std::make_shared<std::vector<double>>();
    auto skipped = std::make_shared<bool>(false);
    (void)m_lightJobs.next();
    const RenderSeries::Ticket render = m_fullRenders.next();
    // A copy of the library: the worker must not read one the main thread may replace meanwhile.
    m_executor.run(
        [library = ShaderLibrary::board(), photo, here, key, at, size, lens, s, kept, light, render, skipped] {
            // A later composite is on its way: this one would hardly show.
            if (render.overtaken()) {
                *skipped = true;
                return QImage();
            }
            const std::vector<float> uniforms = PaneComposite::uniforms(here, key, at, size, bool(photo));
            *kept = CompositeCanvas::renderKeeping(library, photo.get(), uniforms, lens, size, s);
            if (kept->terms)
                *light = kept->terms->lightKey(uniforms);
            return kept->image;
        },
        this, [this, id, s, kept, light, skipped](QImage image) {
            // Renders finish in any order; only the latest asked for may be shown.
            if (!m_requested || !(*m_requested == id) || *skipped)
                return;
            m_terms = kept->terms;
            m_termsFor = id;
            m_termsScale = s;
            m_shownLight = std::move(*light);
            m_lit = QRegion(image.rect());
            // Where each light is composited whole (on the GPU, or by another library), one that
            // moved no byte keeps the picture shown, so nothing repaints.
            if (showsComposite() && m_composite->photo == id.photo && m_composite->image == image)
                return;
            m_composite = Composite{std::move(image), id.photo};
            updateGlass();
            emit changedLook();
        });
}

bool WindowPane::showsComposite() const
{
    return m_composite && !m_composite->image.isNull() && m_composite->photo == m_photo;
}

QImage WindowPane::picture() const
{
    return showsComposite() ? m_composite->image : waitingSky();
}

void WindowPane::updateGlass()
{
    const QImage shown = picture();
    const GlassKey key{shown.cacheKey(), m_inputs.here, m_inputs.key.heading, m_inputs.heart, m_inputs.heartX, m_size};
    if (m_glassKey && *m_glassKey == key && m_glassShown == m_glass)
        return;
    m_glassKey = key;
    m_glassShown = m_glass;
    m_glass->setInputs({shown, m_inputs.here, double(m_inputs.key.heading), m_inputs.heart, m_inputs.heartX}, m_size);
}

QRectF WindowPane::boundingRect() const
{
    return QRectF(QPointF(0, 0), m_size);
}

void WindowPane::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const std::optional<QStringList> credits = m_photo ? std::optional(m_photo->credits()) : std::nullopt;
    const bool status = isOnItsWay();
    const qreal scale = std::max<qreal>(1, DS::pixelScale(*painter));
    // Laying text out and blurring its shadow is far too slow for every paint: the line is drawn
    // into a picture once per look and copied after.
    const QString key = QStringList{m_inputs.caption, QString::number(status), credits ? credits->join(u'\n') : QStringLiteral("-"),
                                    QString::number(m_size.width()), QString::number(m_size.height()),
                                    QString::number(int(m_inputs.captionEdge)), QString::number(scale),
                                    QString::number(m_inputs.face ? m_inputs.face->cacheKey() : 0), m_inputs.initial,
                                    QString::number(m_inputs.creditShare)}
                            .join(u'\x1f');
    if (key != m_credit.key) {
        const CreditLayout l = creditLayout(m_inputs, m_size, status, credits);
        // The whole reach of the line's shadows, so none of them ends on the picture's edge; the
        // pane cuts what lies past its own.
        const QRectF area = l.inked.intersected(boundingRect()).toAlignedRect();
        m_credit.key = key;
        m_credit.at = area.topLeft();
        m_credit.image = QImage((area.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        if (!m_credit.image.isNull()) {
            m_credit.image.setDevicePixelRatio(scale);
            m_credit.image.fill(Qt::transparent);
            QPainter p(&m_credit.image);
            p.translate(-area.topLeft());
            paintCredit(p, m_inputs, m_size, status, credits);
        }
    }
    const qreal t = m_creditFade.isMoving() ? std::clamp<qreal>(m_creditFade.value(), 0, 1) : 1;
    const qreal opacity = painter->opacity();
    if (t < 1 && !m_leavingCredit.image.isNull()) {
        painter->setOpacity(opacity * (1 - t));
        painter->drawImage(m_leavingCredit.at, m_leavingCredit.image);
    }
    if (!m_credit.image.isNull()) {
        painter->setOpacity(opacity * t);
        painter->drawImage(m_credit.at, m_credit.image);
    }
    painter->setOpacity(opacity);
}

QDebug operator<<(QDebug d, const WindowPane::CompositeID &id)
{
    QDebugStateSaver saver(d);
    d.nospace() << "CompositeID(photo " << static_cast<const void *>(id.photo.get()) << ", " << id.width << " × "
                << id.height << ", bucket " << id.bucket << ", " << id.lens << ')';
    return d;
}

} // namespace plinket
