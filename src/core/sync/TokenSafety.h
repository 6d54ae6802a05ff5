#pragma once

// Where the couple token may be sent: over TLS to any host, in the clear only to this computer.

#include <QString>
#include <QUrl>

namespace plinket {

// "localhost" (any case), 127.0.0.0/8 or ::1.
bool isThisComputer(const QString &host);

// True for an https or wss URL with a host, and for http or ws only to this computer.
bool mayCarryToken(const QUrl &url);

} // namespace plinket
