/*
 * Maps tokens and invite links to entries of a SecretStore and turns its raw answers into typed
 * results. The token is stored as plain UTF-8 and the link as JSON, each under its own account
 * name, so either can be removed without the other. Failures are treated unequally: a token read
 * reports them, a token write throws, and the link operations and both removals drop them. The
 * service name that keeps data folders apart is worked out separately, from resolved paths.
 */
#include "app/services/KeychainStore.h"

#include <QDir>
#include <QFileInfo>

#include "core/board/Wire.h"

#include <QDebug>
#include <QStringDecoder>

namespace plinket {

namespace {

QString describeStatus(std::int32_t status, const QString &description)
{
    return QStringLiteral("Keychain error %1: %2").arg(status).arg(description.isEmpty() ? QStringLiteral("unknown") : description);
}

// Strict UTF-8: none for any byte sequence that is not. An initial byte-order mark is kept as a
// character, like every other.
std::optional<QString> utf8Text(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would keep it
    // and wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The decoding runs on this assignment to a QString, so the error flag means something only
    // after it.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

// The description is also kept by itself, because what() replaces an empty one with "unknown".
KeychainError::KeychainError(std::int32_t status, const QString &description)
    : std::runtime_error(describeStatus(status, description).toStdString())
    , m_status(status)
    , m_description(description)
{
}

QByteArray KeychainStore::BoardLink::toJsonBytes() const
{
    Json json = Json::object();
    json["coupleId"] = Wire::string(coupleId);
    json["inviteId"] = Wire::string(inviteId);
    json["url"] = Wire::string(url);
    return QByteArray::fromStdString(Wire::dump(json));
}

std::optional<KeychainStore::BoardLink> KeychainStore::BoardLink::fromJsonBytes(const QByteArray &bytes)
{
    // Text that does not parse, a value that is not an object and an unreadable field all throw,
    // and all end as none.
    try {
        const Json json = Wire::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        const Json &object = Wire::requireObject(json, "boardLink");
        return BoardLink{Wire::readString(object, "coupleId"), Wire::readString(object, "inviteId"), Wire::readString(object, "url")};
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

namespace {

// The path with every folder that exists resolved (links followed, "." and ".." gone) and the
// rest, not made yet, cleaned and appended.
QString canonicalOf(const QString &path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString head = clean;
    QString tail;
    for (;;) {
        // Qt returns an empty string for a path that does not exist, which is what drives the walk
        // towards the root.
        const QString canonical = QFileInfo(head).canonicalFilePath();
        if (!canonical.isEmpty())
            return QDir::cleanPath(canonical + tail);
        const qsizetype slash = head.lastIndexOf(u'/');
        // The walk ends at a first-level folder: for "/x/y" without "/x", the head is "/x", its
        // slash is at 0, and the cleaned path is returned unresolved.
        if (slash <= 0)
            return clean;
        // Moves the last component from head to tail. With only "/home/u" existing,
        // "/home/u/new/data" gives the tail "/data", then "/new/data", which is appended to the
        // resolved "/home/u".
        tail.prepend(head.mid(slash));
        head.truncate(slash);
    }
}

} // namespace

QString KeychainStore::serviceFor(const QString &root, const QString &defaultRoot)
{
    const QString mine = canonicalOf(root);
    // Both sides go through the same resolution, so a link to the default folder still counts as
    // the default.
    if (mine == canonicalOf(defaultRoot))
        return service;
    return service + QStringLiteral(" (") + mine + QStringLiteral(")");
}

KeychainStore::KeychainStore(std::shared_ptr<SecretStore> store)
    : m_store(std::move(store))
{
}

// Each coroutine copies the store first: the KeychainStore value may be gone when it resumes.

QCoro::Task<KeychainStore::ReadResult> KeychainStore::readToken() const
{
    const std::shared_ptr<SecretStore> store = m_store;
    const SecretRead read = co_await store->read(tokenAccount);
    switch (read.status) {
    case SecretRead::Status::missing:
        co_return Empty{};
    case SecretRead::Status::failed:
        co_return Failed{read.code, read.message};
    case SecretRead::Status::data:
        break;
    }
    // Bytes that do not decode become a failure rather than Empty, so a damaged token is not
    // mistaken for an absent one.
    const std::optional<QString> text = utf8Text(read.bytes);
    if (!text)
        co_return Failed{undecodableStatus, QStringLiteral("the stored token is not UTF-8 text")};
    co_return Found{text->trimmed()};
}

// The token is taken by value so that the coroutine frame owns it while suspended.
QCoro::Task<void> KeychainStore::saveToken(QString token) const
{
    const std::shared_ptr<SecretStore> store = m_store;
    const SecretOutcome outcome = co_await store->write(tokenAccount, token.toUtf8());
    if (!outcome.ok())
        throw KeychainError(outcome.code, outcome.message);
}

QCoro::Task<void> KeychainStore::deleteToken() const
{
    const std::shared_ptr<SecretStore> store = m_store;
    co_await store->remove(tokenAccount);
}

QCoro::Task<std::optional<KeychainStore::BoardLink>> KeychainStore::link() const
{
    const std::shared_ptr<SecretStore> store = m_store;
    const SecretRead read = co_await store->read(linkAccount);
    // A locked store and a missing link look the same to the caller here, unlike in readToken().
    if (read.status != SecretRead::Status::data)
        co_return std::nullopt;
    co_return BoardLink::fromJsonBytes(read.bytes);
}

QCoro::Task<void> KeychainStore::saveLink(BoardLink link) const
{
    const std::shared_ptr<SecretStore> store = m_store;
    QByteArray bytes;
    try {
        // Encoding can throw; returning then, before the write, leaves an earlier stored link in
        // place.
        bytes = link.toJsonBytes();
    } catch (const std::exception &) {
        co_return;
    }
    co_await store->write(linkAccount, bytes);
}

QCoro::Task<void> KeychainStore::deleteLink() const
{
    const std::shared_ptr<SecretStore> store = m_store;
    co_await store->remove(linkAccount);
}

QDebug operator<<(QDebug d, const KeychainStore::ReadResult &result)
{
    // Restores the caller's spacing on return, so nospace() does not leak into the rest of its
    // output.
    QDebugStateSaver saver(d);
    d.nospace();
    if (const auto *found = std::get_if<KeychainStore::Found>(&result))
        d << "found(" << found->token.size() << " characters, not shown)"; // never print a token
    else if (const auto *failed = std::get_if<KeychainStore::Failed>(&result))
        d << "failed(" << failed->status << ", " << failed->description << ')';
    else
        d << "empty";
    return d;
}

QDebug operator<<(QDebug d, const KeychainStore::BoardLink &link)
{
    QDebugStateSaver saver(d);
    d.nospace() << "BoardLink(" << link.coupleId << ", invite not shown, " << link.url.size() << " characters of url)";
    return d;
}

} // namespace plinket
