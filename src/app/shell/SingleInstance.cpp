/*
 * Lets one start per data folder hold a lock file and listen on a local socket, while later starts
 * send it their links. A start calls becomePrimary() first and forward() when that is false. On
 * the listening side accept() checks and times each connection, read() waits for a whole message,
 * answers it and emits the links. Both sides find each other because the two paths are derived
 * from the folder alone.
 */
#include "app/shell/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace plinket {

Q_LOGGING_CATEGORY(lcShell, "com.vellumworks.plinket.app")

namespace {

const QByteArray ack = QByteArrayLiteral("ok");

// Whether the peer of a local socket runs as this user.
bool peerIsThisUser(QLocalSocket *socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The kernel supplies these credentials, not the peer's message; when they cannot be had, the
    // peer counts as another user.
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

} // namespace

SingleInstance::SingleInstance(const QString &root, const QString &runtimeDirectory, QObject *parent)
    : QObject(parent)
{
    // Made absolute and cleaned first, so "/a/b" and "/a/x/../b" give one key. 16 hex digits, 64
    // bits of the hash, keep the socket's path short.
    const QByteArray key =
        QCryptographicHash::hash(QDir::cleanPath(QDir(root).absolutePath()).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    const QDir runtime(runtimeDirectory.isEmpty() ? QDir::tempPath() : runtimeDirectory);
    m_socketPath = runtime.filePath(QStringLiteral("plinket-%1.socket").arg(QString::fromLatin1(key)));
    m_lockPath = runtime.filePath(QStringLiteral("plinket-%1.lock").arg(QString::fromLatin1(key)));
}

SingleInstance::~SingleInstance()
{
    // Runs before m_lock is destroyed: the socket is gone before another start can take the lock
    // and listen at the same path.
    if (m_server)
        m_server->close();
}

bool SingleInstance::becomePrimary()
{
    if (m_server)
        return true;
    auto lock = std::make_unique<QLockFile>(m_lockPath);
    // A lock whose holder has died is taken over (QLockFile checks the process); a live holder's
    // only after a year, which no session lasts. Zero would turn the check of the process off too.
    lock->setStaleLockTime(std::chrono::hours(24 * 365));
    if (!lock->tryLock(0))
        return false;
    // Only reached with the lock held, as removeServer() below would otherwise take the socket
    // file from a start that is listening.
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_socketPath); // left behind by a holder that died
    if (!server->listen(m_socketPath)) {
        qCWarning(lcShell, "could not listen for later starts: %s", qUtf8Printable(server->errorString()));
        delete server;
        // `lock` is still the local one, so returning frees it for another start.
        return false;
    }
    m_lock = std::move(lock);
    m_server = server;
    QObject::connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(socket)) {
            qCWarning(lcShell) << "refused a start of another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A child of the socket, so it goes with it. It is not restarted as bytes arrive: the
        // limit is for the whole connection.
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, socket, [socket] {
            qCWarning(lcShell) << "a later start sent nothing in time";
            socket->abort();
        });
        timer->start(receiveTimeout);
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came before readyRead was connected may bring no further signal.
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void SingleInstance::read(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < 4)
        return;
    // Peeked, not read, so an incomplete message leaves its length in place for the next
    // readyRead. For one link "a" the body is ["a"], 5 bytes, and nothing is taken until 9 have
    // come.
    const QByteArray head = socket->peek(4);
    const quint32 length = qFromBigEndian<quint32>(head.constData());
    if (length > quint32(maxMessageBytes)) {
        qCWarning(lcShell) << "dropped an oversized message from a later start";
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(4 + length))
        return;
    socket->read(4);
    const QByteArray body = socket->read(length);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray()) {
        qCWarning(lcShell) << "dropped an unreadable message from a later start";
        socket->abort();
        return;
    }
    QStringList links;
    for (const QJsonValue &value : document.array()) {
        if (value.isString())
            links << value.toString();
    }
    qCInfo(lcShell, "a later start handed over %lld link(s)", static_cast<long long>(links.size()));
    // Answered before the signal, so the waiting start is not held up by what the slots do with
    // the links.
    socket->write(ack);
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT linksReceived(links);
}

QByteArray SingleInstance::encode(const QStringList &links)
{
    const QByteArray body = QJsonDocument(QJsonArray::fromStringList(links)).toJson(QJsonDocument::Compact);
    QByteArray message(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), message.data());
    return message + body;
}

bool SingleInstance::forward(const QStringList &links, std::chrono::milliseconds timeout) const
{
    // One deadline for connecting, sending and the answer together. Each wait gets at least 1 ms,
    // so even a spent deadline allows one try.
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    // The holder may still be starting up: its lock is taken before it listens.
    for (;;) {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired())
            return false;
        // A refused connection fails at once; without the pause the loop would spin.
        QThread::msleep(100);
    }
    socket.write(encode(links));
    if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
        return false;
    QByteArray answer;
    // The answer may come in pieces, so they are gathered until it is long enough to compare.
    while (answer.size() < ack.size() && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        answer += socket.readAll();
    }
    return answer.startsWith(ack);
}

} // namespace plinket
