/*
 * Answers the room's HTTP requests and spreads its WebSockets over a set of event threads, each
 * with one hub. A request goes from handleRequest() to route(), and for a couple's own addresses
 * on to coupleRoute(), which checks the token first. An upgrade goes through takeUpgrade() to the
 * hub that hubOf() picks, so one couple's sockets all live on one thread. Calls to a hub are
 * queued to its thread, and onHub() waits where an answer is needed. The constructor starts the
 * hubs, but nothing listens until start() has succeeded.
 */
#include "RoomServer.h"

#include "EpollEventDispatcher.h"
#include "RoomBoardLog.h"

#include "RoomSecrets.h"
#include "SqliteRoomStorage.h"
#include "core/board/BoardSpec.h"

#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QLoggingCategory>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

#include <cmath>

namespace plinket {

Q_LOGGING_CATEGORY(lcRoom, "com.vellumworks.plinket.room")

namespace {

using Method = QHttpServerRequest::Method;

HttpReply ok()
{
    return HttpReply::json(200, Json::object());
}

HttpReply notFound()
{
    return HttpReply::error(404, "not_found", QStringLiteral("nothing here"));
}

HttpReply methodNotAllowed()
{
    return HttpReply::error(405, "method_not_allowed", QStringLiteral("this address does not take that method"));
}

HttpReply unauthorized()
{
    return HttpReply::error(401, "unauthorized", QStringLiteral("this token is not a current token of this board"));
}

Json jsonBody(const QHttpServerRequest &request)
{
    const QByteArray body = request.body();
    // Checked before parsing, so the parser never sees more than the limit. The failures thrown
    // here become error replies in handleRequest().
    if (body.size() > RoomServer::maxJsonBodyBytes)
        throw PairingFailure(413, "too_large", QStringLiteral("the request is too large"));
    // A missing or blank body counts as an empty object, while valid JSON of another type, such as
    // [] or 3, is refused below.
    if (body.trimmed().isEmpty())
        return Json::object();
    Json json;
    try {
        json = Wire::parse(body.toStdString());
    } catch (const WireError &) {
        throw PairingFailure(400, "bad_request", QStringLiteral("the body is not JSON"));
    }
    if (!json.is_object())
        throw PairingFailure(400, "bad_request", QStringLiteral("the body must be a JSON object"));
    return json;
}

// Path segments below the root, each percent-decoded after splitting, so that an encoded "/"
// never separates segments.
QStringList pathSegments(const QUrl &url)
{
    QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
    // The path starts with "/", so the first piece is empty. A trailing slash does leave an empty
    // last segment: "/couples/" gives "couples" and "", which the route for one segment does not
    // match.
    if (!segments.isEmpty() && segments.constFirst().isEmpty())
        segments.removeFirst();
    for (QString &s : segments)
        s = QUrl::fromPercentEncoding(s.toUtf8());
    return segments;
}

std::optional<double> coordinate(const QUrlQuery &query, const QString &key, double limit)
{
    bool ok = false;
    const double v = query.queryItemValue(key).toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::abs(v) > limit)
        return std::nullopt;
    return v;
}

std::optional<QSslKey> readKey(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray pem = f.readAll();
    // QSslKey has to be told the algorithm and is null when the PEM text holds another kind, so
    // each is tried in turn.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    return std::nullopt;
}

PairingService::Options pairingOptions(const RoomConfig &config)
{
    PairingService::Options options;
    options.publicOrigin = config.publicUrl;
    options.codeClaimLimits = {config.codeClaimsPerMinute, config.wrongCodeAlarm, config.codeClaimsUnderAttack};
    options.couplesPerHour = config.couplesPerHour;
    // The key file is created inside this folder, so the folder must exist first. When a storage
    // factory is given, openStorage() has not made it.
    QDir().mkpath(config.dataDir);
    try {
        options.codeKey = RoomSecrets::loadOrCreateKey(config.dataDir + QStringLiteral("/code.key"));
    } catch (const std::runtime_error &error) {
        // Key trouble is passed on as a storage error, the same type openStorage() throws when it
        // cannot make the folder.
        throw RoomStorageError(error.what());
    }
    return options;
}

// Every "mediaId" named anywhere in a board's JSON.
QSet<QUuid> mediaNamedBy(const Json &json)
{
    QSet<QUuid> out;
    // A std::function, because the lambda has to call itself. It looks at every depth and does not
    // depend on the kind of item, so a picture named in any part of the board counts as in use. A
    // "mediaId" string that is not a UUID is passed over.
    const std::function<void(const Json &)> walk = [&](const Json &value) {
        if (value.is_object()) {
            for (const auto &[key, member] : value.items()) {
                if (key == "mediaId" && member.is_string()) {
                    if (const auto id = Wire::parseUuid(member.get_ref<const std::string &>()))
                        out.insert(*id);
                } else {
                    walk(member);
                }
            }
        } else if (value.is_array()) {
            for (const Json &element : value)
                walk(element);
        }
    };
    walk(json);
    return out;
}

// Runs fn on the hub's thread and waits for its result (hubs never wait for this thread).
template <typename Fn>
auto onHub(RoomHub &hub, Fn fn)
{
    // The result is made here and assigned on the other thread, so its type needs a default value.
    // The captured references stay valid because the caller is blocked until fn is done. Calling
    // this from the hub's own thread would deadlock.
    std::invoke_result_t<Fn, RoomHub &> out{};
    QMetaObject::invokeMethod(&hub, [&] { out = fn(hub); }, Qt::BlockingQueuedConnection);
    return out;
}

// 2,592,000,000 ms is more than a 32-bit int holds, so the product starts with a 64-bit factor.
constexpr std::int64_t kUnnamedMediaLifetimeMs = 30LL * 24 * 3600 * 1000;

} // namespace

