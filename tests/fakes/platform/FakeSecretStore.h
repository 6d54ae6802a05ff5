#pragma once

// An in-memory SecretStore for tests: it holds any bytes per account, records every call in
// order ("read joinToken", "write boardLink", "remove joinToken"), fails an operation on request,
// and can answer on a later turn of the event loop instead of at once.

#include "platform/keyring/SecretStore.h"

#include <QHash>
#include <QStringList>

#include <optional>

namespace plinket::test {

class FakeSecretStore final : public SecretStore {
public:
    enum class Operation { read, write, remove };

    QCoro::Task<SecretRead> read(QString account) override;
    QCoro::Task<SecretOutcome> write(QString account, QByteArray bytes) override;
    QCoro::Task<SecretOutcome> remove(QString account) override;

    // What is stored, by account; tests may set it directly.
    QHash<QString, QByteArray> items;
    // Every call, in order.
    QStringList calls;

    // From now on the operation on the account fails with this code (never 0) and message, and
    // changes nothing; clearFailures() ends that.
    void failOn(Operation operation, const QString &account, std::int32_t code, const QString &message = {});
    void clearFailures() { m_failures.clear(); }

    // When true, every answer comes on a later turn of the event loop, as a real store's would.
    bool answersLater = false;

private:
    QCoro::Task<void> maybeWait() const;
    std::optional<SecretOutcome> failureFor(Operation operation, const QString &account) const;

    QHash<QPair<int, QString>, SecretOutcome> m_failures;
};

} // namespace plinket::test
