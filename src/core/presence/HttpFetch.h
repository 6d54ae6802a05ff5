#pragma once

// The presence fetchers' requests: GETs over the shared exchange rule (sync/HttpExchange.h), the
// room's authorised request, and service addresses from settings.

#include "core/sync/HttpExchange.h"
#include "core/sync/TokenSafety.h"

#include <QByteArray>
#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>

class QNetworkAccessManager;
class QSettings;

namespace plinket {

// GETs the request (httpSend with the method GET). Throws NetworkError when the exchange fails,
// whatever status arrived.
QCoro::Task<HttpAnswer> httpGet(QPointer<QNetworkAccessManager> session, QNetworkRequest request);

// A GET that carries the "Authorization" header and nothing else, with the fixed time-out, never
// from a cache, and never following a redirect to another origin.
QNetworkRequest authorizedRequest(const QUrl &url, const QString &authorization);

// The base address of a public service from a setting: an absolute http or https URL with a host,
// else the fallback.
QUrl serviceBaseURL(const QSettings &settings, const QString &key, const QUrl &fallback);

using QueryItems = QList<std::pair<QString, QString>>;

// The URL with its query replaced by the items in order, each key and value fully encoded so that
// no value can add or cut items ("+" is sent as %2B, "&" as %26, "#" as %23).
QUrl withQuery(QUrl url, const QueryItems &query);
// base with `path` appended to its own path, and the query items.
QUrl serviceURL(const QUrl &base, const QString &path, const QueryItems &query);

// How the presence fetchers report an answer they cannot use; no message text.
class FetchFailure : public std::exception {
public:
    enum class Kind {
        badResponse, // a status outside 200–299 (0: the answer did not come over HTTP)
        malformed, // no usable address, or a success whose body holds nothing usable
    };

    static FetchFailure badResponse(int status) { return FetchFailure(Kind::badResponse, status); }
    static FetchFailure malformed() { return FetchFailure(Kind::malformed, 0); }

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    const char *what() const noexcept override;

    bool operator==(const FetchFailure &other) const { return m_kind == other.m_kind && m_status == other.m_status; }

private:
    FetchFailure(Kind kind, int status)
        : m_kind(kind)
        , m_status(status)
    {
    }

    Kind m_kind;
    int m_status;
};

QDebug operator<<(QDebug d, const FetchFailure &failure);

} // namespace plinket
