#pragma once

// One running program per person: the first start holds a lock in the runtime folder and listens
// on a local socket; a later start hands its links over and exits. Keyed by the data folder, so
// two people on one computer (or two test folders) each get their own.
//
// Messages: a 4-byte big-endian length and a JSON array of strings (the links as written; a link
// can hold a token, so they are never logged). The receiver takes only peers of this user, at
// most 64 KiB a message and 2 seconds a connection, and answers "ok" once it has passed the links
// on. Everything of the receiver runs on the GUI thread without blocking; forward() blocks, and
// is only called by a start that is about to exit.

#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace plinket {

class SingleInstance final : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype maxMessageBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds receiveTimeout{2000};
    static constexpr std::chrono::milliseconds forwardTimeout{5000};

    // `root` is the data folder this instance is for; `runtimeDirectory` holds the lock and socket.
    SingleInstance(const QString &root, const QString &runtimeDirectory, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock (also from a holder that died) and listens; false when another start holds
    // it or the socket cannot be opened.
    bool becomePrimary();
    bool isPrimary() const { return m_server != nullptr; }

    // Hands the links to the running start, in order, and waits for its answer. True when it
    // answered; retries the connection until `timeout` has passed.
    bool forward(const QStringList &links, std::chrono::milliseconds timeout = forwardTimeout) const;

    QString socketPath() const { return m_socketPath; }
    QString lockPath() const { return m_lockPath; }

    // The message for these links.
    static QByteArray encode(const QStringList &links);

Q_SIGNALS:
    // Links another start handed over, in the order given.
    void linksReceived(const QStringList &links);

private:
    void accept();
    void read(QLocalSocket *socket);

    QString m_socketPath;
    QString m_lockPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace plinket