// Later initialisers read m_config, since `config` has been moved from. The storage factory is
// called once for the server, once for the committer and once for each hub, so four event threads
// make six storages.
RoomServer::RoomServer(RoomConfig config, RoomClock clock, StorageFactory storage, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_config(std::move(config))
    , m_storage(storage ? storage() : openStorage(m_config))
    , m_clock(std::move(clock))
    , m_pairing(*m_storage, m_clock, pairingOptions(m_config))
    , m_media(m_config.dataDir + QStringLiteral("/media"))
    , m_weather(m_config.weatherUrl, m_clock)
    , m_connections(std::make_shared<ConnectionCounter>(m_config.connectionsPerAddress, m_config.trustedProxy))
    , m_committer(std::make_unique<RoomCommitter>(storage ? storage() : openStorage(m_config)))
{
    RoomHub::Limits limits{m_config.pingInterval, m_config.idleTimeout, m_config.sendBufferBytes,
                           m_config.tombstonesPerCouple};
    limits.checkpointEvery = m_config.checkpointEvery;
    limits.checkpointAfter = m_config.checkpointAfter;
    // Zero or less means one thread per core. At least one is needed, because hubOf() divides by
    // the number of hubs.
    const int threads = m_config.eventThreads > 0 ? m_config.eventThreads : std::max(1, QThread::idealThreadCount());
    const char *waitsWith = "Qt's own dispatcher";
    for (int i = 0; i < threads; ++i) {
        auto thread = std::make_unique<QThread>();
        thread->setObjectName(QStringLiteral("room events %1").arg(i));
#ifdef Q_OS_LINUX
        // Each of these threads holds many connections: Qt's own dispatcher would poll all of
        // them on every wakeup.
        if (EpollEventDispatcher::installOn(*thread))
            waitsWith = "epoll";
#endif
        auto *hub = new RoomHub(storage ? storage() : openStorage(m_config), *m_committer, m_clock, limits);
        // Done before the thread starts, so all the hub's events are handled there. From here on
        // its methods are reached through invokeMethod().
        hub->moveToThread(thread.get());
        thread->start();
        m_hubs.push_back(hub);
        m_threads.push_back(std::move(thread));
    }
    qCInfo(lcRoom).noquote() << threads << "event threads, waiting with" << waitsWith;
    // Told after the change is committed; the hub closes what the change ended.
    m_pairing.coupleChanged = [this](const QString &id) {
        RoomHub *hub = &hubOf(id);
        // The id is captured by value, because the call runs after this function has returned and
        // the reference may be gone.
        QMetaObject::invokeMethod(hub, [hub, id] { hub->coupleChanged(id); }, Qt::QueuedConnection);
    };
    m_pairing.pairCompleted = [this](const QString &id) {
        RoomHub *hub = &hubOf(id);
        QMetaObject::invokeMethod(hub, [hub, id] { hub->pairCompleted(id); }, Qt::QueuedConnection);
    };
    m_pairing.isOnline = [this](const QString &id, PartnerID slot) {
        // Unlike the two notices above, this needs an answer, so the server's thread waits for the
        // hub.
        return onHub(hubOf(id), [&](RoomHub &hub) { return hub.isOnline(id, slot); });
    };
    // Run once at the start as well, so a room that is restarted more often than every six hours
    // still gets pruned.
    prune();
    m_pruneTimer.setInterval(std::chrono::hours(6));
    connect(&m_pruneTimer, &QTimer::timeout, this, &RoomServer::prune);
    m_pruneTimer.start();
}

RoomServer::~RoomServer()
{
    for (std::size_t i = 0; i < m_hubs.size(); ++i) {
        RoomHub *hub = m_hubs[i];
        // The hub is deleted on its own thread, where its events are handled, and the call waits
        // for that. The loop must still be running to take the call, so quit() comes after it.
        // m_committer, which the hubs were given by reference, outlives them because members are
        // destroyed after this body.
        QMetaObject::invokeMethod(hub, [hub] { delete hub; }, Qt::BlockingQueuedConnection);
        m_threads[i]->quit();
        m_threads[i]->wait();
    }
}

RoomHub &RoomServer::hubOf(const QString &coupleId) const
{
    // The same id gives the same hub as long as the number of hubs does not change, and it is
    // fixed once the constructor is done. With four hubs, a hash of 10 picks index 2.
    return *m_hubs[qHash(coupleId) % m_hubs.size()];
}

void RoomServer::takeUpgrade(QTcpSocket *socket, const QByteArray &head)
{
    // From now on neither the HTTP server nor the listener watches this connection (the HTTP
    // server's note of it goes when the socket does).
    socket->disconnect(this);
    if (QObject *listener = socket->parent())
        socket->disconnect(listener);
    // Cuts the links from the socket's disconnected signal to the socket itself. A deleteLater
    // connected that way could otherwise delete it while it changes hands; the refusal below
    // connects it again, because there the socket stays here.
    disconnect(socket, &QTcpSocket::disconnected, socket, nullptr);
    const QList<QByteArray> requestLine = head.left(head.indexOf('\r')).split(' ');
    // "GET /couples/ab12/ws HTTP/1.1" splits into three parts and gives the segments couples, ab12
    // and ws. A request line with another number of parts gives an empty path and so ends in the
    // 404 below.
    const QStringList path = requestLine.size() == 3 ? pathSegments(QUrl(QString::fromLatin1(requestLine[1]))) : QStringList();
    if (requestLine.value(0) != "GET" || path.size() != 3 || path[0] != u"couples" || path[2] != u"ws") {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Takes out input still waiting, since closing a TCP connection with unread data can reset
        // it and lose the reply.
        socket->readAll();
        writeReply(socket, notFound(), true);
        return;
    }
    // The couple's event thread checks the token, answers the upgrade and keeps the socket.
    RoomHub *hub = &hubOf(path[1]);
    // moveToThread() refuses an object that has a parent, and it must be called from the thread
    // the object is on now. After the move the socket belongs to the hub's thread, so it is only
    // passed along here and not used again.
    socket->setParent(nullptr);
    socket->moveToThread(hub->thread());
    QMetaObject::invokeMethod(hub, [hub, socket] { hub->upgrade(socket); }, Qt::QueuedConnection);
}

void RoomServer::prune()
{
    // Expired codes are kept a day so that a late claim hears "expired" rather than "not found";
    // batch records as long as the room keeps deletions.
    const std::int64_t now = m_clock();
    // A failure here is only logged, and the pictures below are still looked at. They have a try
    // block for each couple, so one unreadable board does not keep the others from being pruned.
    try {
        m_storage->prune(now - 24LL * 3600 * 1000, now - RoomHub::tombstoneLifetimeMs);
    } catch (const RoomStorageError &error) {
        qCWarning(lcRoom) << "pruning failed:" << error.what();
    }
    // Pictures no item names any longer, once they are old enough that no upload on its way to
    // a board can still be waiting for its item.
    int removed = 0;
    for (const QString &coupleId : m_media.couples()) {
        try {
            // The board as its checkpoint and the log of earlier runs have it (the rooms open now
            // store theirs whole long before a picture is old enough to go).
            const auto current = RoomBoardLog::read(*m_storage, coupleId, false, m_config.tombstonesPerCouple);
            // Without a board there is no list of named pictures, and every old one would look
            // unused, so the couple is skipped.
            if (!current)
                continue;
            const QSet<QUuid> named = mediaNamedBy(current->board.toJson());
            // A picture the board names stays whatever its age. An unnamed one goes after 30 days:
            // last written 31 days ago it is removed, 29 days ago it is kept.
            removed += m_media.prune(coupleId, [&](const QUuid &id) { return named.contains(id); },
                                     now - kUnnamedMediaLifetimeMs);
        } catch (const std::exception &error) {
            qCWarning(lcRoom) << "pruning pictures failed:" << error.what();
        }
    }
    if (removed > 0)
        qCInfo(lcRoom) << "removed" << removed << "pictures no board shows";
}

std::unique_ptr<RoomStorage> RoomServer::openStorage(const RoomConfig &config)
{
    if (!QDir().mkpath(config.dataDir))
        throw RoomStorageError("cannot create the data folder " + config.dataDir.toStdString());
    // Narrowed before the database is opened, so room.sqlite is created in a folder only its owner
    // can enter.
    QFile::setPermissions(config.dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return std::make_unique<SqliteRoomStorage>(config.dataDir + QStringLiteral("/room.sqlite"));
}

// Returns an empty string once the room is listening, otherwise a message that says why not. The
// certificate and key are read before a listener exists, so those failures leave nothing to undo.
QString RoomServer::start()
{
    const HttpLimits limits = m_config.http;
    const UpgradeHandler upgrades = [this](QTcpSocket *socket, const QByteArray &head) { takeUpgrade(socket, head); };
    QTcpServer *listener = nullptr;
    if (m_config.usesTls()) {
        const auto chain = QSslCertificate::fromPath(m_config.tlsCertificateFile, QSsl::Pem);
        if (chain.isEmpty())
            return QStringLiteral("no certificate in ") + m_config.tlsCertificateFile;
        const auto key = readKey(m_config.tlsKeyFile);
        if (!key)
            return QStringLiteral("no private key in ") + m_config.tlsKeyFile;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(*key);
        // Clients are not asked for a certificate; callers are told apart by their bearer tokens.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        listener = new GuardedTcpServer(limits, m_connections, upgrades, tls, this);
    } else {
        listener = new GuardedTcpServer(limits, m_connections, upgrades, std::nullopt, this);
    }
    if (!listener->listen(m_config.listenAddress, m_config.port)) {
        // Copied before the listener that holds it is deleted.
        const QString error = listener->errorString();
        delete listener;
        return QStringLiteral("cannot listen on %1 port %2: %3")
            .arg(m_config.listenAddress.toString())
            .arg(m_config.port)
            .arg(error);
    }
    bind(listener);
    m_listener = listener;
    // Must follow the assignment of m_listener, because origin() takes the port from it. With a
    // configured port of 0 the system chooses one, and only the listener knows which.
    m_pairing.setPublicOrigin(m_config.publicUrl.isEmpty() ? origin() : m_config.publicUrl);
    qCInfo(lcRoom).noquote() << "listening on" << origin().toString();
    return {};
}

quint16 RoomServer::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

QUrl RoomServer::origin() const
{
    QUrl url;
    url.setScheme(m_config.usesTls() ? QStringLiteral("https") : QStringLiteral("http"));
    QHostAddress host = m_config.listenAddress;
    // A wildcard address is good for listening but not for a link, so the loopback address of the
    // same family stands in for it.
    if (host == QHostAddress::Any || host == QHostAddress::AnyIPv4)
        host = QHostAddress::LocalHost;
    else if (host == QHostAddress::AnyIPv6)
        host = QHostAddress::LocalHostIPv6;
    url.setHost(host.toString());
    url.setPort(port());
    return url;
}

QHostAddress RoomServer::clientAddress(const QHttpServerRequest &request, const QTcpSocket *socket) const
{
    QHostAddress peer = socket->peerAddress();
    // The header counts only when the connection itself comes from the configured proxy. If the
    // header is missing or its last entry is not an address, the proxy's own address is used.
    if (!m_config.trustedProxy.isNull() && peer.isEqual(m_config.trustedProxy, QHostAddress::TolerantConversion)) {
        // The proxy appends the address it saw to the last header; anything before that came
        // from the client and proves nothing.
        QByteArray forwarded;
        // No break here, so the last of several such headers wins. Of a value "a, b" the entry b
        // is then taken.
        for (const auto &[name, value] : request.headers())
            if (name.compare("x-forwarded-for", Qt::CaseInsensitive) == 0)
                forwarded = value;
        QHostAddress client;
        if (!forwarded.isEmpty() && client.setAddress(QString::fromLatin1(forwarded.split(',').constLast().trimmed())))
            peer = client;
    }
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    // An IPv4 client reaching an IPv6 socket appears in mapped form. Both forms become plain IPv4
    // here, so the text that invitePage() remembers is the same one the handoff route asks for.
    return isV4 ? QHostAddress(v4) : peer;
}

bool RoomServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QStringList path = pathSegments(request.url());
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        // Upgrades are taken before the HTTP server reads them (takeUpgrade); one that gets here
        // came behind another request on its connection.
        m_refusal = notFound();
        // On false, QAbstractHttpServer calls missingHandler() for this request, which sends the
        // refusal stored above and clears it.
        return false;
    }
    bool later = false;
    HttpReply reply;
    try {
        reply = route(request, socket, path, later);
    } catch (const PairingFailure &failure) {
        reply = HttpReply::error(failure.status(), failure.code(), failure.message(), failure.extra());
    } catch (const RoomStorageError &error) {
        qCCritical(lcRoom) << "storage failed:" << error.what();
        reply = HttpReply::error(500, "storage_failed", QStringLiteral("the room could not store that"));
    } catch (const std::exception &error) {
        qCCritical(lcRoom) << "request failed:" << error.what();
        reply = HttpReply::error(500, "internal", QStringLiteral("the room failed"));
    }
    // When `later` is set the route writes to the socket itself, and the empty reply it returned
    // is dropped.
    if (!later)
        writeReply(socket, reply);
    return true;
}

void RoomServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    const HttpReply reply = m_refusal.value_or(notFound());
    m_refusal.reset();
    writeReply(socket, reply, true);
}

HttpReply RoomServer::route(const QHttpServerRequest &request, QTcpSocket *socket, const QStringList &path,
                            bool &later)
{
    const Method method = request.method();
    const QString head = path.value(0);
    // A lambda, so the token is looked up only on the two claim routes. They pass the result on
    // without judging it, while coupleRoute() refuses a request that has no valid caller.
    const auto bearer = [&] { return m_pairing.authenticate(request.value("authorization")); };

    if (head == u"couples" && path.size() == 1) {
        if (method != Method::Post)
            return methodNotAllowed();
        return HttpReply::json(201, m_pairing.createCouple(jsonBody(request), addressKey(clientAddress(request, socket))));
    }
    if (head == u"couples" && path.size() >= 3)
        return coupleRoute(request, socket, path, later);
    if (head == u"handoff" && path.size() == 1) {
        if (method != Method::Post)
            return methodNotAllowed();
        // The handoff goes by the exact address, not by addressKey(), which would treat a whole
        // IPv6 /64 network as one computer.
        const auto inviteId = m_handoff.take(clientAddress(request, socket).toString(), m_clock());
        if (!inviteId)
            return HttpReply::error(404, "not_found", QStringLiteral("no invite is waiting for this computer"));
        Json out = Json::object();
        out["inviteId"] = inviteId->toStdString();
        return HttpReply::json(200, out);
    }
    if (head == u"invites" && path.size() == 2) {
        if (method != Method::Get)
            return methodNotAllowed();
        return HttpReply::json(200, m_pairing.inviteBoard(path[1]));
    }
    if (head == u"invites" && path.size() == 3 && path[2] == u"claim") {
        if (method != Method::Post)
            return methodNotAllowed();
        return HttpReply::json(200, m_pairing.claimInvite(path[1], jsonBody(request), bearer()));
    }
    if (head == u"codes" && path.size() == 3 && path[2] == u"claim") {
        if (method != Method::Post)
            return methodNotAllowed();
        return HttpReply::json(200, m_pairing.claimCode(path[1], jsonBody(request), bearer(),
                                                        addressKey(clientAddress(request, socket))));
    }
    if (head == u"for" && path.size() <= 2) {
        if (method != Method::Get)
            return methodNotAllowed();
        return invitePage(request, clientAddress(request, socket).toString());
    }
    return notFound();
}

