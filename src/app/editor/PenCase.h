#pragma once

// The strip above the board while a tool is in hand: one glass capsule holding the seven marker
// caps, the three nibs, the eraser and "done". It changes the pen directly, writes a hint under
// the tray while the pointer rests on a control, and hands "done" (and Escape) to the editor.
// The case draws every control itself, so a lifted cap's ring is never cut; its controls are
// plain buttons that take the pointer, the hover and the keyboard's accessibility. The capsule's
// shadow is the tray place's, which casts the same one under the widget tray. Main thread.

#include "app/editor/PenHands.h"
#include "widgets/support/AnimatedValue.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

namespace plinket {

class PenCase : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal paddingX = 20;
    static constexpr qreal paddingY = 12;
    static constexpr qreal partSpacing = 16;
    static constexpr qreal nibSpacing = 6;
    static constexpr QSizeF capCell{32, 34};
    static constexpr qreal nibCell = 24;
    static constexpr qreal eraserCell = 32;
    static QString eraserHint() { return tr("the eraser — rub a line out"); }
    static QString doneHint() { return tr("put the marker down  ·  esc"); }

    // `pen` outlives the case; `hint` writes the line under the tray (none clears it).
    PenCase(PenHands &pen, std::function<void()> onDone, std::function<void(std::optional<QString>)> hint,
            QWidget *parent = nullptr);

    // A cap by its marker's token, a nib by its width, the eraser, done.
    QAbstractButton *cap(const QString &token) const;
    QAbstractButton *nib(double width) const;
    QAbstractButton *eraser() const { return m_eraser; }
    QAbstractButton *done() const { return m_done; }

    // Draws the whole case (its glass and every control) in the widget's coordinates.
    void paint(QPainter &painter) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Control {
        QAbstractButton *button = nullptr;
        AnimatedValue *hover = nullptr; // 0 → 1 while the pointer is on it
        AnimatedValue *chosen = nullptr; // 0 → 1 in hand or current
        QString hint;
    };
    QAbstractButton *addControl(const QString &accessible, const QString &hint, std::function<void()> action);
    void follow();
    qreal doneWidth() const;

    PenHands &m_pen;
    std::function<void(std::optional<QString>)> m_hint;
    std::map<QAbstractButton *, Control> m_controls;
    QList<QAbstractButton *> m_caps;
    QList<QAbstractButton *> m_nibs;
    QAbstractButton *m_eraser = nullptr;
    QAbstractButton *m_done = nullptr;
    QList<qreal> m_hairlines; // x of each
};

} // namespace plinket
