#pragma once

// The six boxes a person types the partner's code into. Not a text field: the row takes the focus,
// reads key presses, input-method commits and pastes, draws the digits so far, and hands a whole
// code (or the invite of a pasted link) to its owner. Digits of every script count; nothing else
// ever shows in a box.

#include "widgets/support/AnimatedValue.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>
#include <functional>

class QKeyEvent;

namespace plinket {

class CodeBoxes : public QWidget {
    Q_OBJECT
public:
    static constexpr int count = 6;
    static constexpr QSizeF boxSize{40, 52};
    static constexpr qreal boxRadius = 11;
    static constexpr qreal spacing = 7;
    static constexpr QSizeF separatorSize{7, 2};
    static constexpr qreal workingOpacity = 0.55;
    static constexpr qreal shadowMargin = 4;
    static QString accessibleLabel() { return tr("six digit code"); }

    // What one frame shows; paint() draws it.
    struct Look {
        QStringList digits; // one user-perceived character each
        bool focused = false;
        qreal opacity = 1;
        // Each box's way between empty and filled, and between plain and the cursor (0…1), while
        // they move; none draws each box as digits and focus say.
        std::optional<std::array<qreal, count>> fill;
        std::optional<std::array<qreal, count>> cursor;
        // The character a box shows while it fills or empties (a removed digit fades out).
        QStringList shown;
    };
    static void paint(QPainter &painter, const QRectF &row, const Look &look);
    // The six boxes side by side, three and three about the separator.
    static QSizeF rowSize();
    static QRectF boxRect(const QRectF &row, int index);
    static QRectF separatorRect(const QRectF &row);
    // The box that shows the cursor: the next to fill, while focused; -1 for none.
    static int cursorIndex(const Look &look);

    explicit CodeBoxes(QWidget *parent = nullptr);

    // Called with six digits, by the sixth digit, by Return on six, and by a pasted code.
    std::function<void(const QString &)> onSubmit;
    // Called with the invite of a pasted link; while empty, a paste is read for a code only.
    std::function<void(const QString &)> onLink;
    // The configured room's link forms, so its own links are known when pasted.
    void setRoomMarkers(const QStringList &markers) { m_roomMarkers = markers; }

    bool isWorking() const { return m_working; }
    // Going from working to not clears the digits and takes the focus.
    void setWorking(bool working);
    QString digits() const { return m_digits.join(QString()); }
    AnimatedValue &opacity() { return m_opacity; }
    // Box i's motions: filling and being the cursor.
    AnimatedValue &fill(int index) { return *m_fill[std::size_t(index)]; }
    AnimatedValue &cursor(int index) { return *m_cursor[std::size_t(index)]; }
    Look look() const;

    // Reads pasted text: an invite (when onLink is set), else a code; anything else does nothing.
    void paste(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Whether the rules take this press; `act` false only asks.
    bool take(QKeyEvent *event, bool act);
    void append(const QString &text);
    void setDigits(QStringList digits);
    void pasteClipboard();
    // Sends each box's motions toward what the digits and the focus say now.
    void follow();

    QStringList m_digits;
    QStringList m_roomMarkers;
    bool m_working = false;
    bool m_shownOnce = false;
    AnimatedValue m_opacity{1};
    std::array<AnimatedValue *, count> m_fill{};
    std::array<AnimatedValue *, count> m_cursor{};
    QStringList m_shown;
};

} // namespace plinket
