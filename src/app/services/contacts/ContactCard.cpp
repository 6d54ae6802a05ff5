/*
 * Picks the name a contact is shown by, the nickname before the full name, and stands in for a
 * contacts backend by answering each access request with notDetermined, without asking anyone.
 */
#include "app/services/contacts/ContactCard.h"

#include <QLoggingCategory>

namespace plinket {

Q_DECLARE_LOGGING_CATEGORY(lcAppModel)

QString ContactCard::displayName(const QString &nickname, const QString &fullName)
{
    const QString nick = nickname.trimmed();
    // A nickname of spaces alone counts as none.
    return nick.isEmpty() ? fullName.trimmed() : nick;
}

NullContactCards::NullContactCards()
{
    static bool said = false;
    if (!said) {
        said = true;
        qCInfo(lcAppModel) << "no contacts backend on this desktop yet; faces stay empty";
    }
}

QCoro::Task<ContactsAccess> NullContactCards::requestAccess()
{
    co_return ContactsAccess::notDetermined;
}

} // namespace plinket
