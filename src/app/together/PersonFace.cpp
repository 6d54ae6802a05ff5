#include "app/together/PersonFace.h"

#include "core/sync/BoardPresence.h"
#include "design/DesignElevation.h"
#include "design/DesignFonts.h"
#include "design/DesignMotion.h"
#include "design/DesignText.h"
#include "design/DesignTokens.h"
#include "design/Glass.h"

#include <QCache>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextBoundaryFinder>

#include <cmath>

namespace plinket {

namespace {

QColor faceMix(const QColor &a, const QColor &b, qreal t)
{
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// `image` scaled smoothly to `pixels`, made once and kept: a face is painted again and again at one
// size, and a copy at a density a little above the one drawn (steps of half a pixel per point) is
// only ever sampled near one to one.
QImage smoothCopy(const QImage &image, QSize pixels)
{
    if (pixels.isEmpty() || pixels == image.size())
        return image;
    static QMutex mutex;
    static QCache<std::pair<qint64, std::pair<int, int>>, QImage> kept(4 * 1024); // kilobytes
    const std::pair<qint64, std::pair<int, int>> key{image.cacheKey(), {pixels.width(), pixels.height()}};
    {
        QMutexLocker lock(&mutex);
        if (const QImage *hit = kept.object(key))
            return *hit;
    }
    QImage copy = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    copy.setDevicePixelRatio(1);
    QMutexLocker lock(&mutex);
    kept.insert(key, new QImage(copy), int(copy.sizeInBytes() / 1024) + 1);
    return copy;
}

} // namespace

QString PersonFace::trimBlanks(const QString &s)
{
    qsizetype start = 0;
    qsizetype end = s.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(s.at(start)))
        ++start;
    while (end > start && blank(s.at(end - 1)))
        --end;
    return s.mid(start, end - start);
}

QString PersonFace::initial(const QString &name)
{
    const QString trimmed = trimBlanks(name);
    // The stand-in names for one not named yet get no initial, in whatever language they show.
    if (trimmed.isEmpty() || trimmed == BoardPresence::tr("you") || trimmed == BoardPresence::tr("your person"))
        return heart;
    // The first character as a person sees it (an accent or a joined emoji stays whole).
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toLower();
}

QString PersonFace::accessibleName(const QString &name, bool isHere)
{
    return isHere ? QCoreApplication::translate("PersonFace", "%1, here").arg(name) : name;
}

namespace {

// Whether the face itself draws every character of `text`, not a stand-in the system finds.
bool faceHas(const QFont &font, const QString &text)
{
    const QRawFont face = QRawFont::fromFont(font);
    if (!face.isValid() || face.familyName() != font.family())
        return false;
    for (const char32_t c : text.toUcs4())
        if (!face.supportsCharacter(c))
            return false;
    return !text.isEmpty();
}

} // namespace

bool PersonFace::displayFaceHas(const QString &letter, qreal size)
{
    return faceHas(DS::display(letterSize(size), DS::Weight::bold), letter);
}

QFont PersonFace::letterFont(const QString &letter, qreal size)
{
    const QFont display = DS::display(letterSize(size), DS::Weight::bold);
    if (faceHas(display, letter))
        return display;
    const QFont body = DS::body(letterSize(size), DS::Weight::bold);
    return faceHas(body, letter) ? body : display;
}

QRectF PersonFace::dotRect(const QRectF &circle)
{
    const qreal size = circle.width();
    const qreal d = dotDiameter(size);
    const QPointF corner = circle.bottomRight() + QPointF(size * 0.04, size * 0.04);
    return QRectF(corner.x() - d, corner.y() - d, d, d);
}

QColor PersonFace::dotColor(qreal hereness)
{
    return faceMix(awayDot, hereDot, hereness);
}

qreal PersonFace::outsideMargin(qreal size)
{
    return std::max(size * 0.04 + dotRingWidth(size) / 2, 2 * shadowRadius + shadowOffset.y());
}

void PersonFace::paint(QPainter &painter, const QRectF &circle, std::optional<qreal> hereness) const
{
    if (circle.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal d = circle.width();
    DS::paintShadow(painter, circle, d / 2, DS::Shadow{DS::Glass::shadow, shadowRadius, shadowOffset},
                    DS::ShapeFill::opaque);

    QPainterPath disc;
    disc.addEllipse(circle);
    if (image && !image->isNull()) {
        painter.save();
        painter.setClipPath(disc, Qt::IntersectClip);
        // Filling the circle, cut to its middle. A camera's picture is many times the face's pixels:
        // sampled straight into the circle its edges and hair alias, so it is scaled down smoothly
        // once for this size and the copy kept for the next paint.
        const QSizeF source = image->deviceIndependentSize();
        const qreal scale = std::max(d / source.width(), d / source.height());
        QRectF target(QPointF(), source * scale);
        target.moveCenter(circle.center());
        const QTransform &toDevice = painter.deviceTransform();
        const qreal density = std::max(1.0, std::ceil(std::sqrt(std::abs(toDevice.determinant())) * 2) / 2);
        painter.drawImage(target, smoothCopy(*image, (target.size() * density).toSize()));
        painter.restore();
    } else {
        painter.fillPath(disc, DS::threadSoft);
        const QString letter = initial(name);
        if (displayFaceHas(letter, d)) {
            DS::TextStyle style;
            style.font = DS::display(letterSize(d), DS::Weight::bold);
            style.color = DS::thread;
            style.alignment = Qt::AlignCenter;
            DS::drawText(painter, circle.translated(0, -letterLift(d)), letter, style);
        } else {
            // Another face's line sits elsewhere in the circle than the display face's (the
            // heart's stand-in high, an accent's face low): such a letter is centred by its own
            // outline instead, with the same lift.
            const QFont font = letterFont(letter, d);
            const QRectF ink = QFontMetricsF(font).tightBoundingRect(letter);
            painter.save();
            painter.setFont(font);
            painter.setPen(DS::thread);
            painter.drawText(circle.center() - ink.center() - QPointF(0, letterLift(d)), letter);
            painter.restore();
        }
    }
    // Centred on the edge: half of it falls outside the face.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(DS::withOpacity(Qt::white, ringOpacity), ringWidth(d)));
    painter.drawEllipse(circle);

    if (showsPresence) {
        painter.setPen(QPen(Qt::white, dotRingWidth(d)));
        painter.setBrush(dotColor(hereness.value_or(isHere ? 1.0 : 0.0)));
        painter.drawEllipse(dotRect(circle));
    }
    painter.restore();
}

PersonFaceView::PersonFaceView(PersonFace face, QWidget *parent)
    : QWidget(parent), m_face(std::move(face)), m_hereness(m_face.isHere ? 1.0 : 0.0, this)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(PersonFace::accessibleName(m_face.name, m_face.isHere));
    connect(&m_hereness, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

void PersonFaceView::setFace(PersonFace face)
{
    if (face == m_face)
        return;
    const bool sizeChanged = face.size != m_face.size;
    if (face.isHere != m_face.isHere)
        m_hereness.animateTo(face.isHere ? 1.0 : 0.0, DS::Motion::tick);
    m_face = std::move(face);
    setAccessibleName(PersonFace::accessibleName(m_face.name, m_face.isHere));
    if (sizeChanged)
        updateGeometry();
    update();
}

QRectF PersonFaceView::circle() const
{
    const qreal m = PersonFace::outsideMargin(m_face.size);
    return QRectF(m, m, m_face.size, m_face.size);
}

QSize PersonFaceView::sizeHint() const
{
    const int side = int(std::ceil(m_face.size + 2 * PersonFace::outsideMargin(m_face.size)));
    return {side, side};
}

void PersonFaceView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_face.paint(painter, circle(), m_hereness.value());
}

} // namespace plinket
