/*
 * Builds the addresses and requests for presence lookups and hands GETs to httpSend. serviceURL()
 * extends the path of a base address, which may come from serviceBaseURL(), and passes the result
 * through withQuery(), so that both encode queries alike. FetchFailure carries the reason an
 * answer was unusable.
 */
#include "core/presence/HttpFetch.h"

#include <QNetworkAccessManager>
#include <QSettings>

namespace plinket {

QCoro::Task<HttpAnswer> httpGet(QPointer<QNetworkAccessManager> session, QNetworkRequest request)
{
    return httpSend(std::move(session), std::move(request));
}

QNetworkRequest authorizedRequest(const QUrl &url, const QString &authorization)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", authorization.toUtf8());
    // count() drops the unit, and Qt reads this plain integer as milliseconds.
    request.setTransferTimeout(int(requestTimeout.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The load attribute only stops answers from being read out of a cache; this one stops them
    // from being stored.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

QUrl serviceBaseURL(const QSettings &settings, const QString &key, const QUrl &fallback)
{
    const QUrl url(settings.value(key).toString(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A setting without a scheme, such as "example/api", parses as a relative path with no host
    // and so ends in the fallback.
    if (url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
        return url;
    return fallback;
}

QUrl withQuery(QUrl url, const QueryItems &query)
{
    QByteArray encoded;
    for (const auto &[key, value] : query) {
        if (!encoded.isEmpty())
            encoded += '&';
        // Everything but unreserved characters and the harmless ",:/?@" is escaped.
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value, ",:/?@");
    }
    // The null string removes the query together with its "?". Strict mode takes the text as
    // already encoded: the key "a b" with the value "1+1" is sent as "a%20b=1%2B1".
    url.setQuery(query.isEmpty() ? QString() : QString::fromLatin1(encoded), QUrl::StrictMode);
    url.setFragment(QString());
    return url;
}

QUrl serviceURL(const QUrl &base, const QString &path, const QueryItems &query)
{
    QUrl url = base;
    QString basePath = base.path();
    // Trailing slashes go so that "/api/" and "/v1" join as "/api/v1". No slash is added, so path
    // has to bring its own.
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    return withQuery(url, query);
}

const char *FetchFailure::what() const noexcept
{
    // Both texts are string literals, so the pointer outlives the exception.
    return m_kind == Kind::badResponse ? "bad response" : "malformed";
}

QDebug operator<<(QDebug d, const FetchFailure &failure)
{
    QDebugStateSaver saver(d);
    if (failure.kind() == FetchFailure::Kind::badResponse)
        d.nospace() << "badResponse(" << failure.status() << ")";
    else
        d.nospace() << "malformed";
    return d;
}

} // namespace plinket
