/*
 * Trims and shortens display names itself, and passes slugs and invite identifiers straight to
 * InviteText.
 */
#include "RoomText.h"

#include "core/sync/InviteText.h"
#include "core/sync/TextLimits.h"

namespace plinket::RoomText {

QString displayName(const QString &name)
{
    // Trimmed before the cut, so that leading spaces use up none of the 40 characters.
    return TextLimits::firstCharacters(name.trimmed(), maxNameCharacters);
}

QString slug(const QString &name)
{
    return InviteText::slug(name);
}

bool isInviteId(const QString &text)
{
    return InviteText::isInviteId(text);
}

} // namespace plinket::RoomText