HttpReply RoomServer::coupleRoute(const QHttpServerRequest &request, QTcpSocket *socket, const QStringList &path,
                                  bool &later)
{
    const Method method = request.method();
    // Comes before the method and the rest of the path are looked at, so without a token even an
    // unknown address under a couple answers 401, not 404. route() has made sure of at least three
    // segments; path[3] is read only after the depth has been checked.
    const auto caller = m_pairing.authenticate(request.value("authorization"), path[1]);
    if (!caller)
        return unauthorized();
    const QString what = path[2];
    const qsizetype depth = path.size();

    if (what == u"links" && depth == 3) {
        if (method == Method::Post)
            return HttpReply::json(200, m_pairing.mintLink(*caller, jsonBody(request)));
        if (method == Method::Delete) {
            m_pairing.resetLinks(*caller);
            return ok();
        }
        return methodNotAllowed();
    }
    if (what == u"codes" && depth == 3) {
        if (method != Method::Post)
            return methodNotAllowed();
        return HttpReply::json(200, m_pairing.createCode(*caller, jsonBody(request)));
    }
    if (what == u"codes" && depth == 4) {
        if (method != Method::Get)
            return methodNotAllowed();
        return HttpReply::json(200, m_pairing.codeState(*caller, path[3]));
    }
    if (what == u"names" && depth == 4 && path[3] == u"self") {
        if (method != Method::Put)
            return methodNotAllowed();
        m_pairing.setName(*caller, jsonBody(request));
        return ok();
    }
    if (what == u"devices" && depth == 4 && path[3] == u"self") {
        if (method != Method::Delete)
            return methodNotAllowed();
        m_pairing.leave(*caller);
        return ok();
    }
    if (what == u"partner" && depth == 3) {
        if (method != Method::Delete)
            return methodNotAllowed();
        m_pairing.releasePartner(*caller);
        return ok();
    }
    if (what == u"snapshot" && depth == 3) {
        if (method != Method::Get)
            return methodNotAllowed();
        const QString coupleId = caller->coupleId;
        // The board is read on its hub's thread, where the couple's sockets also live, while this
        // thread waits. The result is already JSON text and is sent as it is.
        const auto board = onHub(hubOf(coupleId), [&](RoomHub &hub) { return hub.boardJson(coupleId); });
        if (!board)
            return notFound();
        return HttpReply{200, "application/json", QByteArray::fromStdString(*board), {}};
    }
    if (what == u"weather" && depth == 3) {
        if (method != Method::Get)
            return methodNotAllowed();
        // weather() sends its own reply, at once for bad coordinates and otherwise when the
        // forecast is in, so handleRequest() must not write one.
        later = true;
        weather(request, socket);
        return {};
    }
    if (what == u"window-key" && depth == 3) {
        if (method != Method::Get)
            return methodNotAllowed();
        if (m_config.windowKey.isEmpty())
            return HttpReply::error(503, "not_configured", QStringLiteral("this room has no map key"));
        Json out = Json::object();
        out["key"] = m_config.windowKey.toStdString();
        return HttpReply::json(200, out);
    }
    if (what == u"calendar" && depth == 4 && path[3] == u"connect") {
        if (method != Method::Post)
            return methodNotAllowed();
        return HttpReply::error(503, "not_configured", QStringLiteral("this room has no calendar provider"));
    }
    // Reached by a plain GET or any other request without the upgrade header.
    if (what == u"ws" && depth == 3)
        return HttpReply::error(426, "upgrade_required", QStringLiteral("the room speaks WebSocket here"));
    if (what == u"media" && depth == 4)
        return media(request, *caller, path[3]);
    return notFound();
}

