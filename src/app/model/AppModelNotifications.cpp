// One desktop notification for each batch of the partner's that changed the board: who sent how
// many things, a few words about the first, and the first photo's or sticker's picture when it
// is already cached.

#include "app/model/AppModel.h"

#include "app/services/MediaStore.h"
#include "platform/notifications/NotificationCenter.h"

namespace plinket {

void AppModel::notify(const std::vector<BoardItem> &items)
{
    const QString name = m_presence.name(partner());
    Notification notification;
    notification.title = items.size() == 1 ? tr("%1 pinned something up").arg(name)
                                           : tr("%1 sent %2 things").arg(name, QString::number(items.size()));
    notification.body = summary(items);
    // Only the first picture counts: one not downloaded yet means no picture, not a later one.
    for (const BoardItem &item : items) {
        std::optional<QUuid> media;
        if (const PhotoPayload *photo = item.payload.photo())
            media = photo->mediaId;
        else if (const StickerPayload *sticker = item.payload.sticker())
            media = sticker->mediaId;
        if (!media)
            continue;
        notification.imagePath = MediaStore::cachedFile(m_paths, *media);
        break;
    }
    m_env.notifications->post(notification);
}

QString AppModel::summary(const std::vector<BoardItem> &items) const
{
    if (items.empty())
        return {};
    const Payload &payload = items.front().payload;
    switch (payload.kind()) {
    case ItemKind::note: {
        const QString text = payload.note()->pm.plainText().trimmed();
        return text.isEmpty() ? tr("a note") : text;
    }
    case ItemKind::photo: {
        const QString &caption = payload.photo()->caption;
        return caption.isEmpty() ? tr("a photo") : caption;
    }
    case ItemKind::countdown:
        return payload.countdown()->label;
    case ItemKind::nowPlayingSlot:
        return tr("moved a record");
    case ItemKind::location:
        return tr("put up our windows");
    case ItemKind::timezones:
        return tr("put up the clocks");
    case ItemKind::pomodoro:
        return tr("put up the block card");
    case ItemKind::sticker:
        return tr("stuck a sticker on the window");
    case ItemKind::calendar:
        return tr("put up the day page");
    case ItemKind::doodle: {
        // The board after the batch: a host that came with it is found.
        const std::optional<QUuid> on = payload.doodle()->on;
        const BoardItem *host = on ? m_board.item(*on) : nullptr;
        if (!host)
            return tr("drew on the window");
        switch (host->kind()) {
        case ItemKind::note:
            return tr("drew on a note");
        case ItemKind::photo:
            return tr("drew on a photo");
        case ItemKind::sticker:
            return tr("drew on a sticker");
        default:
            return tr("drew on the board");
        }
    }
    }
    return {};
}

} // namespace plinket
