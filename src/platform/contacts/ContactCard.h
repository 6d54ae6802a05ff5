#pragma once

// The user's address book, read so that the board can show faces: the user's own card and the
// partner's, found by name. An interface over the desktop's contacts; the program uses
// NullContactCards until a Linux backend exists, tests use FakeContactCards (tests/fakes/platform/).
//
// Everything runs on the GUI thread; lookups answer at once from what the backend holds, and
// requestAccess() is the only wait.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace plinket {

// The contacts permission as this program sees it.
enum class ContactsAccess { notDetermined, denied, authorized, limited };

class ContactCard {
public:
    // A contact reduced to what the board needs.
    struct Card {
        QString identifier;
        QString name; // the nickname when it has one, else the full name; trimmed
        std::optional<QByteArray> imageData; // the thumbnail; none without a picture
        bool operator==(const Card &) const = default;
    };

    virtual ~ContactCard() = default;

    virtual ContactsAccess access() const = 0;
    // Authorised or limited.
    bool isAllowed() const
    {
        const ContactsAccess a = access();
        return a == ContactsAccess::authorized || a == ContactsAccess::limited;
    }
    // The user's own card; none without access or without one.
    virtual std::optional<Card> meCard() const = 0;
    // The best card for a name (the first with a picture, else the first); none without access,
    // for a name of white space only, or when nothing matches.
    virtual std::optional<Card> card(const QString &matchingName) const = 0;
    // Asks the desktop for access and gives the access then.
    virtual QCoro::Task<ContactsAccess> requestAccess() = 0;

    // The name a card shows: the trimmed nickname when it has one, else the trimmed full name.
    static QString displayName(const QString &nickname, const QString &fullName);
};

// No contacts backend on this desktop yet: access is never determined and no card is found. It
// logs that once, when it is made.
class NullContactCards final : public ContactCard {
public:
    NullContactCards();
    ContactsAccess access() const override { return ContactsAccess::notDetermined; }
    std::optional<Card> meCard() const override { return std::nullopt; }
    std::optional<Card> card(const QString &) const override { return std::nullopt; }
    QCoro::Task<ContactsAccess> requestAccess() override;
};

} // namespace plinket
