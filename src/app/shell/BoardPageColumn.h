#pragma once

// What the board page's card holds, top to bottom: a notice while the room has refused this
// computer, the two of you side by side (faces, names, one status line each; my name editable in
// place), bringing the partner over, "this computer" (permissions and the desktop row), "someone
// else's board" (the join row) and the footer. Read from the model on each of its changes; its
// only state is whether the join panel was opened with its button. Main thread.

#include "app/services/PairingClient.h"
#include "app/shell/BoardPageFooter.h"
#include "core/board/Vocabulary.h"
#include "widgets/support/AnimatedValue.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace plinket {

class AppModel;
class AppUpdater;
class BoardImageStore;
class BringThemOver;
class ChoosePerson;
class GlassButton;
class JoinPanel;
class PermissionRows;
class PersonFaceView;
class ViewClock;
class WallpaperSwitch;

// My name, written to the model on every keystroke; a thread-coloured line under it while focused.
class BoardPageNameField : public QLineEdit {
    Q_OBJECT
public:
    explicit BoardPageNameField(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The desktop row's icon: the desktop symbol on a disc, thread on pale thread while the board is on
// the desktop, muted on white otherwise.
class BoardPageDesktopIcon : public QWidget {
    Q_OBJECT
public:
    static QColor symbolColour(bool on);
    static QColor discColour(bool on);

    explicit BoardPageDesktopIcon(QWidget *parent = nullptr);
    bool isOn() const { return m_on; }
    void setOn(bool on);
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_on = false;
};

class BoardPageColumn : public QWidget {
    Q_OBJECT
public:
    // The column's own width and its padding on either side.
    static constexpr int columnWidth = 456;
    static constexpr int sidePadding = 30;
    static constexpr qreal unpairedFaceOpacity = 0.5;
    static constexpr qreal unpairedNameOpacity = 0.55;
    static QString shareTitleText() { return tr("bring them over"); }
    static QString shareCaptionText() { return tr("for a new computer of theirs \u2014 the same link, as many times as you like"); }
    static QString joinButtonText() { return tr("join with a link or code"); }
    static QString joinCaption() { return tr("their six digits, or paste their link \u2014 this computer moves to that board"); }

    // The width of each person's column: 150, or the longest status line's when that is wider,
    // so that no status wraps and the two columns stay alike.
    static int personWidth();
    // The status line under a person.
    static QString myStatus(bool rejected, bool connected);
    static QString partnerStatus(bool paired, bool online);
    // The notice's lines; `name` is the partner's.
    static QString noticeLine(const QString &name);
    static QString askLine(const QString &name);

    // What the join row shows.
    enum class JoinRow { button, chooser, panel };

    // The model and the clock outlive the column; `updater` may be null.
    BoardPageColumn(AppModel &model, AppUpdater *updater, ViewClock &clock, QWidget *parent = nullptr);
    ~BoardPageColumn() override;

    void setImages(BoardImageStore *images);
    bool showsJoin() const { return m_showsJoin; }
    JoinRow joinRow() const { return m_joinRow; }

    QWidget *notice() const { return m_notice; }
    QLabel *noticeTitle() const { return m_noticeTitle; }
    QLabel *noticeLineLabel() const { return m_noticeLine; }
    GlassButton *comeBackButton() const { return m_comeBack; }
    QLabel *askLabel() const { return m_askLine; }
    // 0 (gone) to 1 (shown), following the room's refusal.
    AnimatedValue &noticeReveal() { return m_noticeReveal; }

    PersonFaceView *myFace() const { return m_myFace; }
    PersonFaceView *partnerFace() const { return m_partnerFace; }
    BoardPageNameField *nameField() const { return m_name; }
    QLabel *partnerName() const { return m_partnerName; }
    QLabel *myStatusLabel() const { return m_myStatus; }
    QLabel *partnerStatusLabel() const { return m_partnerStatus; }

    QLabel *shareTitle() const { return m_shareTitle; }
    BringThemOver *share() const { return m_share; }
    QLabel *shareCaption() const { return m_shareCaption; }

    PermissionRows *permissions() const { return m_permissions; }
    BoardPageDesktopIcon *desktopIcon() const { return m_desktopIcon; }
    WallpaperSwitch *desktopSwitch() const { return m_switch; }

    // What holds the join row's piece.
    QWidget *joinHolder() const { return m_joinHolder; }
    // The join row's piece now: one of these is set, the others are null.
    GlassButton *joinButton() const { return m_joinButton; }
    ChoosePerson *chooser() const { return m_chooser; }
    JoinPanel *joinPanel() const { return m_joinPanel; }
    // 0 to 1 as the join row's piece fades in after "join with a link or code".
    AnimatedValue &joinReveal() { return m_joinReveal; }

    BoardPageFooter *footer() const { return m_footer; }

    // Reads the model now.
    void refresh();

private:
    QWidget *buildNotice();
    QWidget *buildPeople();
    QWidget *buildPerson(bool isMe);
    QWidget *buildDesktopRow();
    QWidget *section(const QString &title, const QList<QWidget *> &content);
    void refreshNotice();
    // The notice comes or goes as the room's refusal does.
    void followRefusal();
    void refreshPeople();
    void refreshShare();
    void refreshJoinRow(bool animate);
    void showNoticeAt(qreal reveal);
    void comeBack();
    void choose(PartnerID person);
    void cancelChoice();

    QPointer<AppModel> m_model;
    ViewClock &m_clock;
    QPointer<BoardImageStore> m_images;
    QMetaObject::Connection m_facesConnection;
    bool m_showsJoin = false;
    JoinRow m_joinRow = JoinRow::button;

    QWidget *m_notice = nullptr;
    QLabel *m_noticeTitle = nullptr;
    QLabel *m_noticeLine = nullptr;
    GlassButton *m_comeBack = nullptr;
    QLabel *m_askLine = nullptr;
    AnimatedValue m_noticeReveal;

    PersonFaceView *m_myFace = nullptr;
    PersonFaceView *m_partnerFace = nullptr;
    BoardPageNameField *m_name = nullptr;
    QLabel *m_partnerName = nullptr;
    QLabel *m_myStatus = nullptr;
    QLabel *m_partnerStatus = nullptr;

    QVBoxLayout *m_shareLayout = nullptr;
    QLabel *m_shareTitle = nullptr;
    BringThemOver *m_share = nullptr;
    QLabel *m_shareCaption = nullptr;

    PermissionRows *m_permissions = nullptr;
    BoardPageDesktopIcon *m_desktopIcon = nullptr;
    WallpaperSwitch *m_switch = nullptr;

    QWidget *m_joinHolder = nullptr;
    GlassButton *m_joinButton = nullptr;
    ChoosePerson *m_chooser = nullptr;
    std::optional<PairingClient::People> m_chooserPeople;
    JoinPanel *m_joinPanel = nullptr;
    AnimatedValue m_joinReveal{1};

    BoardPageFooter *m_footer = nullptr;
};

} // namespace plinket