HttpReply RoomServer::media(const QHttpServerRequest &request, const RoomCaller &caller, const QString &idText)
{
    const auto id = Wire::parseUuid(idText.toStdString());
    if (!id)
        return notFound();
    if (request.method() == Method::Get) {
        const auto bytes = m_media.get(caller.coupleId, *id);
        if (!bytes)
            return notFound();
        // No type is stored beside a picture, so it is worked out again from the first bytes.
        const auto kind = RoomMediaFolder::kindOf(*bytes);
        return HttpReply{200, kind ? RoomMediaFolder::contentType(*kind) : QByteArray("application/octet-stream"),
                         *bytes, {}};
    }
    if (request.method() != Method::Put)
        return methodNotAllowed();
    const QByteArray body = request.body();
    // The checks on the body alone come first; the quota, which lists the couple's folder, comes
    // after them.
    if (body.size() > BoardSpec::maxMediaBytes)
        return HttpReply::error(413, "too_large", QStringLiteral("a picture may have at most 2 MiB"));
    // Parameters and letter case are ignored: "image/PNG; q=1" becomes "image/png". The declared
    // type must match what the bytes show, so a JPEG sent as image/png is refused.
    const QByteArray declared = request.value("content-type").split(';').constFirst().trimmed().toLower();
    const auto kind = RoomMediaFolder::kindOf(body);
    if (!kind || declared != RoomMediaFolder::contentType(*kind))
        return HttpReply::error(415, "unsupported_media", QStringLiteral("pictures are PNG or JPEG"));
    // The picture being replaced is left out of the sum. With a quota of 50 MiB and 49 taken, 1 of
    // them by the old version, a new one of 2 MiB makes 48 + 2 = 50 and still fits.
    if (m_media.usedBytes(caller.coupleId, *id) + body.size() > m_config.mediaBytesPerCouple)
        return HttpReply::error(507, "media_quota",
                                QStringLiteral("this board keeps %1 MiB of pictures at most, and they are all taken")
                                    .arg(m_config.mediaBytesPerCouple / (1024 * 1024)));
    if (!m_media.put(caller.coupleId, *id, body))
        return HttpReply::error(500, "storage_failed", QStringLiteral("the room could not store that picture"));
    return ok();
}

