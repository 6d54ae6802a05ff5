#pragma once

// Remembers how to unsubscribe every notification observer that one owner registered, so that
// the owner can drop them all at once (Qt signal connections, D-Bus signal matches, …).

#include <QMetaObject>

#include <functional>
#include <mutex>
#include <vector>

namespace plinket {

class ObserverTokens {
public:
    // Undoes one registration; called once by removeAll().
    using Unsubscribe = std::function<void()>;

    ObserverTokens() = default;
    ObserverTokens(const ObserverTokens &) = delete;
    ObserverTokens &operator=(const ObserverTokens &) = delete;
    // Unsubscribes nothing: observers still registered stay registered. Owners call removeAll()
    // in their own teardown.
    ~ObserverTokens() = default;

    // Any thread. Keeps the callable until the next removeAll().
    void add(Unsubscribe unsubscribe);
    // Any thread. The connection is disconnected by the next removeAll().
    void add(const QMetaObject::Connection &connection);

    // Any thread. Takes the whole list out under the lock, then calls every entry outside it, in
    // the order they were added, so that an entry may add observers (they go to the new list) or
    // trigger notifications without deadlocking.
    void removeAll();

private:
    std::mutex m_lock;
    std::vector<Unsubscribe> m_entries;
};

} // namespace plinket
