/*
 * Answers secret requests from a hash. Each operation logs itself, waits if told to, looks for a
 * planned failure and only then touches the items. Logging comes before any suspension, so the log
 * keeps call order even when answers come later.
 */
#include "fakes/platform/FakeSecretStore.h"

#include <qcoro/qcorotimer.h>

namespace plinket::test {

void FakeSecretStore::failOn(Operation operation, const QString &account, std::int32_t code, const QString &message)
{
    // A second failure for the same operation and account replaces the first.
    m_failures.insert({static_cast<int>(operation), account}, SecretOutcome{code, message});
}

std::optional<SecretOutcome> FakeSecretStore::failureFor(Operation operation, const QString &account) const
{
    const auto found = m_failures.constFind({static_cast<int>(operation), account});
    if (found == m_failures.constEnd())
        return std::nullopt;
    return *found;
}

QCoro::Task<void> FakeSecretStore::maybeWait() const
{
    // Even a zero timer goes through the event loop; without it the operation finishes before the
    // caller gets its task back.
    if (answersLater)
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

// The fake lives as long as the test that awaits it, so `this` may be used after waiting.

QCoro::Task<SecretRead> FakeSecretStore::read(QString account)
{
    calls.append(QStringLiteral("read ") + account);
    co_await maybeWait();
    if (const auto failure = failureFor(Operation::read, account))
        co_return SecretRead::failure(failure->code, failure->message);
    // Stored empty bytes count as found, not absent.
    const auto found = items.constFind(account);
    if (found == items.constEnd())
        co_return SecretRead::absent();
    co_return SecretRead::found(*found);
}

QCoro::Task<SecretOutcome> FakeSecretStore::write(QString account, QByteArray bytes)
{
    calls.append(QStringLiteral("write ") + account);
    co_await maybeWait();
    if (const auto failure = failureFor(Operation::write, account))
        co_return *failure;
    items.insert(account, bytes);
    co_return SecretOutcome{};
}

QCoro::Task<SecretOutcome> FakeSecretStore::remove(QString account)
{
    calls.append(QStringLiteral("remove ") + account);
    co_await maybeWait();
    if (const auto failure = failureFor(Operation::remove, account))
        co_return *failure;
    // Removing an account that holds nothing succeeds too.
    items.remove(account);
    co_return SecretOutcome{};
}

} // namespace plinket::test
