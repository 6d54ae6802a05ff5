#pragma once

// The text rules of invites that the room and the app share: the slug that names an invite after
// the person who made it, and the grammar of an invite identifier.

#include <QString>

namespace plinket::InviteText {

inline constexpr int maxSlugLength = 32;
inline constexpr int maxIdSlugLength = 63;
inline constexpr int keyLength = 16;

// The name without diacritics (decomposed, marks dropped), lower-cased; its runs of "a"–"z" and
// "0"–"9" joined by single hyphens; the first 32 characters, without a hyphen at either end;
// "someone" when nothing is left.
QString slug(const QString &name);

// A slug of 1 to 63 lower-case ASCII letters, digits and hyphens (the first no hyphen), the last
// "~" of the text, and a key of exactly 16 lower-case ASCII letters or digits. Any upper-case
// letter is invalid.
bool isInviteId(const QString &text);

} // namespace plinket::InviteText
