#pragma once

// An address book held in memory: the test sets the access, the user's own card and the cards
// found by name, and reads which names were looked up.

#include "platform/contacts/ContactCard.h"

#include <QStringList>

#include <map>

namespace plinket::test {

class FakeContactCards final : public ContactCard {
public:
    ContactsAccess accessValue = ContactsAccess::authorized;
    std::optional<Card> me;
    // Cards by the trimmed name they match; each list in the store's order.
    std::map<QString, std::vector<Card>> byName;
    // The access requestAccess() turns into.
    ContactsAccess grant = ContactsAccess::authorized;
    mutable QStringList lookedUp;

    ContactsAccess access() const override { return accessValue; }
    std::optional<Card> meCard() const override
    {
        return isAllowed() ? me : std::nullopt;
    }
    std::optional<Card> card(const QString &matchingName) const override
    {
        if (!isAllowed())
            return std::nullopt;
        const QString name = matchingName.trimmed();
        if (name.isEmpty())
            return std::nullopt;
        lookedUp << name;
        const auto found = byName.find(name);
        if (found == byName.end() || found->second.empty())
            return std::nullopt;
        for (const Card &c : found->second) {
            if (c.imageData)
                return c;
        }
        return found->second.front();
    }
    QCoro::Task<ContactsAccess> requestAccess() override
    {
        accessValue = grant;
        co_return grant;
    }
};

} // namespace plinket::test
