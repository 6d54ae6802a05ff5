/*
 * Offers a waiting picture as a print or a sticker and reports the answer through callbacks. The
 * constructor starts the entrance and prepare(), which delivers the print preview first and the
 * cut after it; each result enables its own option. Pointer events are reduced to a target, and a
 * press and release on the same one lead to take() or cancel(). Neither closes the choice: that
 * takes dismiss(), which plays the entrance backwards and deletes the widget when it ends.
 * m_dismissed guards the steps that could still arrive during that fade.
 */
#include "app/compose/pictures/PictureChoice.h"

#include "app/services/MediaStore.h"
#include "app/services/PictureDecoding.h"
#include "design/DesignMotion.h"
#include "design/Glass.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/BoardImageStore.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace plinket {

namespace {

// Twelve steps of 80 ms make one turn in 960 ms.
constexpr int spinnerInterval = 80;
constexpr int spinnerSpokes = 12;

} // namespace

PictureChoice::PictureChoice(PendingPicture picture, Callbacks callbacks, std::shared_ptr<StickerCutter> cutter,
                             BoardImageStore *images, QWidget *parent)
    : QWidget(parent), m_picture(std::move(picture)), m_callbacks(std::move(callbacks)), m_cutter(std::move(cutter)),
      m_images(images), m_shown(std::make_unique<AnimatedValue>(0)), m_entered(std::make_unique<AnimatedValue>(0)),
      m_button(new GlassButton(notNow(), GlassButton::Weight::quiet, GlassButton::ControlSize::regular, this))
{
    setObjectName(QStringLiteral("pictureChoice"));
    setAccessibleName(title());
    // Hovering needs move events while no button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without a store from the caller the choice owns one; the rest of the code uses m_images
    // either way.
    if (!m_images) {
        m_ownImages = std::make_unique<BoardImageStore>();
        m_images = m_ownImages.get();
    }
    for (auto &hot : m_hot) {
        hot = std::make_unique<AnimatedValue>(0);
        connect(hot.get(), &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    }
    connect(m_entered.get(), &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    // The button's visibility depends on this value, so it is settled again at each step.
    connect(m_shown.get(), &AnimatedValue::valueChanged, this, [this] {
        placeButton();
        update();
    });
    // One animation serves both entrance and exit, and m_dismissed tells which has ended. After
    // the entrance, placeButton() has to run once more, since it keeps the button hidden for as
    // long as the value is moving.
    connect(&m_shown->animation(), &QAbstractAnimation::finished, this, [this] {
        if (m_dismissed)
            deleteLater();
        else
            placeButton();
    });
    // The button is not focused by Tab: Escape is the keyboard's way out, and no option is a default.
    m_button->setFocusPolicy(Qt::NoFocus);
    connect(m_button, &QAbstractButton::clicked, this, &PictureChoice::cancel);
    m_spinner.setInterval(spinnerInterval);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        m_spinnerStep = (m_spinnerStep + 1) % spinnerSpokes;
        update();
    });

    m_shown->animateTo(1, DS::Glass::appear);
    placeButton();
    prepare(QPointer<PictureChoice>(this), m_picture.data, m_cutter);
}

PictureChoice::~PictureChoice()
{
    forgetPreviews();
}

BoardImageStore &PictureChoice::images() const
{
    return *m_images;
}

// Works on its own copies of the bytes and the cutter, and reaches the widget only through the
// QPointer, as the widget may be deleted during any wait. Self must be checked again after a
// co_await before it is touched.
QCoro::Task<void> PictureChoice::prepare(QPointer<PictureChoice> self, QByteArray bytes,
                                         std::shared_ptr<StickerCutter> cutter)
{
    // The print first, off the GUI thread: the media store's JPEG of it, then its decode.
    std::optional<QImage> preview;
    if (const std::optional<QByteArray> jpeg = co_await MediaStore::preparedJPEG(bytes, MediaStore::jpegQuality))
        preview = co_await decodedPictureOffThread(*jpeg);
    // A dismissed choice still exists while it fades, so the null check alone is not enough: a
    // preview stored now would stay in the image store, because forgetPreviews() runs only once.
    if (!self || self->m_dismissed)
        co_return;
    // With no preview the print stays disabled, but the cut is still tried.
    if (preview && !preview->isNull())
        self->printPrepared(*preview);

    // Only then the cut, of the picture's own bytes.
    std::optional<Sticker> sticker;
    try {
        sticker = co_await cutter->cut(bytes);
    } catch (...) {
        // Whatever went wrong, there is nothing to lift out.
    }
    if (!self || self->m_dismissed)
        co_return;
    self->cutFinished(std::move(sticker));
}

