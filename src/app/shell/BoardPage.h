#pragma once

// The page where the two people manage their pair and this computer, over the whole board window:
// a dimmed backdrop and, centred on it, one glass card whose column scrolls inside it (at most
// 760 high, no scroll bars). The column shows a notice while the room has refused this computer,
// the two people with their faces, names and statuses (my own name editable in place), bringing
// the partner over, this computer's permissions and desktop switch, joining someone else's board,
// and a footer of three guarded actions, the version and an update check.
//
// The page keeps only view state (the question being asked, whether the join panel was opened);
// everything else is read from the model on each of its changes. It never closes itself: a click
// on the backdrop, Escape and the close button ask through closeRequested(), and whoever shows the
// page clears the model's flag. Made afresh each time it comes into view. Main thread.

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QMessageBox;
class QScrollArea;

namespace plinket {

class AppModel;
class AppUpdater;
class BoardImageStore;
class ViewClock;

class BoardPage : public QWidget {
    Q_OBJECT
public:
    // The destructive questions the footer asks.
    enum class Confirmation { leave, release, newLink };
    Q_ENUM(Confirmation)

    static constexpr int cardMaxHeight = 760;
    static constexpr int cardMargin = 28;
    static constexpr int columnWidth = 456;

    // "plinket " + short version + " (" + build + ")"; "0.0" and "1" stand in for a value that is
    // missing or not text. Keys "shortVersion" and "build".
    static QString versionText(const QVariantMap &info);
    // This program's: the application version and the build number it was built with.
    static QVariantMap applicationInfo();

    // The model and the clock outlive the page; `updater` may be null (no update check).
    BoardPage(AppModel &model, AppUpdater *updater, ViewClock &clock, QWidget *parent = nullptr);
    ~BoardPage() override;

    // The store the faces' pictures come from; null: none.
    void setImages(BoardImageStore *images);

    // The question being asked now, if any.
    std::optional<Confirmation> confirming() const { return m_confirming; }
    // Whether "join with a link or code" was pressed while the page lived.
    bool showsJoin() const { return m_showsJoin; }
    // The open question's box; null while none is asked.
    QMessageBox *confirmationBox() const { return m_box; }

    // Asks the question for `confirmation`, as the footer's buttons do.
    void ask(Confirmation confirmation);

    QWidget *card() const;
    QScrollArea *scrollArea() const;
    QAbstractButton *closeButton() const;
    QLineEdit *nameField() const;

signals:
    // A click on the backdrop, Escape or the close button: whoever shows the page ends it.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Parts;

    AppModel &m_model;
    QPointer<AppUpdater> m_updater;
    ViewClock &m_clock;
    std::optional<Confirmation> m_confirming;
    bool m_showsJoin = false;
    QPointer<QMessageBox> m_box;
    Parts *m_parts = nullptr;
};

} // namespace plinket
