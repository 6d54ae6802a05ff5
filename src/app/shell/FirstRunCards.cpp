// The first-run view's cards: how each is built and how the hello and settling cards follow the
// model.

#include "app/shell/FirstRunView.h"

#include "app/model/AppModel.h"
#include "app/shell/NameField.h"
#include "app/shell/ScreenText.h"
#include "app/shell/WorkingButton.h"
#include "app/together/ChoosePerson.h"
#include "app/together/JoinPanel.h"
#include "widgets/support/Spinner.h"
#include "design/DesignFonts.h"
#include "design/DesignTokens.h"
#include "design/Glass.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace plinket {

namespace {

// Qt shows no tooltip over a disabled widget: the pointer's events pass it by. The card asks for
// its disabled buttons' tooltips itself.
class DisabledTips final : public QObject {
public:
    // The host is both parent and watched widget, so the filter goes when the host goes and m_host
    // stays valid for as long as events arrive.
    explicit DisabledTips(QWidget *host) : QObject(host), m_host(host) { host->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_host || event->type() != QEvent::ToolTip)
            return false;
        auto *help = static_cast<QHelpEvent *>(event);
        // childAt() gives the innermost child, which may sit inside the button that holds the tip,
        // so the search climbs from there and stops short of the host. A disabled widget without a
        // tip is passed over in favour of its parents.
        for (QWidget *w = m_host->childAt(help->pos()); w && w != m_host; w = w->parentWidget()) {
            if (!w->isEnabled() && !w->toolTip().isEmpty()) {
                QToolTip::showText(help->globalPos(), w->toolTip(), w);
                return true;
            }
        }
        return false;
    }

private:
    QWidget *m_host;
};

// Makes a column that fills its host edge to edge, so the spacing given here and the parent's
// layout alone decide the gaps. The host owns the layout.
QVBoxLayout *column(QWidget *host, int spacing)
{
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// Used by the hello, settling and locked cards alike. Each call points m_subtitle at its own new
// label, so updateHello() writes to the title built last. The model must be alive here, as it is
// read without a check.
QWidget *FirstRunView::makeTitle(QWidget *parent)
{
    auto *title = new QWidget(parent);
    auto *layout = column(title, 8);
    layout->addWidget(ScreenText::label(productName(), DS::display(52, DS::Weight::bold), DS::Glass::ink, title));
    m_subtitle = ScreenText::label(m_model->comeBackLink() ? welcomeBack() : greeting(), DS::body(14.5), DS::Glass::inkMuted, title);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    layout->addWidget(m_subtitle);
    return title;
}

// Builds the hello card with its parts in a starting state only; updateHello() decides the labels,
// what is enabled and what is visible, and has to run after this for the card to match the model.
QWidget *FirstRunView::makeHello()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("helloPage"));
    auto *layout = column(page, 22);
    layout->addWidget(makeTitle(page));

    m_name = new NameField(*m_model, page);
    connect(m_name, &NameField::submitted, this, &FirstRunView::submitName);
    layout->addWidget(m_name, 0, Qt::AlignHCenter);

    auto *buttons = new QWidget(page);
    auto *stack = column(buttons, 10);
    m_primary = new WorkingButton(startLabel(), buttons);
    m_primary->setObjectName(QStringLiteral("primaryButton"));
    // The choice is made at the click, not when the card is built, because the come-back link can
    // appear or vanish while the button stays the same.
    connect(m_primary, &QAbstractButton::clicked, this, [this] {
        if (m_model && m_model->comeBackLink())
            comeBack();
        else
            start();
    });
    stack->addWidget(m_primary, 0, Qt::AlignHCenter);
    m_join = new GlassButton(joinLabel(), GlassButton::Weight::quiet, GlassButton::ControlSize::regular, buttons);
    m_join->setObjectName(QStringLiteral("joinButton"));
    connect(m_join, &QAbstractButton::clicked, this, &FirstRunView::openJoin);
    stack->addWidget(m_join, 0, Qt::AlignHCenter);
    m_startInstead = ScreenText::plainButton(startInsteadLabel(), DS::body(12, DS::Weight::semibold), DS::Glass::inkMuted, buttons);
    m_startInstead->setObjectName(QStringLiteral("startInsteadButton"));
    // Goes straight to start(), past the come-back link that the primary button would follow.
    connect(m_startInstead, &QAbstractButton::clicked, this, &FirstRunView::start);
    stack->addSpacing(2);
    stack->addWidget(m_startInstead, 0, Qt::AlignHCenter);
    // Covers the primary button's tip, which is set just when a missing name keeps that button
    // disabled.
    new DisabledTips(buttons);
    layout->addWidget(buttons);

    m_failure = ScreenText::label(QString(), DS::body(12), DS::thread, page, true);
    m_failure->setObjectName(QStringLiteral("failureLine"));
    layout->addWidget(m_failure, 0, Qt::AlignHCenter);
    return page;
}

