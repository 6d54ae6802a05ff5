/*
 * Holds the name rule for cards and the backend that finds nobody, whose access request finishes
 * without asking anyone.
 */
#include "platform/contacts/ContactCard.h"

#include "platform/PlatformLog.h"

namespace plinket {


QString ContactCard::displayName(const QString &nickname, const QString &fullName)
{
    const QString nick = nickname.trimmed();
    return nick.isEmpty() ? fullName.trimmed() : nick;
}

NullContactCards::NullContactCards()
{
    // Shared by all instances, so a second one logs nothing.
    static bool said = false;
    if (!said) {
        said = true;
        qCInfo(lcPlatform) << "no contacts backend on this desktop yet; faces stay empty";
    }
}

QCoro::Task<ContactsAccess> NullContactCards::requestAccess()
{
    co_return ContactsAccess::notDetermined;
}

} // namespace plinket
