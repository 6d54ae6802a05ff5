#pragma once

// Random credentials of the room and the way they are kept: couple tokens, invite keys and join
// codes come from the operating system's cryptographic source; tokens and invite identifiers are
// stored only as SHA-256 digests and compared in constant time.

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

// Compares two byte strings in time that depends only on their lengths.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

} // namespace RoomSecrets

} // namespace plinket