// Brings the whole hello card in line with the model in one pass. It sets every state outright
// instead of tracking what changed, so it can be called again at any time; without a model or
// before the card is built it does nothing.
void FirstRunView::updateHello()
{
    if (!m_model || !m_primary)
        return;
    const bool working = isWorking();
    const bool named = hasName();
    const bool comesBack = m_model->comeBackLink().has_value();
    m_primary->setLabel(comesBack ? comeBackLabel() : startLabel());
    m_primary->setWorking(working);
    // Coming back needs no name, starting does. With no name and no work under way, the button is
    // disabled when there is no link (false) and enabled when there is one (true).
    m_primary->setEnabled(comesBack ? !working : !working && named);
    // The empty string also clears an earlier tip once a name is there, and DisabledTips passes
    // over empty ones.
    m_primary->setToolTip(!comesBack && !named ? nameFirst() : QString());
    m_join->setEnabled(!working);
    m_startInstead->setVisible(comesBack);
    // This button starts afresh, so it needs a name even while the primary button, which comes
    // back, does not.
    m_startInstead->setEnabled(!working && named);
    const PairingPhase &phase = m_model->pairing();
    const bool failed = phase.kind == PairingPhase::Kind::failed;
    m_failure->setText(failed ? phase.message : QString());
    // Fitted again after each change of text, since the message's length decides the label's size.
    // The line is hidden without a failure, so the layout keeps no room for it.
    ScreenText::fitToWidth(m_failure, 320);
    m_failure->setVisible(failed);
    m_subtitle->setText(comesBack ? welcomeBack() : greeting());
}

QWidget *FirstRunView::makeJoin()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("joinPage"));
    auto *layout = column(page, 20);
    auto *words = new QWidget(page);
    auto *wordsLayout = column(words, 6);
    wordsLayout->addWidget(ScreenText::label(joinTitle(), DS::display(30, DS::Weight::bold), DS::Glass::ink, words));
    QLabel *joinWords = ScreenText::label(joinLine(), DS::body(12.5), DS::Glass::inkMuted, words, true);
    ScreenText::fitToWidth(joinWords, cardWidth);
    wordsLayout->addWidget(joinWords);
    layout->addWidget(words);
    // The panel takes the model by reference, so this card too must be built while the model
    // lives.
    m_joinPanel = new JoinPanel(*m_model, joinCaption(), page);
    layout->addWidget(m_joinPanel, 0, Qt::AlignHCenter);
    m_back = ScreenText::plainButton(backLabel(), DS::body(12, DS::Weight::semibold), DS::Glass::inkMuted, page,
                                     ScreenText::chevronLeft(DS::Glass::inkMuted));
    m_back->setObjectName(QStringLiteral("backButton"));
    connect(m_back, &QAbstractButton::clicked, this, &FirstRunView::goBack);
    layout->addWidget(m_back, 0, Qt::AlignHCenter);
    return page;
}

// The stretches above and below centre the title and the spinner's line within the minimum height,
// and the two stretches in the line centre the spinner with its words.
QWidget *FirstRunView::makeSettling()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("settlingPage"));
    page->setMinimumHeight(settlingMinHeight);
    auto *layout = column(page, 18);
    layout->addStretch();
    layout->addWidget(makeTitle(page));
    m_settlingLine = new QWidget(page);
    m_settlingLine->setObjectName(QStringLiteral("settlingLine"));
    auto *line = new QHBoxLayout(m_settlingLine);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addStretch();
    line->addWidget(new Spinner(DS::thread, 14, m_settlingLine));
    line->addWidget(ScreenText::label(settlingText(), DS::body(13), DS::Glass::inkMuted, m_settlingLine));
    line->addStretch();
    layout->addWidget(m_settlingLine);
    layout->addStretch();
    return page;
}

// Shows or hides just the spinner's line; the title stays in either case. Before the settling card
// is built there is no line and nothing happens.
void FirstRunView::updateSettling()
{
    if (m_settlingLine)
        m_settlingLine->setVisible(m_showsSettling);
}

QWidget *FirstRunView::makeLocked()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("lockedPage"));
    auto *layout = column(page, 18);
    layout->addWidget(makeTitle(page));
    auto *words = new QWidget(page);
    auto *wordsLayout = column(words, 6);
    wordsLayout->addWidget(ScreenText::label(lockedTitle(), DS::display(20, DS::Weight::bold), DS::Glass::ink, words));
    QLabel *lockedWords = ScreenText::label(lockedLine(), DS::body(12.5), DS::Glass::inkMuted, words, true);
    ScreenText::fitToWidth(lockedWords, cardWidth);
    wordsLayout->addWidget(lockedWords);
    layout->addWidget(words);
    m_tryAgain = new GlassButton(tryAgainLabel(), GlassButton::Weight::primary, GlassButton::ControlSize::large, page);
    m_tryAgain->setObjectName(QStringLiteral("tryAgainButton"));
    // The model is held weakly and may be gone by the time of the click.
    connect(m_tryAgain, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->retryKeychain();
    });
    layout->addWidget(m_tryAgain, 0, Qt::AlignHCenter);
    return page;
}

// The phase must already hold its people when this runs, as they are read without a check. The two
// callbacks capture the model weakly and not the view, so they do not depend on the view being
// alive.
QWidget *FirstRunView::makeChooser()
{
    QPointer<AppModel> model = m_model;
    const auto choose = [model](PartnerID person) {
        // Asked again when it runs: the room's question may have been answered or dropped since.
        QTimer::singleShot(0, model, [model, person] {
            if (!model)
                return;
            // A copy, so the door handed to join() stays valid even if the model's phase changes
            // during the call.
            const PairingPhase phase = model->pairing();
            if (phase.kind == PairingPhase::Kind::choosing && phase.door)
                model->join(*phase.door, person, false);
        });
    };
    const auto cancel = [model] {
        // Only a question still open is dropped: a late cancel leaves alone a phase that has moved
        // on, for instance to failed.
        if (model && model->pairing().kind == PairingPhase::Kind::choosing)
            model->setPairing(PairingPhase::idle());
    };
    m_chooser = new ChoosePerson(*m_model->pairing().people, choose, cancel);
    m_chooser->setObjectName(QStringLiteral("chooser"));
    return m_chooser;
}

} // namespace plinket
