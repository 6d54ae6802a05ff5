#pragma once

// The couple token a paired computer holds: "pk1.<coupleId>.<slot>.<secret>". It names the couple,
// says which of the two people this computer belongs to and carries the secret that authorises
// every request to the room.

#include "core/board/Vocabulary.h"

#include <QDebug>
#include <QHashFunctions>
#include <QString>

namespace plinket {

class CoupleToken {
public:
    // The first field of every token.
    static inline const QString prefix = QStringLiteral("pk1");

    // Parses a token text; throws PlinketCoreError::invalidToken (carrying the trimmed text)
    // when the text breaks the grammar.
    explicit CoupleToken(const QString &text);

    // The whole token text as parsed, without surrounding white space.
    const QString &raw() const { return m_raw; }
    const QString &coupleId() const { return m_coupleId; }
    PartnerID partner() const { return m_partner; }
    // The secret. Never log or show it: use redacted() for every print of a token.
    const QString &secret() const { return m_secret; }

    // The value of the "Authorization" header of every room request and WebSocket upgrade.
    QString authorizationHeaderValue() const;
    // "pk1.<coupleId>.<slot>.••••": the token without its secret.
    QString redacted() const;

    bool operator==(const CoupleToken &) const = default;

private:
    QString m_raw;
    QString m_coupleId;
    PartnerID m_partner = PartnerID::a;
    QString m_secret;
};

size_t qHash(const CoupleToken &token, size_t seed = 0) noexcept;

// Prints the redacted form only.
QDebug operator<<(QDebug d, const CoupleToken &token);

} // namespace plinket
