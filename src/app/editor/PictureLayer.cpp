/*
 * Keeps one picture choice in step with the model's waiting picture. follow() compares the two by
 * the picture's id, lets an outdated choice go and makes a new one, whose callbacks carry the
 * answer to the editor. The frosted backdrop is taken when a choice is made, then again through a
 * single-shot timer after board changes and resizes.
 */
#include "app/editor/PictureLayer.h"

#include "app/editor/BoardEditor.h"
#include "app/model/AppModel.h"
#include "widgets/support/BoardImageStore.h"
#include "widgets/support/WidgetPicture.h"

namespace plinket {

PictureLayer::PictureLayer(AppModel &model, BoardEditor &editor, BoardImageStore *images, QWidget *parent)
    : OccupiedLayer(parent), m_model(model), m_editor(editor), m_images(images)
{
    setObjectName(QStringLiteral("pictureLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&model, &AppModel::pendingPictureChanged, this, &PictureLayer::follow);
    m_backdropThrottle.setSingleShot(true);
    m_backdropThrottle.setInterval(backdropInterval);
    connect(&m_backdropThrottle, &QTimer::timeout, this, &PictureLayer::takeBackdrop);
    // Taken after the board had its turn to show the change.
    connect(&model, &AppModel::boardChanged, this, [this] {
        // A running timer is left alone, so a steady stream of changes still gives a new backdrop
        // at each interval instead of putting it off.
        if (m_choice && !m_backdropThrottle.isActive())
            m_backdropThrottle.start();
    });
    // Picks up a picture that was already waiting before the layer existed.
    follow();
}

PictureLayer::~PictureLayer() = default;

void PictureLayer::setCutter(std::shared_ptr<StickerCutter> cutter)
{
    m_cutter = std::move(cutter);
}

void PictureLayer::follow()
{
    const std::optional<PendingPicture> &pending = m_model.pendingPicture();
    const bool changed = m_choice && (!pending || pending->id != m_choice->picture().id);
    if (changed) {
        m_choice->dismiss();
        // Only the pointer is dropped here; the dismissed choice may still be a child of the layer
        // while it fades.
        m_choice = nullptr;
    }
    // Worked out after the old choice is dropped, so replacing one picture by another does both
    // steps in this call and emits choiceChanged once.
    const bool made = pending && !m_choice;
    if (made) {
        if (!m_cutter)
            m_cutter = std::make_shared<StickerCutter>();
        // The answers carry the picture this choice shows, whatever waits by the time they come.
        const PendingPicture picture = *pending;
        // Guarded, so an answer that comes after the editor is gone does nothing.
        const QPointer<BoardEditor> editor(&m_editor);
        PictureChoice::Callbacks callbacks;
        callbacks.onPrint = [editor, picture] {
            if (editor)
                editor->putUpPrint(picture);
        };
        callbacks.onSticker = [editor, picture](const Sticker &sticker) {
            if (editor)
                editor->putUpSticker(picture, sticker);
        };
        callbacks.onCancel = [editor] {
            if (editor)
                editor->letPictureGo();
        };
        m_choice = new PictureChoice(picture, std::move(callbacks), m_cutter, m_images.data(), this);
        m_choice->setGeometry(rect());
        // Before show(), so the glass has something to frost when it first appears.
        takeBackdrop();
        m_choice->show();
        m_choice->raise();
        m_choice->setFocus();
    }
    // Without a choice the layer lets the pointer through to everything beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_choice);
    if (changed || made)
        emit choiceChanged();
}

void PictureLayer::takeBackdrop()
{
    QWidget *host = parentWidget();
    if (!m_choice || !host)
        return;
    // The rectangle is the host seen from this layer: with the layer at (10, 20) it starts at
    // (-10, -20), which keeps the backdrop lined up with what lies beneath.
    m_choice->setBackdrop(WidgetPicture::of(WidgetPicture::beneath(*this), host->size(), backdropRatio),
                          QRectF(-pos(), QSizeF(host->size())));
}

void PictureLayer::resizeEvent(QResizeEvent *event)
{
    OccupiedLayer::resizeEvent(event);
    // Goes through the children rather than m_choice, so a choice that is still fading out is
    // resized too.
    for (QObject *child : children())
        if (auto *choice = qobject_cast<PictureChoice *>(child))
            choice->setGeometry(rect());
    if (m_choice && !m_backdropThrottle.isActive())
        m_backdropThrottle.start();
}

} // namespace plinket
