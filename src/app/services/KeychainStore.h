#pragma once

// The two things of the pairing that live in the desktop's secret store rather than in files:
// the couple token ("joinToken") and the remembered invite link of the board ("boardLink"),
// both under the service "com.vellumworks.plinket" for the default data folder. Another data
// folder (a second person on one computer, with XDG_DATA_HOME of their own) gets a service of its
// own, so the two tokens never overwrite each other.
//
// A KeychainStore is a small value over a SecretStore (copies share it). Its operations are
// coroutines that never block the calling thread; they must be awaited on the thread the
// SecretStore lives on (the GUI thread for SecretServiceStore).

#include "platform/keyring/SecretStore.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace plinket {

// A failed write of the token. what() reads "Keychain error <n>: <the store's description, or
// 'unknown'>".
class KeychainError : public std::runtime_error {
public:
    KeychainError(std::int32_t status, const QString &description);

    std::int32_t status() const { return m_status; }
    // The store's description; empty when it gave none.
    const QString &description() const { return m_description; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    std::int32_t m_status;
    QString m_description;
};

class KeychainStore {
public:
    static inline const QString service = QStringLiteral("com.vellumworks.plinket");
    static inline const QString tokenAccount = QStringLiteral("joinToken");
    static inline const QString linkAccount = QStringLiteral("boardLink");

    // The service for the data folder `root`: `service` when it is `defaultRoot` (compared as
    // canonical paths, so the default folder spelled otherwise still finds its token), else
    // `service` + " (" + the folder's canonical path + ")". Neither folder needs to exist yet.
    static QString serviceFor(const QString &root, const QString &defaultRoot);

    // The code of a stored token whose bytes are not UTF-8.
    static constexpr std::int32_t undecodableStatus = -26275;

    // The remembered invite link: stored as the JSON object {"coupleId","inviteId","url"}, all
    // three required when reading, key order not relied on.
    struct BoardLink {
        QString coupleId;
        QString inviteId;
        QString url;

        bool operator==(const BoardLink &) const = default;

        QByteArray toJsonBytes() const;
        // None for anything that is not such an object.
        static std::optional<BoardLink> fromJsonBytes(const QByteArray &bytes);
    };

    // The outcome of reading the token.
    struct Found {
        QString token; // trimmed of white space and line breaks; may be empty
        bool operator==(const Found &) const = default;
    };
    struct Failed {
        std::int32_t status = 0; // the store's code (never 0), or undecodableStatus
        QString description;     // the store's description, empty when it gave none
        bool operator==(const Failed &) const = default;
    };
    struct Empty {
        bool operator==(const Empty &) const = default;
    };
    using ReadResult = std::variant<Found, Failed, Empty>;

    explicit KeychainStore(std::shared_ptr<SecretStore> store);

    // Empty when no token is stored; Failed when the store would not answer (locked, absent,
    // denied) or the bytes are not UTF-8; else Found with the trimmed text.
    QCoro::Task<ReadResult> readToken() const;
    // Stores the token's UTF-8 bytes, replacing an earlier one. Throws KeychainError.
    QCoro::Task<void> saveToken(QString token) const;
    // Removes the token; the outcome is ignored. The link stays.
    QCoro::Task<void> deleteToken() const;

    // The remembered link; none when it is absent, unreadable or does not decode.
    QCoro::Task<std::optional<BoardLink>> link() const;
    // Stores the link; every failure is dropped.
    QCoro::Task<void> saveLink(BoardLink link) const;
    // Removes the link; the outcome is ignored.
    QCoro::Task<void> deleteLink() const;

private:
    std::shared_ptr<SecretStore> m_store;
};

QDebug operator<<(QDebug d, const KeychainStore::ReadResult &result);
QDebug operator<<(QDebug d, const KeychainStore::BoardLink &link);

} // namespace plinket
