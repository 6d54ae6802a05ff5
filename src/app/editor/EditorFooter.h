#pragma once

// The editor's footer row: the trash well at the leading end in a 120-wide slot, then room, then
// the presence pill and the send seal at the trailing end in a 150-wide slot. The widget reaches a
// little past its row on every side so the well's swell and shadows are not cut; only its visible
// controls take the pointer, so the board beneath answers everywhere else, their shadows too.

#include <QPointer>
#include <QWidget>

namespace plinket {

class TrashWell;

class EditorFooter : public QWidget {
    Q_OBJECT
public:
    static constexpr int wellSlot = 120;
    static constexpr int sealSlot = 150;
    // Between the pill and the seal's slot.
    static constexpr int spacing = 8;
    // The row's height: the well's diameter.
    static constexpr int rowHeight = 56;
    // How far the widget reaches past its row, and the most a control may draw past its own
    // rectangle: a glass shadow's faint tail beyond it is left out.
    static constexpr int bleed = 28;

    explicit EditorFooter(QWidget *parent = nullptr);

    TrashWell *well() const { return m_well; }
    // The places of the presence pill and the send seal, with how far each draws past its own
    // rectangle (its glass's shadow, a swell).
    void setPill(QWidget *pill, int paintsOutside = 0);
    void setSeal(QWidget *seal, int paintsOutside = 0);
    QWidget *pill() const { return m_pill; }
    QWidget *seal() const { return m_seal; }

    // Puts the footer on its row (in the parent's coordinates).
    void placeRow(const QRect &row);
    // The row inside the widget.
    QRect row() const;
    // The well's own 56 × 56 rectangle, in the widget's coordinates.
    QRectF wellFrame() const;
    // While a note is open the footer takes no input.
    void setTakesInput(bool takes);
    // Where a press on what the controls draw past themselves (their shadows) goes: the board.
    void setBeneath(QWidget *beneath) { m_beneath = beneath; }

    QSize sizeHint() const override;

signals:
    // The well's frame moved or the footer was laid out again.
    void laidOut();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // Hands a press (and the moves and release that follow it) that met no control on to the
    // widget beneath.
    void passOn(QMouseEvent *event);
    void layoutChildren();
    void updateHitArea();

    TrashWell *m_well = nullptr;
    QWidget *m_pill = nullptr;
    QWidget *m_seal = nullptr;
    int m_pillOutside = 0;
    int m_sealOutside = 0;
    bool m_takesInput = true;
    QPointer<QWidget> m_beneath;
};

} // namespace plinket
