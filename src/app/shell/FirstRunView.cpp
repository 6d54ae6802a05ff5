/*
 * Keeps one card on the glass and replaces it when the model or the open page calls for another.
 * Model signals lead to refresh, which asks cardFor what should show: a different card goes
 * through swapContent, while the same card is updated in place. The controls' actions change the
 * model or m_step, so their effect comes back along that same path. Beside this, restartSettling
 * runs a delay on the view clock that decides when the settling line may be seen.
 */
#include "app/shell/FirstRunView.h"

#include "app/model/AppModel.h"
#include "app/shell/Appear.h"
#include "app/shell/GlassCard.h"
#include "app/shell/NameField.h"
#include "app/shell/WorkingButton.h"
#include "app/together/ChoosePerson.h"
#include "design/Glass.h"
#include "widgets/background/WindowBackdrop.h"
#include "widgets/support/ViewClock.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace plinket {

namespace {

// The cream laid over the painted window, thin at the top and thicker at the bottom.
class CreamVeil final : public QWidget {
public:
    explicit CreamVeil(QWidget *parent) : QWidget(parent)
    {
        // The veil covers the whole view, so without this it would take the clicks meant for what
        // lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        QColor top = DS::Glass::cream;
        top.setAlphaF(0.16);
        QColor bottom = DS::Glass::cream;
        bottom.setAlphaF(0.32);
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        painter.fillRect(rect(), gradient);
    }
};

// How each card comes and goes.
AppearPose poseOf(FirstRunView::Card card)
{
    // With cardWidth at 420, join gets 105 and hello gets -105. The opposite signs make the two
    // pages mirror each other as one replaces the other.
    switch (card) {
    case FirstRunView::Card::locked:
    case FirstRunView::Card::settling:
        return {};
    case FirstRunView::Card::chooser:
        return {0.98, 0};
    case FirstRunView::Card::join:
        return {1, FirstRunView::cardWidth / 4.0};
    case FirstRunView::Card::hello:
        return {1, -FirstRunView::cardWidth / 4.0};
    }
    return {};
}

} // namespace

// Reads no member, so the same four values give the same card. The order is the rule: with the
// step at join, a locked keychain still gives locked, and the join page shows again once the
// earlier conditions clear.
FirstRunView::Card FirstRunView::cardFor(bool keychainLocked, bool isSettling, const PairingPhase &phase, Step step)
{
    if (keychainLocked)
        return Card::locked;
    if (isSettling)
        return Card::settling;
    // Choosing without a list of people does not count, since the chooser would have nobody to
    // offer; the step's own page stays instead.
    if (phase.kind == PairingPhase::Kind::choosing && phase.people)
        return Card::chooser;
    if (step == Step::join)
        return Card::join;
    return Card::hello;
}

FirstRunView::FirstRunView(AppModel &model, ViewClock &clock, const BoardEnvironment &environment, QWidget *parent)
    : QWidget(parent), m_model(&model), m_clock(clock),
      m_backdrop(new WindowBackdropWidget(environment, {}, this)), m_veil(new CreamVeil(this)),
      m_glass(new GlassCard(cardWidth, cardPadding, this))
{
    setObjectName(QStringLiteral("firstRun"));
    setMinimumSize(minimumContentSize);
    // The view itself holds the focus at first, so the name field starts unfocused.
    setFocusPolicy(Qt::ClickFocus);
    m_glass->setObjectName(QStringLiteral("firstRunCard"));

    auto *layout = new QVBoxLayout(this);
    // 40 around the glass; its shadow's room already gives most of it.
    const int outside = std::max(0, 40 - GlassCard::shadowMargin());
    layout->setContentsMargins(outside, outside, outside, outside);
    // The equal stretches above and below keep the card in the middle as its height changes.
    layout->addStretch();
    layout->addWidget(m_glass, 0, Qt::AlignHCenter);
    layout->addStretch();

    const auto refreshLater = [this] { refresh(); };
    connect(&model, &AppModel::keychainLockedChanged, this, refreshLater);
    connect(&model, &AppModel::isSettlingChanged, this, [this] {
        // The delay restarts before the refresh, so a card built by it does not pick up
        // m_showsSettling from an earlier search.
        restartSettling();
        refresh();
    });
    connect(&model, &AppModel::pairingChanged, this, refreshLater);
    connect(&model, &AppModel::sharingChanged, this, refreshLater);
    connect(&model, &AppModel::tokenChanged, this, refreshLater);
    connect(&model, &AppModel::connectionRejectedChanged, this, refreshLater);
    connect(&model, &AppModel::myDisplayNameChanged, this, refreshLater);

    restartSettling();
    // The first card is built directly and not through refresh: m_card starts as hello, so refresh
    // would see no change for a hello card and leave the glass empty.
    m_card = cardFor(model.keychainLocked(), model.isSettling(), model.pairing(), m_step);
    swapContent(m_card);
}

FirstRunView::~FirstRunView() = default;

bool FirstRunView::hasName() const
{
    return m_model && NameField::hasName(m_model->myDisplayName());
}

bool FirstRunView::isWorking() const
{
    return m_model && m_model->pairing().kind == PairingPhase::Kind::working;
}

