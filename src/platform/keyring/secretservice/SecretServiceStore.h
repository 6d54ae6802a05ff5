#pragma once

// The desktop's Secret Service ("org.freedesktop.secrets", for example gnome-keyring) through
// QtKeychain, which loads libsecret at run time. There is never a plain-file fallback: with no
// Secret Service every operation fails (QKeychain::NoBackendAvailable or the like).
//
// Use it on the GUI thread (QtKeychain's jobs and libsecret's answers arrive on the thread's event
// loop). Failure codes are QKeychain::Error values; a job that does not finish within the time-out
// fails with QKeychain::OtherError.

#include "platform/keyring/SecretStore.h"

#include <chrono>

namespace plinket {

class SecretServiceStore final : public SecretStore {
public:
    explicit SecretServiceStore(QString service, std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // A stored item reads as data. "Not found" reads as missing only when the Secret Service's
    // default collection is absent (nothing can be stored yet) or present and unlocked: a locked
    // keyring also answers "not found", and a paired computer must not look unpaired then, so a
    // locked default collection gives failed(AccessDenied).
    QCoro::Task<SecretRead> read(QString account) override;
    QCoro::Task<SecretOutcome> write(QString account, QByteArray bytes) override;
    QCoro::Task<SecretOutcome> remove(QString account) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};

} // namespace plinket
