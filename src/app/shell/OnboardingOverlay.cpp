/*
 * Shows the model's onboarding step as a card over a dimmed window. The buttons only write the
 * next step to the model; its onboardingChanged signal leads to follow(), which sends the old card
 * away and has build() make the new one. Name, presence and token changes reach refreshCard(),
 * which updates the controls of the current page. For the glass, takeBackdrop() makes a blurred,
 * dimmed picture of what lies beneath, and placeBackdrop() lines it up with the card. m_step holds
 * the step shown and decides whether the overlay takes the mouse and when it hides.
 */
#include "app/shell/OnboardingOverlay.h"

#include "app/model/AppModel.h"
#include "app/shell/Appear.h"
#include "app/shell/GlassCard.h"
#include "app/shell/NameField.h"
#include "app/shell/ScreenText.h"
#include "app/shell/WindowBlur.h"
#include "app/together/BringThemOver.h"
#include "app/together/PermissionRows.h"
#include "app/together/TogetherBadge.h"
#include "design/DesignFonts.h"
#include "design/Glass.h"
#include "widgets/support/GlassButton.h"
#include "widgets/support/WidgetPicture.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace plinket {

namespace {

// Used for both coming and going, so a card leaves the way it came.
constexpr AppearPose cardPose{0.96, 0};

// Stacks a title and a line of text, both fitted to the same width. titleLabel hands the title
// back to a caller that has to change it later.
QWidget *wordsBlock(const QString &title, qreal titleSize, const QString &line, int spacing, int width,
                    QWidget *parent, QLabel **titleLabel = nullptr)
{
    auto *words = new QWidget(parent);
    auto *layout = new QVBoxLayout(words);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    QLabel *t = ScreenText::label(title, DS::display(titleSize, DS::Weight::bold), DS::Glass::ink, words, true);
    ScreenText::fitToWidth(t, width);
    layout->addWidget(t);
    QLabel *l = ScreenText::label(line, DS::body(12.5), DS::Glass::inkMuted, words, true);
    ScreenText::fitToWidth(l, width);
    layout->addWidget(l);
    if (titleLabel)
        *titleLabel = t;
    return words;
}

} // namespace

OnboardingOverlay::OnboardingOverlay(AppModel &model, ViewClock &clock, BoardImageStore *images, QWidget *parent)
    : QWidget(parent), m_model(&model), m_clock(clock), m_images(images)
{
    setObjectName(QStringLiteral("onboarding"));
    // A click beside the controls can move the focus here, out of the name field.
    setFocusPolicy(Qt::ClickFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // build() inserts the card at index 1, between these two stretches, which keeps it in the
    // middle of the height.
    layout->addStretch();
    layout->addStretch();

    connect(&model, &AppModel::onboardingChanged, this, &OnboardingOverlay::follow);
    connect(&model, &AppModel::myDisplayNameChanged, this, &OnboardingOverlay::refreshCard);
    connect(&model, &AppModel::presenceChanged, this, &OnboardingOverlay::refreshCard);
    connect(&model, &AppModel::tokenChanged, this, &OnboardingOverlay::refreshCard);
    connect(&m_dimming, &AnimatedValue::valueChanged, this, [this] { QWidget::update(); });
    // Gone with the last step once the dimming has faded.
    connect(&m_dimming.animation(), &QAbstractAnimation::finished, this, [this] {
        // This also runs when a fade in ends, or when a new step came during the fade out; the
        // overlay must stay then.
        if (!m_step)
            hide();
    });

    m_backdropThrottle.setSingleShot(true);
    m_backdropThrottle.setInterval(backdropInterval);
    connect(&m_backdropThrottle, &QTimer::timeout, this, &OnboardingOverlay::takeBackdrop);

    // What shows when the overlay is made is there at once; only changes move.
    m_step = model.onboarding();
    if (m_step) {
        build(*m_step);
        m_dimming.setValue(1);
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_step);
    // build() ran while the overlay was still hidden, so its takeBackdrop() returned early;
    // showEvent() takes the picture once the overlay is visible.
    setVisible(m_step.has_value());
}

OnboardingOverlay::~OnboardingOverlay() = default;

bool OnboardingOverlay::hasName() const
{
    return m_model && NameField::hasName(m_model->myDisplayName());
}

void OnboardingOverlay::follow()
{
    if (!m_model)
        return;
    const std::optional<OnboardingStep> next = m_model->onboarding();
    // A signal without a new step must not rebuild the card, which would lose the focus and the
    // controls' state.
    if (next == m_step)
        return;
    // Appear has charge of the old card from here. Clearing m_card and the control pointers keeps
    // refreshCard(), placeBackdrop() and the event filter from working on it.
    if (m_card) {
        Appear::out(m_card, cardPose);
        Appear::retire(m_card);
        m_card = nullptr;
        forgetControls();
    }
    m_step = next;
    // Without a step, clicks reach the board at once, even while the dimming is still fading.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_step);
    if (m_step) {
        // Showing comes before build(), because takeBackdrop() in there needs a visible overlay.
        // The showEvent() this causes finds no card and takes no picture.
        show();
        raise();
        build(*m_step);
        Appear::in(m_card, cardPose);
        m_dimming.animateTo(1, DS::Glass::appear);
    } else {
        // The overlay stays shown during the fade; the animation's finished handler hides it.
        m_dimming.animateTo(0, DS::Glass::appear);
    }
}

// These point into the page of the card that is leaving. refreshCard() tells by null pointers
// which controls the current page has, so a pointer left over would make it touch the old page.
void OnboardingOverlay::forgetControls()
{
    m_bring = nullptr;
    m_later = nullptr;
    m_badge = nullptr;
    m_title = nullptr;
    m_name = nullptr;
    m_makeItYours = nullptr;
    m_rows = nullptr;
    m_done = nullptr;
}

// Expects m_card to be clear, since it is overwritten here. The page goes into the card and the
// card into the layout before the backdrop is taken, because the picture is placed by the card's
// position.
void OnboardingOverlay::build(OnboardingStep step)
{
    m_card = new GlassCard(widthFor(step), cardPadding, this);
    m_card->setObjectName(QStringLiteral("onboardingCard"));
    QWidget *content = nullptr;
    switch (step) {
    case OnboardingStep::bringThemOver:
        content = makeBringThemOver();
        break;
    case OnboardingStep::welcome:
        content = makeWelcome();
        break;
    case OnboardingStep::makeItYours:
        content = makeMakeItYours();
        break;
    }
    m_card->contentLayout()->addWidget(content);
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, m_card, 0, Qt::AlignHCenter);
    // The layout may move the card after this, and the filter then shifts the backdrop to match.
    m_card->installEventFilter(this);
    m_card->show();
    // Gives the welcome its title, which is made empty, and sets whether its button is enabled.
    refreshCard();
    takeBackdrop();
    // Without a name the welcome asks for one at once; with one the focus stays where it was.
    if (step == OnboardingStep::welcome && !hasName())
        m_name->edit()->setFocus(Qt::OtherFocusReason);
}

