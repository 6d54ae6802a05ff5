#pragma once

// The few steps right after this computer started a board or joined one, as a glass card in the
// middle of the board window over a light dimming of the whole window. The step is the model's;
// the overlay only moves on to "make it yours" and ends the steps. With no step nothing is drawn
// and every click passes through to the editor; with one the dimming takes every click, so the
// editor is out of reach until the steps end. The card's glass frosts what lies under the overlay:
// a small picture of the widgets below it, taken as the card comes and again when asked. Made new
// each time it comes into view. Main thread.

#include "app/model/AppModelTypes.h"
#include "app/shell/NameField.h"
#include "app/together/BringThemOver.h"
#include "app/together/PermissionRows.h"
#include "app/together/TogetherBadge.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/GlassButton.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace plinket {

class AppModel;
class BoardImageStore;
class GlassCard;
class ViewClock;

class OnboardingOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 420;
    static constexpr int wideCardWidth = 470;
    static constexpr QMargins cardPadding{34, 30, 34, 30};
    static constexpr qreal dimmingOpacity = 0.1;

    static QString bringTitle() { return tr("now bring them over"); }
    static QString bringLine()
    {
        return tr("send them our link. it works on any computer, any time \u2014 even a month from now, even if they lose it and you send it again.");
    }
    static QString bringFoot() { return tr("this moves on by itself the moment they're here"); }
    static QString laterLabel() { return tr("i'll send it later"); }
    static QString welcomeLine()
    {
        return tr("this window is on both your desks. pin something here and it's behind their icons the moment you send it.");
    }
    static QString makeItYoursLabel() { return tr("make it yours"); }
    static QString makeItYoursLine()
    {
        return tr("each of these asks your computer once, only when you press it. skip any of them \u2014 the board works without all four.");
    }
    static QString doneLabel() { return tr("done"); }

    // "you're on " + the partner's possessive + " board".
    static QString welcomeTitle(const QString &possessive) { return tr("you're on %1 board").arg(possessive); }
    static int widthFor(OnboardingStep step) { return step == OnboardingStep::makeItYours ? wideCardWidth : cardWidth; }

    // The model and the clock outlive the overlay; `images` (the faces) may be null.
    OnboardingOverlay(AppModel &model, ViewClock &clock, BoardImageStore *images, QWidget *parent = nullptr);
    ~OnboardingOverlay() override;

    // The step the card shows; none while there is no card.
    std::optional<OnboardingStep> step() const { return m_step; }
    GlassCard *card() const { return m_card; }
    // 0 → 1 as the dimming comes.
    AnimatedValue &dimming() { return m_dimming; }
    // Takes the picture under the card again within backdropInterval, once however often it is
    // asked meanwhile: the window asks whenever its board changes.
    void refreshBackdrop();
    static constexpr int backdropInterval = 100; // ms

    // The controls of the step showing; null on the others.
    BringThemOver *bringThemOver() const { return m_bring; }
    QPushButton *laterButton() const { return m_later; }
    TogetherBadge *badge() const { return m_badge; }
    QLabel *titleLabel() const { return m_title; }
    NameField *nameField() const { return m_name; }
    GlassButton *makeItYoursButton() const { return m_makeItYours; }
    PermissionRows *permissionRows() const { return m_rows; }
    GlassButton *doneButton() const { return m_done; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool hasName() const;
    void follow();
    void build(OnboardingStep step);
    void forgetControls();
    void refreshCard();
    QWidget *makeBringThemOver();
    QWidget *makeWelcome();
    QWidget *makeMakeItYours();
    void moveOn();
    void takeBackdrop();
    void placeBackdrop();

    QPointer<AppModel> m_model;
    ViewClock &m_clock;
    QPointer<BoardImageStore> m_images;
    std::optional<OnboardingStep> m_step;
    GlassCard *m_card = nullptr;
    AnimatedValue m_dimming{0};
    QImage m_under;
    QTimer m_backdropThrottle;

    QPointer<BringThemOver> m_bring;
    QPointer<QPushButton> m_later;
    QPointer<TogetherBadge> m_badge;
    QPointer<QLabel> m_title;
    QPointer<NameField> m_name;
    QPointer<GlassButton> m_makeItYours;
    QPointer<PermissionRows> m_rows;
    QPointer<GlassButton> m_done;
};

} // namespace plinket
