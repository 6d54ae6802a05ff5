#pragma once

// The editor window's layout: the board behind everything at the window's full size, and over it
// a column with margins (14 at the sides and the bottom, 10 at the top): the tray centred across
// the top, 92 in from each side, the corner at the top right over the right-hand inset, the hint
// line under the tray, and the footer at the bottom. It decides nothing but geometry.

#include <QPointer>
#include <QWidget>

namespace plinket {

class EditorFooter;
class TrayCaption;
class TrayHands;

class EditorShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int sideMargin = 14;
    static constexpr int topMargin = 10;
    static constexpr int bottomMargin = 14;
    static constexpr int spacing = 8;
    static constexpr int trayInset = 92;

    struct Places {
        QWidget *board = nullptr;
        QWidget *tray = nullptr;
        QWidget *corner = nullptr;
        EditorFooter *footer = nullptr;
    };

    // Takes the places over as its children; `hands` outlives the shell.
    EditorShell(TrayHands &hands, Places places, QWidget *parent = nullptr);

    TrayCaption *caption() const { return m_caption; }
    const Places &places() const { return m_places; }
    // The column of controls, inside the margins.
    QRect column() const;
    // Where the tray may spread: the column's top row without the insets (92, or the corner's
    // width and the spacing when that is more).
    QRect trayArea() const;
    // Lays the places out now (the shell also does on every resize and size change of a place).
    void relayout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    Places m_places;
    TrayCaption *m_caption;
};

} // namespace plinket
