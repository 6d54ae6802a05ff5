// The session restore: the couple token from the secret store (retried while the store will not
// open), then the couple's board from its snapshot, then the room connection.

#include "app/model/AppModel.h"

#include "app/services/KeychainStore.h"

#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace plinket {

namespace {
constexpr int readAttempts = 5;
constexpr double retryPauseSeconds = 2;
} // namespace

void AppModel::retryKeychain()
{
    restoreSession();
}

QCoro::Task<void> AppModel::restoreSession()
{
    QPointer<AppModel> self(this);
    const bool pairedBefore = m_env.settings->contains(QStringLiteral("pairedCoupleId"));
    setKeychainLocked(false);

    KeychainStore keychain(m_env.secrets);
    std::optional<QString> text;
    for (int attempt = 0;; ++attempt) {
        const KeychainStore::ReadResult result = co_await keychain.readToken();
        if (!self)
            co_return;
        if (const auto *found = std::get_if<KeychainStore::Found>(&result)) {
            setKeychainLocked(false);
            text = found->token;
            break;
        }
        if (std::holds_alternative<KeychainStore::Empty>(result)) {
            setKeychainLocked(false);
            break;
        }
        qCCritical(lcAppModel, "restoreSession: keychain read failed (OSStatus %d), attempt %ld",
                   int(std::get<KeychainStore::Failed>(result).status), long(attempt + 1));
        setKeychainLocked(true);
        const std::shared_ptr<Sleeping> sleeper = m_env.sleeper;
        const CancelToken never;
        co_await sleptFully(sleeper, retryPauseSeconds, never);
        if (!self)
            co_return;
        if (attempt + 1 == readAttempts)
            break;
    }

    if (!text) {
        if (m_keychainLocked) {
            qCInfo(lcAppModel) << "restoreSession: the keychain would not open; waiting to be asked again";
        } else if (!pairedBefore) {
            qCInfo(lcAppModel) << "restoreSession: no token and never paired";
            co_await attemptHandoff();
        } else {
            qCInfo(lcAppModel) << "restoreSession: paired before, no token now";
        }
        co_return;
    }

    std::optional<CoupleToken> token;
    try {
        token.emplace(*text);
    } catch (...) {
        qCCritical(lcAppModel) << "restoreSession: stored token did not parse";
        co_return;
    }
    qCInfo(lcAppModel) << "restoreSession: token restored, connecting";
    setToken(token);
    m_editor->setAuthor(token->partner());
    BoardPresence p = m_presence;
    p.me = token->partner();
    setPresence(p);
    m_names->setShown(names(token->partner(), m_names->mine(), m_names->partners()));
    refreshFaces();
    const BoardStore store(m_paths, token->coupleId());
    setBoardStore(store);

    std::optional<Board> stored = co_await loadSnapshot(store);
    if (!self)
        co_return;
    if (stored)
        showBoard(std::move(*stored));
    else
        saveSnapshot();
    connect();
}

QCoro::Task<std::optional<Board>> AppModel::loadSnapshot(const BoardStore &store)
{
    // A save still waiting or under way is what the file is about to hold.
    if (std::optional<Board> queued = m_snapshots.latest(store.coupleId()))
        co_return queued;
    // Reading and decoding a large board takes longer than a frame: off the GUI thread. The
    // future is named first (core/support/Coroutines.h).
    QFuture<std::optional<Board>> loading = QtConcurrent::run(&BoardStore::load, store);
    std::optional<Board> loaded = co_await loading;
    co_return loaded;
}

} // namespace plinket