void FirstRunView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The backdrop and the veil are outside the layout, so they are sized here by hand.
    m_backdrop->setGeometry(rect());
    m_veil->setGeometry(rect());
    // Lowering the backdrop and then putting the veil just under the glass gives the order
    // backdrop, veil, glass from the bottom up.
    m_backdrop->lower();
    m_veil->stackUnder(m_glass);
}

void FirstRunView::restartSettling()
{
    // Hidden at each change; shown only when the look lasts past the delay.
    m_settlingWake.reset();
    m_showsSettling = false;
    if (m_model && m_model->isSettling()) {
        // With the clock at 10.0 the wake is due at 10.6. The callback asks the model again, so a
        // search that ended at 10.3 does not bring the line up.
        m_settlingWake = m_clock.wakeAt(Date(m_clock.now().seconds + settlingDelay), [this] {
            m_settlingWake.reset();
            m_showsSettling = m_model && m_model->isSettling();
            updateSettling();
        });
    }
    updateSettling();
}

void FirstRunView::refresh()
{
    if (!m_model)
        return;
    const Card card = cardFor(m_model->keychainLocked(), m_model->isSettling(), m_model->pairing(), m_step);
    // The chooser is made for one set of people, so a new set needs a new card even though the
    // kind of card is the same.
    const bool newPeople = card == Card::chooser && m_model->pairing().people != m_chooserPeople;
    if (card != m_card || newPeople) {
        swapContent(card);
        return;
    }
    if (m_card == Card::hello)
        updateHello();
    if (m_card == Card::settling)
        updateSettling();
    // Cards without a subtitle leave this pointer null. On the others the words follow whether
    // there is a board to come back to.
    if (m_subtitle)
        m_subtitle->setText(m_model->comeBackLink() ? welcomeBack() : greeting());
}

// A QPointer clears itself only when its object is destroyed, and a card on its way out may still
// exist. Clearing them all here keeps the accessors from returning controls of the old card.
void FirstRunView::forgetControls()
{
    m_subtitle = nullptr;
    m_name = nullptr;
    m_primary = nullptr;
    m_join = nullptr;
    m_startInstead = nullptr;
    m_failure = nullptr;
    m_joinPanel = nullptr;
    m_back = nullptr;
    m_settlingLine = nullptr;
    m_tryAgain = nullptr;
    m_chooser = nullptr;
}

void FirstRunView::swapContent(Card card)
{
    const bool first = !m_content;
    if (m_content) {
        // This must come before m_card changes, because the leaving card goes out with its own
        // pose.
        Appear::out(m_content, poseOf(m_card));
        // A focused field going away would hand the focus to whatever comes next in the chain.
        setFocus();
        Appear::retire(m_content);
        m_content = nullptr;
    }
    forgetControls();
    m_card = card;
    // Set again only for the chooser, so refresh compares against the people the present card was
    // made for.
    m_chooserPeople.reset();
    switch (card) {
    case Card::locked:
        m_content = makeLocked();
        break;
    case Card::settling:
        m_content = makeSettling();
        break;
    case Card::chooser:
        m_chooserPeople = m_model->pairing().people;
        m_content = makeChooser();
        break;
    case Card::join:
        m_content = makeJoin();
        break;
    case Card::hello:
        m_content = makeHello();
        break;
    }
    m_glass->contentLayout()->addWidget(m_content);
    if (m_card == Card::hello)
        updateHello();
    updateSettling();
    // The very first card is simply there; later ones come in with a pose.
    if (!first) {
        Appear::in(m_content, poseOf(card));
        if (isVisible())
            m_content->show();
    }
}

void FirstRunView::start()
{
    // Every way here needs a name; the model does nothing while a token is held.
    if (!m_model || !hasName())
        return;
    m_model->startOurBoard();
}

void FirstRunView::comeBack()
{
    if (!m_model)
        return;
    // The link is read when the work runs, not when the button was drawn.
    QTimer::singleShot(0, m_model, [model = m_model] {
        if (!model)
            return;
        if (const std::optional<BoardLink> link = model->boardLink())
            model->join(JoinDoor::link(link->inviteId), std::nullopt, false);
    });
}

void FirstRunView::openJoin()
{
    if (!m_model)
        return;
    // A failure belongs to the page it happened on, so it is cleared before the other page opens.
    // Other phases, such as working, are left as they are.
    if (m_model->pairing().kind == PairingPhase::Kind::failed)
        m_model->setPairing(PairingPhase::idle());
    m_step = Step::join;
    // m_step lives in the view and sends no signal, so the refresh has to be asked for.
    refresh();
}

void FirstRunView::goBack()
{
    if (!m_model)
        return;
    if (m_model->pairing().kind == PairingPhase::Kind::failed)
        m_model->setPairing(PairingPhase::idle());
    m_step = Step::hello;
    refresh();
}

// A remembered board comes first and needs no name. Without one, a name starts a new board, and
// with neither nothing happens.
void FirstRunView::submitName()
{
    if (!m_model)
        return;
    if (m_model->comeBackLink())
        comeBack();
    else if (hasName())
        start();
}

} // namespace plinket
