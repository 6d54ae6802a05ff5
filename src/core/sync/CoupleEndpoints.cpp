#include "core/sync/CoupleEndpoints.h"

#include "core/board/Wire.h"

namespace plinket {

namespace {
// Characters a path segment may hold as they are (besides letters, digits and "-._~").
const QByteArray kSegmentSafe = QByteArrayLiteral("!$&'()*+,;=:@");
} // namespace

QUrl appendingPathComponents(const QUrl &url, std::initializer_list<QString> components)
{
    return appendingPathComponents(url, QStringList(components));
}

QUrl appendingPathComponents(const QUrl &url, const QStringList &components)
{
    QString path = url.path(QUrl::FullyEncoded);
    bool first = true;
    for (const QString &component : components) {
        // Only the base path's own trailing slash is shared; an empty component is an empty
        // segment, never a lost one.
        if (!first || !path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        first = false;
        path += QString::fromLatin1(QUrl::toPercentEncoding(component, kSegmentSafe));
    }
    QUrl out = url;
    out.setPath(path, QUrl::TolerantMode);
    return out;
}

QUrl CoupleEndpoints::coupleURL(std::initializer_list<QString> components) const
{
    return appendingPathComponents(serverURL, QStringList{QStringLiteral("couples"), coupleId} + QStringList(components));
}

QUrl CoupleEndpoints::webSocket() const
{
    const QUrl http = coupleURL({QStringLiteral("ws")});
    if (!http.isValid())
        return http;
    // QUrl keeps schemes in lower case, so "HTTP" reads as "http" here.
    const QString scheme = http.scheme().toLower();
    QUrl out = http;
    if (scheme == QLatin1String("https"))
        out.setScheme(QStringLiteral("wss"));
    else if (scheme == QLatin1String("http"))
        out.setScheme(QStringLiteral("ws"));
    return out.isValid() ? out : http;
}

QUrl CoupleEndpoints::snapshot() const { return coupleURL({QStringLiteral("snapshot")}); }
QUrl CoupleEndpoints::partner() const { return coupleURL({QStringLiteral("partner")}); }
QUrl CoupleEndpoints::calendarConnect() const { return coupleURL({QStringLiteral("calendar"), QStringLiteral("connect")}); }
QUrl CoupleEndpoints::windowKey() const { return coupleURL({QStringLiteral("window-key")}); }
QUrl CoupleEndpoints::weather() const { return coupleURL({QStringLiteral("weather")}); }

QUrl CoupleEndpoints::media(const QUuid &id) const
{
    return coupleURL({QStringLiteral("media"), QString::fromStdString(Wire::uuidText(id))});
}

size_t qHash(const CoupleEndpoints &endpoints, size_t seed) noexcept
{
    return qHashMulti(seed, endpoints.serverURL, endpoints.coupleId);
}

} // namespace plinket
