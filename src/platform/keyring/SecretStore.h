#pragma once

// The seam under KeychainStore: small secret values kept per account under one service, in the
// desktop's secret store. The production backend is SecretServiceStore (secretservice/); tests
// use the in-memory FakeSecretStore (tests/fakes/platform/).
//
// Every operation is a coroutine on the calling (GUI) thread: it never blocks and runs no nested
// event loop; the result comes when the store has answered, or as a failure after a time-out.
// Arguments are taken by value because the coroutines outlive the caller's expression.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>

namespace plinket {

// The outcome of reading one account.
struct SecretRead {
    enum class Status { data, missing, failed };

    Status status = Status::missing;
    QByteArray bytes;     // data: the stored bytes (any bytes, also empty)
    std::int32_t code = 0; // failed: the store's error code, never 0
    QString message;      // failed: the store's description, empty when it gave none

    static SecretRead found(QByteArray bytes) { return {Status::data, std::move(bytes), 0, {}}; }
    static SecretRead absent() { return {Status::missing, {}, 0, {}}; }
    static SecretRead failure(std::int32_t code, QString message) { return {Status::failed, {}, code, std::move(message)}; }

    bool operator==(const SecretRead &) const = default;
};

// The outcome of writing or removing one account: code 0 is success.
struct SecretOutcome {
    std::int32_t code = 0;
    QString message; // the store's description of a failure, empty when it gave none

    bool ok() const { return code == 0; }
    bool operator==(const SecretOutcome &) const = default;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The stored bytes of the account, `missing` when nothing is stored under it, or `failed`
    // when the store would not answer (no store, locked, denied, timed out).
    virtual QCoro::Task<SecretRead> read(QString account) = 0;
    // Stores the bytes under the account, replacing what was there.
    virtual QCoro::Task<SecretOutcome> write(QString account, QByteArray bytes) = 0;
    // Removes the account's value; removing an absent one may succeed or fail, callers ignore it.
    virtual QCoro::Task<SecretOutcome> remove(QString account) = 0;
};

} // namespace plinket
