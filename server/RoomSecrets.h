#pragma once

// Random credentials of the room and the way they are kept: couple tokens, invite keys and join
// codes come from the operating system's cryptographic source; tokens and invite identifiers are
// stored only as SHA-256 digests, join codes (a million of them, searched in no time) only as
// HMAC-SHA-256 digests under a secret of the room's own; all are compared in constant time.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace plinket {

namespace RoomSecrets {

inline constexpr int tokenSecretLength = 32; // 32 of 36 symbols: about 165 bits
inline constexpr int inviteKeyLength = 16;
inline constexpr int joinCodeLength = 6;

// `length` characters drawn uniformly from `alphabet` (at most 256 symbols) with the system's
// cryptographic random source.
QString randomText(int length, QStringView alphabet);

// A token secret: lower-case letters and digits.
QString newTokenSecret();
// The key part of an invite identifier: lower-case letters and digits.
QString newInviteKey();
// Six decimal digits, leading zeros included.
QString newJoinCode();

// The SHA-256 digest under which a token or an invite identifier is stored.
QByteArray digest(QStringView text);

// The keyed digest under which a join code is stored: HMAC-SHA-256 with `key`, as hex text.
QString codeDigest(QByteArrayView key, QStringView code);

// The room's secret for code digests, kept in `file` (made with mode 0600 when missing). Throws
// std::runtime_error when it can be neither read nor made.
QByteArray loadOrCreateKey(const QString &file);

// Compares two byte strings in time that depends only on their lengths.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

} // namespace RoomSecrets

} // namespace plinket
