#pragma once

// The small glass capsule over a note being written: four mark toggles, six ink dots for the text
// colour, the paper stack and the tape choice. It holds no copy of the note: it shows the marks,
// paper and keep state its owner sets, and a click only reports; the owner's next setting (the
// page's report of the marks, the note's new paper or keep state) changes what it shows.

#include "app/compose/note/ActiveMarks.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QGraphicsEffect;

namespace plinket {

class InkDot;
class MarkToggle;
class PaperStack;
class TapeChoice;

class FormatBar : public QWidget {
    Q_OBJECT
public:
    struct Command {
        QString name;  // what the page is asked to toggle
        const char *label; // the toggle's letter, untranslated
    };
    // bold B, italic I, underline U, strike S.
    static const std::vector<Command> &commands();

    static constexpr qreal barHeight = 34;
    static constexpr qreal padding = 10;
    static constexpr qreal spacing = 4;
    // The divider's line and the room on each side of it.
    static constexpr QSizeF dividerLine{1, 16};
    static constexpr qreal dividerPadding = 4;

    // Where everything sits in a bar whose tape choice shows `kept`, in the bar's coordinates.
    struct Layout {
        std::vector<QRectF> toggles;
        std::vector<QRectF> dots;
        QRectF stack;
        QRectF tape;
        std::vector<QRectF> dividers; // the lines themselves
        QSizeF size;
    };
    static Layout layout(bool kept);

    // What a still bar shows, for pictures and tests.
    struct Look {
        ActiveMarks marks;
        QString paper = QStringLiteral("blush");
        bool kept = false;
    };
    // The bar at rest with its top-left corner at `topLeft`: glass (its shadow too), dividers and
    // controls, nothing hovered.
    static void paint(QPainter &painter, QPointF topLeft, const Look &look);

    // Whether the ink dot at `index` shows as the selection's colour: the colour is exactly that
    // dot's hex, or there is none and the dot is the first (the default ink). Any other string,
    // upper case too, leaves every dot off.
    static bool dotIsOn(const ActiveMarks &marks, int index);
    // What a click on the dot at `index` asks for: none (clear the colour) when it is the current
    // colour, else its hex.
    static std::optional<QString> colourForClick(const ActiveMarks &marks, int index);

    explicit FormatBar(QWidget *parent = nullptr);
    ~FormatBar() override;

    const ActiveMarks &marks() const { return m_marks; }
    void setMarks(const ActiveMarks &marks);
    const QString &paper() const { return m_paper; }
    void setPaper(const QString &paperId);
    bool isKept() const { return m_kept; }
    // The word changes the bar's width; the bar keeps its centre.
    void setKept(bool kept);

    // The bar's own opacity, shadow included (an outside effect would take the place of the one
    // that draws the shadow past the bar's edges).
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

    // The bar as it looks now, controls and all, in its own coordinates; no shadow.
    void paintCurrent(QPainter &painter) const;

    // The controls, in order.
    const std::vector<MarkToggle *> &toggles() const { return m_toggles; }
    const std::vector<InkDot *> &dots() const { return m_dots; }
    PaperStack *paperStack() const { return m_stack; }
    TapeChoice *tapeChoice() const { return m_tape; }

    QSize sizeHint() const override;

signals:
    // A mark toggle was clicked: the page is to toggle `mark` at the selection.
    void command(const QString &mark);
    // An ink dot was clicked: the colour to set, or none to clear it.
    void textColor(const std::optional<QString> &hex);
    // The paper stack was clicked.
    void cyclePaper();
    // The tape choice was clicked: the keep state asked for, the opposite of the one shown.
    void keep(bool kept);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Presses between the controls stay on the bar.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void place();

    ActiveMarks m_marks;
    QString m_paper = QStringLiteral("blush");
    bool m_kept = false;
    qreal m_opacity = 1;
    bool m_sized = false;
    std::vector<MarkToggle *> m_toggles;
    std::vector<InkDot *> m_dots;
    PaperStack *m_stack = nullptr;
    TapeChoice *m_tape = nullptr;
    QGraphicsEffect *m_effect = nullptr;
};

} // namespace plinket
