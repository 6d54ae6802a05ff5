#pragma once

// Text rules of the room: display names as both apps show them, and the slug that names an
// invite after the person who made it.

#include <QString>

namespace plinket::RoomText {

inline constexpr int maxNameCharacters = 40;
inline constexpr int maxSlugLength = 32;

// Trims white space and keeps the first 40 user-perceived characters; blank gives the empty text.
QString displayName(const QString &name);

// Lower-case ASCII letters and digits of the name, its words joined by single hyphens, at most 32
// characters; "someone" when nothing is left.
QString slug(const QString &name);

// Whether the text is an invite identifier: a slug of 1 to 63 characters, "~" and a key of 16
// lower-case letters or digits.
bool isInviteId(const QString &text);

} // namespace plinket::RoomText