void PictureChoice::printPrepared(const QImage &preview)
{
    images().setMedia(preview, m_printPreview);
    // Having a value here is what enables the print. A preview of 1200 × 800 gives 1.5.
    m_printAspect = preview.height() > 0 ? double(preview.width()) / preview.height() : 1.0;
    m_printPicture = QImage();
    // The pointer may already rest on the option that has just become enabled; it lights up
    // without another move.
    refreshHot();
    followSpinner();
    update();
}

void PictureChoice::cutFinished(std::optional<Sticker> sticker)
{
    if (sticker) {
        // Stored before the sticker is moved into m_cut.
        images().setMedia(sticker->image, m_stickerPreview);
        m_cut = Cut{Cut::Kind::ready, std::move(sticker)};
    } else {
        m_cut = Cut{Cut::Kind::nothing, std::nullopt};
    }
    m_stickerPicture = QImage();
    // Back to 0 first, so the result's entrance runs from the beginning.
    m_entered->setValue(0);
    m_entered->animateTo(1, m_cut.kind == Cut::Kind::ready ? DS::Motion::lift : DS::Motion::hover);
    // Set whether or not there was anything to cut: it means the work is over, not that a sticker
    // exists.
    m_prepared = true;
    refreshHot();
    followSpinner();
    update();
    emit prepared();
}

bool PictureChoice::isOptionEnabled(Option option) const
{
    return option == Option::print ? m_printAspect.has_value() : m_cut.kind == Cut::Kind::ready;
}

// m_hovered is kept for a disabled option too, so that it can turn hot later.
bool PictureChoice::isHot(Option option) const
{
    return m_hovered == option && isOptionEnabled(option);
}

QString PictureChoice::detail(Option option) const
{
    if (option == Option::print)
        return printDetail();
    switch (m_cut.kind) {
    case Cut::Kind::cutting:
        return stickerCuttingDetail();
    case Cut::Kind::ready:
        return stickerReadyDetail();
    case Cut::Kind::nothing:
        break;
    }
    return stickerNothingDetail();
}

void PictureChoice::pointerEntered(Option option)
{
    m_hovered = option;
    refreshHot();
}

void PictureChoice::pointerLeft(Option option)
{
    // A late leave must not clear the hover of the option entered since.
    if (m_hovered != option)
        return;
    m_hovered.reset();
    refreshHot();
}

void PictureChoice::refreshHot()
{
    for (Option option : {Option::print, Option::sticker})
        m_hot[index(option)]->animateTo(isHot(option) ? 1 : 0, DS::Motion::lift);
}

void PictureChoice::take(Option option)
{
    // Clicks reach this for disabled options as well, and are dropped here.
    if (m_dismissed || !isOptionEnabled(option))
        return;
    if (option == Option::print) {
        if (m_callbacks.onPrint)
            m_callbacks.onPrint();
    } else if (m_cut.sticker && m_callbacks.onSticker) {
        // A copy: the callback may dismiss the choice, and the cut-out with it.
        const Sticker sticker = *m_cut.sticker;
        m_callbacks.onSticker(sticker);
    }
}

void PictureChoice::cancel()
{
    if (m_dismissed)
        return;
    if (m_callbacks.onCancel)
        m_callbacks.onCancel();
}

void PictureChoice::dismiss()
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    forgetPreviews();
    // Clicks go to what lies beneath while the choice fades out.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    clearFocus();
    m_spinner.stop();
    m_shown->animateTo(0, DS::Glass::appear);
    placeButton();
    // If nothing was left to animate, no finished signal will come to delete the widget.
    if (!m_shown->isMoving())
        deleteLater();
}

// Called from dismiss() and again from the destructor, which covers a choice deleted without being
// dismissed; the flag makes the second call do nothing.
void PictureChoice::forgetPreviews()
{
    if (m_forgotten)
        return;
    m_forgotten = true;
    if (!m_images)
        return;
    m_images->forgetMedia(m_printPreview);
    m_images->forgetMedia(m_stickerPreview);
}

// Jumps each value to its target, then does by hand what the end of the animation would have done.
void PictureChoice::finishMotion()
{
    for (AnimatedValue *value : {m_shown.get(), m_entered.get(), m_hot[0].get(), m_hot[1].get()})
        value->setValue(value->target());
    placeButton();
    if (m_dismissed)
        deleteLater();
}

// --- The pointer and the keys ---------------------------------------------------------------

PictureChoice::Layout PictureChoice::currentLayout() const
{
    return layout(size(), m_button->sizeHint());
}

