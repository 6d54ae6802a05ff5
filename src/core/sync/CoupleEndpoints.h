#pragma once

// Every room-server address of one couple: <serverURL>/couples/<coupleId>/... . Each path
// component is appended as one percent-encoded segment below the server URL's own path, so a
// couple identifier can never add segments, a query or a fragment.

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

namespace plinket {

struct CoupleEndpoints {
    QUrl serverURL;
    QString coupleId;

    // couples/<id>/ws with the scheme mapped https → wss, http → ws (any other stays).
    QUrl webSocket() const;
    QUrl snapshot() const;
    QUrl partner() const;
    QUrl calendarConnect() const;
    QUrl windowKey() const;
    // Callers add the query items "lat" and "lon".
    QUrl weather() const;
    // One media file; the identifier is written in lower case.
    QUrl media(const QUuid &id) const;

    bool operator==(const CoupleEndpoints &) const = default;

private:
    QUrl coupleURL(std::initializer_list<QString> components) const;
};

size_t qHash(const CoupleEndpoints &endpoints, size_t seed = 0) noexcept;

// Appends each component to the URL's path as one percent-encoded segment.
QUrl appendingPathComponents(const QUrl &url, std::initializer_list<QString> components);
QUrl appendingPathComponents(const QUrl &url, const QStringList &components);

} // namespace plinket
