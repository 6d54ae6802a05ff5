#pragma once

// How plinket-room is set up: command-line options first, then PLINKET_ROOM_* environment
// variables, then the defaults (loopback, port 8787, a folder under the user's data directory).

#include "RoomHttp.h"

#include <QHostAddress>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>

namespace plinket {

struct RoomConfig {
    QHostAddress listenAddress = QHostAddress::LocalHost;
    quint16 port = 8787;
    QString dataDir;
    QString tlsCertificateFile;
    QString tlsKeyFile;
    // Origin of the invite links the room hands out; empty means the room's own address.
    QUrl publicUrl;
    QUrl weatherUrl = QUrl(QStringLiteral("https://api.open-meteo.com/v1/forecast"));
    // The city-view map key handed to paired apps; empty when none is configured.
    QString windowKey;
    // Serve plain HTTP on an address beyond loopback (tokens then cross the network readable).
    bool allowPlainHttp = false;

    // Room timing: the room pings a quiet socket and closes one that stays silent.
    std::chrono::milliseconds pingInterval{30'000};
    std::chrono::milliseconds idleTimeout{90'000};
    // Per-connection limits of plain HTTP requests.
    HttpLimits http;
    // Open connections (WebSockets included) of one client address (an IPv6 address counted by its
    // /64); the trusted proxy has none.
    int connectionsPerAddress = 64;
    // Behind a TLS proxy: connections from this address name their client in X-Forwarded-For.
    QHostAddress trustedProxy;
    // Wrong join-code claims of one address: so many a minute; and once the wrong claims of all
    // addresses pass `wrongCodeAlarm` an hour, only `codeClaimsUnderAttack` an hour.
    int codeClaimsPerMinute = 10;
    int wrongCodeAlarm = 100;
    int codeClaimsUnderAttack = 3;
    // New couples one address may start in an hour.
    int couplesPerHour = 20;
    // Bytes of pictures one couple may keep.
    qint64 mediaBytesPerCouple = 256LL * 1024 * 1024;
    // What may wait to be written to one room socket before the room gives up on it.
    qint64 sendBufferBytes = 16LL * 1024 * 1024;
    // Deletions remembered per couple (the newest; besides the one-year age limit).
    int tombstonesPerCouple = 10'000;
    // A couple's board is stored whole after this many batches, or once the oldest batch not in
    // it is this old.
    int checkpointEvery = 256;
    std::chrono::milliseconds checkpointAfter{120'000};
    // Event threads that carry the rooms' sockets; 0 means one per processor.
    int eventThreads = 0;

    bool usesTls() const { return !tlsCertificateFile.isEmpty(); }

    struct Parsed;
    static Parsed parse(const QStringList &arguments, const QProcessEnvironment &environment);
    static QString defaultDataDir();
};

struct RoomConfig::Parsed {
    RoomConfig config;
    // Set when the arguments cannot be used; the config is then meaningless.
    QString error;
    // Set for --help and --version: print it and exit successfully.
    QString text;
};

} // namespace plinket