QWidget *OnboardingOverlay::makeBringThemOver()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(wordsBlock(bringTitle(), 32, bringLine(), 8, cardWidth, page));
    m_bring = new BringThemOver(*m_model, m_clock, false, page);
    layout->addWidget(m_bring);
    QLabel *foot = ScreenText::label(bringFoot(), DS::body(11), DS::Glass::inkMuted, page, true);
    ScreenText::fitToWidth(foot, cardWidth);
    layout->addWidget(foot);
    m_later = ScreenText::plainButton(laterLabel(), DS::body(12, DS::Weight::semibold), DS::Glass::inkMuted, page);
    m_later->setObjectName(QStringLiteral("laterButton"));
    // Goes straight to makeItYours, passing over the welcome.
    connect(m_later, &QAbstractButton::clicked, this, &OnboardingOverlay::moveOn);
    layout->addWidget(m_later, 0, Qt::AlignHCenter);
    return page;
}

QWidget *OnboardingOverlay::makeWelcome()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(18);
    m_badge = new TogetherBadge(*m_model, m_images, 54, page);
    layout->addWidget(m_badge, 0, Qt::AlignHCenter);
    QLabel *title = nullptr;
    layout->addWidget(wordsBlock(QString(), 30, welcomeLine(), 8, cardWidth, page, &title));
    m_title = title;
    m_title->setObjectName(QStringLiteral("welcomeTitle"));
    m_name = new NameField(*m_model, page);
    connect(m_name, &NameField::submitted, this, [this] {
        // Return must keep to the same rule as the button, which is disabled while the name is
        // blank or only white space.
        if (!hasName())
            return;
        moveOn();
    });
    layout->addWidget(m_name, 0, Qt::AlignHCenter);
    m_makeItYours = new GlassButton(makeItYoursLabel(), GlassButton::Weight::primary, GlassButton::ControlSize::large, page);
    m_makeItYours->setObjectName(QStringLiteral("makeItYoursButton"));
    connect(m_makeItYours, &QAbstractButton::clicked, this, &OnboardingOverlay::moveOn);
    layout->addWidget(m_makeItYours, 0, Qt::AlignHCenter);
    return page;
}

