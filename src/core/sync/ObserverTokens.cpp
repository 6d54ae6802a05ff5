/*
 * Collects callables that undo registrations and runs them in one sweep; connections are wrapped
 * in a callable too, so a single list holds both sorts.
 */
#include "core/sync/ObserverTokens.h"

#include <QObject>

namespace plinket {

void ObserverTokens::add(Unsubscribe unsubscribe)
{
    std::lock_guard guard(m_lock);
    m_entries.push_back(std::move(unsubscribe));
}

void ObserverTokens::add(const QMetaObject::Connection &connection)
{
    add([connection] { QObject::disconnect(connection); });
}

void ObserverTokens::removeAll()
{
    std::vector<Unsubscribe> taken;
    {
        std::lock_guard guard(m_lock);
        taken.swap(m_entries);
    }
    for (const auto &unsubscribe : taken) {
        // Calling an empty std::function would throw and leave the remaining entries uncalled.
        if (unsubscribe)
            unsubscribe();
    }
}

} // namespace plinket
