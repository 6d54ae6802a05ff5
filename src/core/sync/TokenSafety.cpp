/*
 * Judges a URL by its scheme and host text alone, without a name lookup. Clear-text schemes depend
 * on isThisComputer(), and any scheme not listed is refused.
 */
#include "core/sync/TokenSafety.h"

#include <QHostAddress>

namespace plinket {

bool isThisComputer(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Text that is no literal IP address gives a null address, so other host names answer false.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool mayCarryToken(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const QString host = url.host();
    if (host.isEmpty())
        return false;
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return true;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return isThisComputer(host);
    return false;
}

} // namespace plinket
