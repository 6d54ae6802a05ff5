#pragma once

// The colour effects laid on item views, working on the item's own (logical) picture so that they
// turn and scale with the item: the developing colours of an arriving photo and the paper tooth.
// Each keeps its last result, keyed by the source picture's cacheKey(), and recomputes only when
// the item's picture or the effect's numbers change.

#include <QGraphicsEffect>
#include <QPixmap>

#include <functional>

namespace plinket {

// An effect that draws a changed copy of the item's logical picture, kept until the picture (by
// its cacheKey()) or the effect's numbers change.
class CachedPictureEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    // `make` turns the picture, whose top-left corner lies at the given point of item
    // coordinates, into the one to draw.
    void drawCached(QPainter *painter, bool numbersChanged,
                    const std::function<QImage(const QImage &, QPointF)> &make);

private:
    qint64 m_source = 0;
    QPixmap m_cached;
};

// Saturation toward luma (Rec. 709 weights), then contrast (c − 0.5)k + 0.5, then brightness
// added, on unpremultiplied colour, alpha kept. The identity (1, 1, 0) draws the item untouched.
class DevelopEffect : public CachedPictureEffect {
    Q_OBJECT
public:
    struct Grade {
        qreal saturation = 1;
        qreal contrast = 1;
        qreal brightness = 0;
        bool operator==(const Grade &) const = default;
        bool isIdentity() const { return *this == Grade{}; }
    };

    explicit DevelopEffect(QObject *parent = nullptr);

    void setGrade(const Grade &grade);
    Grade grade() const { return m_grade; }

    // The grade applied to an image (any format; the result is premultiplied ARGB).
    static QImage graded(const QImage &image, const Grade &grade);
    static QRgb graded(QRgb unpremultiplied, const Grade &grade);
    // The grade applied in place to a row of pixels, premultiplied or not; transparent ones stay.
    // A grade of saturation alone (the board's dimming) goes by table, within a step of rounding
    // of the colour-by-colour grade.
    static void gradeRow(QRgb *pixels, int count, const Grade &grade, bool premultiplied);

protected:
    void draw(QPainter *painter) override;

private:
    Grade m_grade;
    Grade m_cachedGrade;
};

// The board's paper tooth over an item: the board shader library's "paperTooth" with the seed and
// amount, only when the board has its shaders; otherwise, or at amount 0, the item is untouched.
class PaperToothEffect : public CachedPictureEffect {
    Q_OBJECT
public:
    explicit PaperToothEffect(double seed = 0, double amount = 0, QObject *parent = nullptr);

    void setTooth(double seed, double amount);
    double seed() const { return m_seed; }
    double amount() const { return m_amount; }

    // The tooth over a picture of an item whose top-left corner sits at `origin` in item
    // coordinates: the tooth is laid in item coordinates, so it stays put on the paper. A picture
    // handed over (moved in) is toothed in place; a shared one is copied first.
    static QImage toothed(QImage picture, QPointF origin, double seed, double amount);

protected:
    void draw(QPainter *painter) override;

private:
    double m_seed;
    double m_amount;
    double m_cachedSeed = 0;
    double m_cachedAmount = 0;
};

} // namespace plinket
