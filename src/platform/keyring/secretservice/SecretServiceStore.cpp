#include "platform/keyring/secretservice/SecretServiceStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPointer>

#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace plinket {

namespace {

struct JobResult {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QByteArray data;
};

// Starts the job and waits for its `finished` signal without blocking. A job that has not
// finished in time is left to delete itself when it does.
QCoro::Task<JobResult> runJob(QKeychain::Job *job, const QString &account, std::chrono::milliseconds timeout)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    // The waiting task connects to the signal before the job starts (QCoro tasks run eagerly up to
    // their first suspension), so an early answer is not missed.
    auto finished = qCoro(job, &QKeychain::Job::finished, timeout);
    job->start();
    const auto signalled = co_await finished;
    JobResult result;
    if (!signalled) {
        job->setAutoDelete(true);
        result.error = QKeychain::OtherError;
        result.errorString = QStringLiteral("the secret store did not answer in time");
        co_return result;
    }
    result.finished = true;
    result.error = job->error();
    result.errorString = job->errorString();
    if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job))
        result.data = read->binaryData();
    job->deleteLater();
    co_return result;
}

enum class DefaultCollection { absentOrUnlocked, locked };

// Asks the Secret Service on the session bus whether its default collection is locked. No
// service (the call does not start one), no default collection, or an unlocked one all mean a
// "not found" can be believed; a locked one, or no clear answer, means it cannot.
QCoro::Task<DefaultCollection> defaultCollectionState(std::chrono::milliseconds timeout)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return DefaultCollection::absentOrUnlocked;
    // A message, not a generated proxy: a proxy cannot turn off the starting of the service, and
    // making one asks the bus for the service's owner and waits.
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                       QStringLiteral("/org/freedesktop/secrets/aliases/default"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    // Starting a Secret Service here would bring up a second one, locked.
    call.setAutoStartService(false);
    QDBusPendingCall pending = bus.asyncCall(call, static_cast<int>(timeout.count()));
    co_await pending;
    const QDBusMessage reply = pending.reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QDBusError::ErrorType error = QDBusError(reply).type();
        const bool unclear = error == QDBusError::NoReply || error == QDBusError::Timeout || error == QDBusError::Disconnected;
        co_return unclear ? DefaultCollection::locked : DefaultCollection::absentOrUnlocked;
    }
    if (reply.arguments().isEmpty())
        co_return DefaultCollection::locked;
    const QVariant locked = reply.arguments().constFirst().value<QDBusVariant>().variant();
    co_return locked.toBool() ? DefaultCollection::locked : DefaultCollection::absentOrUnlocked;
}

SecretOutcome outcomeOf(const JobResult &result)
{
    if (result.error == QKeychain::NoError)
        return {};
    return {static_cast<std::int32_t>(result.error), result.errorString};
}

} // namespace

SecretServiceStore::SecretServiceStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_timeout(timeout)
{
}

// Each coroutine copies what it needs of the store first: the store may be gone when it resumes.

QCoro::Task<SecretRead> SecretServiceStore::read(QString account)
{
    const auto timeout = m_timeout;
    const JobResult result = co_await runJob(new QKeychain::ReadPasswordJob(m_service), account, timeout);
    if (result.error == QKeychain::NoError)
        co_return SecretRead::found(result.data);
    if (result.error != QKeychain::EntryNotFound)
        co_return SecretRead::failure(static_cast<std::int32_t>(result.error), result.errorString);
    if (co_await defaultCollectionState(timeout) == DefaultCollection::locked)
        co_return SecretRead::failure(QKeychain::AccessDenied, QStringLiteral("the keyring is locked"));
    co_return SecretRead::absent();
}

QCoro::Task<SecretOutcome> SecretServiceStore::write(QString account, QByteArray bytes)
{
    // QtKeychain's write replaces an existing item, so there is no separate update.
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setBinaryData(bytes);
    co_return outcomeOf(co_await runJob(job, account, m_timeout));
}

QCoro::Task<SecretOutcome> SecretServiceStore::remove(QString account)
{
    co_return outcomeOf(co_await runJob(new QKeychain::DeletePasswordJob(m_service), account, m_timeout));
}

} // namespace plinket
