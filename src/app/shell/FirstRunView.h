#pragma once

// The board window's whole content while this computer holds no couple token: the painted window,
// bare and a little creamed over, behind one glass card. The card shows, by the first rule that
// holds: the keyring that did not open, the look for an invite waiting at launch, the question
// which of the two people this computer is, the join page, or the hello page (a name, then start
// a board, join theirs, or come back to the one this computer remembers).
//
// Everything shown is read from the model; the view keeps only which page is open and whether the
// "finding your board…" line has waited long enough. It never closes itself: a token makes the
// window put the editor in its place. Made new each time it comes into view. Main thread.

#include "app/model/AppModelTypes.h"
#include "app/shell/NameField.h"
#include "app/shell/WorkingButton.h"
#include "app/together/ChoosePerson.h"
#include "app/together/JoinPanel.h"
#include "widgets/support/BoardEnvironment.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <memory>

namespace plinket {

class AppModel;
class ClockWakeup;
class GlassCard;
class ViewClock;
class WindowBackdropWidget;

class FirstRunView : public QWidget {
    Q_OBJECT
public:
    enum class Step { hello, join };
    Q_ENUM(Step)
    enum class Card { locked, settling, chooser, join, hello };
    Q_ENUM(Card)

    static constexpr QSize minimumContentSize{620, 560};
    static constexpr int cardWidth = 420;
    static constexpr QMargins cardPadding{38, 34, 38, 34};
    static constexpr int settlingMinHeight = 200;
    static constexpr double settlingDelay = 0.6;

    static QString productName() { return tr("plinket"); }
    static QString greeting() { return tr("a window between your desk and theirs"); }
    static QString welcomeBack() { return tr("welcome back"); }
    static QString startLabel() { return tr("start our board"); }
    static QString comeBackLabel() { return tr("come back to our board"); }
    static QString joinLabel() { return tr("i have their link or code"); }
    static QString startInsteadLabel() { return tr("start a new board instead"); }
    static QString nameFirst() { return tr("your name first \u2014 it's what they'll see"); }
    static QString joinTitle() { return tr("join their board"); }
    static QString joinLine() { return tr("tap the link they sent you \u2014 it opens right here. or:"); }
    static QString joinCaption() { return tr("type their six digits, or paste the link"); }
    static QString backLabel() { return tr("back"); }
    static QString settlingText() { return tr("finding your board\u2026"); }
    static QString lockedTitle() { return tr("this computer's keyring didn't open"); }
    static QString lockedLine() { return tr("your board is still here \u2014 it just needs the keyring to say yes."); }
    static QString tryAgainLabel() { return tr("try again"); }

    // The card for these, first rule first.
    static Card cardFor(bool keychainLocked, bool isSettling, const PairingPhase &phase, Step step);

    // The model and the clock outlive the view; `environment` is what the painted window runs on.
    FirstRunView(AppModel &model, ViewClock &clock, const BoardEnvironment &environment = {},
                 QWidget *parent = nullptr);
    ~FirstRunView() override;

    Step step() const { return m_step; }
    Card card() const { return m_card; }
    bool showsSettling() const { return m_showsSettling; }
    GlassCard *glass() const { return m_glass; }
    // The card's content now.
    QWidget *content() const { return m_content; }
    WindowBackdropWidget *backdrop() const { return m_backdrop; }

    // The controls of the card showing; null on the others.
    QLabel *subtitle() const { return m_subtitle; }
    NameField *nameField() const { return m_name; }
    WorkingButton *primaryButton() const { return m_primary; }
    GlassButton *joinButton() const { return m_join; }
    QPushButton *startInsteadButton() const { return m_startInstead; }
    QLabel *failureLabel() const { return m_failure; }
    JoinPanel *joinPanel() const { return m_joinPanel; }
    QPushButton *backButton() const { return m_back; }
    QWidget *settlingLine() const { return m_settlingLine; }
    GlassButton *tryAgainButton() const { return m_tryAgain; }
    ChoosePerson *chooser() const { return m_chooser; }

    // What the controls do.
    void start();
    void comeBack();
    void openJoin();
    void goBack();
    void submitName();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool hasName() const;
    bool isWorking() const;
    void refresh();
    void restartSettling();
    void swapContent(Card card);
    void forgetControls();
    QWidget *makeTitle(QWidget *parent);
    QWidget *makeHello();
    QWidget *makeJoin();
    QWidget *makeSettling();
    QWidget *makeLocked();
    QWidget *makeChooser();
    void updateHello();
    void updateSettling();

    QPointer<AppModel> m_model;
    ViewClock &m_clock;
    Step m_step = Step::hello;
    Card m_card = Card::hello;
    bool m_showsSettling = false;
    std::unique_ptr<ClockWakeup> m_settlingWake;
    std::optional<PairingClient::People> m_chooserPeople;

    WindowBackdropWidget *m_backdrop;
    QWidget *m_veil;
    GlassCard *m_glass;
    QWidget *m_content = nullptr;

    QPointer<QLabel> m_subtitle;
    QPointer<NameField> m_name;
    QPointer<WorkingButton> m_primary;
    QPointer<GlassButton> m_join;
    QPointer<QPushButton> m_startInstead;
    QPointer<QLabel> m_failure;
    QPointer<JoinPanel> m_joinPanel;
    QPointer<QPushButton> m_back;
    QPointer<QWidget> m_settlingLine;
    QPointer<GlassButton> m_tryAgain;
    QPointer<ChoosePerson> m_chooser;
};

} // namespace plinket
