#pragma once

// The production transport over QWebSocket.
//
// A failed connection reports, at its next receive(), in this order: close code 1008 from the
// server → PlinketCoreError::unauthorized; any other end of a socket that had opened →
// transportClosed; an upgrade answered 401 or 403 → unauthorized; answered with another status →
// badServerResponse(status); no answer at all (refused, name lookup, TLS, time-out) → NetworkError.
// TLS certificates are always verified. An incoming message larger than maxIncomingMessageSize
// ends the connection.

#include "core/sync/WebSocketTransport.h"

#include <optional>

namespace plinket {

class QtWebSocketTransport final : public WebSocketTransport {
public:
    // A whole board is about 2 MiB; this leaves room without letting a peer exhaust memory.
    static constexpr quint64 maxIncomingMessageSize = 16 * 1024 * 1024;

    // Never throws and never waits: the socket starts its handshake and the connection is
    // returned at once. The request's raw headers go on the upgrade; transferTimeout() (when
    // above 0) bounds the time until the socket has opened.
    QCoro::Task<std::shared_ptr<WebSocketConnection>> connect(QNetworkRequest request) override;
};

// The HTTP status of a refused opening handshake, read from QWebSocket's error text (Qt 6.4 has
// no other way to report it), or nothing when the text carries none.
std::optional<int> refusedHandshakeStatus(const QString &socketErrorText);

} // namespace plinket
