#pragma once

// The format bar's small controls: a mark toggle, an ink dot, the little stack of papers and the
// tape choice. Each is only painted: a static paint function draws its look from plain numbers,
// so a test can paint it onto an image, and the widget adds hovering, the click and the motions
// between looks. A click only reports; what a control shows is set by its owner.

#include "app/compose/tray/TrayControl.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace plinket {

class AnimatedValue;

// What the controls share: a left press released over the control is a click, and every press is
// taken, so none reaches what lies under the bar; each paints its present look into a rectangle,
// in its own paint event or, inside the bar, onto the bar's painter (a bar draws its controls
// itself, so a hovered dot grows past its frame unclipped).
class NoteControl : public TrayControl {
    Q_OBJECT
public:
    using TrayControl::TrayControl;

    std::function<void()> action;

    void accessiblePress() override { click(); }
    // The control as it looks now, its frame at `rect`.
    virtual void paintCurrent(QPainter &painter, const QRectF &rect) const = 0;

protected:
    void click();
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_down = false;
};

// One mark ("bold", "italic", …) as a letter in a 22 × 22 square, tinted while the selection
// carries the mark.
class MarkToggle : public NoteControl {
    Q_OBJECT
public:
    static constexpr QSizeF extent{22, 22};
    static constexpr qreal corner = 6;

    MarkToggle(QString name, QString label, QWidget *parent = nullptr);
    ~MarkToggle() override;

    const QString &name() const { return m_name; }
    const QString &label() const { return m_label; }
    bool isOn() const { return m_on; }
    void setOn(bool on);
    // From 0 (off) to 1 (on): the label's colour between muted and ink.
    AnimatedValue &onValue() const { return *m_onValue; }
    // The square's ink opacity.
    AnimatedValue &fillValue() const { return *m_fill; }

    // Bold for "bold", a serif italic for "italic", Nunito semibold otherwise; underlined for
    // "underline", struck through for "strike".
    static QFont font(const QString &name);
    // 0.10 when on, else 0.05 while hovered, else 0.
    static qreal fillOpacity(bool on, bool hovering);
    // The toggle in `rect`: the square at `fill`, the label between muted (`on` 0) and ink (1).
    static void paint(QPainter &painter, const QRectF &rect, const QString &name, const QString &label, qreal on,
                      qreal fill);

    QSize sizeHint() const override;
    void paintCurrent(QPainter &painter, const QRectF &rect) const override;

protected:
    void hoverChanged() override;

private:
    QString m_name;
    QString m_label;
    bool m_on = false;
    std::unique_ptr<AnimatedValue> m_onValue;
    std::unique_ptr<AnimatedValue> m_fill;
};

// One text colour as a 13-point dot, ringed in its own colour while it is the selection's.
class InkDot : public NoteControl {
    Q_OBJECT
public:
    static constexpr QSizeF extent{20, 22};
    static constexpr qreal diameter = 13;
    static constexpr qreal ringGrowth = 3;
    static constexpr qreal hoverScale = 1.15;

    explicit InkDot(const QColor &color, QWidget *parent = nullptr);
    ~InkDot() override;

    const QColor &color() const { return m_color; }
    bool isOn() const { return m_on; }
    void setOn(bool on);
    AnimatedValue &ringValue() const { return *m_ring; }
    AnimatedValue &scaleValue() const { return *m_scale; }

    // The dot centred in `rect`, its selection ring at `ring` opacity, scaled about its centre.
    static void paint(QPainter &painter, const QRectF &rect, const QColor &color, qreal ring, qreal scale);

    QSize sizeHint() const override;
    void paintCurrent(QPainter &painter, const QRectF &rect) const override;

protected:
    void hoverChanged() override;

private:
    QColor m_color;
    bool m_on = false;
    std::unique_ptr<AnimatedValue> m_ring;
    std::unique_ptr<AnimatedValue> m_scale;
};

// Three small sheets: the note's paper in front, the next two of the cycle peeking out behind,
// so the paper a click gives shows before it is chosen.
class PaperStack : public NoteControl {
    Q_OBJECT
public:
    static constexpr QSizeF extent{24, 24};
    static constexpr qreal sheet = 15;
    static constexpr qreal hoverScale = 1.1;

    // Back to front.
    using Sheets = std::array<QColor, 3>;

    explicit PaperStack(QWidget *parent = nullptr);
    ~PaperStack() override;

    const QString &paper() const { return m_paper; }
    void setPaper(const QString &paper);
    // The colours shown now: on their way from the old paper's to the new one's.
    Sheets shownSheets() const;
    // 0 → 1 from the previous paper's sheets to this paper's.
    AnimatedValue &shuffleValue() const { return *m_shuffle; }
    AnimatedValue &scaleValue() const { return *m_scale; }

    // The papers back to front: next(next(paper)), next(paper), paper.
    static std::array<QString, 3> papers(const QString &paper);
    static Sheets sheets(const QString &paper);
    // The stack centred in `rect`, scaled about its centre.
    static void paint(QPainter &painter, const QRectF &rect, const Sheets &sheets, qreal scale);

    QSize sizeHint() const override;
    void paintCurrent(QPainter &painter, const QRectF &rect) const override;

protected:
    void hoverChanged() override;

private:
    QString m_paper;
    Sheets m_from;
    Sheets m_to;
    std::unique_ptr<AnimatedValue> m_shuffle;
    std::unique_ptr<AnimatedValue> m_scale;
};

// Whether the note stays up: two crossed strips and "kept", or one strip and "for a day".
class TapeChoice : public NoteControl {
    Q_OBJECT
public:
    static constexpr qreal controlHeight = 24;
    static constexpr qreal padding = 6;
    static constexpr qreal spacing = 6;
    static constexpr QSizeF pictureSize{22, 18};
    static constexpr qreal corner = 7;

    static QString keptWord() { return tr("kept"); }
    static QString dayWord() { return tr("for a day"); }
    static QString keptTip()
    {
        return tr("stays up until one of you takes it down — click to let it come down tomorrow");
    }
    static QString dayTip() { return tr("comes down a day after it goes up — click to keep it"); }
    static QString keptName() { return tr("kept"); }
    static QString dayName() { return tr("up for a day"); }

    explicit TapeChoice(QWidget *parent = nullptr);
    ~TapeChoice() override;

    bool isKept() const { return m_kept; }
    // Resizes the control to the new word.
    void setKept(bool kept);
    // From 0 (for a day) to 1 (kept): the strips and the words cross-fade.
    AnimatedValue &keptValue() const { return *m_keptValue; }
    AnimatedValue &fillValue() const { return *m_fill; }

    static QFont wordFont();
    // The control's size with the word of `kept`.
    static QSizeF sizeFor(bool kept);
    // The control in `rect`: its ground at `fill`, the kept look at `kept` opacity over the
    // for-a-day look at the rest.
    static void paint(QPainter &painter, const QRectF &rect, qreal kept, qreal fill);

    QSize sizeHint() const override;
    void paintCurrent(QPainter &painter, const QRectF &rect) const override;

protected:
    void hoverChanged() override;

private:
    void describe();

    bool m_kept = false;
    std::unique_ptr<AnimatedValue> m_keptValue;
    std::unique_ptr<AnimatedValue> m_fill;
};

} // namespace plinket