QWidget *OnboardingOverlay::makeMakeItYours()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(wordsBlock(makeItYoursLabel(), 32, makeItYoursLine(), 6, wideCardWidth, page));
    m_rows = new PermissionRows(*m_model, false, page);
    // Their wrapped lines need their height at the card's width, which a centring layout does not ask.
    m_rows->setFixedWidth(wideCardWidth);
    // Gives the rows at least the height their layout needs at the width fixed above; without it
    // wrapped lines could be cut off.
    if (m_rows->layout() && m_rows->layout()->hasHeightForWidth())
        m_rows->setMinimumHeight(m_rows->layout()->totalHeightForWidth(wideCardWidth));
    layout->addWidget(m_rows);
    m_done = new GlassButton(doneLabel(), GlassButton::Weight::primary, GlassButton::ControlSize::large, page);
    m_done->setObjectName(QStringLiteral("doneButton"));
    connect(m_done, &QAbstractButton::clicked, this, [this] {
        // No step means onboarding is over; follow() then sends the card away and fades the
        // dimming.
        if (m_model)
            m_model->setOnboarding(std::nullopt);
    });
    layout->addWidget(m_done, 0, Qt::AlignHCenter);
    return page;
}

// Nothing changes on screen here: the model's signal brings the new step to follow().
void OnboardingOverlay::moveOn()
{
    if (m_model)
        m_model->setOnboarding(OnboardingStep::makeItYours);
}

void OnboardingOverlay::refreshCard()
{
    if (!m_model)
        return;
    if (m_title) {
        m_title->setText(welcomeTitle(m_model->presence().possessive(m_model->partner())));
        // The new title can be longer or shorter than the last, so it is fitted again.
        ScreenText::fitToWidth(m_title, cardWidth);
    }
    if (m_makeItYours)
        m_makeItYours->setEnabled(hasName());
}

// Starts the timer only when it is idle. During a long resize this gives a new picture each
// interval, and one after the last change; restarting it on each call would put the picture off
// until the resizing stopped.
void OnboardingOverlay::refreshBackdrop()
{
    if (m_card && !m_backdropThrottle.isActive())
        m_backdropThrottle.start();
}

void OnboardingOverlay::takeBackdrop()
{
    QWidget *host = parentWidget();
    if (!m_card || !host || !isVisible())
        return;
    // What lies under the overlay: its parent's other children below it, as the window's blur
    // takes them, and the dimming over them.
    m_under = WindowBlur::picture(WidgetPicture::beneath(*this), host->size(), WindowBlur::pictureRatio);
    {
        // The inner block ends the painter before the picture is handed to the card. The dimming
        // goes on at full strength, however far the overlay's own fade has got, and the size is in
        // logical units because the picture may have its own pixel ratio.
        QPainter painter(&m_under);
        QColor colour = DS::Glass::ink;
        colour.setAlphaF(dimmingOpacity);
        painter.fillRect(QRectF(QPointF(), m_under.deviceIndependentSize()), colour);
    }
    placeBackdrop();
}

void OnboardingOverlay::placeBackdrop()
{
    if (!m_card || m_under.isNull() || !parentWidget())
        return;
    const QPointF origin = m_card->mapTo(parentWidget(), QPoint(0, 0));
    // The picture covers the whole parent, so it is shifted back by the card's position. With the
    // card at (300, 200) in a 1200 by 800 parent, the rectangle starts at (-300, -200) and keeps
    // that size, which puts the picture's point (300, 200) on the card's corner.
    m_card->setBackdrop(m_under, QRectF(-origin, QSizeF(parentWidget()->size())));
}

bool OnboardingOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // A move changes only which part shows through, so the picture is kept and placed again.
    if (watched == m_card && event->type() == QEvent::Move)
        placeBackdrop();
    return QWidget::eventFilter(watched, event);
}

void OnboardingOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The widget already counts as visible here, so takeBackdrop() goes ahead if there is a card.
    takeBackdrop();
}

void OnboardingOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Goes through the throttle, since resizing sends many events and each picture means rendering
    // and blurring what lies beneath.
    refreshBackdrop();
}

void OnboardingOverlay::paintEvent(QPaintEvent *)
{
    const qreal dim = m_dimming.value();
    if (dim <= 0)
        return;
    QPainter painter(this);
    QColor colour = DS::Glass::ink;
    // Scales the opacity with the fade: at 0.5 the colour has half of dimmingOpacity.
    colour.setAlphaF(dimmingOpacity * std::clamp(dim, 0.0, 1.0));
    painter.fillRect(rect(), colour);
}

// With a step, a click anywhere off the card's controls is taken and does nothing.
void OnboardingOverlay::mousePressEvent(QMouseEvent *event)
{
    // QWidget's own handler would ignore the event, and Qt would then pass it to the parent.
    event->accept();
}

void OnboardingOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void OnboardingOverlay::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void OnboardingOverlay::wheelEvent(QWheelEvent *event)
{
    // Keeps scrolling over the overlay from passing on to the parent.
    event->accept();
}

} // namespace plinket
