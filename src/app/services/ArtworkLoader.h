#pragma once

// Album artwork for the record slots, from the artwork URL in the partner's presence. The URL is
// the partner's to choose, so only http and https are fetched (Qt's network manager would also
// read file:, qrc: and data: URLs) and a body that passes maxBodyBytes is dropped unread. Nothing
// is cached on disk.

#include <QImage>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace plinket::ArtworkLoader {

inline constexpr qint64 maxBodyBytes = 8 * 1024 * 1024;

// A plain GET with no added headers on the shared manager. Nothing for another scheme, a URL
// without a host, a broken exchange, a status outside 2xx, a body over the cap or one that is no
// image. Decodes on the thread pool; resumes on the manager's thread.
QCoro::Task<std::optional<QImage>> image(QPointer<QNetworkAccessManager> session, QUrl url);

} // namespace plinket::ArtworkLoader