void RoomServer::weather(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QUrlQuery query(request.url());
    const auto lat = coordinate(query, QStringLiteral("lat"), 90);
    const auto lon = coordinate(query, QStringLiteral("lon"), 180);
    if (!lat || !lon) {
        writeReply(socket, HttpReply::error(400, "bad_request", QStringLiteral("lat and lon are coordinates")));
        return;
    }
    // The answer may come after the client has left. The QPointer is null once the socket is
    // deleted, where a plain pointer would dangle.
    m_weather.fetch(*lat, *lon, [socket = QPointer<QTcpSocket>(socket)](std::optional<Json> weather) {
        // Gone, or become a WebSocket on another thread meanwhile.
        if (!socket || socket->thread() != QThread::currentThread())
            return;
        writeReply(socket, weather ? HttpReply::json(200, *weather)
                                   : HttpReply::error(503, "upstream_failed",
                                                      QStringLiteral("the forecast service did not answer")));
    });
}

HttpReply RoomServer::invitePage(const QHttpServerRequest &request, const QString &address)
{
    const QString inviteId = QUrlQuery(request.url()).queryItemValue(QStringLiteral("i"), QUrl::FullyDecoded);
    const InvitePage::Kind kind = m_pairing.inviteState(inviteId);
    // Only a live invite is remembered, so the handoff route does not give out one that was
    // already replaced or unknown when its page was opened.
    if (kind == InvitePage::Kind::live)
        m_handoff.remember(address, inviteId, m_clock());
    // 410 says that the invite did exist and has been replaced; any other state that is not live
    // is a 404.
    const int status = kind == InvitePage::Kind::live ? 200 : kind == InvitePage::Kind::replaced ? 410 : 404;
    HttpReply reply{status, "text/html; charset=utf-8", InvitePage::html(kind, inviteId), {}};
    // The page may use inline styles and load nothing else, scripts included. The invite id is
    // part of the page's address, so the next header keeps the browser from passing it on as the
    // referrer.
    reply.headers.emplace_back("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    reply.headers.emplace_back("Referrer-Policy", "no-referrer");
    return reply;
}

} // namespace plinket
