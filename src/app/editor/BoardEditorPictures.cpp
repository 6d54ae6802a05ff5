// Pictures on their way up: bytes from the picker, a drop or a paste are checked and parked for
// the print-or-sticker choice, and the choice's answer becomes a print or a sticker on the board.

#include "app/editor/BoardEditor.h"

#include "app/editor/TrayHands.h"
#include "app/model/AppModel.h"
#include "app/services/PictureDecoding.h"
#include "app/services/ProvidedItems.h"
#include "core/board/Board.h"
#include "widgets/support/Haptics.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>

namespace plinket {

void BoardEditor::fillPictureSeams()
{
    if (!m_seams.choose)
        m_seams.choose = [this](const QByteArray &bytes, QPointF at) { choose(bytes, at); };
    if (!m_seams.readPicture)
        m_seams.readPicture = &ProvidedItems::image;
    if (!m_seams.pickPhoto) {
        // A dialog needs a window to sit on: without one, the picker closes as a cancel does.
        m_seams.pickPhoto = [](std::function<void(std::optional<QByteArray>)> picked) { picked(std::nullopt); };
    }
}

void BoardEditor::choose(const QByteArray &bytes, QPointF at)
{
    // Two reads can both finish while nothing waits: the first stays, so the choice always shows
    // the picture it will put up.
    if (m_model.pendingPicture())
        return;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return;
    // Only the header is read here; the choice decodes off the GUI thread.
    QImageReader reader(&buffer);
    if (!reader.canRead() || reader.format().isEmpty())
        return;
    if (isTooLargeToDecode(bytes)) {
        m_hands.setLabel(tooLargeHint());
        Haptics::perform(Haptics::Pattern::generic);
        return;
    }
    // The choice never offers what the room would refuse.
    if (refusedAsFull(projected()))
        return;
    putDownMarker();
    m_model.setPendingPicture(PendingPicture{QUuid::createUuid(), bytes, at});
}

QCoro::Task<void> BoardEditor::putUpPrint(PendingPicture picture)
{
    const QPointer<BoardEditor> self(this);
    AppModel &model = m_model;
    model.setPendingPicture(std::nullopt);
    const std::optional<QUuid> id = co_await model.addPhoto(picture.data, picture.centre);
    if (self && id)
        self->settle(*id);
}

void BoardEditor::putUpSticker(const PendingPicture &picture, const Sticker &sticker)
{
    // Copies: clearing the waiting picture dismisses the choice that holds them.
    const QPointF centre = picture.centre;
    const Sticker cut = sticker;
    m_model.setPendingPicture(std::nullopt);
    settle(m_model.addSticker(cut, centre));
}

void BoardEditor::letPictureGo()
{
    m_model.setPendingPicture(std::nullopt);
}

} // namespace plinket