PictureChoice::Target PictureChoice::targetAt(QPointF p) const
{
    const Layout l = currentLayout();
    // Options are tested before the glass, so a point on both counts as the option. The rounded
    // paths leave the corners outside the curve to whatever is behind.
    for (Option option : {Option::print, Option::sticker}) {
        QPainterPath card;
        card.addRoundedRect(l.options[index(option)], optionCorner, optionCorner);
        if (card.contains(p))
            return option == Option::print ? Target::option0 : Target::option1;
    }
    QPainterPath glass;
    glass.addRoundedRect(l.card, cardCorner, cardCorner);
    return glass.contains(p) ? Target::card : Target::backdrop;
}

void PictureChoice::followPointer(QPointF p)
{
    const Target target = targetAt(p);
    std::optional<Option> under;
    if (target == Target::option0)
        under = Option::print;
    else if (target == Target::option1)
        under = Option::sticker;
    if (under == m_under)
        return;
    // m_under is updated before the old option is left and the new one entered, and moves within
    // one option stop at the check above.
    const std::optional<Option> before = std::exchange(m_under, under);
    if (before)
        pointerLeft(*before);
    if (under)
        pointerEntered(*under);
}

void PictureChoice::mouseMoveEvent(QMouseEvent *event)
{
    followPointer(event->position());
}

void PictureChoice::leaveEvent(QEvent *)
{
    if (const std::optional<Option> before = std::exchange(m_under, std::nullopt))
        pointerLeft(*before);
}

void PictureChoice::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // A press can come without a move before it, so the hover is brought up to date here too.
    followPointer(event->position());
    // Another button's press clears the target, so pressing right while left is held calls the
    // click off.
    m_pressed = event->button() == Qt::LeftButton ? targetAt(event->position()) : Target::none;
}

void PictureChoice::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Cleared before any callback runs. Pressing on the print and releasing on the sticker takes
    // neither.
    const Target pressed = std::exchange(m_pressed, Target::none);
    if (event->button() != Qt::LeftButton || pressed != targetAt(event->position()))
        return;
    switch (pressed) {
    case Target::option0:
        take(Option::print);
        break;
    case Target::option1:
        take(Option::sticker);
        break;
    case Target::backdrop:
        cancel();
        break;
    case Target::card:
    case Target::none:
        break;
    }
}

bool PictureChoice::event(QEvent *event)
{
    // Taken before the window's shortcuts: an Undo or a Paste must not act behind the choice.
    if (event->type() == QEvent::ShortcutOverride) {
        // Once this is accepted, Qt sends the key as an ordinary press, which keyPressEvent()
        // swallows.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void PictureChoice::keyPressEvent(QKeyEvent *event)
{
    // Every key stops here: nothing reaches the board while a picture waits.
    event->accept();
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        cancel();
}

void PictureChoice::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButton();
}

void PictureChoice::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The widget was not visible during construction, so this is where the spinner first starts.
    followSpinner();
}

void PictureChoice::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    followSpinner();
}

void PictureChoice::followSpinner()
{
    // The spinners turn only while one is shown: nothing repaints at rest.
    const bool busy = !m_printAspect || m_cut.kind == Cut::Kind::cutting;
    if (busy && isVisible() && !m_dismissed)
        m_spinner.start();
    else
        m_spinner.stop();
}

void PictureChoice::placeButton()
{
    const Layout l = currentLayout();
    // Rounds outwards to whole pixels: edges at 10.4 and 90.2 become 10 and 91.
    m_button->setGeometry(l.button.toAlignedRect());
    // While the card scales and fades the layer draws the button itself.
    const bool still = !m_dismissed && !m_shown->isMoving() && m_shown->value() == 1;
    m_button->setVisible(still);
}

void PictureChoice::setBackdrop(const QImage &picture, const QRectF &covers)
{
    // Painting on this copy detaches it, leaving the caller's picture as it was. A null picture
    // cannot be painted on and is stored as it is.
    QImage under = picture;
    if (!under.isNull()) {
        // The glass lies over the dimming too.
        QPainter painter(&under);
        // The painter works in logical units: 1600 × 1200 pixels at ratio 2 are filled as 800 ×
        // 600.
        painter.fillRect(QRectF(QPointF(), under.deviceIndependentSize()), DS::withOpacity(DS::Glass::ink, backdropOpacity));
    }
    m_backdrop = GlassBackdrop{under, covers};
    update();
}

void PictureChoice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, look());
}

QDebug operator<<(QDebug d, PictureChoice::Cut::Kind kind)
{
    // Restores the stream's quoting, which noquote() changes below.
    QDebugStateSaver saver(d);
    switch (kind) {
    case PictureChoice::Cut::Kind::cutting:
        return d.noquote() << "cutting";
    case PictureChoice::Cut::Kind::ready:
        return d.noquote() << "ready";
    case PictureChoice::Cut::Kind::nothing:
        break;
    }
    return d.noquote() << "nothing";
}

} // namespace plinket
