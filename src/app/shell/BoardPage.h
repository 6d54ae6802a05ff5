#pragma once

// The page where the two people manage their pair and this computer, over the whole board window:
// a dimmed backdrop and, centred on it, one glass card whose column scrolls inside it (at most
// 760 high, no scroll bars) with a close button over its top-trailing corner. The column
// (BoardPageColumn) shows the notice, the two people, bringing the partner over, this computer's
// permissions and desktop switch, joining someone else's board and the footer, whose questions
// the page puts as a dialog and, on yes, starts the model's operation without waiting for it.
//
// The page never closes itself: a click on the backdrop, Escape (unless code boxes holding digits
// take it, or a question is open) and the close button ask through closeRequested(), and whoever
// shows the page clears the model's flag. A click on the card does nothing. Made afresh each
// time it comes into view. Main thread.

#include "app/shell/BoardPageFooter.h"

#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLineEdit;
class QScrollArea;

namespace plinket {

class AppModel;
class AppUpdater;
class BoardImageStore;
class BoardPageColumn;
class FocusRing;
class ViewClock;

class BoardPage : public QWidget {
    Q_OBJECT
public:
    using Confirmation = BoardPageConfirmation;

    static constexpr int cardMaxHeight = 760;
    static constexpr int cardMargin = 28;
    static constexpr qreal cardRadius = 30;
    static constexpr int closeSize = 30;
    static constexpr int closeInset = 14;
    static constexpr qreal backdropOpacity = 0.12;

    // The model and the clock outlive the page; `updater` may be null (no update check).
    BoardPage(AppModel &model, AppUpdater *updater, ViewClock &clock, QWidget *parent = nullptr);
    ~BoardPage() override;

    // The store the faces' pictures come from; null: none.
    void setImages(BoardImageStore *images);
    // A picture of what lies under the page, covering it (any pixel ratio): the card's glass shows
    // it frosted. Null: the glass has only its light veil.
    void setBackdrop(const QImage &picture);
    const QImage &backdrop() const { return m_backdrop; }

    // The question being asked now, if any.
    std::optional<Confirmation> confirming() const { return m_confirming; }
    // The open question's box; null while none is asked.
    QMessageBox *confirmationBox() const { return m_box; }
    // Asks the question, as the footer's buttons do; a question already open is replaced.
    void ask(Confirmation confirmation);

    // Where the card lies in the page.
    QRect cardRect() const;
    QWidget *card() const { return m_card; }
    QScrollArea *scrollArea() const { return m_scroll; }
    BoardPageColumn *column() const { return m_column; }
    QAbstractButton *closeButton() const { return m_close; }
    QLineEdit *nameField() const;
    // The ring round the control that Tab brought the focus to.
    FocusRing *focusRing() const { return m_focusRing; }
    // Where Tab goes on the page, in reading order: its shown, enabled controls that take the
    // focus from the keyboard, rows top to bottom and each row left to right.
    QList<QWidget *> tabStops() const;

signals:
    // A click on the backdrop, Escape or the close button: whoever shows the page ends it.
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void layoutCard();
    void answered(Confirmation confirmation, bool yes);
    // Scrolls the column so that the join row (a join's spinner, its question, its failure) shows.
    void showJoinRow();

    AppModel &m_model;
    QWidget *m_card;
    QScrollArea *m_scroll;
    BoardPageColumn *m_column;
    QAbstractButton *m_close;
    FocusRing *m_focusRing;
    std::optional<Confirmation> m_confirming;
    QPointer<QMessageBox> m_box;
    bool m_backdropPressed = false;
    QImage m_backdrop;
};

} // namespace plinket
