#pragma once

// plinket-room: one HTTP server (with the WebSocket upgrade on the same port) that answers the
// pairing API, the invite pages and each couple's endpoints on the thread that made it. The rooms'
// WebSockets are handed to several event threads, each with a hub of its own: a couple's sockets
// and room always on the same one, so that each thread watches a share of the sockets.

#include "InvitePage.h"
#include "PairingService.h"
#include "RoomClock.h"
#include "RoomConfig.h"
#include "RoomHttp.h"
#include "RoomHub.h"
#include "RoomMediaFolder.h"
#include "RoomStorage.h"
#include "WeatherProxy.h"

#include <QAbstractHttpServer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

class QTcpServer;

namespace plinket {

class RoomServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    // Body limits: JSON requests of the pairing API, and pictures.
    static constexpr qsizetype maxJsonBodyBytes = 64 * 1024;

    // Opens one storage for the server's own thread, one for each event thread and one for the
    // committer (all on the same database); it may throw RoomStorageError.
    using StorageFactory = std::function<std::unique_ptr<RoomStorage>()>;

    // Storage defaults to the SQLite database in the configured data folder.
    explicit RoomServer(RoomConfig config, RoomClock clock = systemRoomClock(), StorageFactory storage = {},
                        QObject *parent = nullptr);
    ~RoomServer() override;

    // The SQLite storage in the configured data folder (created when missing); throws
    // RoomStorageError.
    static std::unique_ptr<RoomStorage> openStorage(const RoomConfig &config);

    // Starts listening; returns an error text, empty on success.
    QString start();
    // The port listened on (useful when the config asked for port 0).
    quint16 port() const;
    // "http://" or "https://" with the listening address and port.
    QUrl origin() const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    HttpReply route(const QHttpServerRequest &request, QTcpSocket *socket, const QStringList &path, bool &later);
    HttpReply coupleRoute(const QHttpServerRequest &request, QTcpSocket *socket, const QStringList &path,
                          bool &later);
    HttpReply media(const QHttpServerRequest &request, const RoomCaller &caller, const QString &idText);
    void weather(const QHttpServerRequest &request, QTcpSocket *socket);
    HttpReply invitePage(const QHttpServerRequest &request, const QString &address);
    // The client's address: the peer's, or the one the trusted proxy names for it.
    QHostAddress clientAddress(const QHttpServerRequest &request, const QTcpSocket *socket) const;
    void prune();

    RoomConfig m_config;
    std::unique_ptr<RoomStorage> m_storage;
    RoomClock m_clock;
    PairingService m_pairing;
    RoomMediaFolder m_media;
    WeatherProxy m_weather;
    HandoffBook m_handoff;
    std::shared_ptr<ConnectionCounter> m_connections;
    // The hub of a couple, on its event thread.
    RoomHub &hubOf(const QString &coupleId) const;
    void takeUpgrade(QTcpSocket *socket, const QByteArray &head);

    std::unique_ptr<RoomCommitter> m_committer;
    std::vector<std::unique_ptr<QThread>> m_threads;
    std::vector<RoomHub *> m_hubs; // each deleted on its thread
    QTimer m_pruneTimer;
    QPointer<QTcpServer> m_listener;
    std::optional<HttpReply> m_refusal; // the reply to a WebSocket upgrade that was refused
};

} // namespace plinket
