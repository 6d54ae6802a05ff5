#pragma once

// This account's own card on Linux: the name and picture the desktop keeps for the user, from
// AccountsService on the system bus (RealName, IconFile), else the password database's full name
// (its first comma field) and ~/.face. No address book is read: nobody else has a card here, and
// access counts as authorised since only this account's own name and picture are read.
//
// The card is read asynchronously when the object is made (and again by reload()); meCard()
// answers none until then, and ready() says when it is there. The picture file is read away from
// the GUI thread.

#include "platform/contacts/ContactCard.h"

#include <QDBusConnection>
#include <QObject>

#include <sys/types.h>

namespace plinket {

class AccountsServiceCards final : public QObject, public ContactCard {
    Q_OBJECT
public:
    // A picture larger than this is not a face.
    static constexpr qint64 maxPictureBytes = 10 * 1024 * 1024;

    AccountsServiceCards(QDBusConnection systemBus, uid_t uid, QString home, QObject *parent = nullptr);

    void reload();

    ContactsAccess access() const override { return ContactsAccess::authorized; }
    std::optional<Card> meCard() const override;
    std::optional<Card> card(const QString &) const override { return std::nullopt; }
    QCoro::Task<ContactsAccess> requestAccess() override;

    // The full name in a password-database comment field: its first comma-separated part.
    static QString fullNameFromGecos(const QString &gecos);
    // The file's bytes when it is a readable regular file of sane size; none otherwise.
    static std::optional<QByteArray> pictureFrom(const QString &path);

Q_SIGNALS:
    void ready();

private:
    QCoro::Task<void> load();

    QDBusConnection m_bus;
    uid_t m_uid;
    QString m_home;
    std::optional<Card> m_card;
    quint64 m_generation = 0;
};

} // namespace plinket
